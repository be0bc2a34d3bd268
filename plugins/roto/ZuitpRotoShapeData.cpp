// ZuitpRotoShape's readers of the shape-data tokens (ZuitpRotoShape.h): the layer order, the
// bones with their centres, and the colours. Every field is converted in place with an end
// pointer on the token; an index is checked against the shapes before use.
#include "ZuiAnim.h"
#include "ZuiDigits.h"
#include "ZuitpVertex.h"
#include "ZuiSys.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fields of a token, each up to the next ',' or the token's end.
struct Fields {
    // The cursor borrows the caller's token, so the token must outlive this object. It never
    // passes end, because upTo stops at end when no separator is left.
    const char* at;
    const char* end;
    bool more() const { return at < end; }
    // The next field as a whole decimal number; false for none.
    bool integer(long& v) {
        // The field is consumed even when it holds no number, and v is then 0. Text after the
        // digits is ignored, so "3x" reads as 3.
        const std::string f = next();
        char* stop = nullptr;
        v = std::strtol(f.c_str(), &stop, 10);
        return !f.empty() && stop != f.c_str();
    }
    // An empty or unreadable field gives 0, with no sign of failure.
    double real() { return std::strtod(next().c_str(), nullptr); }
    std::string next() { return upTo(','); }
    // The separator is consumed but not returned. After "1," the first call gives "1" and more()
    // turns false, so an empty last field goes unseen.
    std::string upTo(char c) {
        const char* stop = static_cast<const char*>(std::memchr(at, c, size_t(end - at)));
        const std::string f(at, stop ? stop : end);
        at = stop ? stop + 1 : end;
        return f;
    }
};

} // namespace

// The text up to the first comma is skipped, then come shape indices by drawing position. With
// three shapes, "l,2,0,1" makes the order {2, 0, 1}, so shape 2 gets layer 0, shape 0 layer 1 and
// shape 1 layer 2.
void ZuitpRotoShape::setLayer(const char* token) {
    const char* end = token + std::strlen(token);
    const char* comma = static_cast<const char*>(std::memchr(token, ',', size_t(end - token)));
    if (!comma) return;
    Fields f{comma + 1, end};
    const size_t n = m_shapes.size();
    std::vector<int> order;
    std::vector<bool> seen(n, false);
    for (size_t i = 0; i < n && f.more(); i++) {
        long v = 0;
        // Refusing an index already seen, together with the count check after the loop, makes the
        // list a permutation of the shapes.
        if (!f.integer(v) || v < 0 || size_t(v) >= n || seen[size_t(v)]) {
            ZuiSys::error("%E%N - corrupted input data (layer)\n", this);
            return;
        }
        seen[size_t(v)] = true;
        order.push_back(int(v));
    }
    if (order.size() != n) {
        ZuiSys::error("%E%N - corrupted input data (layer)\n", this);
        return;
    }
    // Members change only once the whole list has passed, so a bad token leaves the old order in
    // place.
    m_layerOrder = order;
    for (size_t l = 0; l < n; l++) m_shapes[size_t(order[l])]->layer = int(l);
}

// Reads an optional 'b', an optional 't' for a still centre, the shape index, the autoCenter
// value, the centre, the child count and the child indices.
void ZuitpRotoShape::createBone(const char* token) {
    const char* end = token + std::strlen(token);
    const char* at = token;
    if (at < end && *at == 'b') at++;
    // serialize writes a bare "|b" ahead of the bones, so a token with nothing after the 'b' is
    // normal and no error.
    if (at == end) return;
    const bool still = *at == 't';
    if (still) at++;
    Fields f{at, end};
    long s = 0, autoCenter = 0, count = 0;
    const long n = long(m_shapes.size());
    if (!f.integer(s) || s < 0 || s >= n) {
        ZuiSys::error("%E%N - corrupted input data (bone)\n", this);
        return;
    }
    ZuitpRSList* e = m_shapes[size_t(s)];
    f.integer(autoCenter);
    e->autoCenter = int(autoCenter);
    if (still) {
        e->centerX = float(f.real());
        e->centerY = float(f.real());
    } else {
        // An animated centre is two key strings, each closed by '@' rather than a comma, so commas
        // inside them do not split them.
        std::string x = f.upTo('@'), y = f.upTo('@');
        e->centerKeys(0).loadString(&x[0]);
        e->centerKeys(1).loadString(&y[0]);
        e->centerAnimated = 1;
        // Without skipping this comma the count would be read from an empty field as 0, and no
        // child would be attached.
        if (f.more() && *f.at == ',') f.at++;
    }
    f.integer(count);
    for (long k = 0; k < count && f.more(); k++) {
        long c = 0;
        // A child must be another shape without a parent, and not one of s's ancestors.
        if (!f.integer(c) || c < 0 || c >= n || m_shapes[size_t(c)]->parent ||
            e->tplookforparnet(m_shapes[size_t(c)])) {
            // Children attached before the bad index stay attached.
            ZuiSys::error("%E%N - corrupted input data (bone)\n", this);
            return;
        }
        e->tpbuildChild(m_shapes[size_t(c)]);
    }
}

