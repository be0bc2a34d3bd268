// The operator bases: their plugs, the image-plug lookups, the narrowing of a request to the
// domain of definition, the control plugs made from surplus creator arguments, the transform
// plug, the in-place pull of a one-input operator, and the wiring of the cache-owning bases.
#include "ZuiFx.h"

#include "ZuiClassName.h"
#include "ZuiICache.h"
#include "ZuiPixels.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The name is made on the first call, so it does not depend on the order in which static objects
// of different source files are constructed.
const ZuiName& transformName() {
    static const ZuiName name("_nodeTransform");
    return name;
}

} // namespace

// ---------------------------------------------------------------------------------------
// ZuiFx

ZuiFx::ZuiFx() {
    m_out = new ZuiIPlug(ZuiName("Out"), ZuiPlug::Output);
    addPlug(m_out);
    m_settings = new ZuiSPlug;
    addPlug(m_settings, 1);
    // The cache-owning bases point this at their own "_cacheOut" later in construction, so code
    // that runs before that still works on "Out".
    m_result = m_out;
}

ZuiFx::~ZuiFx() {}

ZUI_DEFINE_NODE_CLASS(ZuiFx, "ZuiFx", ZuiNode);

// The index counts down on visible image plugs of the given direction; other plugs leave it alone.
// With i = 1 the first match lowers it to 0 and the second is answered.
ZuiIPlug* ZuiFx::findImagePlug(const ZuiNode* n, int i, ZuiPlug::IO io) {
    for (ZuiPlug* p : n->getPlugs()) {
        if (p->getIO() != io || p->getFlag(ZuiPlug::Hidden)) continue;
        ZuiIPlug* img = ZuiIPlug::cast(p);
        if (img && i-- == 0) return img;
    }
    return nullptr;
}

ZuiIPlug* ZuiFx::getInput(int i) {
    return findImagePlug(this, i, ZuiPlug::Input);
}

ZuiIPlug* ZuiFx::getOutput() {
    return findImagePlug(this, 0, ZuiPlug::Output);
}

// The descriptor, width and depth are written whatever the answer, so on -1 or -2 they still
// describe the strip as far as getStrip worked it out.
int ZuiFx::getOutBuffers(ZuiIPlug* out, ZuiIBuf& buf, int& width, int& bytes, int clip) {
    Strip s;
    const int r = getStrip(out, clip, s);
    buf = s.buf;
    width = s.width();
    bytes = s.bytes;
    return r;
}

int ZuiFx::getStrip(ZuiIPlug* out, int clip, Strip& s) {
    ZuiIBuf request;
    out->getIBuf(request);
    const ZuiIRect roi = out->getRoi();
    s = ZuiStrip::ofRequest(request, roi.x1, roi.width(), out->getBytes());
    // This comes before the emptiness test, so an unknown depth answers -2 even when the request
    // has no rows.
    if (!zuiCheckDepth(this, s.bytes)) return -2;
    if (clip) s = s.sub(out->getDod());
    return s.isEmpty() ? -1 : 0;
}

ZuiPlug* ZuiFx::getTransform() const {
    return getPlug(transformName());
}

ZuiPlug* ZuiFx::createTransform() {
    return addPlug(transformName(), ZuiPlug::PointerType, ZuiPlug::Output, 1);
}

// Plugs and texts are paired until the shorter list ends: plugs without a text keep their value,
// and surplus texts are ignored.
void ZuiFx::setFromTexts(std::initializer_list<ZuiPlug*> plugs,
                         std::initializer_list<const char*> texts) {
    const char* const* t = texts.begin();
    for (ZuiPlug* p : plugs) {
        if (t == texts.end()) break;
        const char* text = *t++;
        if (text)
            p->set(text);
        else if (p->getType() == ZuiPlug::StringType)
            p->set(ZuiName(""));
        else
            p->set(0);
    }
}

ZuiIPlug* ZuiFx::setUpCreated(ZuiFx* node, std::initializer_list<ZuiPlug*> images,
                              std::initializer_list<const char*> texts, NullText nulls) {
    return setUpCreated(node, images, texts.begin(), texts.size(), nulls);
}

