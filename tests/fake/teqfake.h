// teqfake.h - a scriptable fake of the image library and the standard-types
// library, for tests of the pel-function library.
//
// The fake is built as two shared libraries named like the real ones (teqimg
// and teqstd) on top of one shared core (teqfake) that holds the script and
// the call log.  A test links them in place of the stand-ins, so the library
// under test imports the fake's calls by name, as it would any sibling
// library's.
//
// By default every call does its real work and returns 0.  A test can choose
// the status of any call (negative, zero or positive) and the rectangle a
// call leaves; a call with a negative status writes a poison pattern into its
// outputs instead of doing its work, so that a caller that reads an output
// after a failure is caught.  Every call is logged with its arguments and
// with what the outputs of the call under test held at that moment.
#ifndef TEQIP_TESTS_TEQFAKE_H
#define TEQIP_TESTS_TEQFAKE_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "teqip_records.h"

#if defined(_WIN32)
#if defined(TEQFAKE_BUILDING)
#define TEQFAKE_API __declspec(dllexport)
#else
#define TEQFAKE_API __declspec(dllimport)
#endif
#else
#define TEQFAKE_API __attribute__((visibility("default")))
#endif

namespace teqfake {

enum class Service {
    windowConstInit,  // teqimg_windowConst_init
    windowConstGcr,   // teqimg_windowConst_gcr
    imageGetWindow,   // teqimg_imageConst_getWindow
    imageGetIsBound,  // teqimg_imageConst_getIsBound
    rectInit,         // teqstd_rect32_init
    rectIntersect,    // teqstd_rect32_intersect
    rectInitNull,     // teqstd_rect32_initNull
    rectTrim,         // teqstd_rect32_trim
};
constexpr int serviceCount = 8;

TEQFAKE_API const char *serviceName(Service service);
// GoogleTest's printer: a service, and a sequence of them, print by name.
TEQFAKE_API void PrintTo(Service service, std::ostream *out);

// One logged call.  `pointers` holds the call's pointer arguments in
// parameter order (records, rectangles, handles, flag and scratch words);
// `rects` the rectangle inputs as they were passed (both for an intersection,
// the one rectangle for a trim); `values` the integer arguments (x, y, width
// and height of an init; the four amounts and last argument of a trim; the
// flag as it came in to a bound query).
constexpr int maxWatched = 10;
struct Call {
    Service service;
    const void *pointers[4];
    rect32 rects[2];
    int32_t values[5];
    int32_t status;  // what the fake returned
    // What the places given to watch() held when the service was called, in
    // their order, each read at its size.
    uint64_t watched[maxWatched] = {};
};

// A place of 4 or 8 bytes, an output of the call under test.
struct Watched {
    const void *place;
    int bytes;
};
// Every later call logs what these places hold (at most maxWatched), until
// reset(): the services are the caller's code and may look at an output, so
// the log shows which outputs a call had written before each service ran.
TEQFAKE_API void watch(const std::vector<Watched> &places);

// What the fake image library reports for a handle made by handleOf().
struct Image {
    windowConst window{};       // copied by teqimg_windowConst_init
    rect32 rect{};              // reported by teqimg_imageConst_getWindow
    int32_t isBound = 1;        // written by teqimg_imageConst_getIsBound...
    bool writesIsBound = true;  // ...unless this is false
};
inline imageConst handleOf(const Image &image) { return reinterpret_cast<imageConst>(&image); }

// The bytes a failing call leaves in its outputs.
constexpr int32_t poison = 0x7EADBEEF;

// Forgets the script and the log.  The second rectangle of intersections is
// left alone, unless the environment variable TEQFAKE_OVERWRITE_SECOND is 1
// (the test suites run once each way).
TEQFAKE_API void reset();
// Whether every successful teqstd_rect32_intersect, after computing its
// result, leaves other values in its second rectangle, as a real service may:
// it is an input the caller must not look at again.  The values left are a
// rectangle without pels at (poison, poison), so that a caller that reuses
// it misses an overlap, and its log shows whose rectangle it was.
TEQFAKE_API void setOverwritesSecond(bool overwrites);
TEQFAKE_API bool overwritesSecond();
// What setOverwritesSecond(true) leaves in the second rectangle.
constexpr rect32 overwrittenSecond{poison, poison, 0, 0};
// Every call of `service` returns `status` (unless setStatusAt says otherwise).
TEQFAKE_API void setStatus(Service service, int32_t status);
// The call number `occurrence` (0-based, counted per service) returns `status`.
TEQFAKE_API void setStatusAt(Service service, int occurrence, int32_t status);
// That call, if it succeeds, leaves `result` in its rectangle output.
TEQFAKE_API void setResultAt(Service service, int occurrence, rect32 result);

TEQFAKE_API const std::vector<Call> &calls();
// The services called, in order.
TEQFAKE_API std::vector<Service> callSequence();
// The log as text, one call a line, for failure messages.
TEQFAKE_API std::string describeCalls();

// Used by the fake libraries: logs the call, picks its status and, for a
// successful call, the scripted result if there is one.
struct Outcome {
    int32_t status;
    std::optional<rect32> result;
};
TEQFAKE_API Outcome record(const Call &call);

}  // namespace teqfake

#endif
