// A freestanding program for a big-endian target (aarch64_be-linux-gnu,
// run under qemu-user by scripts/check_big_endian.sh): the library linked
// with stand-ins of the services that log the rectangles they are handed,
// field by field as the library's records define them.  The root
// rectangles that the overlap test builds are stored whole, as 16-byte
// vectors of four lanes; lanes or wider values laid out for a little-endian
// target would reach the service on a big-endian one with x and y, and
// width and height, swapped.  Exit status 0 when every rectangle arrives as made,
// else the number of the first wrong one; a line on standard output per
// check.
#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "teqstd.h"

namespace {

// What the intersection service was handed, in call order.
struct Logged {
    rect32 first;
    rect32 second;
};
Logged logged[16];
int loggedCount = 0;
rect32 commonOfWindows{};

long systemCall(long number, long a, long b, long c) {
    register long x8 __asm__("x8") = number;
    register long x0 __asm__("x0") = a;
    register long x1 __asm__("x1") = b;
    register long x2 __asm__("x2") = c;
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
    return x0;
}

void say(const char *text) {
    long length = 0;
    while (text[length] != 0) ++length;
    systemCall(64, 1, reinterpret_cast<long>(text), length);  // write
}

[[noreturn]] void leave(int status) {
    systemCall(93, status, 0, 0);  // exit
    for (;;) {
    }
}

bool same(const rect32 &a, const rect32 &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int32_t clampedEnd(int32_t start, int32_t size) { return start + size; }

}  // namespace

extern "C" {

// The stand-in services: an intersection of rectangles in the plain way,
// each call logged; windows' common rectangle as the probe sets it.
int32_t teqstd_rect32_init(rect32 *rect, int32_t x, int32_t y, int32_t width, int32_t height) {
    rect->x = x;
    rect->y = y;
    rect->width = width;
    rect->height = height;
    return 0;
}

int32_t teqstd_rect32_intersect(rect32 *inout, const rect32 *other) {
    if (loggedCount < 16) logged[loggedCount++] = Logged{*inout, *other};
    const int32_t left = inout->x > other->x ? inout->x : other->x;
    const int32_t top = inout->y > other->y ? inout->y : other->y;
    const int32_t right = clampedEnd(inout->x, inout->width) < clampedEnd(other->x, other->width)
                              ? clampedEnd(inout->x, inout->width)
                              : clampedEnd(other->x, other->width);
    const int32_t bottom = clampedEnd(inout->y, inout->height) < clampedEnd(other->y, other->height)
                               ? clampedEnd(inout->y, inout->height)
                               : clampedEnd(other->y, other->height);
    if (right <= left || bottom <= top) {
        *inout = rect32{left, top, 0, 0};
    } else {
        *inout = rect32{left, top, right - left, bottom - top};
    }
    return 0;
}

int32_t teqstd_rect32_initNull(rect32 *rect) {
    *rect = rect32{0, 0, 0, 0};
    return 0;
}

int32_t teqstd_rect32_trim(rect32 *, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

int32_t teqimg_windowConst_init(windowConst *, imageConst) { return -1; }

int32_t teqimg_windowConst_gcr(const windowConst *, const windowConst *, rect32 *outRect,
                               uint64_t *) {
    *outRect = commonOfWindows;
    return 0;
}

int32_t teqimg_imageConst_getWindow(imageConst, rect32 *) { return -1; }
int32_t teqimg_imageConst_getIsBound(imageConst, int32_t *) { return -1; }

[[noreturn]] void _start() {
    // Two windows of one storage (pitch 100, pel size 1) with client origin
    // (0, 0): A at root (10, 10), B at root (15, 17), a common rectangle of
    // 20 by 3.  Their root rectangles: (10, 10, 20, 3) and (15, 17, 20, 3).
    windowConst a{};
    windowConst b{};
    a.width = b.width = 20;
    a.height = b.height = 3;
    a.pitch = b.pitch = 100;
    a.pelSize = b.pelSize = 1;
    a.rootX = 10;
    a.rootY = 10;
    b.rootX = 15;
    b.rootY = 17;
    const uint64_t storage = 0x10000000;
    a.firstPel = storage + 10 * 100 + 10;
    b.firstPel = storage + 17 * 100 + 15;
    commonOfWindows = rect32{0, 0, 20, 3};
    const rect32 rootA{10, 10, 20, 3};
    const rect32 rootB{15, 17, 20, 3};
    int failed = 0;

    // 1: the overlap export, whose root rectangles are made as vectors.
    loggedCount = 0;
    const int32_t status = teqip_pelfunc_checkMemoryOverlap(&a, &b);
    const bool overlapOk = loggedCount == 1 && same(logged[0].first, rootA) &&
                           same(logged[0].second, rootB) && status == 0;
    say(overlapOk ? "ok - checkMemoryOverlap: root rectangles (10,10,20,3) and (15,17,20,3)\n"
                  : "not ok - checkMemoryOverlap: root rectangles arrive changed\n");
    if (!overlapOk && failed == 0) failed = 1;

    // 2: gcr1s1d, whose root rectangles are stored from four fields; the
    // window rectangles first, then the common one's test.
    loggedCount = 0;
    uint64_t startA = 0;
    uint64_t startB = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t empty = 0;
    const int32_t gcrStatus =
        teqip_pelfunc_gcr1s1d(&a, &b, &startA, &startB, &width, &height, &empty);
    const bool gcrOk = loggedCount == 2 && same(logged[1].first, rootA) &&
                       same(logged[1].second, rootB) && gcrStatus == 0 && width == 20 &&
                       height == 3 && empty == 0 && startA == a.firstPel && startB == b.firstPel;
    say(gcrOk ? "ok - gcr1s1d: root rectangles (10,10,20,3) and (15,17,20,3), outputs\n"
              : "not ok - gcr1s1d: root rectangles or outputs changed\n");
    if (!gcrOk && failed == 0) failed = 2;
    leave(failed);
}

}  // extern "C"