ZuiIPlug* ZuiFx::setUpCreated(ZuiFx* node, std::initializer_list<ZuiPlug*> images,
                              const char* const* texts, size_t count, NullText nulls) {
    // Nothing has used the node's image sub-plugs yet: they are made again on first use.
    ZuiIPlug::stow(node);
    node->setParent(ZuiNode::getRoot());
    const ZuiPArray<ZuiPlug> args = node->getArguments();
    const char* const* t = texts;
    for (ZuiPlug* p : args) {
        // Tested before the read, so with a count of 0 the array is not touched and may be null.
        if (t == texts + count) break;
        const char* text = *t++;
        // A null text uses up its place even when the default is kept: "1", null, "3" set the
        // first and third arguments.
        if (text || nulls == NullIsZero) setFromTexts({p}, {text});
    }
    int i = 0;
    for (ZuiPlug* image : images) {
        // The input index advances for a null image too, so null followed by B connects B to the
        // second input.
        ZuiIPlug* in = node->getInput(i++);
        if (image && in) in->connect(image);
    }
    return node->getOut();
}

// Creators, setArguments and argumentValues all go through this method, so an override changes
// both which text reaches which plug and what argumentIdentity writes.
ZuiPArray<ZuiPlug> ZuiFx::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    for (ZuiPlug* p : getPlugs())
        if (p->getIO() == ZuiPlug::Input && !p->getFlag(ZuiPlug::Hidden) && !ZuiIPlug::cast(p))
            args.append(p);
    return args;
}

// The arguments are read from a copy of the caller's list, which the caller must still end itself.
// A negative count is taken as 0. With count 2 and named 3, two arguments are stored, the third
// named one reads as null and none is left to follow.
ZuiCreatorCall::ZuiCreatorCall(int count, va_list args, int named)
    : m_count(count < 0 ? 0 : count), m_named(0), m_read(0) {
    va_copy(m_rest, args);
    // Keeps the loop below within m_args; named arguments above the limit stay among the following
    // ones.
    if (named > MaxNamed) named = MaxNamed;
    for (; m_named < named && m_named < m_count; m_named++) m_args[m_named] = va_arg(m_rest, void*);
    m_read = m_named;
}

ZuiCreatorCall::~ZuiCreatorCall() {
    // Pairs with the va_copy of the constructor, which is also why the class cannot be copied.
    va_end(m_rest);
}

void* ZuiCreatorCall::next() {
    // Reading past the arguments actually passed is undefined, so the count decides, not the list.
    if (m_read >= m_count) return nullptr;
    m_read++;
    return va_arg(m_rest, void*);
}

// Inputs are numbered from 0 on each call, so a second call would start at the first input again.
void ZuiCreatorCall::connectImages(ZuiFx* node, int n) {
    for (int i = 0; i < n && left() > 0; i++) {
        // Read before the input is looked up: an image without a matching input is still used up,
        // and the texts after it stay in step.
        ZuiPlug* image = nextImage();
        ZuiIPlug* in = node->getInput(i);
        if (image && in) in->connect(image);
    }
}

int ZuiCreatorCall::setArguments(ZuiFx* node, ZuiFx::NullText nulls) {
    int read = 0;
    for (ZuiPlug* p : node->getArguments()) {
        // The count has to be tested here because nextText answers null both for a null text and
        // when nothing is left.
        if (left() == 0) break;
        const char* t = nextText();
        if (t || nulls == ZuiFx::NullIsZero) ZuiFx::setFromTexts({p}, {t});
        read++;
    }
    return read;
}

// Every value brings its own leading comma: 3, 0.5 and the text ab give ,3,0.5,"ab". A negative
// first counts as 0, and one past the end gives an empty text.
std::string ZuiFx::argumentValues(int first, int floatDigits) const {
    std::string text;
    char b[64];
    const ZuiPArray<ZuiPlug> args = getArguments();
    for (unsigned k = unsigned(std::max(first, 0)); k < args.getCount(); k++) {
        ZuiPlug* a = args[k];
        text += ",";
        if (a->getType() == ZuiPlug::StringType) {
            const ZuiName s = a->asString();
            // A null name and an empty one are written alike, as a pair of quotes.
            text += "\"" + std::string(s.isNull() ? "" : s.text()) + "\"";
            continue;
        }
        if (a->getType() == ZuiPlug::IntType)
            std::snprintf(b, sizeof b, "%d", a->asInt());
        else
            std::snprintf(b, sizeof b, "%.*g", floatDigits, double(a->asFloat()));
        text += b;
    }
    return text;
}

