// The fake's script and call log, shared by the fake image and standard-types
// libraries and the tests.
#include "teqfake.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

namespace teqfake {
namespace {

// Only the exact text 1 turns the setting on; an unset variable or other text leaves it off.
bool overwritesSecondByDefault() {
    const char *setting = std::getenv("TEQFAKE_OVERWRITE_SECOND");
    return setting != nullptr && std::string(setting) == "1";
}

// Everything a test scripts and everything the fake logs. The maps are keyed by service number and
// 0-based occurrence.
struct State {
    std::vector<Call> calls;
    // Optional, so that a scripted status of 0 differs from no script at all.
    std::optional<int32_t> statusOfAll[serviceCount];
    std::map<std::pair<int, int>, int32_t> statusAt;
    std::map<std::pair<int, int>, rect32> resultAt;
    int occurrences[serviceCount] = {};
    std::vector<Watched> watched;
    bool overwritesSecond = overwritesSecondByDefault();
};

// Built on first use, so it is ready even for a caller that runs during static initialization.
State &state() {
    static State s;
    return s;
}

}  // namespace

const char *serviceName(Service service) {
    switch (service) {
        case Service::windowConstInit: return "teqimg_windowConst_init";
        case Service::windowConstGcr: return "teqimg_windowConst_gcr";
        case Service::imageGetWindow: return "teqimg_imageConst_getWindow";
        case Service::imageGetIsBound: return "teqimg_imageConst_getIsBound";
        case Service::rectInit: return "teqstd_rect32_init";
        case Service::rectIntersect: return "teqstd_rect32_intersect";
        case Service::rectInitNull: return "teqstd_rect32_initNull";
        case Service::rectTrim: return "teqstd_rect32_trim";
    }
    return "?";
}

void PrintTo(Service service, std::ostream *out) { *out << serviceName(service); }

// Assigning a fresh State also zeroes the occurrence counts, drops the watched places and reads
// the environment variable again, so a setOverwritesSecond() made earlier is lost.
void reset() { state() = State{}; }

void setOverwritesSecond(bool overwrites) { state().overwritesSecond = overwrites; }

bool overwritesSecond() { return state().overwritesSecond; }

void setStatus(Service service, int32_t status) {
    state().statusOfAll[static_cast<int>(service)] = status;
}

void setStatusAt(Service service, int occurrence, int32_t status) {
    state().statusAt[{static_cast<int>(service), occurrence}] = status;
}

void setResultAt(Service service, int occurrence, rect32 result) {
    state().resultAt[{static_cast<int>(service), occurrence}] = result;
}

// Keeps the pointers, not the bytes: each place must stay readable for every call recorded until
// the next watch() or reset().
void watch(const std::vector<Watched> &places) {
    // Places past maxWatched are dropped, because record() indexes the fixed array Call::watched
    // by position in this list.
    state().watched.assign(places.begin(),
                           places.begin() + std::min<size_t>(places.size(), maxWatched));
}

// A reference to the live log: later calls append to it and reset() empties it, so copy what must
// outlast either.
const std::vector<Call> &calls() { return state().calls; }

std::vector<Service> callSequence() {
    std::vector<Service> sequence;
    for (const Call &call : state().calls) sequence.push_back(call.service);
    return sequence;
}

std::string describeCalls() {
    std::ostringstream out;
    for (const Call &call : state().calls) {
        out << serviceName(call.service) << " -> " << call.status;
        if (call.service == Service::rectIntersect)
            out << "  (" << call.rects[0].x << "," << call.rects[0].y << "," << call.rects[0].width
                << "," << call.rects[0].height << ") x (" << call.rects[1].x << ","
                << call.rects[1].y << "," << call.rects[1].width << "," << call.rects[1].height
                << ")";
        out << "\n";
    }
    return out.str();
}

Outcome record(const Call &call) {
    State &s = state();
    const int service = static_cast<int>(call.service);
    // Takes the count before raising it, so the first call of a service after reset() is
    // occurrence 0.
    const int occurrence = s.occurrences[service]++;
    Outcome outcome{0, std::nullopt};
    // The general status goes first so that one for this occurrence can replace it: with 9 for all
    // and -77 at occurrence 1, three calls give 9, -77, 9.
    if (s.statusOfAll[service]) outcome.status = *s.statusOfAll[service];
    if (auto it = s.statusAt.find({service, occurrence}); it != s.statusAt.end())
        outcome.status = it->second;
    if (auto it = s.resultAt.find({service, occurrence}); it != s.resultAt.end())
        outcome.result = it->second;
    Call logged = call;
    logged.status = outcome.status;
    for (size_t k = 0; k < s.watched.size(); ++k) {
        const Watched &w = s.watched[k];
        // Widened through uint32_t to keep the upper half zero: a held -1 is logged as 0xFFFFFFFF,
        // not as 64 set bits.
        if (w.bytes == 4) {
            int32_t held;
            std::memcpy(&held, w.place, sizeof held);
            logged.watched[k] = static_cast<uint64_t>(static_cast<uint32_t>(held));
        } else {
            std::memcpy(&logged.watched[k], w.place, sizeof logged.watched[k]);
        }
    }
    s.calls.push_back(logged);
    return outcome;
}

}  // namespace teqfake
