/* The digest driver: calls every export of the library (the rows of
 * tests/support/export_table.h) on seeded random window records and stand-in
 * images, and prints one digest of every status and every output byte, so
 * that builds which cannot run the test suite (the Windows ARM64 DLL: no C
 * runtime for it here) are compared with the builds that do, call for call.
 *
 *   pelfunc_digest SEED [SCENES]     (default 20000 scenes)
 *
 * prints "seed SEED: CALLS calls, digest HEX", then how many calls succeeded,
 * were refused as overlapping, failed in a service and gave an empty
 * rectangle, and exits 0; exits 1 when a
 * stand-in image cannot be made or, in the Windows ARM64 build, when an
 * export leaves x18 (the thread's TEB pointer there) other than it found it.
 *
 * The case mix is the oracle's and the fuzzer's: windows of three made-up
 * root storages at fixed addresses (no pel memory: the library computes with
 * addresses only), most in one storage so that overlaps are common, pitches
 * of either sign (bottom-up windows), copies of an earlier window (in place)
 * and windows at an earlier one's root position with another client origin,
 * empty windows, windows the standard-types library refuses (negative size),
 * records with every field at a 32-bit limit, client coordinates near the
 * limits (where the arithmetic wraps); outputs aliased with each
 * other, null, or inside the records (firstPel, the int32_t fields); image
 * calls over stand-in images of bound, window and unbound kinds, with source
 * counts other than 2.  Everything hashed is independent of where the
 * program's memory lies, so every build prints the same digest for a seed.
 *
 * Plain C99 and freestanding where there is no C runtime (DIGEST_FREESTANDING:
 * the MSVC-style builds, which take their few Windows calls from kernel32.dll
 * and the compiler's own memcpy and memset from msvcrt.dll). */
#include <stddef.h>
#include <stdint.h>

#include "export_table.h"
#include "splitmix64.h"
#include "teqimg.h"
#include "teqip_pelfunc.h"
#include "window_record.h"

/* ---- Output and exit --------------------------------------------------------- */

#if defined(DIGEST_FREESTANDING)
#define STD_OUTPUT_HANDLE ((uint32_t)-11)
#define STD_ERROR_HANDLE ((uint32_t)-12)
__declspec(dllimport) void *__stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *bytes, uint32_t count,
                                              uint32_t *written, void *overlapped);
__declspec(dllimport) const char *__stdcall GetCommandLineA(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t code);

static void write_to(int error, const char *text, size_t length) {
    uint32_t written = 0;
    WriteFile(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text, (uint32_t)length,
              &written, NULL);
}
#else
#include <stdio.h>
static void write_to(int error, const char *text, size_t length) {
    fwrite(text, 1, length, error ? stderr : stdout);
    fflush(error ? stderr : stdout);
}
#endif

/* A line of text built by hand: the freestanding builds have no printf. */
struct line {
    char text[160];
    size_t length;
};
static void put_text(struct line *l, const char *text) {
    while (*text != '\0' && l->length < sizeof l->text) l->text[l->length++] = *text++;
}
static void put_decimal(struct line *l, uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0 && l->length < sizeof l->text) l->text[l->length++] = digits[--n];
}
static void put_hex(struct line *l, uint64_t value) {
    int shift;
    for (shift = 60; shift >= 0 && l->length < sizeof l->text; shift -= 4)
        l->text[l->length++] = "0123456789abcdef"[(value >> shift) & 15];
}

/* ---- x18 --------------------------------------------------------------------- */

/* Windows on ARM64 keeps x18 pointing at the thread's TEB: code must never
 * change it.  The Windows ARM64 build reads it around every export call. */
#if defined(_WIN32) && (defined(_M_ARM64) || defined(__aarch64__))
#define DIGEST_CHECKS_X18 1
static uint64_t read_x18(void) {
    uint64_t value;
    __asm__ volatile("mov %0, x18" : "=r"(value));
    return value;
}
#else
#define DIGEST_CHECKS_X18 0
static uint64_t read_x18(void) { return 0; }
#endif

/* ---- The generator --------------------------------------------------------------- */

/* The same sequence everywhere, as the property tests and the fuzz target. */
static uint64_t rng_state;
static uint64_t next(void) { return splitmix64_next(&rng_state); }
static int32_t in(int32_t lo, int32_t hi) {
    return (int32_t)((uint32_t)lo + (uint32_t)(next() % (uint64_t)((int64_t)hi - lo + 1)));
}
static int chance(int percent) { return in(0, 99) < percent; }

