// ZuitpRotoShape: the RotoShape node, its script function and the editor's geometry helpers
// (ZuitpRotoShape.h).
#include "ZuitpRotoShape.h"

#include "ZuiAnim.h"
#include "ZuiDigits.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuitpArgText.h"
#include "ZuitpRSList.h"
#include "ZuitpVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds, loads and edits the shapes of the roto node and wires the plugs that its evaluation
// depends on. The script function collects its arguments as text for setFromArguments, which sets
// the plugs and hands the shape data to readShapeData; one of two token readers then calls
// createShape and createVertex. The readers keep m_currentShape in step with the shapes they open,
// since vertex creation fills that shape. Vertex edits end in dirty, which unsets qsShape. The
// functions at the end are plane geometry that needs no node.
ZUI_DEFINE_NODE_CLASS(ZuitpRotoShape, "RotoShape", ZuiGLRender);

namespace {

// The script settings that scale the shutter of every roto node.
ZuiPlug* const scriptMotionBlur = ZuiGlobals::ref(ZuiName("script.motionBlur"), ZuiPlug::FloatType, 1);
ZuiPlug* const scriptShutterTiming =
    ZuiGlobals::ref(ZuiName("script.shutterTiming"), ZuiPlug::FloatType, 1);
ZuiPlug* const scriptShutterOffset =
    ZuiGlobals::ref(ZuiName("script.shutterOffset"), ZuiPlug::FloatType, 1);

// The shape-data digit text keeps its record's last word least significant byte first.
ZuiDigits::Options shapeDataDigits() {
    ZuiDigits::Options o;
    o.lastWordLittle = true;
    return o;
}

// Degrees in one radian, so dividing an angle by it gives radians.
const double degrees = 180.0 / M_PI;

} // namespace

