// ZuitpVertex: one vertex of a roto shape (ZuitpVertex.h).
#include "ZuitpVertex.h"

#include "ZuiAnim.h"
#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiDigits.h"
#include "ZuiShapeRules.h"
#include "ZuiSys.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Evaluates, edits and stores one corner of a closed ring of linked vertices. Values go from the
// key store into m_values, from there into the value half of m_cvs, and together with the
// neighbours' points they give its point half, which getSamples turns into curve points.
// m_cachedTime tells for which time m_cvs holds, so setKey ends with dirty() to make the next
// getData evaluate again. m_keySet keeps edited values in force over the keys until an evaluation
// moves to another time. The text and digit forms carry the keys or, for a vertex without keys,
// its current values.
ZUI_DEFINE_CLASS_NAME(ZuitpVertex, "ZuitpVertex", ZuiPlug);

// Marks a cache as empty. Times are compared exactly, so this value must stay outside the times
// asked for: getData(noTime) on an emptied vertex would return without evaluating.
const float ZuitpVertex::noTime = 1.234567e23f;

namespace {

// The digit texts of the roto shapes keep their record's last word least significant byte
// first.
ZuiDigits::Options vertexDigits() {
    ZuiDigits::Options o;
    // Writing and reading both take their options from here; a change on one side alone would make
    // stored strokes unreadable.
    o.lastWordLittle = true;
    return o;
}

// Offsets of the rings' eight values and of their points in the point half.
const int ringValues[3] = {0, 8, 16};

// Takes either half of a record, since both keep a ring's point at the same offset: ring 1 reads
// elements 8 and 9.
ZuiV2<float> pointOf(const float* values, int ring) {
    return {values[ringValues[ring]], values[ringValues[ring] + 1]};
}

// The tangent description of one ring from its values.
ZuiShapeTangents tangentsOf(const float* v) {
    return {v[2], v[3], v[4], v[5], v[6], v[7]};
}

// The inverse of setVData for one ring: it reads the control points of d and the point halves of
// both neighbours, so all three must be filled. It writes tangent values 2 to 7 of the ring but
// does not copy the point into the value half.
void relativeTangents(ZuitpVertex::VData& d, const ZuitpVertex::VData& prev,
                      const ZuitpVertex::VData& next, int ring) {
    const int o = ringValues[ring];
    const ZuiV2<float> p{d.f[o], d.f[o + 1]}, l{d.f[o + 2], d.f[o + 3]}, r{d.f[o + 4], d.f[o + 5]};
    const ZuiShapeTangents t = zuiShapeRelativeTangents(p, {prev.f[o], prev.f[o + 1]},
                                                        {next.f[o], next.f[o + 1]}, l, r);
    float* v = d.values() + o;
    v[2] = t.lx, v[3] = t.ly, v[4] = t.rx, v[5] = t.ry, v[6] = t.ll, v[7] = t.rl;
    d.values()[24] = 1.0f;
}

} // namespace

// A new vertex is a ring of one, linked to itself, so the walks and dirty() need no null checks on
// the links.
ZuitpVertex::ZuitpVertex(const ZuiName& name, IO io, int flags)
    : ZuiPlug(name, ZuiPlug::IntType, io, flags), m_next(this), m_prev(this), m_cachedTime(noTime),
      m_keys(new ZuiAnim(nValues, nullptr)) {
    std::memset(&m_cvs, 0, sizeof m_cvs);
    std::memset(m_values, 0, sizeof m_values);
    setFlag(ZuiPlug::SaveChildren, 1);
}

ZuitpVertex::~ZuitpVertex() {
    // Must come before the unlinking: the neighbours' control points were derived from this
    // vertex, and dirty() reaches them through its links.
    dirty();
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
}

void ZuitpVertex::dirty() {
    m_cachedTime = noTime;
    m_next->m_cachedTime = noTime;
    m_prev->m_cachedTime = noTime;
    // The segment from two vertices back ends at the previous vertex's left control point, which
    // depends on this vertex's point.
    m_prev->m_prev->m_cachedTime = noTime;
}

void ZuitpVertex::getData() {
    getData(m_ownerShape ? m_ownerShape->getOut()->getTime() : 0.0f);
}