/* A value at or near a limit of the 32-bit range, or any value. */
static int32_t extreme(void) {
    static const int32_t limits[] = {
        0,       1,          -1,      2,         INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1,
        1 << 16, -(1 << 16), 1 << 30, -(1 << 30)};
    const uint64_t pick = next() % 16;
    return pick < 12 ? limits[pick] : (int32_t)(uint32_t)next();
}

/* ---- The digest ------------------------------------------------------------------- */

/* FNV-1a, 64 bits, over bytes in a fixed (little-endian) order. */
static uint64_t digest = 0xCBF29CE484222325u;
static uint64_t calls = 0;
static void hash_bytes(uint64_t value, int bytes) {
    int k;
    for (k = 0; k < bytes; ++k) {
        digest ^= (value >> (8 * k)) & 0xFF;
        digest *= 0x100000001B3u;
    }
}
static void hash32(int32_t value) { hash_bytes((uint32_t)value, 4); }
/* The fields of a record the library reads (and an output inside it may
 * write); the reserved bytes hold the image library's own data, such as an
 * image's address, which differs from build to build. */
static void hash_record(const windowConst *w) {
    hash32(w->width);
    hash32(w->height);
    hash32(w->x);
    hash32(w->y);
    hash32(w->rootX);
    hash32(w->rootY);
    hash32(w->pitch);
    hash_bytes(w->firstPel, 8);
    hash32(w->pelSize);
}

/* ---- A scene: window records and where the outputs go ------------------------ */

struct storage {
    uint64_t base;
    int32_t pitch;
    int32_t pelSize;
};

struct scene {
    struct storage storages[3];
    windowConst records[6];
    uint8_t layout; /* where the outputs go, as the fuzzer's layout byte */
    int images[3];  /* indexes into the image pool */
    int32_t sourceCount;
};

static windowConst placed(const struct storage *s, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t rootX, int32_t rootY) {
    return windowRecord(x, y, width, height, rootX, rootY, s->pitch, s->pelSize, s->base);
}

#define IMAGE_POOL 16
static teqimg_image *pool[IMAGE_POOL];

static int32_t far_offset(void) {
    static const int32_t offsets[] = {1 << 30,        -(1 << 30), INT32_MAX - 16,
                                      INT32_MIN + 16, 1 << 29,    -(1 << 29)};
    return chance(75) ? 0 : offsets[next() % 6];
}

static void draw_scene(struct scene *s) {
    int32_t offsetX, offsetY;
    int k;
    for (k = 0; k < 3; ++k) {
        s->storages[k].pitch = in(8, 16) * (chance(30) ? -1 : 1);
        s->storages[k].pelSize = in(1, 8);
        s->storages[k].base = ((uint64_t)(k + 1) << 36) + (uint64_t)in(0, 1 << 20) * 64;
    }
    /* Client coordinates far from the root ones in some scenes, near the
     * 32-bit limits: there the address arithmetic wraps, and a root
     * rectangle moved the wrong way lands elsewhere across the limit (near
     * 0 the overlap verdict is the same for a shift of either sign). */
    offsetX = far_offset();
    offsetY = far_offset();
    for (k = 0; k < 6; ++k) {
        windowConst *w = &s->records[k];
        if (k > 0 && chance(15)) {
            *w = s->records[in(0, k - 1)]; /* in place */
        } else if (k > 0 && chance(10)) {
            *w = s->records[in(0, k - 1)]; /* same memory, other client pels */
            w->x += in(-2, 2);
            w->y += in(-2, 2);
        } else if (chance(4)) {
            *w = placed(&s->storages[0], extreme(), extreme(), extreme(), extreme(), extreme(),
                        extreme());
            w->pitch = extreme();
            w->pelSize = extreme();
            w->firstPel = next();
        } else {
            const struct storage *st = &s->storages[chance(80) ? 0 : in(1, 2)];
            const int32_t span = st->pitch < 0 ? -st->pitch : st->pitch;
            const int32_t width = chance(3) ? 0 : in(3, 7);
            const int32_t height = chance(3) ? 0 : in(3, 7);
            *w = placed(st, offsetX + in(-1, 1), offsetY + in(-1, 1), width, height,
                        in(0, span - width), in(-2, 6));
            if (chance(3)) w->width = -1; /* the standard-types library refuses it */
            if (chance(2)) w->height = -in(1, 3);
        }
    }
    s->layout = (uint8_t)next();
    for (k = 0; k < 3; ++k) s->images[k] = in(0, IMAGE_POOL - 1);
    s->sourceCount = chance(90) ? 2 : extreme();
}

/* Stand-in images: root storages top-down and bottom-up, windows into them
 * with client origins of their own, and unbound images. */
