// ZuitpRotoShape's evaluation and drawing (ZuitpRotoShape.h). The image identity prepares a
// frame: it brings every vertex to the computed time, measures the shapes' motion over the
// shutter for the motion-blur sample count (the rule shared with QuickShape), builds one
// matrix per sample, folds every drawn shape into a Tiger/192 digest, and lays out what
// render draws (outlines and feather quads, sampled into the node's own storage before the
// rows are split). render then only reads that, on every worker at once.
#include "ZuiAnim.h"
#include "ZuiGlobals.h"
#include "ZuiMath.h"
#include "ZuiShapeRules.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Computes the node's derived plugs and turns its shapes into data that can be drawn. identity
// pulls those plugs, settles the sample count, fills m_sampleMatrices while building the digest,
// and has prepareDrawing fill m_drawing. render then replays every drawn shape under every sample
// matrix, so the count, the matrices and the drawing must all come from the same identity call.
// eval keeps its results in members and publishes their addresses, so a pointer read from such a
// plug shows the latest evaluation.
ZuiPlug* setting(const char* name) {
    return ZuiGlobals::ref(ZuiName(name), ZuiPlug::FloatType, 1);
}

// The samples of one ring's segment from a to b (point halves), in the caller's storage.
unsigned segment(const ZuitpVertex::VData& a, const ZuitpVertex::VData& b, int ring,
                 ZuiV2<float> out[33]) {
    // Each ring takes eight floats of f: the point, the control towards the previous vertex, then
    // the control towards the next one. For ring 2, o is 16, so a's point is f[16], f[17] and its
    // outgoing control f[20], f[21]; b is entered by its pair at o + 2.
    const int o = 8 * ring;
    const ZuiV2<float> p0{a.f[o], a.f[o + 1]}, p1{a.f[o + 4], a.f[o + 5]}, p2{b.f[o + 2], b.f[o + 3]},
        p3{b.f[o], b.f[o + 1]};
    const bool straight = p1.x == 0.0f && p1.y == 0.0f && p2.x == 0.0f && p2.y == 0.0f;
    return zuiShapeSegmentSamples(p0, p1, p2, p3, straight, out);
}

// A straight step spread over `steps` equal steps, so that it pairs with a curved ring.
void spread(ZuiV2<float> s[33], unsigned steps) {
    // Both ends are copied first because the loop overwrites s[1] at k = 1. The step must be a
    // single one, with s[1] as its far end. Four steps give u = 0, 0.25, 0.5, 0.75 and 1, and
    // steps + 1 entries are written, so 32 steps is the limit of the array.
    const ZuiV2<float> a = s[0], b = s[1];
    for (unsigned k = 0; k <= steps; k++) {
        const float u = float(k) / float(steps);
        s[k] = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
    }
}

} // namespace

bool ZuitpRotoShape::drawn() {
    return getShapeMode()->asInt() != 1 && getFillMode()->asInt() == 0;
}