ZuitpRotoShape::ZuitpRotoShape() {
    // The node starts with one empty shape because back() and the index clamps in the methods
    // below need at least one entry.
    m_shapes.push_back(new ZuitpRSList(ZuiName("shape1"), 0, this));
    m_layerOrder.push_back(0);
    addPlugs();

    ZuiPlug* const transform[] = {getXPan(),   getYPan(),   getAngle(),   getAspectRatio(),
                                  getXScale(), getYScale(), getXCenter(), getYCenter()};
    ZuiPlug* nodeTransform = createTransform();
    m_transform = nodeTransform;
    // Both matrices follow these eight plugs. Only the node transform is also tied to the pixel
    // units, because the matrix plug is evaluated with units of 1.
    for (ZuiPlug* t : transform) {
        getMatrix()->addDependency(t);
        nodeTransform->addDependency(t);
    }
    nodeTransform->addDependencies({m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    ZuiPlug::setFlag(ZuiPlug::DependenciesFirst, 1, 0, {getMatrix(), nodeTransform});

    ZuiIPlug* r = m_result;
    r->bPixel()->addDependencies({getShapeMode(), getFillMode()});
    // What identity reads has to be listed here, the script's shutter settings included; a value
    // left out could change without the image's id being computed again.
    r->cacheId()->addDependencies({getQsShape(), getMatrix(), getShapeMode(), getFillMode(),
                                   m_settings->xPixelUnit(), m_settings->yPixelUnit(),
                                   getMotionBlur(), getShutterTiming(), getShutterOffset(),
                                   scriptMotionBlur, scriptShutterTiming, scriptShutterOffset,
                                   getEditmode(), r->time(), getShapeKeys()});
    getDamagedRegion()->addDependencies({getQsShape(), nodeTransform});
    // The vertices are evaluated at the output's time, so a new time must evaluate them again.
    getQsShape()->addDependency(r->time());
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0,
                     {getShapeMode(), getEditmode(), getEditmain(), getEditgroup(), getEdithole(),
                      getEditblur(), getEditall(), getShapeKeys()});
    // Several workers may run render at once, which holds only as long as render writes no member.
    m_threaded = 1;
}

// The node owns its shapes; m_layerOrder holds only indices and needs no cleanup.
ZuitpRotoShape::~ZuitpRotoShape() {
    for (ZuitpRSList* s : m_shapes) delete s;
}

// Unsetting this one plug is enough to redraw, because the cache id and the damaged region were
// made dependent on it in the constructor.
void ZuitpRotoShape::dirty() {
    getQsShape()->unset();
}

void ZuitpRotoShape::createShape() {
    const int n = getNbShapes();
    // While the last shape is empty, it serves as the new one, so repeated calls never pile up
    // empty shapes. Callers that go on to fill the shape must move m_currentShape themselves.
    if (m_shapes.back()->getNbVertices() == 0) return;
    m_shapes.push_back(new ZuitpRSList(ZuiName(("shape" + std::to_string(n)).c_str()), n, this));
    m_layerOrder.push_back(n);
}

int ZuitpRotoShape::getNbVertices(int shape) const {
    const int last = getNbShapes() - 1;
    // An index outside the range reads the nearest shape: with three shapes, -2 reads shape 0 and
    // 7 reads shape 2.
    return m_shapes[size_t(shape < 0 ? 0 : shape > last ? last : shape)]->getNbVertices();
}

ZuitpVertex* ZuitpRotoShape::getVertex(unsigned vertex, int shape) const {
    const int last = getNbShapes() - 1;
    const ZuitpRSList* s = m_shapes[size_t(shape < 0 ? 0 : shape > last ? last : shape)];
    if (s->vertices.empty()) return nullptr;
    // The position wraps, so with 4 vertices 5 answers vertex 1. It is unsigned: a -1 passed in
    // lands on the last vertex only when the count is a power of two.
    return s->vertices[vertex % s->vertices.size()];
}

float ZuitpRotoShape::getTime() const {
    return m_result->getTime();
}

ZuitpVertex* ZuitpRotoShape::createVertex(unsigned position) {
    const int last = getNbShapes() - 1;
    // The clamped index is stored back. The readers start from -1, so a vertex that comes before
    // any shape marker goes into shape 0.
    m_currentShape = m_currentShape < 0 ? 0 : m_currentShape > last ? last : m_currentShape;
    std::vector<ZuitpVertex*>& ring = m_shapes[size_t(m_currentShape)]->vertices;
    const size_t n = ring.size();
    const size_t at = position < n ? position : n;
    ZuitpVertex* v = new ZuitpVertex(ZuiName(("cv" + std::to_string(at + 1)).c_str()), ZuiPlug::Input);
    v->setOwner(this);
    // Names follow positions, counted from 1. Inserting at position 1 of three vertices makes the
    // new one cv2 and renames the old cv2 and cv3 to cv3 and cv4.
    for (size_t i = at; i < n; i++)
        ring[i]->setName(ZuiName(("cv" + std::to_string(i + 2)).c_str()));
    ring.insert(ring.begin() + ptrdiff_t(at), v);
    if (n != 0) {
        // The neighbours are looked up after the insertion, modulo the new count, so the ring
        // stays closed. Appending to three vertices gives at = 3 and m = 4: next is ring[0] and
        // prev is ring[2]. A first vertex has no others to link to.
        const size_t m = n + 1;
        ZuitpVertex* next = ring[(at + 1) % m];
        ZuitpVertex* prev = ring[(at + m - 1) % m];
        v->setNext(next);
        v->setPrev(prev);
        next->setPrev(v);
        prev->setNext(v);
    }
    v->initCurves();
    dirty();
    return v;
}

ZuitpVertex* ZuitpRotoShape::createVertex(unsigned position, const char* text) {
    ZuitpVertex* v = createVertex(position);
    // createVertex has already marked the node before the text is read, so the vertex is marked
    // again once it holds its values.
    v->read(text);
    v->dirty();
    return v;
}

ZuitpVertex* ZuitpRotoShape::createVertexFromCompressed(unsigned position, const char* text) {
    ZuitpVertex* v = createVertex(position);
    v->readCompressed(text);
    v->dirty();
    return v;
}

// The three public movers end here, with ring 0 for main, 1 for hole and 2 for soft edge. The
// vertex and its two neighbours are read at t into copies before anything is keyed, so the changes
// are worked out from the state before the move.
void ZuitpRotoShape::movePoint(int ring, unsigned vertex, int shape, float t, float x, float y,
                               int propagate) {
    if (shape < 0 || shape >= getNbShapes()) return;
    std::vector<ZuitpVertex*>& vs = m_shapes[size_t(shape)]->vertices;
    if (!vs.empty()) {
        if (propagate < 0) {
            getPForward()->asInt();
            getPBackward()->asInt();
        }
        ZuitpVertex* v = vs[vertex % vs.size()];
        ZuitpVertex* prev = v->getPrev();
        ZuitpVertex* next = v->getNext();
        ZuitpVertex::VData a, b, c;
        prev->getData(t, a);
        next->getData(t, b);
        v->getData(t, c);
        const int o = 8 * ring;
        // The step is taken before the point is overwritten, as the lock branch shifts both
        // controls by it. Moving a point from (10, 5) to (13, 4) gives ex = 3 and ey = -1.
        const float ex = x - c.values()[o], ey = y - c.values()[o + 1];
        c.values()[o] = x;
        c.values()[o + 1] = y;
        if (getTangentLock()->asInt() == 1) {
            c.f[o] = x, c.f[o + 1] = y;
            c.f[o + 2] += ex, c.f[o + 3] += ey, c.f[o + 4] += ex, c.f[o + 5] += ey;
            if (ring == 0)
                ZuitpVertex::setRCvs(c, a, b);
            else if (ring == 1)
                ZuitpVertex::setHRCvs(c, a, b);
            else
                ZuitpVertex::setBRCvs(c, a, b);
            v->setKey(t, c, 0);
            // Each neighbour's tangents depend on the vertices on both of its sides, so the ring
            // is read one vertex further out. In a triangle pp is next and nn is prev.
            ZuitpVertex::VData pp, nn;
            prev->getPrev()->getData(t, pp);
            next->getNext()->getData(t, nn);
            // The neighbours keep their control points: their tangents are read again
            // against the moved point.
            ZuitpVertex::setRCvs(a, pp, c);
            ZuitpVertex::setRCvs(b, c, nn);
            prev->setKey(t, a, 0);
            next->setKey(t, b, 0);
        } else {
            v->setKey(t, c, 0);
        }
    }
    dirty();
}

void ZuitpRotoShape::moveVertex(unsigned vertex, int shape, float t, float x, float y, int,
                                int propagate, int) {
    movePoint(0, vertex, shape, t, x, y, propagate);
}

void ZuitpRotoShape::moveHole(unsigned vertex, int shape, float t, float x, float y, int,
                              int propagate, int) {
    movePoint(1, vertex, shape, t, x, y, propagate);
}

void ZuitpRotoShape::moveSoftedge(unsigned vertex, int shape, float t, float x, float y, int,
                                  int propagate, int) {
    movePoint(2, vertex, shape, t, x, y, propagate);
}

int ZuitpRotoShape::notify(ZuiPlug* p) {
    if (p == getShapeMode()) {
        // Mode 0 is not accepted while the last shape has no vertices: the plug goes back to 1.
        if (p->asInt() == 0 && m_shapes.back()->getNbVertices() == 0) p->set(1);
        for (ZuitpRSList* s : m_shapes)
            if (!s->vertices.empty()) {
                // The first vertex and its predecessor are the two ends of the segment that closes
                // the ring.
                s->vertices.front()->dirty();
                s->vertices.front()->getPrev()->dirty();
            }
        dirty();
    } else if (p == getEditgroup() || p == getEdithole() || p == getEditmain() ||
               p == getEditblur() || p == getEditall()) {
        // By mode: group 0, soft edge 1, hole 2, main 3, all 4.
        ZuiPlug* const toggles[] = {getEditgroup(), getEditblur(), getEdithole(), getEditmain(),
                                    getEditall()};
        // The mode is the toggle's place in the array, so edithole gives 2. Reordering the array
        // would change the values of Editmode.
        int mode = 0;
        for (int i = 0; i < 5; i++)
            if (toggles[i] == p) mode = i;
        if (p->asInt() == 1)
            for (ZuiPlug* t : toggles)
                if (t != p) t->set(0);
        // Set after the other toggles are cleared: should clearing one notify in turn and write
        // its own mode, this write still comes last.
        getEditmode()->set(mode);
    } else if (p == getShapeKeys()) {
        if (m_currentShape >= getNbShapes()) m_currentShape = getNbShapes() - 1;
        // The current shape is -1 after setFromArguments until a shape is read, and an empty shape
        // has no centre to key; both cases are passed over.
        if (m_currentShape >= 0 && m_shapes[size_t(m_currentShape)]->getNbVertices() > 0) {
            m_shapes[size_t(m_currentShape)]->centerKeys(0).setKeyFrames(p);
            dirty();
        }
    }
    return ZuiGLRender::notify(p);
}

void ZuitpRotoShape::getMatrix(ZuiM4f& m, float xUnit, float yUnit, float time) {
    // At the node's own time the plugs' current values are used; any other time, such as a shutter
    // sample, is evaluated separately for each plug.
    const bool now = time == m_result->getTime();
    auto value = [&](ZuiPlug* p) { return now ? p->asFloat() : p->asFloat(time); };
    const float cx = value(getXCenter()) * xUnit, cy = value(getYCenter()) * yUnit;
    const float px = value(getXPan()) * xUnit, py = value(getYPan()) * yUnit;
    // The aspect is corrected for the units in use: an aspect of 2 with units 0.5 and 1 gives r =
    // 1, and the rotation then needs no stretching.
    const float r = value(getAspectRatio()) * xUnit / yUnit;
    const float sx = value(getXScale()), sy = value(getYScale()), a = value(getAngle());
    m = ZuiM4f::identity;
    // The steps take effect in the order written, so the centre goes to the origin, the change is
    // made, and the centre goes back. A scale of 1 or an angle of 0 skips its whole group and adds
    // no rounding.
    if (sx != 1 || sy != 1) {
        m.translate(-cx, -cy, 0);
        m.scale(sx, sy, 1);
        m.translate(cx, cy, 0);
    }
    if (a != 0) {
        m.translate(-cx, -cy, 0);
        if (r != 1) m.scale(1 / r, 1, 1);
        m.rotate(a, 0);
        if (r != 1) m.scale(r, 1, 1);
        m.translate(cx, cy, 0);
    }
    m.translate(px, py, 0);
}

void ZuitpRotoShape::encodeIdx(char* out, const uint32_t* words) {
    ZuiDigits::encodeGroup(out, words);
}

void ZuitpRotoShape::decodeIdx(uint32_t* words, const char* in) {
    ZuiDigits::decodeGroup(words, in);
}

void ZuitpRotoShape::setToggles(int state) {
    ZuiPlug* const bits[] = {getPForward(),    getPBackward(),  getShapeMode(), getFillMode(),
                             getTangentMode(), getTangentShow(), getTangentLock(), getXFormShow()};
    // Each plug gets 0 or 1, and bits above the eighth are ignored. A state of 37 is 32 + 4 + 1,
    // which sets tangentShow, shapeMode and pForward and clears the other five.
    for (int i = 0; i < 8; i++) bits[i]->set((state >> i) & 1);
}

bool ZuitpRotoShape::readShapeData(const char* text) {
    std::vector<uint8_t> data;
    const ZuiDigits::Result r =
        ZuiDigits::inflateCounted(text, std::strlen(text), data, shapeDataDigits());
    if (r == ZuiDigits::BadLength) {
        ZuiSys::error("%E%N - corrupted input data (length)\n", this);
        return false;
    }
    if (r != ZuiDigits::Ok) {
        ZuiSys::error("%E%N - corrupted input array (inflate)\n", this);
        return false;
    }
    // The payload is a text with its NUL; a payload without one ends at its last byte.
    const char* t = reinterpret_cast<const char*>(data.data());
    const char* end = static_cast<const char*>(std::memchr(t, 0, data.size()));
    if (!end) end = t + data.size();
    // A text that does not start with v counts as version 1, and so does a v with no digit from 1
    // to 4 after it.
    int version = 1;
    if (t < end && *t == 'v') {
        t++;
        // The position moves on with each match, so rising digits are all consumed and the last
        // one counts: "v3" gives 3 and "v12" gives 2.
        for (char c = '1'; c <= '4'; c++)
            if (t < end && *t == c) {
                version = c - '0';
                t++;
            }
    }
    // Below version 4, a text with l as its third character is accepted without building anything.
    if (end - t > 2 && t[2] == 'l' && version != 4) return true;
    if (version >= 3)
        dispatchTokens(t, end);
    else
        dispatchSections(t, end, version);
    return true;
}

// The first letter of each token picks its reader, and the token is passed on with that letter.
// Empty tokens and unknown letters are skipped, and the last token needs no closing bar.
void ZuitpRotoShape::dispatchTokens(const char* t, const char* end) {
    unsigned vertex = 0;
    while (t < end) {
        const char* bar = static_cast<const char*>(std::memchr(t, '|', size_t(end - t)));
        const char* stop = bar ? bar : end;
        if (stop > t && *t == 'n') {
            // When loading starts from -1 with one empty shape, the first n adds nothing and moves
            // the index to 0, so the vertices fill the existing shape. The next n, after at least
            // one vertex, adds shape 1 and moves there.
            createShape();
            m_currentShape++;
            vertex = 0;
        } else if (stop > t && *t == 'v') {
            createVertex(vertex++, std::string(t, stop).c_str());
        } else if (stop > t && *t == 'b') {
            createBone(std::string(t, stop).c_str());
        } else if (stop > t && *t == 'c') {
            setColors(std::string(t, stop).c_str());
        } else if (stop > t && *t == 'l') {
            setLayer(std::string(t, stop).c_str());
        }
        t = bar ? bar + 1 : end;
    }
}

void ZuitpRotoShape::dispatchSections(const char* t, const char* end, int version) {
    // The section says how a token is read: 0 before the first character is handled, then 1
    // vertices, 2 layer order, 3 bones and 4 colours. It changes only after a bar that is followed
    // by a section letter.
    int section = 0;
    std::string token;
    size_t layers = 0;
    unsigned vertex = 0;
    bool layered = false;
    while (t < end) {
        if (*t == 'n') {
            // An n at the very start is met in section 0 and opens nothing; createVertex then
            // clamps the index to shape 0. Later ones among the vertices open the next shape.
            if (section == 1) {
                createShape();
                m_currentShape++;
                vertex = 0;
            }
            t += 2;
            if (t >= end) break;
        }
        if (*t == '|') {
            // Version 2 drops vertex tokens of 10 characters or fewer, while version 1 takes each
            // one.
            if (section == 1 && (version == 1 || token.size() > 10))
                createVertex(vertex++, token.c_str());
            else if (section == 3)
                createBone(token.c_str());
            else if (section == 4)
                setColors(token.c_str());
            token.clear();
            t++;
            // Bones and colours are recognised in version 2 only. With no section letter after the
            // bar the section goes on, which lets vertex tokens follow one another.
            if (t < end && (*t == 'l' || (version == 2 && (*t == 'b' || *t == 'c')))) {
                section = *t == 'l' ? 2 : *t == 'b' ? 3 : 4;
                t++;
            }
        } else if (section == 2) {
            // The number read from this character on, at every character; entries beyond
            // the shapes are ignored.
            const std::string rest(t, size_t(std::min<ptrdiff_t>(end - t, 20)));
            if (layers < m_layerOrder.size()) m_layerOrder[layers++] = std::atoi(rest.c_str());
            layered = true;
            t++;
        } else {
            token += *t++;
        }
        if (section == 0) section = 1;
    }
    // Without a layer list the order built up by createShape stands.
    if (!layered) return;
    // The drawing order must name every shape once.
    std::vector<bool> seen(m_shapes.size(), false);
    bool valid = true;
    for (int i : m_layerOrder) {
        // There is one entry per shape, so entries in range without repeats form a permutation.
        // For three shapes, 2, 0, 2 fails at the second 2. Once valid is false nothing more is
        // marked, which keeps a bad index out of seen.
        valid &= i >= 0 && size_t(i) < seen.size() && !seen[size_t(i)];
        if (valid) seen[size_t(i)] = true;
    }
    if (!valid) ZuiSys::error("%E%N - corrupted input data (layer)\n", this);
    // A refused order becomes creation order. Each shape's layer is the inverse of the list: the
    // order 2, 0, 1 gives shape 2 layer 0, shape 0 layer 1 and shape 1 layer 2.
    for (size_t l = 0; l < m_layerOrder.size(); l++) {
        if (!valid) m_layerOrder[l] = int(l);
        m_shapes[size_t(m_layerOrder[l])]->layer = int(l);
    }
}

void ZuitpRotoShape::setFromArguments(int count, const char* const* texts) {
    // A position past the end answers null, so a missing argument and a null one are handled alike
    // below.
    auto text = [&](int position) { return position <= count ? texts[position - 1] : nullptr; };
    // The positions, counted from 1: the size (the base's rows), the version text or, in the
    // old form, nothing, the settings (the rows from xPan to shutterOffset), the toggles,
    // then in the old form the shape keys and last the shape-data text.
    const int sizes = ZuiGLRender::PlugCount, settings = ShutterOffset - XPan + 1;
    // Both forms put the data in the same place. With 11 settings and S size rows, the versioned
    // form has the version at S + 1, settings from S + 2, toggles at S + 13 and data at S + 14.
    // The old form has settings from S + 1, toggles at S + 12, shape keys at S + 13 and data again
    // at S + 14.
    const int versionAt = sizes + 1, dataAt = sizes + 1 + settings + 2;
    const char* fourth = text(versionAt);
    const bool versioned = fourth && fourth[0] == 'v';
    for (int i = 0; i < sizes && i < count; i++)
        ZuiFx::setFromTexts({ZuiGLRender::m_table[i]}, {texts[i]});
    const int first = versioned ? versionAt + 1 : versionAt;
    if (versioned)
        getVersion()->set(fourth);
    else
        getVersion()->set("0");
    for (int i = 0; i < settings && first + i <= count; i++)
        ZuiFx::setFromTexts({m_table[XPan + i]}, {text(first + i)});
    const char* state = text(first + settings);
    if (!versioned && count == dataAt) ZuiFx::setFromTexts({getShapeKeys()}, {text(dataAt - 1)});

    // Starts before the first shape, so that the first marker moves the index to 0.
    m_currentShape = -1;
    unsigned vertex = 0;
    // Only v1.1 statements longer than the fixed layout carry shape strings. These run from dataAt
    // up to the last argument but one, and the last is then the shape data.
    const bool shapeStrings = versioned && std::strcmp(fourth, "v1.1") == 0 && count > dataAt;
    if (shapeStrings)
        for (int position = dataAt; position < count; position++) {
            const char* s = text(position);
            if (s && std::strncmp(s, "_QSShape", 8) == 0) {
                m_currentShape++;
                createShape();
                vertex = 0;
            } else if (s) {
                createVertexFromCompressed(vertex++, s);
            }
        }
    const char* data = text(shapeStrings ? count : dataAt);
    // A text this short counts as no shape data. The node is put into shape mode 1, in which drawn
    // answers false, and the toggles argument is not applied.
    if (!data || std::strlen(data) <= 3) {
        getShapeMode()->set(1);
        return;
    }
    setToggles(state ? std::atoi(state) : 0);
    readShapeData(data);
}

namespace {

// Every argument as text, a quoted literal standing for its contents (the declared defaults
// "width/2" and the like, the version text of a saved statement).
ZuiIPlug* makeRotoShape(ZuiCreatorCall& args) {
    ZuitpRotoShape* node = ZuiCreatorCall::made<ZuitpRotoShape>();
    const int count = args.left();
    // Sized in full before the loop and kept until the call is over, so a text that points into
    // one of these names stays valid while setFromArguments reads it.
    std::vector<ZuiName> keep(static_cast<size_t>(count));
    std::vector<const char*> texts(static_cast<size_t>(count));
    for (size_t i = 0; i < texts.size(); i++) texts[i] = zuitpArgText(args.nextText(), keep[i]);
    node->setFromArguments(count, texts.data());
    return node->getOut();
}

} // namespace

// The declared parameters (setFromArguments): the size, the settings (their rows, the blur
// hidden yet given), then the packed toggles; a version text, shape keys and shape data may
// follow. Own: the toggles are the node's hidden switches, not a plug.
#define ZUITP_FORM_ROW_(id, name, type, value, flags) ZUI_FORM_TEXT_(id)
#define ZUI_ROTO_SHAPE_FORM                                                                        \
    ZUI_PLUG_LISTS_(ZUI_FORM_TEXT_ROW_, ZUI_GLRENDER_PLUGS)                                        \
    ZUITP_ROTOSHAPE_SETTING_PLUGS(ZUITP_FORM_ROW_) ZUI_FORM_TEXT_(State)
ZUI_COUNTED_READER(RotoShape, Own, ZUI_TEXTS_TAIL, ZUI_ROTO_SHAPE_FORM, nullptr) {
    return makeRotoShape(call);
}

// A single direction lies between -180 and 180 degrees, and two coinciding points give 0. The
// third point is read in mode 1 only.
extern "C" float getAngle(float x0, float y0, float x1, float y1, float x2, float y2, int mode) {
    // Each angle is kept in single precision after the arc tangent and after the conversion.
    float a = std::atan2(y1 - y0, x1 - x0);
    const float a1 = float(a * 180.0f / float(M_PI));
    if (mode != 1) return a1;
    a = std::atan2(y2 - y0, x2 - x0);
    const float a2 = float(a * 180.0f / float(M_PI));
    // The difference is not folded back into that range: directions of 170 and -170 degrees give
    // -340, not 20.
    return a2 - a1;
}

extern "C" float getlength(float x0, float y0, float x1, float y1) {
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

extern "C" void setAngle(float angle, float cx, float cy, float x, float y, double* outX,
                         double* outY) {
    // The point is turned as an offset from the centre: 90 degrees about (0, 0) takes (1, 0) to
    // (0, 1), up to rounding.
    const double a = angle / degrees;
    *outX = cx + std::cos(a) * (x - cx) - std::sin(a) * (y - cy);
    *outY = cy + std::sin(a) * (x - cx) + std::cos(a) * (y - cy);
}

extern "C" void setXYfrAL(float angle, float length, float x0, float y0, double* outX,
                          double* outY) {
    // Undoes getAngle and getlength for one point: from (1, 1), an angle of 90 and a length of 2
    // lead to (1, 3), up to rounding.
    const double a = angle / degrees;
    *outX = x0 + length * std::cos(a);
    *outY = y0 + length * std::sin(a);
}
