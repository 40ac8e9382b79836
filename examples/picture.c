/*
 * picture - draws calls of teqip_pelfunc_gcr2s1d as an SVG picture.
 *
 * Every run is a panel with one grid per root storage.  The layout is worked
 * out by drawing each panel twice: once without output, to measure it, then
 * for real.  Only integers are printed and the file is written in binary
 * mode by the caller, so the document is byte for byte the same on every
 * platform.
 */
#include "picture.h"

#include <stdarg.h>
#include <string.h>

#include "teqip_pelfunc.h"

enum { windowCount = 3, dstIndex = 2 };
static const char *const windowName[windowCount] = {"src0", "src1", "dst"};
static const char *const windowColour[windowCount] = {"#1f5fbf", "#2a8c2a", "#e06a00"};

enum {
    cell = 24, /* one pel of a root storage */
    fontSize = 15,
    lineHeight = 20,
    titleSize = 17,
    titleHeight = 24,
    numberSize = 12,
    gap = 20,        /* between storages of a run, and between panels */
    padding = 12,    /* inside a run's panel */
    margin = 14,     /* around the picture */
    wrapWidth = 1000 /* panels are placed side by side up to this width */
};

/* ---- Output ---------------------------------------------------------------- */

typedef struct canvas {
    FILE *out; /* NULL: nothing is written, the drawing is only measured */
    int failed;
} canvas;

static void emit(canvas *c, const char *format, ...) {
    if (c->out == NULL) return;
    va_list args;
    va_start(args, format);
    if (vfprintf(c->out, format, args) < 0) c->failed = 1;
    va_end(args);
}

static int maxInt(int a, int b) { return a > b ? a : b; }

/* One line of text, left end at x (or its middle with `anchor` "middle", its
 * right end with "end") on baseline y; returns its width, estimated from
 * widths in twentieths of an em a little above those of common sans-serif
 * fonts (an entity such as &#8594; is one wide character). */
static int text(canvas *c, int x, int y, int size, const char *anchor, const char *attributes,
                const char *format, ...) {
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit(c, "<text x=\"%d\" y=\"%d\" font-size=\"%d\" text-anchor=\"%s\"%s>%s</text>\n", x, y, size,
         anchor, attributes, line);
    int twentieths = 0;
    for (const char *p = line; *p != '\0'; ++p) {
        const char *end = *p == '&' ? strchr(p, ';') : NULL;
        if (end != NULL) {
            p = end;
            twentieths += 17;
        } else if (*p >= 'A' && *p <= 'Z') {
            twentieths += 15;
        } else if ((*p >= '0' && *p <= '9') || *p == '_' || *p == 'm' || *p == 'w') {
            twentieths += 13;
        } else if (*p == ' ' || *p == ',' || *p == '.' || *p == '(' || *p == ')' || *p == ':') {
            twentieths += 7;
        } else {
            twentieths += 12;
        }
    }
    return (twentieths * size + 19) / 20;
}

/* ---- What the records and addresses say --------------------------------- */

/* The address of pel (0, 0) of a window's root storage, in wrap-around
 * arithmetic as the library computes it. */
static uint64_t rootAddress(const windowConst *w) {
    const int64_t rootPels = (int64_t)w->rootY * w->pitch + w->rootX;
    return w->firstPel - (uint64_t)rootPels * (uint64_t)(int64_t)w->pelSize;
}

/* Bytes from the window's root address to `address`. */
static long offsetFromRoot(const windowConst *w, uint64_t address) {
    return (long)(int64_t)(address - rootAddress(w));
}

/* The root column and row of the pel at `address` in a window's storage: its
 * offset from the root address is (row * pitch + column) * pelSize, with the
 * column within one stored row. */
static void rootPelAt(const windowConst *w, uint64_t address, int *column, int *row) {
    const int64_t pels = (int64_t)offsetFromRoot(w, address) / w->pelSize;
    const int64_t across = w->pitch < 0 ? -(int64_t)w->pitch : w->pitch;
    if (across == 0) {
        *column = (int)pels;
        *row = 0;
        return;
    }
    const int64_t col = (pels % across + across) % across;
    *column = (int)col;
    *row = (int)((pels - col) / w->pitch);
}

/* Where the common rectangle's pels of window i lie in its root storage. */
static rect32 rootRect(const gcr2s1dCall *call, int i) {
    int column, row;
    rootPelAt(&call->window[i], call->start[i], &column, &row);
    const rect32 r = {column, row, call->empty ? 0 : call->width, call->empty ? 0 : call->height};
    return r;
}