// Starts from the current values, so they stand when there are no keys, when an edit is in force,
// or when the store gives fewer than 25 values.
void ZuitpVertex::valuesAt(float t, float* out) {
    std::memcpy(out, m_values, sizeof m_values);
    if (m_animated && !m_keySet) {
        ZuiIArray<float> v;
        if (m_keys->get(t, nValues, v) && v.getCount() >= unsigned(nValues))
            for (int i = 0; i < nValues; i++) out[i] = v[unsigned(i)];
    }
}

// The ring is brought to t in two passes: every vertex not yet at t takes its values (the
// run backwards from this vertex, then the run forwards, each up to a vertex already at t),
// then each derives its control points from its neighbours' values. A recursive walk through
// the neighbours gives the same results and would need a stack as deep as the ring.
void ZuitpVertex::evaluateRing(float t) {
    // Example: in a ring v0 to v5 at time 5, editing v3 empties v1 to v4. Evaluating v3 at 5 then
    // takes v3, v2 and v1, stops at v0, takes v4 and stops at v5.
    std::vector<ZuitpVertex*> run;
    auto take = [&](ZuitpVertex* v) {
        // An edit empties the cache, so its values survive the next evaluation. Edited and
        // evaluated at 10, the vertex still has cached time 10 when 11 is asked for; the flag then
        // drops and the keys rule again.
        if (v->m_cachedTime != noTime) v->m_keySet = 0;
        // Set before the walks, so that a trip round the whole ring ends back at this vertex.
        v->m_cachedTime = t;
        v->m_values[24] = 1.0f;
        if (v->m_animated && !v->m_keySet) v->valuesAt(t, v->m_values);
        std::memcpy(v->m_cvs.values(), v->m_values, sizeof v->m_values);
        run.push_back(v);
    };
    take(this);
    for (ZuitpVertex* v = m_prev; v->m_cachedTime != t; v = v->m_prev) take(v);
    for (ZuitpVertex* v = m_next; v->m_cachedTime != t; v = v->m_next) take(v);
    // Reads only the neighbours' value halves, which deriving leaves alone, so the order within
    // the run does not matter.
    for (ZuitpVertex* v : run) v->deriveControlPoints();
}

void ZuitpVertex::getData(float t) {
    // Values changed without dirty() go unnoticed here while the time stays the same.
    if (t == m_cachedTime) return;
    evaluateRing(t);
}

void ZuitpVertex::deriveControlPoints() {
    const float* p = m_prev->m_cvs.values();
    const float* n = m_next->m_cvs.values();
    setVData(m_cvs, pointOf(p, 0), pointOf(n, 0), pointOf(p, 1), pointOf(n, 1), pointOf(p, 2),
             pointOf(n, 2));
}

void ZuitpVertex::getData(float t, VData& out) {
    if (t == m_cachedTime) {
        out = m_cvs;
        return;
    }
    // The neighbours' own records may hold another time, so their values are fetched at t into
    // local arrays. m_keySet is not cleared on this path: an edit still in force counts at
    // whatever t is asked for.
    float prev[nValues], next[nValues];
    valuesAt(t, out.values());
    m_prev->valuesAt(t, prev);
    m_next->valuesAt(t, next);
    setVData(out, pointOf(prev, 0), pointOf(next, 0), pointOf(prev, 1), pointOf(next, 1),
             pointOf(prev, 2), pointOf(next, 2));
}

// The pointer leads into this vertex's own record, which the next evaluation overwrites; copy the
// record to keep a result.
const ZuitpVertex::VData* ZuitpVertex::getCvs() {
    getData();
    return &m_cvs;
}

const ZuitpVertex::VData* ZuitpVertex::getCvs(float t) {
    getData(t);
    return &m_cvs;
}

// True only for the first and last vertex of the last shape, while that shape is current and the
// shape mode is 1.
bool ZuitpVertex::isOpenEnd() const {
    ZuitpRotoShape* node = m_ownerShape;
    if (!node || node->getShapeMode()->asInt() != 1) return false;
    const int shape = node->currentShape();
    if (shape != node->getNbShapes() - 1) return false;
    const int n = node->getNbVertices(shape);
    return n > 0 && (node->getVertex(0, shape) == this || node->getVertex(unsigned(n - 1), shape) == this);
}

