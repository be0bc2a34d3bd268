// The rasteriser context's state, primitives, vertex pipeline and fragment output
// (ZuiGLContext.h). The scan converters are in ZuiGLScan.cpp, the C calls in ZuiGLCalls.cpp.
#include "ZuiGLContext.h"

#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// The contexts that exist, so that a context handed in as a bare pointer by script code is
// checked before use. Contexts are made and destroyed rarely; a lock keeps the set sound
// whichever thread does it.
std::mutex& registryLock() {
    // As a function-local static, the lock is built on first use, so even a context created during
    // static initialisation finds it ready. The set below works the same way and is only touched
    // with this lock held.
    static std::mutex lock;
    return lock;
}

std::unordered_set<const void*>& registry() {
    static std::unordered_set<const void*> set;
    return set;
}

// Vertices in front of this window w are drawn; the rest is clipped away.
const float nearW = 0.001f;

} // namespace

// Hooks of the C interface (ZuiGLCalls.cpp): a dying context leaves the current-context
// state.
void zuiGLForgetContext(ZuiGLContext* context);

ZuiGLContext::ZuiGLContext() : m_stack(&m_stacks[0]) {
    {
        std::lock_guard<std::mutex> hold(registryLock());
        // The lock covers only the insertion and is released before resetState runs.
        registry().insert(this);
    }
    resetState();
}

ZuiGLContext::~ZuiGLContext() {
    {
        std::lock_guard<std::mutex> hold(registryLock());
        // The address leaves the registry first, so isContext already refuses it while the current
        // and saved places are cleared and the buffers freed. Nothing is flushed here: vertices or
        // fragments still pending are dropped.
        registry().erase(this);
    }
    zuiGLForgetContext(this);
    if (m_v) ZuiMemPool::p_free(m_v);
    if (m_v2) ZuiMemPool::p_free(m_v2);
    if (m_segs) ZuiMemPool::p_free(m_segs);
    if (m_active) ZuiMemPool::p_free(m_active);
    if (m_acc) ZuiMemPool::p_free(m_acc);
    if (m_frags) ZuiMemPool::p_free(m_frags);
}

bool ZuiGLContext::isContext(const void* p) {
    if (!p) return false;
    std::lock_guard<std::mutex> hold(registryLock());
    // The address is only compared and never dereferenced, so a stale or made-up number may be
    // asked about. The answer holds for the moment of the call; the lock does not keep the context
    // alive afterwards.
    return registry().count(p) != 0;
}

void ZuiGLContext::attachSurface(ZuiGLSurface* surface, float xScale, float yScale,
                                 float xOrigin, float yOrigin) {
    // Must come first: pending vertices have to be scanned with the old scales and origin, and
    // pending fragments sit in the row buffer that is freed below.
    flushVBuffer();
    m_surface = surface;
    m_xScale = xScale;
    m_yScale = yScale;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_width = m_height = 0;
    if (surface) surface->glsGetSize(m_width, m_height);
    m_fWidth = float(m_width);
    m_fHeight = float(m_height);
    if (m_frags) ZuiMemPool::p_free(m_frags);
    if (m_acc) ZuiMemPool::p_free(m_acc);
    m_frags = nullptr;
    m_acc = nullptr;
    m_nFrags = 0;
    // The row buffer holds one surface row, which sets the limit for requestFragments. With no
    // surface, or one of width 0, both row buffers stay null and the capacity is 0.
    m_capFrags = int(m_width);
    if (m_width) {
        m_frags = static_cast<ZuiGLFragment*>(
            ZuiMemPool::p_malloc(sizeof(ZuiGLFragment) * size_t(m_width)));
        m_acc = static_cast<double*>(ZuiMemPool::p_calloc(size_t(m_width) + 2, sizeof(double)));
    }
    // The half extents depend on the scales just stored, so they are worked out again here.
    halfExtents();
}

void ZuiGLContext::halfExtents() {
    if (m_surface) {
        // Half the point size in window units, per axis: size 4 with an x scale of 0.5 gives m_hx
        // = 1. Without a surface the scales are left out and the same size gives 2. This has to be
        // rerun whenever the size, the scales or the surface change.
        m_hx = m_pointSize * m_xScale * 0.5f;
        m_hy = m_pointSize * m_yScale * 0.5f;
    } else {
        m_hx = m_hy = m_pointSize * 0.5f;
    }
}