int ZuitpRotoShape::eval(ZuiPlug* p) {
    // An index past the last shape falls back to the last one, since the qsShape branch indexes
    // m_shapes with it.
    if (m_keyShape > getNbShapes() - 1) m_keyShape = getNbShapes() - 1;
    ZuiIPlug* r = m_result;
    if (p == r->bPixel()) {
        getShapeMode()->asVoid();
        getFillMode()->asVoid();
        r->cacheId()->asVoid();
        const bool covered = getShapeMode()->asInt() == 1 || getFillMode()->asInt() == 1;
        // The pixel is rebuilt whole, so its depth is carried over by hand.
        const float z = m_bPixel.z;
        m_bPixel = ZuiBPixel(covered ? 1.0f : 0.0f, 0, 0, 0, z);
        m_bPixel.quantize(getOut()->getBytes());
        p->set(static_cast<void*>(&m_bPixel));
    } else if (p == getQsShape()) {
        const float t = r->getTime();
        ZuitpRSList* k = m_shapes[size_t(m_keyShape)];
        // Publishes the centre keys of the key shape in shapeKeys; notify goes the other way, from
        // that plug to the keys of the current shape.
        if (k->getNbVertices() > 0) k->centerKeys(0).getKeyFrames(getShapeKeys());
        // Every vertex at the computed time (the ring evaluation reads Out's time otherwise).
        for (ZuitpRSList* s : m_shapes)
            for (ZuitpVertex* v : s->vertices) v->getData(t);
        // The value itself says nothing. Pulling the plug is what matters, as it brings the
        // vertices to the computed time.
        p->set(0);
    } else if (p == m_transform) {
        // This matrix has its centre and pan scaled by the pixel units and serves the damaged
        // region. The matrix plug's branch uses units of 1 and serves the drawing.
        m_pixelUnitX = m_settings->xPixelUnit()->asFloat();
        m_pixelUnitY = m_settings->yPixelUnit()->asFloat();
        getMatrix(m_transformMatrix, m_pixelUnitX, m_pixelUnitY, r->getTime());
        p->set(static_cast<void*>(&m_transformMatrix));
    } else if (p == getDamagedRegion()) {
        // Both are pulled before the loop, which reads the vertices and the m_transformMatrix that
        // the second one fills.
        getQsShape()->asVoid();
        m_transform->asVoid();
        const float t = r->getTime();
        m_damagedRect = ZuiIRect::nullIRect;
        for (ZuitpRSList* s : m_shapes)
            for (ZuitpVertex* v : s->vertices) {
                const ZuitpVertex::VData a = *v->getCvs(t), b = *v->getNext()->getCvs(t);
                for (int ring = 0; ring < 3; ring++) {
                    const int o = 8 * ring;
                    ZuiV2<float> q[4] = {{a.f[o], a.f[o + 1]},
                                         {a.f[o + 4], a.f[o + 5]},
                                         {b.f[o + 2], b.f[o + 3]},
                                         {b.f[o], b.f[o + 1]}};
                    // A Bezier curve lies within the hull of its four control points, so boxing
                    // them covers the segment without sampling it. The box starts inverted so that
                    // the first point sets all four sides.
                    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
                    for (ZuiV2<float>& c : q) {
                        m_transformMatrix.transform(c);
                        box[0] = std::min(box[0], c.x), box[1] = std::min(box[1], c.y);
                        box[2] = std::max(box[2], c.x), box[3] = std::max(box[3], c.y);
                    }
                    // Rounds outwards so that partly covered pixels count: a span of 10.2 to 14.1
                    // becomes 10 to 15.
                    m_damagedRect = m_damagedRect.unite(
                        ZuiIRect(zuiFloorToInt(box[0]), zuiFloorToInt(box[1]), zuiCeilToInt(box[2]),
                                 zuiCeilToInt(box[3])));
                }
            }
        p->set(static_cast<void*>(&m_damagedRect));
    } else if (p == getMatrix()) {
        getMatrix(m_shapeMatrix, 1, 1, r->getTime());
        p->set(static_cast<void*>(&m_shapeMatrix));
    }
    return ZuiGLRender::eval(p);
}

std::string ZuitpRotoShape::identityText(const char* className, int width, int height, int bytes,
                                         int drawnSwitch, const unsigned long long* digest) {
    // Each digest word is written as its high and then its low half in unpadded hex, so a word of
    // 5 reads "0 5". Six halves of at most 8 digits, five spaces and the NUL need 54 characters. A
    // null digest leaves the comment in the text empty.
    char key[80] = "";
    if (digest)
        std::snprintf(key, sizeof key, "%x %x %x %x %x %x", unsigned(digest[0] >> 32),
                      unsigned(digest[0] & 0xFFFFFFFFu), unsigned(digest[1] >> 32),
                      unsigned(digest[1] & 0xFFFFFFFFu), unsigned(digest[2] >> 32),
                      unsigned(digest[2] & 0xFFFFFFFFu));
    char text[200];
    std::snprintf(text, sizeof text, "%s(%d,%d,%d,%d /*%s*/)", className, width, height, bytes,
                  drawnSwitch, key);
    return text;
}