static rect32 intersection(rect32 a, rect32 b) {
    const int left = maxInt(a.x, b.x), top = maxInt(a.y, b.y);
    const int right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    rect32 r = {left, top, 0, 0};
    if (right > left && bottom > top) {
        r.width = right - left;
        r.height = bottom - top;
    }
    return r;
}

/* The pel memory that the pair (source i, dst) shares under the common
 * rectangle, as the overlap test sees it; 0 by 0 when it shares none or the
 * pair is not tested (equal start addresses). */
static rect32 sharedPels(const gcr2s1dCall *call, int i) {
    const rect32 none = {0, 0, 0, 0};
    if (call->start[i] == call->start[dstIndex]) return none;
    if (rootAddress(&call->window[i]) != rootAddress(&call->window[dstIndex])) return none;
    return intersection(rootRect(call, i), rootRect(call, dstIndex));
}

/* A root storage: the windows whose root addresses equal its own. */
typedef struct storage {
    uint64_t root;
    int members; /* bit i: window i lies in it */
    int columns; /* one stored row, |pitch| pels, or the widest window */
    int rows;    /* as far down as a window reaches */
} storage;

static int storagesOf(const gcr2s1dCall *call, storage s[windowCount]) {
    int count = 0;
    for (int i = 0; i < windowCount; ++i) {
        const windowConst *w = &call->window[i];
        const uint64_t root = rootAddress(w);
        int k = 0;
        while (k < count && s[k].root != root) ++k;
        if (k == count) {
            s[k].root = root;
            s[k].members = 0;
            s[k].columns = w->pitch < 0 ? -w->pitch : w->pitch;
            s[k].rows = 0;
            ++count;
        }
        s[k].members |= 1 << i;
        s[k].columns = maxInt(s[k].columns, w->rootX + w->width);
        s[k].rows = maxInt(s[k].rows, w->rootY + w->height);
    }
    return count;
}

/* ---- Drawing ----------------------------------------------------------------- */

static void cellRect(canvas *c, int gridX, int gridY, rect32 r, int inset, const char *style) {
    emit(c, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" %s/>\n", gridX + r.x * cell + inset,
         gridY + r.y * cell + inset, r.width * cell - 2 * inset, r.height * cell - 2 * inset,
         style);
}

/* The names of the windows in `members`: "src0", "src0, dst", ... */
static void namesOf(int members, char names[40]) {
    names[0] = '\0';
    for (int i = 0; i < windowCount; ++i) {
        if (!((members >> i) & 1)) continue;
        if (names[0] != '\0') strcat(names, ", ");
        strcat(names, windowName[i]);
    }
}

/* One root storage at (x, y): a heading, the grid of its pels, and one line
 * for each window and each start address in it.  Sets its size. */