void ZuiGLContext::resetState() {
    // Pending work is drawn before anything is cleared, because it still needs the old matrices,
    // point size and coverage. Its box and colour bits are then wiped with the rest.
    flushVBuffer();
    m_colorMask = 0;
    m_coverage = 1;
    for (ZuiGLMatrixStack& s : m_stacks) s.reset();
    m_stack = &m_stacks[0];
    std::memset(m_vBox, 0, sizeof m_vBox);
    resetText();
    m_pointSize = 1;
    halfExtents();
    m_fragType = XGL_FRAG_UNIFORM | XGL_FRAG_RESET;
}

void ZuiGLContext::getVBox(ZuiV3<float> box[2]) const {
    for (int i = 0; i < 2; i++) box[i] = {m_vBox[i][0], m_vBox[i][1], m_vBox[i][2]};
}

// ---- States -------------------------------------------------------------------------------

bool ZuiGLContext::outside(const char* name) {
    // Implicit points are finished here, before the caller changes any state. For example,
    // xglPoint2f followed by xglTranslatef draws the point with the matrix from before the
    // translation. Only a primitive opened by xglBegin is an error.
    if (m_implicit) endPrimitive();
    if (m_prim) {
        ZuiSys::error("%E%s: invalid call between xglBegin/xglEnd\n", name);
        return false;
    }
    return true;
}

bool ZuiGLContext::inside(const char* name) {
    // A pending implicit primitive counts as outside, so xglVertex2f after xglPoint2f is refused
    // rather than added to the points.
    if (!m_prim || m_implicit) {
        ZuiSys::error("%E%s: invalid call outside xglBegin/xglEnd\n", name);
        return false;
    }
    return true;
}

bool ZuiGLContext::implicitBegin(const char* name, unsigned type) {
    // Calls of the same type in a row keep collecting into one pending primitive; another type
    // ends the pending one first. Inside an explicit primitive the call is refused and the
    // collected vertices stay untouched.
    if (m_implicit && m_prim != type) endPrimitive();
    if (m_prim && !m_implicit) {
        ZuiSys::error("%E%s: invalid call between xglBegin/xglEnd\n", name);
        return false;
    }
    if (!m_prim) {
        m_prim = type;
        m_implicit = true;
    }
    return true;
}

int ZuiGLContext::xglBegin(unsigned type) {
    if (!outside("xglBegin")) return -1;
    // One unsigned comparison also covers negative numbers from the C call: -1 arrives as the
    // largest unsigned value and is refused.
    if (type >= XGL_PRIMITIVE_LIMIT) {
        ZuiSys::error("%E%s: invalid primitive type (0x%x)\n", "xglBegin", type);
        return -1;
    }
    m_prim = type;
    m_implicit = false;
    return 0;
}

int ZuiGLContext::xglEnd() {
    if (!inside("xglEnd")) return -1;
    endPrimitive();
    return 0;
}

void ZuiGLContext::endPrimitive() {
    // The last contour has no xglNextContour after it, so it is closed here, before the scan reads
    // m_contours. If it was already closed, it is empty and closeContour does nothing.
    if (m_prim == XGL_POLYGON || m_prim == XGL_BEZIER) closeContour("xglEnd");
    switch (m_prim) {
    case XGL_POINTS:
        scanPoints(0);
        break;
    case XGL_LINES:
        scanLines(0);
        break;
    case XGL_POLYGON:
        scanPolygon(0);
        break;
    case XGL_BEZIER:
        scanBezier(0);
        break;
    default: // accepted types that draw nothing
        break;
    }
    // Has to run before m_fragType is set back below, since the fragments are handed over with the
    // type of the primitive that made them.
    writeFragments();
    // Read after the scan, because clipping in the pipeline changes m_nv.
    m_lastVertexCount = m_nv;
    m_nv = m_nv2 = 0;
    m_contours.resize(0);
    m_contourStart = 0;
    m_colorVaries = 0;
    m_prim = 0;
    m_implicit = false;
    m_fragType = XGL_FRAG_UNIFORM | XGL_FRAG_RESET;
}

void ZuiGLContext::flushVBuffer() {
    if (m_prim) endPrimitive();
    writeFragments();
}

// ---- Vertices and contours ----------------------------------------------------------------

