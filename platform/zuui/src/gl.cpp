// The GL table and its headless implementation: each top-level window has a context with
// an RGBA8 framebuffer (rows from the bottom) and a log. Clears, filled rectangles and pixel
// rectangles (nearest-pixel zoom, clipped to the window and the scissor box) write the
// framebuffer; lines and text go to the log only; every call with a visible effect adds a
// log record. The current context is per thread, as in GL.
#include "gl_headless.h"

#include "zuui.h"
#include "zuui_gl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

struct Context {
    int w = 0, h = 0;
    std::vector<uint8_t> fb; // RGBA, rows from the bottom
    std::string log;
    uint8_t color[3] = {255, 255, 255};
    uint8_t logged[3] = {0, 0, 0};
    bool colorLogged = false;
    uint8_t clear[3] = {0, 0, 0};
    bool scissorOn = false, stippleOn = false;
    int scissor[4] = {0, 0, 0, 0};
    int viewport[4] = {0, 0, 0, 0};
    float rasterX = 0, rasterY = 0;
    float zoomX = 1, zoomY = 1;
    int rowLength = 0;
    unsigned short stipple = 0xffff;
    float tx = 0, ty = 0;
    std::vector<std::pair<float, float>> stack;
    GLenum mode = 0;
    std::string prim;
    std::vector<int> columns; // a pixel rectangle's source column per window column
};

std::map<const ZuiWin*, Context>& contexts() {
    static std::map<const ZuiWin*, Context> all;
    return all;
}

thread_local Context* current = nullptr;

std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}

std::string colorText(const uint8_t* c) {
    char b[16];
    std::snprintf(b, sizeof b, "%02x%02x%02x", c[0], c[1], c[2]);
    return b;
}

// A text in double quotes, with quotes and backslashes escaped.
std::string quotedText(const char* text) {
    std::string out = "\"";
    for (const char* s = text ? text : ""; *s; s++) {
        if (*s == '"' || *s == '\\') out += '\\';
        out += *s;
    }
    return out + "\"";
}

// The colour, written into a record when it changed since the last one that named it.
void noteColor(Context& c, std::string& record) {
    if (c.colorLogged && std::memcmp(c.logged, c.color, 3) == 0) return;
    record += " c=" + colorText(c.color);
    std::memcpy(c.logged, c.color, 3);
    c.colorLogged = true;
}

bool inScissor(const Context& c, int x, int y) {
    return !c.scissorOn || (x >= c.scissor[0] && x < c.scissor[0] + c.scissor[2] &&
                            y >= c.scissor[1] && y < c.scissor[1] + c.scissor[3]);
}

void put(Context& c, int x, int y, const uint8_t* rgb) {
    if (x < 0 || y < 0 || x >= c.w || y >= c.h || !inScissor(c, x, y)) return;
    uint8_t* p = &c.fb[(size_t(y) * size_t(c.w) + size_t(x)) * 4];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
}

void hViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (!current) return;
    current->viewport[0] = x;
    current->viewport[1] = y;
    current->viewport[2] = w;
    current->viewport[3] = h;
}
void hOrtho(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
void hDrawBuffer(GLenum) {}
void hFlush() {
    if (current) zuiGLFlushed();
}
void hMatrixMode(GLenum) {}
void hLoadIdentity() {
    if (current) current->tx = current->ty = 0;
}
void hTranslatef(GLfloat x, GLfloat y, GLfloat) {
    if (!current) return;
    current->tx += x;
    current->ty += y;
}
void hPushMatrix() {
    if (current && current->stack.size() < 4) current->stack.emplace_back(current->tx, current->ty);
}
void hPopMatrix() {
    if (!current || current->stack.empty()) return;
    current->tx = current->stack.back().first;
    current->ty = current->stack.back().second;
    current->stack.pop_back();
}
void hEnable(GLenum e) {
    if (!current) return;
    if (e == GL_SCISSOR_TEST) current->scissorOn = true;
    if (e == GL_LINE_STIPPLE) current->stippleOn = true;
}
void hDisable(GLenum e) {
    if (!current) return;
    if (e == GL_SCISSOR_TEST) current->scissorOn = false;
    if (e == GL_LINE_STIPPLE) current->stippleOn = false;
}
void hPixelTransferi(GLenum, GLint) {}
void hPixelTransferf(GLenum, GLfloat) {}
void hPixelZoom(GLfloat x, GLfloat y) {
    if (!current) return;
    current->zoomX = x;
    current->zoomY = y;
}
void hPixelStorei(GLenum p, GLint v) {
    if (current && p == GL_UNPACK_ROW_LENGTH) current->rowLength = v;
}
void hWindowPos3f(GLfloat x, GLfloat y, GLfloat) {
    if (!current) return;
    current->rasterX = x;
    current->rasterY = y;
}

// The window pixels [x0, x1) x [y0, y1) a write may touch: the window, cut to the scissor
// box when it is on.
struct Span {
    int x0, y0, x1, y1;
};

Span writable(const Context& c) {
    Span s = {0, 0, c.w, c.h};
    if (c.scissorOn) {
        s.x0 = std::max(s.x0, c.scissor[0]);
        s.y0 = std::max(s.y0, c.scissor[1]);
        s.x1 = std::min(s.x1, c.scissor[0] + c.scissor[2]);
        s.y1 = std::min(s.y1, c.scissor[1] + c.scissor[3]);
    }
    return s;
}

// Where byte k of a pixel lies in the pixel read as one 32-bit word.
constexpr int byteShift(int k) {
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * k : 24 - 8 * k;
}

// A source pixel as the framebuffer's R, G, B and an opaque alpha, as words.
template <bool Bgra>
inline uint32_t opaquePixel(uint32_t v) {
    if (Bgra)
        v = (v & (0xFFu << byteShift(1))) | (((v >> byteShift(0)) & 0xFFu) << byteShift(2)) |
            (((v >> byteShift(2)) & 0xFFu) << byteShift(0));
    return v | (0xFFu << byteShift(3));
}

// One framebuffer row from source pixels: `in` holds the n pixels in order (a zoom of one),
// or `cols` gives each one's source column in `in`.
template <bool Bgra>
void writeRow(uint8_t* out, const uint8_t* in, const int* cols, int n) {
    uint32_t v;
    if (cols) {
        for (int i = 0; i < n; i++, out += 4) {
            std::memcpy(&v, in + size_t(cols[i]) * 4, 4);
            v = opaquePixel<Bgra>(v);
            std::memcpy(out, &v, 4);
        }
        return;
    }
    for (int i = 0; i < n; i++, in += 4, out += 4) {
        std::memcpy(&v, in, 4);
        v = opaquePixel<Bgra>(v);
        std::memcpy(out, &v, 4);
    }
}

// A pixel rectangle at the raster position: each destination pixel takes the source pixel
// it falls in (nearest), for positive zooms. The source columns are worked out once per
// call; a row is converted once and copied to the further window rows that show it.
void hDrawPixels(GLsizei w, GLsizei h, GLenum format, GLenum type, const GLvoid* data) {
    Context* c = current;
    if (!c || !data || w <= 0 || h <= 0 || type != GL_UNSIGNED_BYTE) return;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const size_t stride = size_t(c->rowLength > 0 ? c->rowLength : w) * 4;
    const bool bgra = format == GL_BGRA;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int y = 0; y < h; y++) crc = crc32(crc, src + size_t(y) * stride, uInt(w) * 4);
    char head[160];
    std::snprintf(head, sizeof head, "DRAWPIXELS %dx%d at=%s,%s zoom=%s,%s fmt=%s crc=%08x\n", w,
                  h, num(c->rasterX).c_str(), num(c->rasterY).c_str(), num(c->zoomX).c_str(),
                  num(c->zoomY).c_str(), bgra ? "BGRA" : "RGBA", unsigned(crc));
    c->log += head;
    if (c->zoomX <= 0 || c->zoomY <= 0) return;
    const float x0 = c->rasterX, y0 = c->rasterY;
    const Span box = writable(*c);
    const int dxFrom = std::max(int(std::floor(x0)), box.x0);
    const int dxTo = std::min(int(std::ceil(x0 + float(w) * c->zoomX)), box.x1);
    const int dyFrom = std::max(int(std::floor(y0)), box.y0);
    const int dyTo = std::min(int(std::ceil(y0 + float(h) * c->zoomY)), box.y1);
    // The source column of each window column; the columns inside the source are one run,
    // since the mapping only grows.
    std::vector<int>& cols = c->columns;
    cols.clear();
    int first = -1;
    bool inOrder = true;
    for (int dx = dxFrom; dx < dxTo; dx++) {
        const int sx = int(std::floor((float(dx) + 0.5f - x0) / c->zoomX));
        if (sx < 0 || sx >= w) continue;
        if (cols.empty()) first = dx;
        else if (sx != cols.back() + 1) inOrder = false;
        cols.push_back(sx);
    }
    if (cols.empty()) return;
    const int n = int(cols.size());
    const int* map = inOrder ? nullptr : cols.data();
    const size_t skip = inOrder ? size_t(cols.front()) * 4 : 0;
    const size_t rowBytes = size_t(c->w) * 4;
    const uint8_t* last = nullptr; // the last window row written, and its source row
    int lastSy = -1;
    for (int dy = dyFrom; dy < dyTo; dy++) {
        const int sy = int(std::floor((float(dy) + 0.5f - y0) / c->zoomY));
        if (sy < 0 || sy >= h) continue;
        uint8_t* out = c->fb.data() + size_t(dy) * rowBytes + size_t(first) * 4;
        if (last && sy == lastSy) {
            std::memcpy(out, last, size_t(n) * 4);
        } else {
            const uint8_t* in = src + size_t(sy) * stride + skip;
            if (bgra)
                writeRow<true>(out, in, map, n);
            else
                writeRow<false>(out, in, map, n);
        }
        last = out;
        lastSy = sy;
    }
}

void hColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    if (!current) return;
    current->color[0] = r;
    current->color[1] = g;
    current->color[2] = b;
}
void hColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte) {
    hColor3ub(r, g, b);
}
void hClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf) {
    if (!current) return;
    auto level = [](float v) { return uint8_t(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); };
    current->clear[0] = level(r);
    current->clear[1] = level(g);
    current->clear[2] = level(b);
}
void hClear(GLbitfield bits) {
    Context* c = current;
    if (!c || !(bits & GL_COLOR_BUFFER_BIT)) return;
    c->log += "CLEAR c=" + colorText(c->clear) + "\n";
    // A clear starts a picture: its first record names its colour again.
    c->colorLogged = false;
    const Span box = writable(*c);
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
    const uint8_t pixel[4] = {c->clear[0], c->clear[1], c->clear[2], 255};
    const size_t rowBytes = size_t(c->w) * 4, n = size_t(box.x1 - box.x0) * 4;
    uint8_t* first = c->fb.data() + size_t(box.y0) * rowBytes + size_t(box.x0) * 4;
    for (size_t i = 0; i < n; i += 4) std::memcpy(first + i, pixel, 4);
    for (int y = box.y0 + 1; y < box.y1; y++) std::memcpy(first + size_t(y - box.y0) * rowBytes, first, n);
}
void hBegin(GLenum mode) {
    Context* c = current;
    if (!c) return;
    c->mode = mode;
    c->prim = mode == GL_LINES ? "LINES" : mode == GL_LINE_LOOP ? "LINE_LOOP" : mode == GL_LINE_STRIP ? "LINE_STRIP" : "PRIMITIVE";
    if (c->stippleOn) {
        char b[24];
        std::snprintf(b, sizeof b, " stipple=%04x", c->stipple);
        c->prim += b;
    }
}
void hEnd() {
    Context* c = current;
    if (!c || !c->mode) return;
    c->log += c->prim + "\n";
    c->mode = 0;
    c->prim.clear();
}
// A vertex, after the colour it takes when that changed (colours may change between the
// vertices of a primitive).
void hVertex2f(GLfloat x, GLfloat y) {
    if (!current || !current->mode) return;
    noteColor(*current, current->prim);
    current->prim += " " + num(x) + "," + num(y);
}
void hVertex2i(GLint x, GLint y) {
    hVertex2f(GLfloat(x), GLfloat(y));
}
void hVertex2fv(const GLfloat* v) {
    if (v) hVertex2f(v[0], v[1]);
}
void hLineStipple(GLint, GLushort pattern) {
    if (current) current->stipple = pattern;
}
void hRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
    Context* c = current;
    if (!c) return;
    std::string record = "RECT";
    c->colorLogged = false;
    noteColor(*c, record);
    c->log += record + " " + std::to_string(x1) + "," + std::to_string(y1) + " " +
              std::to_string(x2) + "," + std::to_string(y2) + "\n";
    const int tx = int(std::lround(c->tx)), ty = int(std::lround(c->ty));
    for (int y = std::min(y1, y2) + ty; y < std::max(y1, y2) + ty; y++)
        for (int x = std::min(x1, x2) + tx; x < std::max(x1, x2) + tx; x++) put(*c, x, y, c->color);
}
void hRasterPos2f(GLfloat x, GLfloat y) {
    if (!current) return;
    current->rasterX = x + current->tx;
    current->rasterY = y + current->ty;
}
void hListBase(GLuint) {}
void hCallLists(GLsizei, GLenum, const GLvoid*) {}
void hLoadMatrixf(const GLfloat* m) {
    if (!current || !m) return;
    current->tx = m[12];
    current->ty = m[13];
}
void hScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (!current) return;
    current->scissor[0] = x;
    current->scissor[1] = y;
    current->scissor[2] = w;
    current->scissor[3] = h;
}
void hReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, GLvoid* out) {
    Context* c = current;
    if (!c || !out) return;
    uint8_t* o = static_cast<uint8_t*>(out);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            const int sx = x + i, sy = y + j;
            uint8_t* d = o + (size_t(j) * size_t(w) + size_t(i)) * 4;
            if (sx < 0 || sy < 0 || sx >= c->w || sy >= c->h)
                std::memset(d, 0, 4);
            else
                std::memcpy(d, &c->fb[(size_t(sy) * size_t(c->w) + size_t(sx)) * 4], 4);
        }
}
void hReadBuffer(GLenum) {}
void hFinish() {}