static void drawStorage(canvas *c, const gcr2s1dCall *call, const storage *s, int x, int y,
                        int *width, int *height) {
    char names[40];
    namesOf(s->members, names);
    int first = 0;
    while (!((s->members >> first) & 1)) ++first;
    const windowConst *w = &call->window[first];

    int line = y + fontSize;
    int wide =
        text(c, x, line, fontSize, "start", " font-weight=\"bold\"", "root storage of %s", names);
    line += lineHeight;
    wide = maxInt(wide, text(c, x, line, fontSize, "start", "", "%d-byte pels, pitch %d",
                             (int)w->pelSize, (int)w->pitch));

    const int gridX = x + 22, gridY = line + 10 + numberSize;
    for (int col = 0; col < s->columns; ++col)
        text(c, gridX + col * cell + cell / 2, gridY - 4, numberSize, "middle", " fill=\"#555\"",
             "%d", col);
    for (int row = 0; row < s->rows; ++row)
        text(c, gridX - 5, gridY + row * cell + cell / 2 + numberSize / 3, numberSize, "end",
             " fill=\"#555\"", "%d", row);
    for (int row = 0; row < s->rows; ++row)
        for (int col = 0; col < s->columns; ++col) {
            const rect32 pel = {col, row, 1, 1};
            cellRect(c, gridX, gridY, pel, 0, "fill=\"#fff\" stroke=\"#bbb\"");
        }

    char style[120];
    for (int i = 0; i < windowCount; ++i) {
        if (!((s->members >> i) & 1)) continue;
        snprintf(style, sizeof style, "fill=\"%s\" fill-opacity=\"0.3\"", windowColour[i]);
        cellRect(c, gridX, gridY, rootRect(call, i), 0, style);
    }
    for (int i = 0; i < dstIndex; ++i) {
        const rect32 shared = sharedPels(call, i);
        if ((s->members >> i & 1) && (s->members >> dstIndex & 1) && shared.width > 0)
            cellRect(c, gridX, gridY, shared, 0,
                     "fill=\"url(#shared)\" stroke=\"#c00000\" stroke-width=\"3\"");
    }
    for (int i = 0; i < windowCount; ++i) {
        if (!((s->members >> i) & 1)) continue;
        const windowConst *wi = &call->window[i];
        const rect32 r = {wi->rootX, wi->rootY, wi->width, wi->height};
        const int inset = i == dstIndex ? 6 : 2;
        snprintf(style, sizeof style, "fill=\"none\" stroke=\"%s\" stroke-width=\"3\"",
                 windowColour[i]);
        cellRect(c, gridX, gridY, r, inset, style);
        /* The corner mark on the window's first pel, the one at its client origin. */
        emit(c, "<path d=\"M%d %dh9l-9 9z\" fill=\"%s\"/>\n", gridX + r.x * cell + inset,
             gridY + r.y * cell + inset, windowColour[i]);
    }
    for (int i = 0; i < windowCount; ++i) {
        if (!((s->members >> i) & 1)) continue;
        int col, row;
        rootPelAt(&call->window[i], call->start[i], &col, &row);
        const int cx = gridX + col * cell + cell / 2, cy = gridY + row * cell + cell / 2;
        /* White edges keep the marks apart from the shading and hatching under them. */
        if (i == dstIndex)
            emit(c,
                 "<circle cx=\"%d\" cy=\"%d\" r=\"8\" fill=\"none\" stroke=\"#fff\" "
                 "stroke-width=\"6\"/>"
                 "<circle cx=\"%d\" cy=\"%d\" r=\"8\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"3\"/>\n",
                 cx, cy, cx, cy, windowColour[i]);
        else
            emit(c,
                 "<circle cx=\"%d\" cy=\"%d\" r=\"5\" fill=\"%s\" stroke=\"#fff\" "
                 "stroke-width=\"2\"/>\n",
                 cx, cy, windowColour[i]);
    }
    wide = maxInt(wide, 22 + s->columns * cell);

    line = gridY + s->rows * cell + 8;
    for (int i = 0; i < windowCount; ++i) {
        if (!((s->members >> i) & 1)) continue;
        const windowConst *wi = &call->window[i];
        line += lineHeight;
        emit(c,
             "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"none\" stroke=\"%s\" "
             "stroke-width=\"3\"/>\n",
             x + 1, line - 11, windowColour[i]);
        wide = maxInt(wide, 20 + text(c, x + 20, line, fontSize, "start", "",
                                      "%s: %d&#215;%d, origin (%d, %d)", windowName[i],
                                      (int)wi->width, (int)wi->height, (int)wi->x, (int)wi->y));
    }
    for (int i = 0; i < windowCount; ++i) {
        if (!((s->members >> i) & 1)) continue;
        line += lineHeight;
        if (i == dstIndex)
            emit(c,
                 "<circle cx=\"%d\" cy=\"%d\" r=\"6\" fill=\"none\" stroke=\"%s\" "
                 "stroke-width=\"3\"/>\n",
                 x + 7, line - 5, windowColour[i]);
        else
            emit(c, "<circle cx=\"%d\" cy=\"%d\" r=\"5\" fill=\"%s\"/>\n", x + 7, line - 5,
                 windowColour[i]);
        const long offset = offsetFromRoot(&call->window[i], call->start[i]);
        wide = maxInt(
            wide, 20 + text(c, x + 20, line, fontSize, "start", "", "start %s: root %s %ld",
                            windowName[i], offset < 0 ? "-" : "+", offset < 0 ? -offset : offset));
    }
    *width = wide;
    *height = line + 6 - y;
}

/* What the overlap test makes of the pair (source i, dst), on one line or,
 * for an overlap, two; returns the width and moves *y to the last line. */