static int make_pool(void) {
    teqimg_image *roots[3];
    int k;
    for (k = 0; k < 3; ++k)
        if (teqimg_image_create(in(8, 20), 12, in(1, 8), k == 1, &roots[k]) < 0) return 0;
    for (k = 0; k < IMAGE_POOL; ++k) {
        if (k < 3) {
            pool[k] = roots[k];
        } else if (k < 5) {
            if (teqimg_image_createUnbound(in(2, 6), in(2, 6), &pool[k]) < 0) return 0;
        } else {
            const int32_t width = chance(10) ? 0 : in(2, 6);
            const int32_t height = chance(10) ? 0 : in(2, 6);
            /* Most into the first root, so that the images' windows overlap. */
            if (teqimg_image_createWindow(roots[k % 4 == 0 ? 1 + k % 2 : 0], in(0, 8 - width),
                                          in(0, 12 - height), width, height, &pool[k]) < 0)
                return 0;
        }
        if (teqimg_image_setOrigin(pool[k], in(-2, 2), in(-2, 2)) < 0) return 0;
    }
    return 1;
}

/* ---- Calling every export --------------------------------------------------------- */

/* Where one call's outputs lie: beside the records, or in them. */
struct outputs {
    uint64_t addresses[6];
    int32_t width, height, empty;
    rect32 rect;
    uint64_t *address[6];
    int32_t *widthAt, *heightAt, *emptyAt;
};

static void place_outputs(struct outputs *o, windowConst *records, uint8_t layout) {
    int k;
    for (k = 0; k < 6; ++k) {
        o->addresses[k] = 0xA5A5A5A5A5A5A5A5u;
        /* bit 0: every address output in one place; bit 5: in the records' firstPel */
        const int at = (layout & 1) ? 0 : k;
        o->address[k] = (layout & 32) ? &records[at].firstPel : &o->addresses[at];
    }
    o->width = o->height = o->empty = (int32_t)0xA5A5A5A5u;
    o->rect.x = o->rect.y = o->rect.width = o->rect.height = (int32_t)0xA5A5A5A5u;
    /* bit 6: width, height and empty into int32_t fields the call reads */
    if (layout & 64) {
        o->widthAt = &records[0].width;
        o->heightAt = &records[1].height;
        o->emptyAt = &records[0].rootY;
    } else {
        o->widthAt = &o->width;
        o->heightAt = &o->height;
        o->emptyAt = &o->empty;
    }
    /* bit 1: all three in one place; bits 2 to 4: each may be null */
    if (layout & 2) o->heightAt = o->emptyAt = o->widthAt;
    if (layout & 4) o->widthAt = NULL;
    if (layout & 8) o->heightAt = NULL;
    if (layout & 16) o->emptyAt = NULL;
}

#define W(k) (&records[k])
#define A(k) (o->address[k])
#define SIZES o->widthAt, o->heightAt, o->emptyAt
#define CALL_windowOverlap(fn, n) fn(W(0), W(1))
#define CALL_imageOverlap(fn, n) fn(pool[s->images[0]], pool[s->images[1]])
#define CALL_destRect(fn, n) \
    fn(pool[s->images[0]], pool[s->images[1]], pool[s->images[2]], s->sourceCount, &o->rect)
#define CALL_commonRect(fn, n) CALL_WINDOWS_##n(fn)
#define CALL_commonRectUnchecked(fn, n) CALL_WINDOWS_##n(fn)
#define CALL_WINDOWS_2(fn) fn(W(0), W(1), A(0), A(1), SIZES)
#define CALL_WINDOWS_3(fn) fn(W(0), W(1), W(2), A(0), A(1), A(2), SIZES)
#define CALL_WINDOWS_4(fn) fn(W(0), W(1), W(2), W(3), A(0), A(1), A(2), A(3), SIZES)
#define CALL_WINDOWS_6(fn) \
    fn(W(0), W(1), W(2), W(3), W(4), W(5), A(0), A(1), A(2), A(3), A(4), A(5), SIZES)

static int x18_changes = 0;
/* How the calls ended, so that a case mix that stops producing refusals,
 * failed services or empty rectangles is seen. */
static uint64_t refused = 0, failed = 0, succeeded = 0, empty = 0;

/* Calls the export of `ordinal` on the scene's records (a copy: the outputs
 * may lie in it) and hashes its status, every output and every record. */