// Inputs a and b with values 3 and 0.5 give Name(a,b,3,0.5). Without inputs the leading comma is
// dropped, giving Name(3,0.5).
ZuiName ZuiFx::argumentIdentity(int floatDigits) {
    std::string text;
    bool inputs = false;
    for (int i = 0; ZuiIPlug* in = getInput(i); i++, inputs = true)
        text += std::string(i ? "," : "") + in->getCacheId().text();
    std::string values = argumentValues(0, floatDigits);
    // A node without image inputs starts with its first argument.
    if (!inputs && !values.empty()) values.erase(0, 1);
    // The collected text is passed as an argument, not as the format, so a percent sign in it is
    // not interpreted.
    return makeIdentity("%s(%s)", className().text(), (text + values).c_str());
}

// Rows become plugs in table order, which getArguments later follows. The array `plugs` needs room
// for n entries.
void ZuiFx::addPlugTable(const ZuiPlugSpec* rows, int n, ZuiPlug** plugs) {
    for (int i = 0; i < n; i++) {
        const ZuiPlugSpec& r = rows[i];
        const ZuiPlug::IO io = r.flags & ZuiPlugSpec::Output ? ZuiPlug::Output : ZuiPlug::Input;
        const int hidden = r.flags & ZuiPlugSpec::Hidden ? 1 : 0;
        ZuiPlug* p;
        if (r.type == ZuiPlugSpec::Image) {
            p = new ZuiIPlug(ZuiName(r.name), io);
            addPlug(p, hidden);
        } else {
            p = addPlug(ZuiName(r.name), ZuiPlugSpec::typeId(r.type), io, hidden);
        }
        if (r.value) ZuiPlugSpec::setDefault(p, r.type, r.value);
        // The dependency goes to whatever m_result is at this moment, so a cached operator must
        // add its tables after its base has switched m_result.
        if (r.flags & ZuiPlugSpec::Id) m_result->cacheId()->addDependency(p);
        plugs[i] = p;
    }
}

void ZuiFx::addSetting(const char* text) {
    // A null text is queued as a null name, so that it keeps its place and the later texts reach
    // the right controls.
    m_texts.append(text ? ZuiName(text) : ZuiName());
}

void ZuiFx::addControls(ZuiPArray<ZuiPlug>& plugs) {
    for (ZuiPlug* p : plugs)
        if (!p->getInput() && p->getNbChildren() == 0 && !p->getFlag(ZuiPlug::Hidden))
            addControl(p);
}

ZuiPlug* ZuiFx::addControl(ZuiPlug* p) {
    if (!p) return nullptr;
    ZuiPlug* c = addPlug(p->getName(), p->getType(), ZuiPlug::Input, 0);
    c->setFlag(ZuiPlug::Forward | ZuiPlug::Control, 1);
    m_controls.append(c);
    c->connect(p);
    // Each control takes the oldest pending text; once none is left, a control just reads from its
    // plug.
    if (m_texts.getCount()) {
        const ZuiName text = m_texts[0];
        m_texts.removeByIndex(0);
        if (c->getType() == ZuiPlug::StringType) {
            c->set(text);
        } else if (text.isNull()) {
            c->set(0);
        } else {
            const char* s = text.text();
            // For plugs that are not texts, one leading colon and space is skipped: ": 0.5" sets
            // 0.5. A text plug gets its text whole.
            if (s[0] == ':' && s[1] == ' ') s += 2;
            c->set(s);
        }
    }
    return c;
}

void ZuiFx::deleteControls() {
    for (ZuiPlug* c : m_controls) delete c;
    m_controls.clear();
    // Unused texts go too, so controls made afterwards do not pick up leftovers.
    m_texts.clear();
}

void ZuiFx::lockPlugs(std::initializer_list<ZuiPlug*> plugs) {
    for (ZuiPlug* p : plugs) p->setFlag(ZuiPlug::NotConnectable, 1);
}

ZuiName ZuiFx::makeIdentity(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZuiName text = ZuiName::vsprintf(fmt, args);
    va_end(args);
    return text.compress();
}

