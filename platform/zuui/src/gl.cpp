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
};

std::map<const ZuiWin*, Context>& contexts() {
    static std::map<const ZuiWin*, Context> all;
    return all;
}

thread_local Context* current = nullptr;

uint32_t crc32Of(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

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

// A pixel rectangle at the raster position: each destination pixel takes the source pixel
// it falls in (nearest), for positive zooms.
void hDrawPixels(GLsizei w, GLsizei h, GLenum format, GLenum type, const GLvoid* data) {
    Context* c = current;
    if (!c || !data || w <= 0 || h <= 0 || type != GL_UNSIGNED_BYTE) return;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const int stride = c->rowLength > 0 ? c->rowLength : w;
    const bool bgra = format == GL_BGRA;
    std::vector<uint8_t> packed(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; y++)
        std::memcpy(&packed[size_t(y) * size_t(w) * 4], src + size_t(y) * size_t(stride) * 4,
                    size_t(w) * 4);
    char head[160];
    std::snprintf(head, sizeof head, "DRAWPIXELS %dx%d at=%s,%s zoom=%s,%s fmt=%s crc=%08x\n", w,
                  h, num(c->rasterX).c_str(), num(c->rasterY).c_str(), num(c->zoomX).c_str(),
                  num(c->zoomY).c_str(), bgra ? "BGRA" : "RGBA",
                  crc32Of(packed.data(), packed.size()));
    c->log += head;
    if (c->zoomX <= 0 || c->zoomY <= 0) return;
    const float x0 = c->rasterX, y0 = c->rasterY;
    const int dx1 = int(std::floor(x0)), dy1 = int(std::floor(y0));
    const int dx2 = int(std::ceil(x0 + float(w) * c->zoomX)), dy2 = int(std::ceil(y0 + float(h) * c->zoomY));
    for (int dy = std::max(dy1, 0); dy < std::min(dy2, c->h); dy++) {
        const int sy = int(std::floor((float(dy) + 0.5f - y0) / c->zoomY));
        if (sy < 0 || sy >= h) continue;
        for (int dx = std::max(dx1, 0); dx < std::min(dx2, c->w); dx++) {
            const int sx = int(std::floor((float(dx) + 0.5f - x0) / c->zoomX));
            if (sx < 0 || sx >= w) continue;
            const uint8_t* p = &packed[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
            const uint8_t rgb[3] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]};
            put(*c, dx, dy, rgb);
        }
    }
}

void hColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    if (!current) return;
    current->color[0] = r;
    current->color[1] = g;
    current->color[2] = b;
    if (current->mode) noteColor(*current, current->prim);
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
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) put(*c, x, y, c->clear);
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
    noteColor(*c, c->prim);
}
void hEnd() {
    Context* c = current;
    if (!c || !c->mode) return;
    c->log += c->prim + "\n";
    c->mode = 0;
    c->prim.clear();
}
void hVertex2f(GLfloat x, GLfloat y) {
    if (current && current->mode) current->prim += " " + num(x) + "," + num(y);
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
    std::string quoted;
    for (const char* s = text ? text : ""; *s; s++) {
        if (*s == '"' || *s == '\\') quoted += '\\';
        quoted += *s;
    }
    current->log += record + " " + num(x + current->tx) + "," + num(y + current->ty) + " \"" + quoted + "\"\n";
}