void ZuitpRotoShape::setColors(const char* token) {
    const char* end = token + std::strlen(token);
    Fields f{token, end};
    const std::string head = f.next();
    long s = -1;
    // The first two characters are a prefix such as "c:", and the shape index follows. A head
    // without digits gives -1, so it is refused and not taken for shape 0.
    if (head.size() > 2) {
        char* stop = nullptr;
        s = std::strtol(head.c_str() + 2, &stop, 10);
        if (stop == head.c_str() + 2) s = -1;
    }
    if (s < 0 || s >= long(m_shapes.size())) {
        ZuiSys::error("%E%N - corrupted input data (colors)\n", this);
        return;
    }
    // Colours missing at the end of the token keep their present values.
    for (float& c : m_shapes[size_t(s)]->colorValues) c = f.more() ? float(f.real()) : c;
}

// Bit b stands for the plug at position b, so the array order is part of the saved format. With
// only getPForward and getFillMode non-zero the result is 1 + 8 = 9.
int ZuitpRotoShape::packedState() {
    ZuiPlug* const bits[] = {getPForward(),    getPBackward(),   getShapeMode(),   getFillMode(),
                             getTangentMode(), getTangentShow(), getTangentLock(), getXFormShow()};
    int packed = 0;
    for (int b = 0; b < 8; b++)
        if (bits[b]->asInt() != 0) packed |= 1 << b;
    return packed;
}

// Builds temporary text plugs, lets ZuiGLRender::serialize write while they exist, then deletes
// them and puts the hidden flags and the edit state back.
int ZuitpRotoShape::serialize(ZuiFile& f, int mode) {
    ZuiPlug* const written[] = {getMotionBlur(), getShutterTiming(), getShutterOffset(),
                                getEditState(), getVersion()};
    for (ZuiPlug* p : written) p->setFlag(ZuiPlug::Hidden, 0);
    getVersion()->set("v1.1");
    getEditState()->set(packedState());

    // The shapes written: those with vertices or links, renumbered in list order; an only,
    // empty shape is written as one fresh shape.
    std::vector<ZuitpRSList*> saved;
    for (ZuitpRSList* e : m_shapes)
        if (e->getNbVertices() > 0 || e->parent || !e->children.empty()) saved.push_back(e);
    std::unique_ptr<ZuitpRSList> fresh;
    if (saved.empty()) {
        const int waiting = ZuitpRSList::childmode; // the editor's wait is not the writer's
        fresh.reset(new ZuitpRSList(ZuiName("shape1"), 0, this));
        ZuitpRSList::childmode = waiting;
        saved.push_back(fresh.get());
    }
    // Ids become positions in saved while the text is built, and are put back before the base
    // class writes. If shape 1 of three is left out, shape 2 is numbered 1 for that time.
    std::vector<int> ids(saved.size());
    for (size_t i = 0; i < saved.size(); i++) {
        ids[i] = saved[i]->shapeId;
        saved[i]->shapeId = int(i);
    }

    std::vector<ZuiPlug*> temporary;
    auto addText = [&](const std::string& name, const char* value) {
        ZuiPlug* p = addPlug(ZuiName(name.c_str()), ZuiPlug::StringType, ZuiPlug::Input, 1);
        p->set(ZuiName::getString(value));
        p->setFlag(ZuiPlug::Hidden, 0);
        temporary.push_back(p);
    };
    std::string text = "v4";
    for (size_t i = 0; i < saved.size(); i++) {
        const std::string marker = "_QSShape" + std::to_string(i);
        addText(marker, marker.c_str());
        for (size_t j = 0; j < saved[i]->vertices.size(); j++) {
            ZuitpVertex* v = saved[i]->vertices[j];
            // The caller owns this buffer and releases it with free; a null result is stored as
            // empty text.
            char* compressed = v->writeCompressed();
            addText(marker + std::to_string(j), compressed ? compressed : "");
            std::free(compressed);
        }
    }
    text += "|l";
    // A shape that is not in saved matches nothing and drops out: the order {2, 1, 0} without
    // shape 1 gives "|l,1,0".
    for (int position : m_layerOrder)
        for (size_t i = 0; i < saved.size(); i++)
            if (saved[i] == m_shapes[size_t(position)]) text += "," + std::to_string(i);
    // The fresh shape is not in m_shapes, so the loop above cannot find it.
    if (fresh) text += ",0";
    text += "|b";
    for (ZuitpRSList* e : saved) {
        std::string bones(size_t(e->getstringsize()) + 10, '\0');
        e->writeBones(&bones[0]);
        // Going through c_str cuts the unused zero tail of the buffer.
        text += "|b" + std::string(bones.c_str());
    }
    for (ZuitpRSList* e : saved) {
        ZuiName colors;
        e->writeColors(colors);
        text += std::string("|c:") + colors.text();
    }
    text += "|";
    for (size_t i = 0; i < saved.size(); i++) saved[i]->shapeId = ids[i];

    ZuiDigits::Options o;
    o.lastWordLittle = true;
    std::string data;
    // The extra byte packs the terminating zero with the text.
    ZuiDigits::deflateCounted(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, data, o);
    addText("temp", data.c_str());

    const int r = ZuiGLRender::serialize(f, mode);
    getEditState()->set(0);
    for (ZuiPlug* p : temporary) delete p;
    for (ZuiPlug* p : written) p->setFlag(ZuiPlug::Hidden, 1);
    return r;
}