const ZuiGLApi headlessApi = {
    hViewport,    hOrtho,      hDrawBuffer,    hFlush,         hMatrixMode,  hLoadIdentity,
    hTranslatef,  hPushMatrix, hPopMatrix,     hEnable,        hDisable,     hPixelTransferi,
    hPixelTransferf, hPixelZoom, hPixelStorei, hWindowPos3f,   hDrawPixels,  hColor3ub,
    hColor4ub,    hClearColor, hClear,         hBegin,         hEnd,         hVertex2i,
    hVertex2f,    hVertex2fv,  hLineStipple,   hRecti,         hRasterPos2f, hListBase,
    hCallLists,   hLoadMatrixf, hScissor,      hReadPixels,    hReadBuffer,  hFinish,
};

} // namespace

ZuiGLApi zuiGL = headlessApi;

void zuiGLUseHeadless() {
    zuiGL = headlessApi;
}

void zuiGLMakeCurrent(ZuiWin* win) {
    if (!win) {
        current = nullptr;
        return;
    }
    Context& c = contexts()[win];
    const int w = std::max(0, win->width()), h = std::max(0, win->height());
    if (w != c.w || h != c.h) {
        c.w = w;
        c.h = h;
        c.fb.assign(size_t(w) * size_t(h) * 4, 0);
        for (size_t i = 3; i < c.fb.size(); i += 4) c.fb[i] = 255;
    }
    current = &c;
}

void zuiGLForget(const ZuiWin* win) {
    Context* c = nullptr;
    auto it = contexts().find(win);
    if (it == contexts().end()) return;
    c = &it->second;
    if (current == c) current = nullptr;
    contexts().erase(it);
}

bool zuiGLFrame(const ZuiWin* win, std::vector<uint8_t>& rgba, int& w, int& h) {
    auto it = contexts().find(win);
    if (it == contexts().end()) return false;
    rgba = it->second.fb;
    w = it->second.w;
    h = it->second.h;
    return true;
}

bool zuiGLPixel(const ZuiWin* win, int x, int y, uint8_t* rgba) {
    auto it = contexts().find(win);
    if (it == contexts().end()) return false;
    const Context& c = it->second;
    if (x < 0 || y < 0 || x >= c.w || y >= c.h) return false;
    std::memcpy(rgba, &c.fb[(size_t(y) * size_t(c.w) + size_t(x)) * 4], 4);
    return true;
}

std::string zuiGLLog(const ZuiWin* win) {
    auto it = contexts().find(win);
    return it == contexts().end() ? std::string() : it->second.log;
}

void zuiGLText(const char* text, float x, float y) {
    if (!current) return;
    std::string record = "TEXT";
    current->colorLogged = false;
    noteColor(*current, record);
    current->log += record + " " + num(x + current->tx) + "," + num(y + current->ty) + " " +
                    quotedText(text) + "\n";
}

void zuiGLMarker(int style, float x, float y, const char* label) {
    if (!current) return;
    std::string record = "MARKER style=" + std::to_string(style);
    noteColor(*current, record);
    record += " " + num(x) + "," + num(y);
    if (label) record += " " + quotedText(label);
    current->log += record + "\n";
}
