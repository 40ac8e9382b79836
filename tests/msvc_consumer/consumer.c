/* A C program of an MSVC-style toolkit build (clang-cl, lld-link) that links
 * the installed import library teqip_pelfunc.lib and calls the library
 * through the header's __declspec(dllimport) declarations.
 *
 * Freestanding: there is no C runtime to link, so it has its own entry point
 * and takes its Windows calls from an import library of kernel32.dll
 * made from kernel32.def.  The windows are placed by hand in made-up root
 * storages (the library computes with addresses only; no pel memory).
 * Prints one line per check and exits 0 when every answer is the expected
 * one.
 *
 * Built with CONSUMER_PACK_OPEN it includes the header as older Windows code
 * often does, with a 1-byte packing of its own still set.  Built with
 * CONSUMER_STANDINS it also calls the stand-in image library's own API, as a
 * module of a development tree does. */
#ifdef CONSUMER_PACK_OPEN
#pragma pack(push, 1)
#endif
#include <teqip_pelfunc.h>
#ifdef CONSUMER_STANDINS
#include <teqimg.h>
#endif

#define STD_OUTPUT_HANDLE ((uint32_t)-11)
__declspec(dllimport) void *__stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *bytes, uint32_t count,
                                              uint32_t *written, void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t code);

static int failures = 0;

static void say(const char *text, uint32_t length) {
    uint32_t written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}
#define SAY(literal) say(literal, (uint32_t)sizeof literal - 1)
#define EXPECT(condition, what)        \
    do {                               \
        if (condition) {               \
            SAY("passed: " what "\n"); \
        } else {                       \
            SAY("FAILED: " what "\n"); \
            ++failures;                \
        }                              \
    } while (0)

/* A width by height window at client (x, y) whose first pel lies at root
 * column rootX, row rootY of a storage 16 pels wide, 4 bytes a pel, whose
 * pel (0, 0) is at root. */
static windowConst window(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rootX,
                          int32_t rootY, uint64_t root) {
    windowConst w;
    unsigned i;
    for (i = 0; i < sizeof w.reserved0; ++i) w.reserved0[i] = 0;
    for (i = 0; i < sizeof w.reserved1; ++i) w.reserved1[i] = 0;
    for (i = 0; i < sizeof w.reserved2; ++i) w.reserved2[i] = 0;
    w.width = width;
    w.height = height;
    w.x = x;
    w.y = y;
    w.rootX = rootX;
    w.rootY = rootY;
    w.pitch = 16;
    w.pelSize = 4;
    w.firstPel = root + (uint64_t)((16 * rootY + rootX) * 4);
    return w;
}

void __stdcall consumerStart(void) {
    /* An 8 x 6 source at root (0, 0); a 4 x 3 destination at client (0, 0)
     * over root column 2, row 1 of the same storage: under their common
     * rectangle (0, 0, 4, 3) they share the pels of root columns 2 and 3,
     * rows 1 and 2.  A third window lies in another storage. */
    const windowConst src = window(0, 0, 8, 6, 0, 0, 0x10000);
    const windowConst dst = window(0, 0, 4, 3, 2, 1, 0x10000);
    const windowConst apart = window(0, 0, 4, 3, 2, 1, 0x90000);
    uint64_t srcStart = 1;
    uint64_t dstStart = 1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t empty = -1;
    int32_t status;

    EXPECT(teqip_pelfunc_checkMemoryOverlap(&src, &dst) == PELFUNC_E_MEMORY_OVERLAP,
           "checkMemoryOverlap: windows of one storage that share pels overlap");
    EXPECT(teqip_pelfunc_checkMemoryOverlap(&src, &apart) == 0,
           "checkMemoryOverlap: windows of two storages do not");

    status = teqip_pelfunc_gcr1s1d(&src, &dst, &srcStart, &dstStart, &width, &height, &empty);
    EXPECT(status == PELFUNC_E_MEMORY_OVERLAP, "gcr1s1d refuses the overlapping destination");
    EXPECT(width == 4 && height == 3 && empty == 0,
           "gcr1s1d: common rectangle 4 x 3, not empty, written though refused");
    EXPECT(srcStart == 0x10000 && dstStart == 0x10000 + (16 * 1 + 2) * 4,
           "gcr1s1d: start addresses 0x10000 and 0x10048");

    srcStart = dstStart = 1;
    width = height = empty = -1;
    status = teqip_pelfunc_gcr1s1d(&src, &apart, &srcStart, &dstStart, &width, &height, &empty);
    EXPECT(status >= 0 && width == 4 && height == 3 && empty == 0 && srcStart == 0x10000 &&
               dstStart == 0x90000 + (16 * 1 + 2) * 4,
           "gcr1s1d: a destination in another storage passes with its start address");

#ifdef CONSUMER_STANDINS
    {
        teqimg_image *image = NULL;
        EXPECT(teqimg_image_create(8, 6, 4, 0, &image) == 0, "stand-in: teqimg_image_create");
        EXPECT(teqip_pelfunc_checkMemoryOverlapImage(image, image) == PELFUNC_E_MEMORY_OVERLAP,
               "checkMemoryOverlapImage: an image overlaps itself");
        teqimg_image_free(image);
    }
#endif

    ExitProcess(failures == 0 ? 0 : 1);
}

#ifdef CONSUMER_PACK_OPEN
#pragma pack(pop)
#endif