static int pairVerdict(canvas *c, const gcr2s1dCall *call, int i, int x, int *y) {
    const char *source = windowName[i];
    if (call->start[i] == call->start[dstIndex]) {
        const int wide = text(c, x, *y, fontSize, "start", " font-weight=\"bold\"",
                              "%s, dst: same start address &#8594; not tested", source);
        *y += lineHeight;
        return maxInt(wide, text(c, x + 20, *y, fontSize, "start", "", "(an operation in place)"));
    }
    if (rootAddress(&call->window[i]) != rootAddress(&call->window[dstIndex]))
        return text(c, x, *y, fontSize, "start", "",
                    "%s, dst: different root storages &#8594; no overlap", source);
    const rect32 shared = sharedPels(call, i);
    if (shared.width == 0)
        return text(c, x, *y, fontSize, "start", "",
                    "%s, dst: root rectangles share no pel &#8594; no overlap", source);
    const rect32 a = rootRect(call, i), b = rootRect(call, dstIndex);
    const int wide = text(c, x, *y, fontSize, "start", " font-weight=\"bold\" fill=\"#c00000\"",
                          "%s, dst: root rectangles overlap in %d&#215;%d pels", source,
                          (int)shared.width, (int)shared.height);
    *y += lineHeight;
    return maxInt(wide, text(c, x + 20, *y, fontSize, "start", " fill=\"#c00000\"",
                             "(%d&#215;%d at root (%d, %d) and at (%d, %d))", (int)a.width,
                             (int)a.height, (int)a.x, (int)a.y, (int)b.x, (int)b.y));
}

/* One run at (x, y): its caption, the call's verdict, its storages side by
 * side and a line for each pair that the call may test.  Sets its size. */
static void drawRun(canvas *c, const pictureRun *run, int x, int y, int *width, int *height) {
    if (c->out != NULL) {
        canvas measure = {NULL, 0};
        drawRun(&measure, run, x, y, width, height);
        emit(c,
             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"8\" fill=\"#f6f6f6\" "
             "stroke=\"#ccc\"/>\n",
             x, y, *width, *height);
    }
    const gcr2s1dCall *call = &run->call;
    const int left = x + padding;
    int line = y + padding + titleSize;
    int wide = text(c, left, line, titleSize, "start", " font-weight=\"bold\"", "%s", run->caption);
    line += titleHeight;
    if (call->status == PELFUNC_E_MEMORY_OVERLAP)
        wide = maxInt(wide, text(c, left, line, fontSize, "start", " fill=\"#c00000\"",
                                 "gcr2s1d refuses: PELFUNC_E_MEMORY_OVERLAP"));
    else
        wide = maxInt(wide, text(c, left, line, fontSize, "start", "", "gcr2s1d %s: status %ld",
                                 call->status < 0 ? "fails" : "accepts", (long)call->status));
    line += lineHeight;
    wide = maxInt(wide, text(c, left, line, fontSize, "start", "", "common rectangle %d&#215;%d%s",
                             (int)call->width, (int)call->height, call->empty ? ", empty" : ""));
    line += lineHeight - fontSize + 10;

    storage s[windowCount];
    const int count = storagesOf(call, s);
    int across = left, tallest = 0;
    for (int k = 0; k < count; ++k) {
        int w, h;
        drawStorage(c, call, &s[k], across, line, &w, &h);
        across += w + gap;
        tallest = maxInt(tallest, h);
    }
    wide = maxInt(wide, across - gap - left);
    line += tallest;
    for (int i = 0; i < dstIndex; ++i) {
        line += lineHeight;
        wide = maxInt(wide, pairVerdict(c, call, i, left, &line));
    }
    *width = wide + 2 * padding;
    *height = line + padding + 4 - y;
}

/* ---- The key and the whole picture --------------------------------------- */

enum { keyPlain, keyIndented, keyOutline, keyShaded, keyDot, keyRing, keyHatched };
typedef struct keyLine {
    int symbol; /* drawn before the text */
    const char *text;
} keyLine;
static const keyLine key[] = {
    {keyPlain, "Grid: a root storage, one"},
    {keyPlain, "square per pel, by root"},
    {keyPlain, "column and row"},
    {keyOutline, "a window; its corner"},
    {keyIndented, "mark: its first pel, at"},
    {keyIndented, "the client origin given"},
    {keyShaded, "the common rectangle"},
    {keyIndented, "in a window"},
    {keyDot, "start in src0 or src1"},
    {keyRing, "start in dst"},
    {keyPlain, "Addresses: bytes from the"},
    {keyPlain, "root address, that of"},
    {keyPlain, "root pel (0, 0)"},
    {keyHatched, "pels that a source's"},
    {keyIndented, "and dst's root"},
    {keyIndented, "rectangles share"},
};