void ZuitpRotoShape::prepareDrawing(float t) {
    m_drawing.clear();
    for (int position : m_layerOrder) {
        ZuitpRSList* s = m_shapes[size_t(position)];
        const size_t n = s->vertices.size();
        // The same threshold as in identity, so a shape left out of the drawing is also left out
        // of the digest.
        if (n < 3) continue;
        DrawnShape d;
        std::copy(s->colorValues, s->colorValues + 3, d.rgb);
        std::vector<ZuitpVertex::VData> points(n);
        for (size_t k = 0; k < n; k++) s->vertices[k]->getData(t, points[k]);
        const ZuitpVertex::VData& first = points[0];
        // The outline opens with the first point and its outgoing control, every further vertex
        // adds control, point, control, and the first vertex's incoming control and point close
        // it. Three vertices give 2 + 2 * 3 + 2 = 10 points, the 3n + 1 of a closed chain of
        // cubics.
        d.outline = {first.f[0], first.f[1], first.f[4], first.f[5]};
        for (size_t k = 1; k < n; k++) {
            const float* v = points[k].f;
            d.outline.insert(d.outline.end(), {v[2], v[3], v[0], v[1], v[4], v[5]});
        }
        d.outline.insert(d.outline.end(), {first.f[2], first.f[3], first.f[0], first.f[1]});
        for (size_t k = 0; k < n; k++) {
            const ZuitpVertex::VData& a = points[k];
            const ZuitpVertex::VData& b = points[(k + 1) % n];
            // Rings that coincide at both ends draw no feather.
            if (std::equal(a.f, a.f + 8, a.f + 16) && std::equal(b.f, b.f + 8, b.f + 16)) continue;
            ZuiV2<float> soft[33], main[33];
            unsigned cs = segment(a, b, 2, soft);
            unsigned cm = segment(a, b, 0, main);
            // A straight ring beside a curved one is spread over the curved one's steps.
            if (cs < cm) spread(soft, cs = cm);
            if (cm < cs) spread(main, cm = cs);
            // A quad reads samples q and q + 1 of both rings, which is why the step counts had to
            // be made equal. Its main-ring points come first and its soft ones last; render relies
            // on that order when it sets the alpha.
            for (unsigned q = 0; q < cm; q++)
                d.feather.insert(d.feather.end(), {main[q].x, main[q].y, main[q + 1].x, main[q + 1].y,
                                                   soft[q + 1].x, soft[q + 1].y, soft[q].x, soft[q].y});
        }
        m_drawing.push_back(std::move(d));
    }
}

// Besides returning the text, this leaves the node ready for render. The plugs are pulled first
// because a single sample uses m_shapeMatrix as evaluated, and the sample count must be known
// before the matrices and the digest are built.
std::string ZuitpRotoShape::identity() {
    getDamagedRegion()->asVoid();
    getQsShape()->asVoid();
    getMatrix()->asVoid();
    m_pixelUnitX = m_settings->xPixelUnit()->asFloat();
    m_pixelUnitY = m_settings->yPixelUnit()->asFloat();
    m_currentShape = 0;
    // Blur and shutter length are scaled by the script's settings, while the offset is added to
    // the script's. A node shutter of 0.5 under a script value of 0.5 is open for 0.25, and a
    // script blur of 0 turns blur off.
    const float mb = getMotionBlur()->asFloat() * setting("script.motionBlur")->asFloat();
    const float st = getShutterTiming()->asFloat() * setting("script.shutterTiming")->asFloat();
    const float so = getShutterOffset()->asFloat() + setting("script.shutterOffset")->asFloat();
    const float now = m_result->getTime();
    bool any = false;
    for (ZuitpRSList* s : m_shapes) any |= s->getNbVertices() >= 3;
    const int drawSwitch = drawn() ? 1 : 0;
    // With nothing to draw the stored drawing is emptied, which makes render return at once.
    if (!any || !drawSwitch) {
        m_sampleMatrices.clear();
        m_sampleMatrices.shrink_to_fit();
        m_drawing.clear();
        return identityText(className().text(), outWidth(), outHeight(), outBytes(), drawSwitch,
                            nullptr);
    }
    unsigned count = 1;
    if (mb > 0 && st != 0) {
        // Motion is judged between the two ends of the shutter only, each with its own matrix and
        // vertex values.
        const float t0 = now + so, t1 = now + so + st;
        ZuiM4f m0, m1;
        getMatrix(m0, 1, 1, t0);
        getMatrix(m1, 1, 1, t1);
        float largest = 0;
        for (ZuitpRSList* s : m_shapes) {
            if (s->getNbVertices() < 3) continue;
            for (ZuitpVertex* v : s->vertices) {
                ZuitpVertex::VData d0, d1;
                v->getData(t0, d0);
                v->getData(t1, d1);
                for (int ring = 0; ring < 3; ring++)
                    for (int k = 0; k < 6; k += 2) {
                        // k = 0, 2 and 4 take the point and its two controls; the last pair of
                        // each ring's eight floats is not measured.
                        const int o = 8 * ring + k;
                        ZuiV2<float> p0{d0.f[o], d0.f[o + 1]}, p1{d1.f[o], d1.f[o + 1]};
                        m0.transform(p0);
                        m1.transform(p1);
                        // m0 and m1 were built with units of 1, so the distance is scaled to
                        // pixels here. Squares are compared and the root is taken once, after the
                        // loop.
                        const float dx = (p0.x - p1.x) * m_pixelUnitX, dy = (p0.y - p1.y) * m_pixelUnitY;
                        largest = std::max(largest, dx * dx + dy * dy);
                    }
            }
        }
        count = zuiMotionBlurSamples(std::sqrt(largest), mb, m_result->getBytes());
    }
    m_sampleCount = count;
    m_sampleMatrices.assign(16 * size_t(count), 0.0f);
    unsigned long long digest[3] = {0, 0, 0};
    // The same three digest words pass through each drawn shape at each sample time, so the final
    // text depends on all of them.
    auto fold = [&](const ZuiM4f& m, float t) {
        for (size_t i = 0; i < m_shapes.size(); i++)
            if (m_shapes[i]->getNbVertices() >= 3)
                m_shapes[i]->getDigest(digest, &m, t, m_layerOrder[i], int(count));
    };
    // A single sample is taken at the current time itself; the shutter offset plays no part in it.
    if (count == 1) {
        std::copy(m_shapeMatrix.m, m_shapeMatrix.m + 16, m_sampleMatrices.begin());
        fold(m_shapeMatrix, now);
    } else {
        for (unsigned j = 0; j < count; j++) {
            // Samples sit in the middle of equal slices of the shutter. With now = 10, st = 0.5,
            // so = 0 and four samples the times are 10.0625, 10.1875, 10.3125 and 10.4375.
            const float tj = now + (float(j) + 0.5f) * st / float(count) + so;
            ZuiM4f m;
            getMatrix(m, 1, 1, tj);
            std::copy(m.m, m.m + 16, m_sampleMatrices.begin() + 16 * ptrdiff_t(j));
            fold(m, tj);
        }
    }
    // The outlines are laid out once, at the current time, and each sample draws them under its
    // own matrix.
    prepareDrawing(now);
    return identityText(className().text(), outWidth(), outHeight(), outBytes(), drawSwitch, digest);
}