ZuiGLVertex* ZuiGLContext::newVertices(unsigned n) {
    unsigned count = m_nv + n;
    if (count > m_capV) {
        // The first allocation rounds up to a multiple of 128, so 130 vertices get room for 256;
        // later growth adds 128 spare places to the count needed. Growing may move the storage, so
        // pointers into the current buffer must not be kept across this call. The clippers may
        // hold references to their sources because those lie in the second buffer.
        unsigned cap = m_v ? count + 128 : std::max(128u, (count + 127) / 128 * 128);
        m_v = static_cast<ZuiGLVertex*>(
            m_v ? ZuiMemPool::p_realloc(m_v, sizeof(ZuiGLVertex) * size_t(cap))
                : ZuiMemPool::p_malloc(sizeof(ZuiGLVertex) * size_t(cap)));
        m_capV = cap;
    }
    ZuiGLVertex* first = m_v + m_nv;
    m_nv = count;
    return first;
}

void ZuiGLContext::moveToSecond() {
    // Only the pointers, capacities and counts change hands, no vertices are copied. What was
    // current becomes the source of the clipping pass, and the old second storage is reused for
    // its output.
    std::swap(m_v, m_v2);
    std::swap(m_capV, m_capV2);
    m_nv2 = m_nv;
    m_nv = 0;
}

int ZuiGLContext::addVertex(float x, float y, float z) {
    // Points do not depend on each other, so they are drawn in batches of 256: the 257th vertex
    // first ends the batch. endPrimitive returns to the outside state, so the type, and for
    // implicit points the flag, must be set again. Other types cannot be split like this and grow
    // the buffer instead.
    if (m_prim == XGL_POINTS && !m_implicit && m_nv >= 256) {
        endPrimitive();
        m_prim = XGL_POINTS;
    } else if (m_prim == XGL_POINTS && m_implicit && m_nv >= 256) {
        endPrimitive();
        m_prim = XGL_POINTS;
        m_implicit = true;
    }
    if (m_nv == m_capV) {
        unsigned cap = m_capV + 256;
        m_v = static_cast<ZuiGLVertex*>(
            m_v ? ZuiMemPool::p_realloc(m_v, sizeof(ZuiGLVertex) * size_t(cap))
                : ZuiMemPool::p_malloc(sizeof(ZuiGLVertex) * size_t(cap)));
        m_capV = cap;
    }
    ZuiGLVertex& v = m_v[m_nv++];
    v.obj[0] = x;
    v.obj[1] = y;
    v.obj[2] = z;
    v.obj[3] = 1;
    std::memcpy(v.color, m_color, sizeof m_color);
    // The uniform flag is dropped only when a vertex arrives after a colour change, so a change
    // after the last vertex leaves the primitive uniform.
    if (m_colorVaries) m_fragType &= ~XGL_FRAG_UNIFORM;
    return 0;
}

int ZuiGLContext::xglVertex2f(float x, float y) {
    if (!inside("xglVertex2f")) return -1;
    return addVertex(x, y, 0);
}

int ZuiGLContext::xglVertex2v(const float* v) {
    if (!v) {
        ZuiSys::error("%E%s: no vertex given\n", "xglVertex2v");
        return -1;
    }
    if (!inside("xglVertex2v")) return -1;
    return addVertex(v[0], v[1], 0);
}

int ZuiGLContext::xglVertex3f(float x, float y, float z) {
    if (!inside("xglVertex3f")) return -1;
    return addVertex(x, y, z);
}

int ZuiGLContext::xglVertex3v(const float* v) {
    if (!v) {
        ZuiSys::error("%E%s: no vertex given\n", "xglVertex3v");
        return -1;
    }
    if (!inside("xglVertex3v")) return -1;
    return addVertex(v[0], v[1], v[2]);
}

void ZuiGLContext::closeContour(const char* name) {
    // Vertices collected since the last closed contour. An empty contour is skipped silently; a
    // rejected one is taken off the buffer by moving m_nv back, and the contours before it remain.
    unsigned n = m_nv - m_contourStart;
    if (n == 0) return;
    if (m_prim == XGL_POLYGON && n <= 2) {
        ZuiSys::error("%E%s: not enough vertices (%d)\n", name, int(n));
        m_nv = m_contourStart;
        return;
    }
    // A closed outline starts with 4 points and each further curve adds 3, so 4, 7 and 10 are
    // accepted while 5 and 6 are refused.
    if (m_prim == XGL_BEZIER && (n < 4 || (n - 4) % 3 != 0)) {
        ZuiSys::error("%E%s: bad number of vertices (%d) for bezier outline\n", name, int(n));
        m_nv = m_contourStart;
        return;
    }
    m_contours.append(n);
    m_contours.append(m_contourStart);
    m_contourStart = m_nv;
}