static void drawKey(canvas *c, int x, int y, int *width, int *height) {
    if (c->out != NULL) {
        canvas measure = {NULL, 0};
        drawKey(&measure, x, y, width, height);
        emit(c,
             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"8\" fill=\"#f6f6f6\" "
             "stroke=\"#ccc\"/>\n",
             x, y, *width, *height);
    }
    const int left = x + padding;
    int line = y + padding + titleSize;
    int wide = text(c, left, line, titleSize, "start", " font-weight=\"bold\"", "Key");
    line += titleHeight - lineHeight;
    for (size_t k = 0; k < sizeof key / sizeof key[0]; ++k) {
        line += lineHeight;
        const int sx = left + 1, sy = line - 12;
        switch (key[k].symbol) {
            case keyOutline:
                emit(c,
                     "<rect x=\"%d\" y=\"%d\" width=\"13\" height=\"13\" fill=\"none\" "
                     "stroke=\"#555\" stroke-width=\"3\"/><path d=\"M%d %dh8l-8 8z\" "
                     "fill=\"#555\"/>\n",
                     sx, sy, sx, sy);
                break;
            case keyShaded:
                emit(c,
                     "<rect x=\"%d\" y=\"%d\" width=\"14\" height=\"14\" fill=\"#555\" "
                     "fill-opacity=\"0.3\"/>\n",
                     sx, sy);
                break;
            case keyDot:
                emit(c, "<circle cx=\"%d\" cy=\"%d\" r=\"5\" fill=\"%s\"/>\n", sx + 6, sy + 7,
                     windowColour[0]);
                break;
            case keyRing:
                emit(c,
                     "<circle cx=\"%d\" cy=\"%d\" r=\"6\" fill=\"none\" stroke=\"%s\" "
                     "stroke-width=\"3\"/>\n",
                     sx + 6, sy + 7, windowColour[dstIndex]);
                break;
            case keyHatched:
                emit(c,
                     "<rect x=\"%d\" y=\"%d\" width=\"14\" height=\"14\" fill=\"url(#shared)\" "
                     "stroke=\"#c00000\" stroke-width=\"2\"/>\n",
                     sx, sy);
                break;
            default: break;
        }
        const int indent = key[k].symbol == keyPlain ? 0 : 20;
        wide = maxInt(
            wide, indent + text(c, left + indent, line, fontSize, "start", "", "%s", key[k].text));
    }
    *width = wide + 2 * padding;
    *height = line + padding + 4 - y;
}

static const char *const heading[] = {
    "The calls of teqip_pelfunc_gcr2s1d in examples/pel_sum.c (dst = src0 + src1), drawn from",
    "the window records each call was given and the start addresses, size and status it returned",
};

int writePicture(FILE *out, const pictureRun *runs, int count) {
    enum { maxPanels = 9 };
    if (count + 1 > maxPanels) return -1;
    canvas measure = {NULL, 0};
    const int headingLines = (int)(sizeof heading / sizeof heading[0]);
    int width = 0;
    for (int k = 0; k < headingLines; ++k)
        width = maxInt(width, text(&measure, 0, 0, fontSize, "start", "", "%s", heading[k]));

    /* The panels, the key second after the first run, go left to right and
     * wrap; each row of panels is as tall as its tallest. */
    int panelX[maxPanels], panelY[maxPanels], panelW[maxPanels], panelH[maxPanels];
    int x = margin, y = margin + headingLines * lineHeight + 8, rowHeight = 0;
    for (int k = 0; k <= count; ++k) {
        if (k == 1)
            drawKey(&measure, 0, 0, &panelW[k], &panelH[k]);
        else
            drawRun(&measure, &runs[k < 1 ? k : k - 1], 0, 0, &panelW[k], &panelH[k]);
        if (x > margin && x + panelW[k] > wrapWidth - margin) {
            x = margin;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        panelX[k] = x;
        panelY[k] = y;
        x += panelW[k] + gap;
        rowHeight = maxInt(rowHeight, panelH[k]);
        width = maxInt(width, x - gap - margin);
    }
    width += 2 * margin;
    const int height = y + rowHeight + margin;

    canvas c = {out, 0};
    emit(&c,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d "
         "%d\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n",
         width, height, width, height);
    emit(&c,
         "<title>The windows, common rectangles, start addresses and overlap tests of the "
         "gcr2s1d calls</title>\n");
    emit(&c,
         "<defs><pattern id=\"shared\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"3\" height=\"8\" "
         "fill=\"#c00000\"/></pattern></defs>\n");
    emit(&c, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, height);
    for (int k = 0; k < headingLines; ++k)
        text(&c, margin, margin + fontSize + k * lineHeight, fontSize, "start", "", "%s",
             heading[k]);
    for (int k = 0; k <= count; ++k) {
        if (k == 1)
            drawKey(&c, panelX[k], panelY[k], &panelW[k], &panelH[k]);
        else
            drawRun(&c, &runs[k < 1 ? k : k - 1], panelX[k], panelY[k], &panelW[k], &panelH[k]);
    }
    emit(&c, "</svg>\n");
    return c.failed ? -1 : 0;
}