void ZuitpVertex::setVData(VData& d, const ZuiV2<float>& prevMain, const ZuiV2<float>& nextMain,
                           const ZuiV2<float>& prevHole, const ZuiV2<float>& nextHole,
                           const ZuiV2<float>& prevSoft, const ZuiV2<float>& nextSoft) {
    const ZuiV2<float> neighbours[3][2] = {
        {prevMain, nextMain}, {prevHole, nextHole}, {prevSoft, nextSoft}};
    // The open ends of a shape being drawn get no tangents.
    const bool open = isOpenEnd();
    for (int ring = 0; ring < 3; ring++) {
        // Reading the value half while writing the point half is sound because they do not
        // overlap: ring 2 reads from element 41 and writes from 16.
        const float* v = d.values() + ringValues[ring];
        const ZuiV2<float> p{v[0], v[1]};
        ZuiV2<float> left, right;
        zuiShapeControlVertices(p, open ? p : neighbours[ring][0], open ? p : neighbours[ring][1],
                                tangentsOf(v), left, right);
        float* out = d.f + ringValues[ring];
        out[0] = p.x, out[1] = p.y;
        out[2] = left.x, out[3] = left.y;
        out[4] = right.x, out[5] = right.y;
        out[6] = out[7] = 0;
    }
    d.f[24] = 1.0f;
}

void ZuitpVertex::setRCvs(VData& d, const VData& prev, const VData& next) {
    for (int ring = 0; ring < 3; ring++) relativeTangents(d, prev, next, ring);
}

void ZuitpVertex::setHRCvs(VData& d, const VData& prev, const VData& next) {
    relativeTangents(d, prev, next, 1);
}

void ZuitpVertex::setBRCvs(VData& d, const VData& prev, const VData& next) {
    relativeTangents(d, prev, next, 2);
}

// With key zero the store is untouched: on a keyed vertex the new values last only until the ring
// is evaluated at another time, on an unkeyed one they stay.
void ZuitpVertex::setKey(float t, const VData& d, int key, int) {
    std::memcpy(m_values, d.values(), sizeof m_values);
    if (key) {
        m_values[24] = 1.0f;
        ZuiIArray<float> v;
        for (float x : m_values) v.append(x);
        if (!m_animated) {
            m_keys->addTime(t, nValues, v, 0);
            m_animated = 1;
        } else {
            ZuiIArray<float> times;
            m_keys->getTimes(times);
            bool found = false;
            // The match is exact. A key already at t is changed in place, so one time does not get
            // two keys.
            for (unsigned i = 0; i < times.getCount(); i++) found |= times[i] == t;
            if (found)
                m_keys->change(t, nValues, v, 0, 0);
            else
                m_keys->addTime(t, nValues, v, 0);
        }
        m_values[24] = 1.0f;
    }
    m_keySet = 1;
    dirty();
}

void ZuitpVertex::getSamples(Samples out[3]) {
    // The segment needs both ends at the output time: its last two points come from the next
    // vertex's record.
    m_next->getData();
    getData();
    for (int ring = 0; ring < 3; ring++) {
        const float* a = m_cvs.f + ringValues[ring];
        const float* b = m_next->m_cvs.f + ringValues[ring];
        // Bezier order: this point, its right control, the next vertex's left control, then the
        // next point.
        const ZuiV2<float> p0{a[0], a[1]}, p1{a[4], a[5]}, p2{b[2], b[3]}, p3{b[0], b[1]};
        const bool straight = p1.x == 0.0f && p1.y == 0.0f && p2.x == 0.0f && p2.y == 0.0f;
        out[ring].count = zuiShapeSegmentSamples(p0, p1, p2, p3, straight, out[ring].points);
    }
}

const float* ZuitpVertex::getSamples(unsigned& count, int ring) {
    getSamples(m_samples);
    const int r = ring == 1 || ring == 2 ? ring : 0;
    count = m_samples[r].count;
    // The samples lie as x, y pairs, so count is in points and 33 of them span 66 floats. The next
    // call overwrites them.
    return &m_samples[r].points[0].x;
}

int ZuitpVertex::getNBkeys(ZuiIArray<float>& times) {
    return m_animated ? m_keys->getTimes(times) : 0;
}

void ZuitpVertex::delKey(float t) {
    if (m_animated) m_keys->remove(t);
}

void ZuitpVertex::retime(float dt) {
    m_keys->retime(dt);
}

// The fixed size is ample for an unkeyed vertex: a finite float in %f takes at most 47 characters,
// so 25 of them with commas, the two letters and the terminator need 1203.
int ZuitpVertex::getstringsize() {
    return m_animated ? m_keys->getStringSize() + 20 : 5000;
}