int ZuiGLContext::xglNextContour() {
    if (!inside("xglNextContour")) return -1;
    if (m_prim == XGL_POLYGON || m_prim == XGL_BEZIER) closeContour("xglNextContour");
    return 0;
}

int ZuiGLContext::xglPoint2f(float x, float y) {
    if (!implicitBegin("xglPoint2f", XGL_POINTS)) return -1;
    return addVertex(x, y, 0);
}

int ZuiGLContext::xglPointSize(float size) {
    m_pointSize = std::max(size, 0.0f);
    halfExtents();
    return 0;
}

int ZuiGLContext::xglColor3f(float r, float g, float b) {
    return xglColor4f(r, g, b, 1);
}

int ZuiGLContext::xglColor4f(float r, float g, float b, float a) {
    // Stored in the order a, b, g, r: the call (1, 0.5, 0, 1) becomes {1, 0, 0.5, 1}.
    const float c[4] = {a, b, g, r};
    if (std::memcmp(c, m_color, sizeof c) != 0) {
        // Matters only once a vertex has been collected; a colour set before the first vertex
        // applies to the whole primitive.
        if (m_prim && m_nv > 0) m_colorVaries = 1;
        std::memcpy(m_color, c, sizeof c);
    }
    // The same colour again still counts: a reset clears the mask but keeps the colour, and
    // a drawing that sets its colour anew after a reset writes those channels again.
    if (a != 0) {
        // Bits are added to the mask, never removed here: opaque black adds 1, grey 0.5 adds 5 (a
        // and g), pure red adds 15. With zero alpha nothing is added.
        if (r == g && g == b)
            m_colorMask |= g == 0 ? 1 : 5;
        else
            m_colorMask |= 15;
    }
    return 0;
}

int ZuiGLContext::xglCoverage(float factor) {
    if (!outside("xglCoverage")) return -1;
    // The factor is applied when fragments are written, so those already pending must go out with
    // the old one.
    writeFragments();
    m_coverage = factor;
    return 0;
}

int ZuiGLContext::xglFlush() {
    if (!outside("xglFlush")) return -1;
    writeFragments();
    return 0;
}

int ZuiGLContext::xglAccum(int op, float value) {
    if (!outside("xglAccum")) return -1;
    if (unsigned(op) >= 4) {
        ZuiSys::error("%E%s: invalid accumulation buffer op (0x%x)\n", "xglAccum", unsigned(op));
        return -1;
    }
    // Pending fragments are written first so that the operation comes after them. Without a
    // surface a valid op does nothing and answers 0.
    if (m_surface) {
        writeFragments();
        m_surface->glsAccumBufferOp(op, value);
    }
    return 0;
}

// ---- Matrices -----------------------------------------------------------------------------

int ZuiGLContext::xglMatrixMode(int mode) {
    if (!outside("xglMatrixMode")) return -1;
    if (mode < 0 || mode > 2) {
        ZuiSys::error("%E%s: invalid matrix mode (%d)\n", "xglMatrixMode", mode);
        return -1;
    }
    // Selects only which stack the matrix calls change. runPipeline reads stacks 0 and 1 whatever
    // the mode is.
    m_stack = &m_stacks[mode];
    return 0;
}

int ZuiGLContext::xglLoadIdentity() {
    if (!outside("xglLoadIdentity")) return -1;
    m_stack->makePrivate(false);
    *m_stack->top = ZuiGLMatrix::identity;
    return 0;
}

int ZuiGLContext::xglPushMatrix() {
    if (!outside("xglPushMatrix")) return -1;
    if (!m_stack->push()) {
        ZuiSys::error("%E%s: stack overflow\n", "xglPushMatrix");
        return -1;
    }
    return 0;
}

int ZuiGLContext::xglPopMatrix() {
    if (!outside("xglPopMatrix")) return -1;
    if (!m_stack->pop()) {
        ZuiSys::error("%E%s: stack underlow\n", "xglPopMatrix");
        return -1;
    }
    return 0;
}

int ZuiGLContext::xglMultMatrix(const float* m) {
    if (!m) {
        ZuiSys::error("%E%s: no matrix given\n", "xglMultMatrix");
        return -1;
    }
    if (!outside("xglMultMatrix")) return -1;
    m_stack->makePrivate();
    m_stack->top->preMultiply(ZuiGLMatrix(m));
    return 0;
}