static void call_export(int ordinal, const struct scene *s) {
    windowConst records[6];
    struct outputs outs;
    struct outputs *o = &outs;
    int32_t status = 0;
    uint64_t before, after;
    int k;
    for (k = 0; k < 6; ++k) records[k] = s->records[k];
    place_outputs(o, records, s->layout);
    before = read_x18();
    switch (ordinal) {
#define DIGEST_CASE(name, ord, kind, windows, sources, bound) \
    case ord: status = CALL_##kind(teqip_pelfunc_##name, windows); break;
        TEQIP_ALL_EXPORTS(DIGEST_CASE)
#undef DIGEST_CASE
        default: break;
    }
    after = read_x18();
    if (before != after) ++x18_changes;
    ++calls;
    if (status == PELFUNC_E_MEMORY_OVERLAP)
        ++refused;
    else if (status < 0)
        ++failed;
    else
        ++succeeded;
    if (o->emptyAt == &o->empty && o->empty == 1) ++empty;
    hash32(ordinal);
    hash32(status);
    for (k = 0; k < 6; ++k) hash_bytes(o->addresses[k], 8);
    hash32(o->width);
    hash32(o->height);
    hash32(o->empty);
    hash32(o->rect.x);
    hash32(o->rect.y);
    hash32(o->rect.width);
    hash32(o->rect.height);
    for (k = 0; k < 6; ++k) hash_record(&records[k]);
}

static const int ordinals[] = {
#define DIGEST_ORDINAL(name, ord, ...) ord,
    TEQIP_ALL_EXPORTS(DIGEST_ORDINAL)
#undef DIGEST_ORDINAL
};

/* ---- The run ---------------------------------------------------------------------- */

static int parse_number(const char *text, uint64_t *value) {
    uint64_t v = 0;
    if (*text < '0' || *text > '9') return 0;
    while (*text >= '0' && *text <= '9') v = v * 10 + (uint64_t)(*text++ - '0');
    *value = v;
    return *text == '\0' || *text == ' ' || *text == '\t';
}

static void say_error(const char *what) {
    struct line l = {{0}, 0};
    put_text(&l, "pelfunc_digest: ");
    put_text(&l, what);
    put_text(&l, "\n");
    write_to(1, l.text, l.length);
}

static int run(uint64_t seed, uint64_t scenes) {
    struct line l = {{0}, 0};
    struct scene s;
    uint64_t n;
    size_t k;
    rng_state = seed;
    if (!make_pool()) {
        say_error("a stand-in image could not be made");
        return 1;
    }
    for (n = 0; n < scenes; ++n) {
        draw_scene(&s);
        for (k = 0; k < sizeof ordinals / sizeof ordinals[0]; ++k) call_export(ordinals[k], &s);
    }
    for (k = 0; k < IMAGE_POOL; ++k) teqimg_image_free(pool[k]);
    put_text(&l, "seed ");
    put_decimal(&l, seed);
    put_text(&l, ": ");
    put_decimal(&l, calls);
    put_text(&l, " calls, digest ");
    put_hex(&l, digest);
    put_text(&l, "\n");
    write_to(0, l.text, l.length);
    l.length = 0;
    put_decimal(&l, succeeded);
    put_text(&l, " succeeded, ");
    put_decimal(&l, refused);
    put_text(&l, " refused as overlapping, ");
    put_decimal(&l, failed);
    put_text(&l, " failed in a service, ");
    put_decimal(&l, empty);
    put_text(&l, " empty\n");
    write_to(0, l.text, l.length);
    if (DIGEST_CHECKS_X18) {
        if (x18_changes != 0) {
            say_error("x18 changed across an export call");
            return 1;
        }
        l.length = 0;
        put_text(&l, "x18 the same after each of the ");
        put_decimal(&l, calls);
        put_text(&l, " calls\n");
        write_to(0, l.text, l.length);
    }
    return 0;
}

static const char usage[] = "usage: pelfunc_digest SEED [SCENES]";

#if defined(DIGEST_FREESTANDING)
/* The arguments from the command line: the program's name (quoted or not),
 * then SEED and SCENES. */
void __stdcall digestStart(void) {
    const char *p = GetCommandLineA();
    uint64_t seed = 0, scenes = 20000;
    if (*p == '"') {
        for (++p; *p != '\0' && *p != '"'; ++p) {
        }
        if (*p == '"') ++p;
    } else {
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (!parse_number(p, &seed)) {
        say_error(usage);
        ExitProcess(2);
    }
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' && !parse_number(p, &scenes)) {
        say_error(usage);
        ExitProcess(2);
    }
    ExitProcess((uint32_t)run(seed, scenes));
}
#else
int main(int argc, char **argv) {
    uint64_t seed = 0, scenes = 20000;
    if (argc < 2 || argc > 3 || !parse_number(argv[1], &seed) ||
        (argc == 3 && !parse_number(argv[2], &scenes))) {
        say_error(usage);
        return 2;
    }
    return run(seed, scenes);
}
#endif