void ZuitpVertex::write(char* text) {
    text[0] = 'v';
    if (m_animated) {
        m_keys->fillString(text + 1, m_keys->getStringSize());
        return;
    }
    char* at = text + 1;
    *at++ = 't';
    for (float v : m_values) at += std::snprintf(at, 64, ",%f", double(v));
}

// Text of nine characters or fewer is ignored and the vertex keeps its state. The leading 'v' is
// optional; a 't' after it selects the plain list. A list that ends early leaves the remaining
// values as they were.
void ZuitpVertex::read(const char* text) {
    const size_t length = std::strlen(text);
    if (length <= 9) return;
    const char* at = text;
    const char* end = text + length;
    if (*at == 'v') at++;
    if (*at != 't') {
        m_animated = 1;
        // The store takes a writable string, so it gets a copy and the caller's text stays intact.
        std::string rest(at, end);
        m_keys->loadString(&rest[0]);
    } else {
        m_animated = 0;
        at += 2; // "t,"
        // Each value runs to the next ','; the text's end ends the list.
        for (int i = 0; i < nValues && at < end; i++) {
            char* stop = nullptr;
            m_values[i] = float(std::strtod(at, &stop));
            const char* comma = static_cast<const char*>(std::memchr(at, ',', size_t(end - at)));
            at = comma ? comma + 1 : end;
        }
    }
    getData();
}

// Returns null when the store cannot fill the buffer or the deflating fails; writeCompressed
// passes that null on to its caller.
char* ZuitpVertex::compressStroke() {
    const int n = m_keys->getSize();
    ZuiBuffer buffer;
    buffer.allocate(size_t(n));
    std::string text;
    if (!m_keys->fillBuffer(0, n, buffer) ||
        ZuiDigits::deflateCounted(static_cast<const uint8_t*>(buffer.getData()), size_t(n), text,
                                  vertexDigits()) != ZuiDigits::Ok)
        return nullptr;
    return strdup(text.c_str());
}

int ZuitpVertex::decompressStroke(const char* text) {
    // Inflated in full before the store is touched, so corrupted text leaves the existing keys as
    // they were.
    std::vector<uint8_t> bytes;
    const ZuiDigits::Result r =
        ZuiDigits::inflateCounted(text, std::strlen(text), bytes, vertexDigits());
    if (r != ZuiDigits::Ok) {
        ZuiSys::error(r == ZuiDigits::BadLength ? "%E%N - corrupted input data (length)\n"
                                                : "%E%N - corrupted input array (inflate)\n",
                      m_ownerShape);
        return 0;
    }
    ZuiBuffer buffer;
    buffer.allocate(bytes.size());
    std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return m_keys->loadBuffer(0, int(bytes.size()), buffer) ? 1 : 0;
}

char* ZuitpVertex::writeCompressed() {
    if (m_animated) {
        // A keyed vertex's text is kept with its keys until they change.
        if (!m_keys->getHashName().isNull()) return strdup(m_keys->getHashName().text());
        char* text = compressStroke();
        if (text) m_keys->setHashName(ZuiName::getString(text));
        return text;
    }
    ZuiIArray<float> v;
    for (float x : m_values) v.append(x);
    // The digit form holds only keys, so an unkeyed vertex borrows one at -1 to carry its values
    // and removes it once the text is made.
    m_keys->addTime(-1.0f, nValues, v, 0);
    char* text = compressStroke();
    m_keys->remove(-1.0f);
    return text;
}

void ZuitpVertex::readCompressed(const char* text) {
    decompressStroke(text);
    const float now = m_ownerShape ? m_ownerShape->getOut()->getTime() : 0.0f;
    // The values must be taken before the lone key is removed below, since for a vertex without
    // keys that key is their only source.
    ZuiIArray<float> v;
    if (m_keys->get(now, nValues, v) && v.getCount() >= unsigned(nValues))
        for (int i = 0; i < nValues; i++) m_values[i] = v[unsigned(i)];
    const int n = m_keys->numTimes();
    // A lone key at -1 is the form of a vertex without keys; a lone key elsewhere is a key.
    const ZuiAnimKey* lone = n == 1 ? m_keys->getKey(0) : nullptr;
    if (n >= 2 || (lone && lone->time != -1.0f)) {
        m_animated = 1;
    } else {
        m_animated = 0;
        if (lone) m_keys->remove(lone->time);
    }
    getData();
}