int ZuiGLContext::xglTranslatef(float x, float y, float z) {
    if (!outside("xglTranslatef")) return -1;
    m_stack->makePrivate();
    m_stack->top->translate(x, y, z);
    return 0;
}

int ZuiGLContext::xglScalef(float x, float y, float z) {
    if (!outside("xglScalef")) return -1;
    m_stack->makePrivate();
    m_stack->top->scale(x, y, z);
    return 0;
}

int ZuiGLContext::xglRotatef(float angle, float x, float y, float z) {
    if (!outside("xglRotatef")) return -1;
    m_stack->makePrivate();
    m_stack->top->rotate(angle, x, y, z);
    return 0;
}

int ZuiGLContext::xglPerspective(float fov, float aspect, float x0, float y0, float x1,
                                 float y1) {
    if (!outside("xglPerspective")) return -1;
    m_stack->makePrivate();
    m_stack->top->perspective(fov, aspect, x0, y0, x1, y1);
    return 0;
}

// ---- Vertex pipeline ----------------------------------------------------------------------

namespace {

void lerpVertex(ZuiGLVertex& out, const ZuiGLVertex& a, const ZuiGLVertex& b, float t) {
    const float* pa = &a.obj[0];
    const float* pb = &b.obj[0];
    float* po = &out.obj[0];
    // Interpolates sixteen consecutive floats starting at obj, so this relies on the member layout
    // of ZuiGLVertex: a change there must be matched here.
    for (int i = 0; i < 16; i++) po[i] = pa[i] + t * (pb[i] - pa[i]);
}

} // namespace

void ZuiGLContext::clipLines() {
    if (m_nv & 1) m_nv--; // an unpaired last vertex draws nothing
    moveToSecond();
    for (unsigned i = 0; i + 1 < m_nv2; i += 2) {
        const ZuiGLVertex& a = m_v2[i];
        const ZuiGLVertex& b = m_v2[i + 1];
        float wa = a.win[3], wb = b.win[3];
        // A segment wholly behind the limit vanishes. Otherwise both ends are copied and the one
        // behind is moved to the crossing: with w of -0.999 and 1.001, t is 1 / 2 = 0.5.
        if (wa < nearW && wb < nearW) continue;
        ZuiGLVertex* out = newVertices(2);
        out[0] = a;
        out[1] = b;
        if (wa < nearW)
            lerpVertex(out[0], a, b, (nearW - wa) / (wb - wa));
        else if (wb < nearW)
            lerpVertex(out[1], b, a, (nearW - wb) / (wa - wb));
    }
}

void ZuiGLContext::clipLoops() {
    moveToSecond();
    ZuiVIArray kept;
    for (unsigned k = 0; k + 1 < m_contours.getCount(); k += 2) {
        unsigned n = m_contours[k], start = m_contours[k + 1];
        unsigned first = m_nv;
        for (unsigned j = 0; j < n; j++) {
            // Edge from P (the previous vertex) to C.
            const ZuiGLVertex& p = m_v2[start + (j + n - 1) % n];
            const ZuiGLVertex& c = m_v2[start + j];
            float wp = p.win[3], wc = c.win[3];
            if (wp < nearW) {
                if (wc >= nearW) {
                    // The edge enters the visible side, so both the crossing and C are emitted, in
                    // that order.
                    lerpVertex(*newVertices(1), p, c, (nearW - wp) / (wc - wp));
                    *newVertices(1) = m_v2[start + j];
                }
            } else if (wc < nearW) {
                // Interpolated from the vertex behind, as in the entering case, so an edge walked
                // in either direction gives the same crossing point.
                lerpVertex(*newVertices(1), c, p, (nearW - wc) / (wp - wc));
            } else {
                *newVertices(1) = m_v2[start + j];
            }
        }
        unsigned count = m_nv - first;
        if (count >= 3) {
            // Contours are listed anew because their counts and start positions differ in the
            // output buffer. One left with fewer than 3 vertices is dropped and its places are
            // reused.
            kept.append(count);
            kept.append(first);
        } else {
            m_nv = first;
        }
    }
    m_contours = kept;
}