// ---------------------------------------------------------------------------------------
// ZuiMonadic

ZuiMonadic::ZuiMonadic() {
    const ZuiPlugSpec* rows = ZUI_PLUG_ROWS(ZUI_MONADIC_PLUGS);
    ZuiPlug* in;
    addPlugTable(rows, 1, &in);
    // The cast holds because the row's type is Image, for which addPlugTable makes a ZuiIPlug.
    m_in = static_cast<ZuiIPlug*>(in);
}

ZuiMonadic::~ZuiMonadic() {}

ZUI_DEFINE_NODE_CLASS(ZuiMonadic, "ZuiMonadic", ZuiFx);

void ZuiMonadic::passThrough(std::initializer_list<ZuiPlug*> computed,
                             std::initializer_list<ZuiPlug*> parameters) {
    ZuiIPlug* r = m_result;
    // The locks must precede the connect below, which would otherwise pass these sub-plugs through
    // as well.
    lockPlugs({r->cacheId(), r->oBuf()});
    lockPlugs(computed);
    r->connect(m_in);
    r->cacheId()->addDependency(m_in->cacheId());
    for (ZuiPlug* p : parameters) r->cacheId()->addDependency(p);
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
}

ZuiIBuf* ZuiMonadic::pullInput(int whole) {
    m_result->cacheId()->asVoid();
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer) return nullptr;
    // With mask 15, whole 1 and active 8, want is 14 and the channels still to be made are 6.
    const int want = m_result->getMask() & ~whole, have = m_in->getActive();
    if (want & ~have) {
        const int bytes = m_result->getBytes();
        if (!zuiCheckDepth(this, bytes)) return nullptr;
        answer->expand(m_result->getRoiWidth(), bytes, m_in->getBPixel(), have, want);
    }
    return answer;
}

int ZuiMonadic::readStrip(ZuiIBuf* answer, int reads, Strip& s) {
    const int r = getStrip(m_result, 0, s);
    if (r == -2) return -2;
    if (r < 0 || !s.buf.colorPtr) return -1;
    const int have = m_in->getActive();
    // Channels in the mask are left out because pullInput has dealt with them. With reads 14,
    // active 8 and mask 2, extra is 4.
    const int extra = reads & ~have & ~m_result->getMask();
    if (extra) answer->expand(m_result->getRoiWidth(), s.bytes, m_in->getBPixel(), have, extra);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The cache-owning bases: "_cacheOut" -> cache "In"; cache "Out" -> "Out".

namespace {

// Sets the caller's member through the reference before the cache is connected to it. A reader of
// "Out" therefore reaches the cache first, and the cache reads the operator.
ZuiICache* makeCache(ZuiNode* owner, ZuiIPlug* out, ZuiIPlug*& cacheOut) {
    ZuiICache* cache = new ZuiICache;
    cache->setParent(owner);
    cacheOut = new ZuiIPlug(ZuiName("_cacheOut"), ZuiPlug::Output);
    owner->addPlug(cacheOut, 1);
    cache->getIn()->connect(cacheOut);
    out->connect(cache->getOut());
    // The cache answers with the operator's strips: its consumers ask them at their scale.
    cache->getOut()->takeStripScaleOf(cache->getIn());
    return cache;
}

} // namespace

ZuiCFx::ZuiCFx() {
    m_cache = makeCache(this, m_out, m_cacheOut);
    // Without an image input there is no upstream identity to refer to, so the reference is null;
    // ZuiCMonadic connects it to its input's identity instead.
    m_cache->getRefCacheId()->set(ZuiName());
    m_result = m_cacheOut;
}

ZuiCFx::~ZuiCFx() {}

ZUI_DEFINE_NODE_CLASS(ZuiCFx, "ZuiCFx", ZuiFx);

ZuiCMonadic::ZuiCMonadic() {
    m_cache = makeCache(this, m_out, m_cacheOut);
    m_cache->getRefCacheId()->connect(m_in->cacheId());
    // Derived constructors run after this, so their passThrough wires "_cacheOut" and leaves the
    // link from the cache to "Out" in place.
    m_result = m_cacheOut;
}

ZuiCMonadic::~ZuiCMonadic() {}

ZUI_DEFINE_NODE_CLASS(ZuiCMonadic, "ZuiCMonadic", ZuiMonadic);