void ZuitpRotoShape::render(ZuiGLContext& c) {
    // The size test keeps the loop below from reading past the matrices if they do not match the
    // count.
    if (m_drawing.empty() || m_sampleMatrices.size() != 16 * size_t(m_sampleCount)) return;
    for (const DrawnShape& d : m_drawing) {
        // Every pass adds an equal share: with four samples each weighs 0.25, and together they
        // make full coverage.
        c.xglCoverage(1.0f / float(m_sampleCount));
        for (unsigned j = 0; j < m_sampleCount; j++) {
            c.xglPushMatrix();
            c.xglMultMatrix(m_sampleMatrices.data() + 16 * size_t(j));
            for (size_t q = 0; q + 8 <= d.feather.size(); q += 8) {
                const float* f = d.feather.data() + q;
                c.xglBegin(XGL_POLYGON);
                c.xglColor4f(d.rgb[0], d.rgb[1], d.rgb[2], 1);
                c.xglVertex2f(f[0], f[1]);
                c.xglVertex2f(f[2], f[3]);
                // Alpha falls from 1 on the main ring to 0 on the soft-edge ring, which makes the
                // feather.
                c.xglColor4f(d.rgb[0], d.rgb[1], d.rgb[2], 0);
                c.xglVertex2f(f[4], f[5]);
                c.xglVertex2f(f[6], f[7]);
                c.xglEnd();
            }
            // The feather quads leave the current alpha at 0, so it is raised again before the
            // fill.
            c.xglColor4f(d.rgb[0], d.rgb[1], d.rgb[2], 1);
            c.xglBegin(XGL_BEZIER);
            for (size_t k = 0; k + 2 <= d.outline.size(); k += 2) c.xglVertex2f(d.outline[k], d.outline[k + 1]);
            c.xglEnd();
            c.xglPopMatrix();
        }
    }
}

// The shapes are not among the node's plugs, so the base call would not reach their keys.
void ZuitpRotoShape::retimePlugs(float offset) {
    for (ZuitpRSList* s : m_shapes) s->retime(offset);
    ZuiGLRender::retimePlugs(offset);
}