bool ZuiGLContext::runPipeline(unsigned kind) {
    // Works on a copy of the projection top, so the stack itself keeps no trace of the surface's
    // scale and origin.
    ZuiGLMatrix window(*m_stacks[1].top);
    window.scale(m_xScale, m_yScale, 1);
    window.translate(-m_xOrigin, -m_yOrigin, 0);
    const ZuiGLMatrix& modelView = *m_stacks[0].top;
    bool behind = false;
    for (unsigned i = 0; i < m_nv; i++) {
        ZuiGLVertex& v = m_v[i];
        ZuiV4<float> obj = {v.obj[0], v.obj[1], v.obj[2], v.obj[3]}, eye, win;
        modelView.xForm(eye, obj);
        window.xForm(win, eye);
        v.eye[0] = eye.x, v.eye[1] = eye.y, v.eye[2] = eye.z, v.eye[3] = eye.w;
        v.win[0] = win.x, v.win[1] = win.y, v.win[2] = win.z, v.win[3] = win.w;
        // Clipping runs only if some vertex needs it; otherwise the buffer is used as it stands.
        if (win.w < nearW) behind = true;
    }
    if (behind) {
        if (kind == XGL_POINTS) {
            unsigned k = 0;
            for (unsigned i = 0; i < m_nv; i++)
                if (m_v[i].win[3] >= nearW) m_v[k++] = m_v[i];
            m_nv = k;
        } else if (kind == XGL_LINES) {
            clipLines();
        } else {
            clipLoops();
        }
    }
    if (m_nv == 0) return false;
    // Division comes after clipping, which has removed w values that are zero, negative or tiny.
    // With w = 2 a window x of 100 becomes 50; w itself is kept.
    for (unsigned i = 0; i < m_nv; i++) {
        float* w = m_v[i].win;
        if (w[3] != 1) {
            w[0] /= w[3];
            w[1] /= w[3];
            w[2] /= w[3];
        }
    }
    float box[2][3];
    for (int a = 0; a < 3; a++) box[0][a] = box[1][a] = m_v[0].win[a];
    for (unsigned i = 1; i < m_nv; i++)
        for (int a = 0; a < 3; a++) {
            box[0][a] = std::min(box[0][a], m_v[i].win[a]);
            box[1][a] = std::max(box[1][a], m_v[i].win[a]);
        }
    float wx = 0, wy = 0;
    if (kind == XGL_POINTS) {
        wx = m_hx;
        wy = m_hy;
    } else if (kind == XGL_LINES) {
        // A square cap's corner lies half the width along and half the width across from the end
        // point, so on a slanted line it reaches up to the square root of 2 times that half width
        // on one axis.
        wx = wy = std::max(m_hx, m_hy) * 1.414214f;
    }
    box[0][0] -= wx, box[1][0] += wx;
    box[0][1] -= wy, box[1][1] += wy;
    std::memcpy(m_primBox, box, sizeof box);
    for (int a = 0; a < 3; a++) {
        // Equal minimum and maximum mark an axis as unset, as after a reset, and the new range
        // replaces it instead of being joined with 0.
        if (m_vBox[0][a] == m_vBox[1][a]) {
            m_vBox[0][a] = box[0][a];
            m_vBox[1][a] = box[1][a];
        } else {
            m_vBox[0][a] = std::min(m_vBox[0][a], box[0][a]);
            m_vBox[1][a] = std::max(m_vBox[1][a], box[1][a]);
        }
    }
    // The total box has already grown by now, so primitives that miss the surface still count in
    // getVBox. Merely touching an edge is a miss.
    return box[1][0] > 0 && box[0][0] < m_fWidth && box[1][1] > 0 && box[0][1] < m_fHeight;
}

// ---- Fragments ----------------------------------------------------------------------------

ZuiGLFragment* ZuiGLContext::requestFragments(int n) {
    // n must not exceed the surface width. With a width of 100 and 90 fragments pending, asking
    // for 20 writes the 90 out and starts again at the front. The caller has to fill the places
    // before the next request or write.
    if (m_nFrags + n > m_capFrags) writeFragments();
    ZuiGLFragment* f = m_frags + m_nFrags;
    m_nFrags += n;
    return f;
}

void ZuiGLContext::writeFragments() {
    int n = m_nFrags;
    // The buffer is emptied in every case, so without a surface or with zero coverage the
    // fragments are discarded.
    m_nFrags = 0;
    if (!m_surface || !(m_coverage > 0) || n == 0) return;
    // Leading fragments without coverage are skipped, so the span handed over starts at the first
    // covered one; later gaps stay in it.
    ZuiGLFragment* f = m_frags;
    while (n > 0 && !(f->coverage > 0)) f++, n--;
    if (n == 0) return;
    if (m_coverage != 1)
        for (int i = 0; i < n; i++) f[i].coverage *= m_coverage;
    m_surface->glsWriteFragments(f, n, m_fragType);
}
