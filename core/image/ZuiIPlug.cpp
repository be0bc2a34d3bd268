// Image plugs: the sixteen sub-plugs, connection with the fan-out rules, the accessors and
// their defaults, the strip height of requests, the public alias plugs (width, height,
// inPoint, outPoint, dod) made on first use, the rectangle plug, and the plug types that
// make "image" and "irect" types of the script language.
#include "ZuiIPlug.h"

#include "ZuiCache.h"
#include "ZuiClassName.h"
#include "ZuiFanOut.h"
#include "ZuiGrpFx.h"
#include "ZuiMath.h"
#include "ZuiNode.h"
#include "ZuiSPlug.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuiToken.h"

#include <algorithm>
#include <climits>
#include <cmath>

ZUI_DEFINE_POOL(ZuiIPlug, 64, 0);
ZUI_DEFINE_POOL(ZuiIRectPlug, 64, 0);

namespace {

struct SubPlug {
    const char* name;
    ZuiId type;
    bool request; // the direction opposite to the image plug's
    bool hidden;
};

const SubPlug subPlugs[ZuiIPlug::NbSub] = {
    {"time", ZuiPlug::FloatType, true, false},     {"enable", ZuiPlug::IntType, true, true},
    {"rWidth", ZuiPlug::IntType, false, false},    {"rHeight", ZuiPlug::IntType, false, false},
    {"bytes", ZuiPlug::IntType, false, false},     {"active", ZuiPlug::IntType, false, false},
    {"mask", ZuiPlug::IntType, true, false},       {"iBuf", ZuiPlug::PointerType, true, true},
    {"oBuf", ZuiPlug::PointerType, false, true},   {"rDod", ZuiPlug::PointerType, false, true},
    {"rRoi", ZuiPlug::PointerType, true, true},    {"bPixel", ZuiPlug::PointerType, false, true},
    {"cacheId", ZuiPlug::StringType, false, true}, {"cacheLevel", ZuiPlug::IntType, true, true},
    {"bData", ZuiPlug::PointerType, false, true},  {"timeRange", ZuiPlug::PointerType, false, true},
};

// The settings plug of an operator node, or null for nodes that have none.
ZuiSPlug* settingsOf(ZuiNode* n) {
    return n ? dynamic_cast<ZuiSPlug*>(n->getPlug(ZuiName("settings"))) : nullptr;
}

// The pixel units of a node's settings; 1 without settings (or for a unit that is not
// positive, which would divide by zero).
void pixelUnits(ZuiNode* n, float& xu, float& yu) {
    xu = yu = 1.0f;
    if (ZuiSPlug* s = settingsOf(n)) {
        xu = s->xPixelUnit()->asFloat();
        yu = s->yPixelUnit()->asFloat();
        if (!(xu > 0)) xu = 1.0f;
        if (!(yu > 0)) yu = 1.0f;
    }
}

const ZuiName& aliasName(int i) {
    static const ZuiName names[] = {ZuiName("width"), ZuiName("height"), ZuiName("inPoint"),
                                    ZuiName("outPoint"), ZuiName("dod")};
    return names[i];
}

// Makes the alias `name` on an image plug: on `plug` when it is given, else on the node's
// first image input (which 0) or its output (any other value).
ZuiPlug* makeAlias(const ZuiName& name, ZuiPlug* plug, ZuiNode* node, int which) {
    if (!plug && node) plug = which == 0 ? node->getInput(0) : node->getOutput();
    ZuiIPlug* img = ZuiIPlug::cast(plug);
    if (!img) return nullptr;
    for (int i = ZuiIPlug::NbSub; i < img->getNbChildren(); i++)
        if (img->getNthChild(i)->getName() == name) return img->getNthChild(i);
    ZuiNode* owner = img->getOwner();
    ZuiSPlug* s = settingsOf(owner);
    ZuiPlug* alias;
    if (name == aliasName(4)) {
        alias = img->addChild(new ZuiIRectPlug(name, img->getIO()), 0);
        alias->addDependency(img->dod());
        if (s) alias->addDependencies({s->xPixelUnit(), s->yPixelUnit()});
    } else if (name == aliasName(0) || name == aliasName(1)) {
        alias = img->addChild(name, ZuiPlug::FloatType, img->getIO(), 0);
        bool x = name == aliasName(0);
        alias->addDependency(x ? img->width() : img->height());
        if (s) alias->addDependency(x ? s->xPixelUnit() : s->yPixelUnit());
    } else if (name == aliasName(2) || name == aliasName(3)) {
        alias = img->addChild(name, ZuiPlug::FloatType, img->getIO(), 0);
        alias->addDependency(img->timeRange());
    } else {
        return nullptr;
    }
    return alias;
}

int evalAlias(ZuiPlug* p) {
    ZuiIPlug* img = ZuiIPlug::cast(p->getParent());
    if (!img) return 0;
    float xu, yu;
    pixelUnits(p->getOwner(), xu, yu);
    const ZuiName& name = p->getName();
    if (name == aliasName(0)) {
        p->set(float(img->getWidth()) / xu);
    } else if (name == aliasName(1)) {
        p->set(float(img->getHeight()) / yu);
    } else if (name == aliasName(2)) {
        p->set(img->getTimeRange().start);
    } else if (name == aliasName(3)) {
        p->set(img->getTimeRange().end);
    } else if (name == aliasName(4)) {
        ZuiIRect d = img->getDod();
        ZuiIRect r(zuiFloorToInt(double(d.x1) / xu), zuiFloorToInt(double(d.y1) / yu),
                   zuiCeilToInt(double(d.x2) / xu), zuiCeilToInt(double(d.y2) / yu));
        if (ZuiIRectPlug* rp = dynamic_cast<ZuiIRectPlug*>(p)) rp->setRect(r);
    }
    return 0;
}

void declareAliases() {
    static bool declared = false;
    if (declared) return;
    declared = true;
    for (int i = 0; i < 5; i++) ZuiNode::declareAutoPlug(aliasName(i), makeAlias, evalAlias);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The plug

bool ZuiIPlug::isRequest(int sub) {
    return sub >= 0 && sub < NbSub && subPlugs[sub].request;
}

const ZuiName& ZuiIPlug::subName(int sub) {
    static const ZuiName* names = [] {
        static ZuiName n[NbSub];
        for (int i = 0; i < NbSub; i++) n[i] = ZuiName(subPlugs[i].name);
        return n;
    }();
    return names[sub];
}

ZuiIPlug::ZuiIPlug(const ZuiName& name, IO io) : ZuiPlug(name, IntType, io) {
    makeSubs();
    declareAliases();
}

void ZuiIPlug::makeSubs() {
    const IO io = getIO(), other = io == Input ? Output : Input;
    for (int i = 0; i < NbSub; i++) {
        const SubPlug& s = subPlugs[i];
        addChild(subName(i), s.type, s.request ? other : io, s.hidden ? 1 : 0);
    }
    cacheId()->setFlag(Interrupt, 1);
}

ZuiIPlug::~ZuiIPlug() {
    letGo(0, false);
}

ZUI_DEFINE_CLASS_NAME(ZuiIPlug, "ZuiIPlug", ZuiPlug);

ZuiIPlug* ZuiIPlug::cast(ZuiPlug* p) {
    return dynamic_cast<ZuiIPlug*>(p);
}

// Connecting. The steps follow one rule: an image output feeds at most one consumer
// directly; a second one makes a fan-out, and later ones become further branches of it.
// Plugs carrying the inner-stage mark (ImageInput: set on the plugs that Mask and Ignore
// splice in, and on the private inner output of image inputs) are looked through.
int ZuiIPlug::connect(ZuiPlug* up) {
#if ZU_CHECK_FORK_SHARES
    // Refused before any fan-out is made (ZuiThread.h: shares of a fork build no graph).
    if (ZuiThread::inForkShare()) {
        ZuiSys::error("%Xconnection of %P inside a share of the worker pool\n", this);
        return -1;
    }
#endif
    for (int turn = 0; turn < 64; turn++) {
        if (up == getInput()) return 0;
        // An inner-stage input hands the connection to the plug it reads from.
        if (getIO() == Input && getFlag(ImageInput)) {
            ZuiPlug* logical = getLogicalInput();
            if (logical && logical != this && logical != up) return logical->connect(up);
        }
        if (!up) return ZuiPlug::connect(nullptr);
        // Inner-stage chains: connect past them, to the plug their stage ends with.
        if (up->getIO() != Output) {
            ZuiPlug* c = up->getOutput();
            if (c && c != this && c->getFlag(ImageInput)) return connect(c);
        } else {
            for (int step = 0; up && up->getFlag(ImageInput) && step < 64; step++) {
                // A marked output that its stage reads twice (a mask whose mask image is its
                // target's own result) feeds the stage through a fan-out: the stage goes on
                // from the reader of the fan-out's first branch. The fan-out's output is no
                // place to connect to: it would hand the connection back to this plug.
                ZuiPlug* c = ZuiFanOut::firstReader(up);
                if (!c) break;
                ZuiPlug* next = c->getOwner() == up->getOwner() ? c
                                : c->getOwner()             ? c->getOwner()->getOutput()
                                                            : nullptr;
                // A marked plug whose consumer ends the chain (a node without an output) is
                // where the connection goes: never nowhere.
                if (!next) break;
                // A stage whose result goes back out through an output of the marked plug's
                // own node (the output a mask gives its target) hands the connection to that
                // output: the consumer reads the node it asked for, as a saved script names it.
                if (next != c) {
                    ZuiPlug* back = next->getOutput();
                    if (back && back->getIO() == Output && back->getOwner() == up->getOwner())
                        next = back;
                }
                up = next;
            }
        }
        if (!up || !up->hasOutput()) return ZuiPlug::connect(up);
        if (up == getLogicalInput()) return 0;
        if (getInput()) {
            disconnect(0);
            continue;
        }
        if (!cast(up)) return -1;

        // `up` already feeds a consumer: a fan-out stands between them.
        ZuiFanOut* f = ZuiFanOut::of(up);
        if (f) {
            ZuiPlug* feed = f->getIn()->getInput();
            if (feed && feed->getFlag(ImageInput)) return connect(feed);
        } else {
            ZuiPlug* c = up->getOutput();
            f = ZuiFanOut::of(c);
            if (f) {
                if (up->getIO() == Input && f->getNbBranches()) {
                    ZuiPlug* bc = f->getBranch(0)->getOutput();
                    if (bc && bc->getFlag(ImageInput)) return connect(bc);
                }
            } else {
                ZuiIPlug* first = cast(c);
                if (!first) return -1;
                first->ZuiPlug::disconnect(0);
                f = new ZuiFanOut(up);
                ZuiNode* n = up->getOwner();
                f->setParent(up->getIO() == Output ? (n ? n->getParent() : nullptr) : n);
                f->addBranch(first);
            }
        }
        if (f->addBranch(this) == 0) return 0;
        disconnect(0);
        return -1;
    }
    return -1;
}

void ZuiIPlug::disconnect(int detachDownstream) {
    letGo(detachDownstream, true);
}

void ZuiIPlug::letGo(int detachDownstream, bool forget) {
    ZuiPlug* in = getInput();
    if (!in) return;
    // What an input reads of its producer (the strip, domain, background and time range
    // point into the producer's memory, which may go once it is let go of: a node deleted
    // lets go of its readers) is dropped: an input connected to nothing reads as one never
    // connected. Not for a fan-out's own input, which goes with the fan-out, nor when this
    // plug's own node is going (it lets go of its inputs as it goes).
    const ZuiNode* owner = getOwner();
    forget = forget && getIO() == Input && !ZuiFanOut::of(this) &&
             !(owner && owner->getFlag(ZuiNode::Detached));
    // A stowed input is made first, so that what it holds then is what an input made from
    // the start holds.
    if (forget && isStowed()) getNbChildren();
    auto forgetProducer = [this, forget] {
        if (!forget) return;
        // Every description sub-plug without an input of its own: no pointers, sizes, depth
        // or channels, and no identity. Operators downstream key what they copied from the
        // input on its identity (a transform passes its input's domain on as it is): they
        // work it out again, also when the identity was none already. A private reader going
        // (a puller's) stops no render.
        for (int i = 0; i < NbSub; i++) {
            if (isRequest(i) || i == CacheId) continue;
            ZuiPlug* s = sub(i);
            if (s->getInput()) continue;
            if (s->getType() == PointerType)
                s->set(static_cast<void*>(nullptr));
            else
                s->set(0);
        }
        if (!cacheId()->getInput()) {
            NoInterrupt quiet;
            cacheId()->set(ZuiName());
            cacheId()->unset();
        }
    };
    ZuiFanOut* f = ZuiFanOut::of(in);
    ZuiIPlug* branch = cast(in);
    if (f && !f->isDying() && branch && f->isBranch(branch) && !ZuiFanOut::of(this)) {
        ZuiPlug::disconnect(detachDownstream);
        f->removeBranch(branch);
        int n = f->getNbBranches();
        // A fan-out at work stays (its evaluation is on the stack): with one branch it passes
        // requests straight through.
        if (n <= 1 && !f->isEvaluating()) {
            // One consumer left: it reads the output straight again.
            ZuiIPlug* fin = f->getIn();
            ZuiPlug* source = fin->getInput();
            ZuiIPlug* last = n == 1 ? cast(f->getBranch(0)->getOutput()) : nullptr;
            if (source)
                fin->disconnect(0); // deletes the fan-out
            else
                delete f;
            if (last && source) last->connect(source);
        }
        forgetProducer();
        return;
    }
    // The region a consumer asks for points into its own memory, which may go with it (or
    // be gone already, when the consumer goes last): the producer it lets go of is asked for
    // no region any more, so that nothing reads that memory later (a fan-out uniting the
    // regions of all its branches on another branch's next pass).
    // (A plug whose sub-plugs are stowed asked nothing.)
    ZuiIPlug* producer = getIO() == Input && !isStowed() ? cast(in) : nullptr;
    const bool asked = producer && !producer->isStowed() && producer->roi()->getInput() == roi();
    ZuiPlug::disconnect(detachDownstream);
    if (asked && !producer->getFlag(Dying)) producer->roi()->set(static_cast<void*>(nullptr));
    forgetProducer();
    if (getIO() == Input) {
        ZuiFanOut* own = ZuiFanOut::of(this);
        if (own && !own->isDying() && own->getIn() == this) delete own; // and this plug
    }
}

ZuiPlug* ZuiIPlug::getLogicalInput() const {
    ZuiPlug* in = getInput();
    if (!in) return nullptr;
    ZuiFanOut* f = ZuiFanOut::of(in);
    if (f && f->getIn() != in) return f->getIn()->getLogicalInput();
    return in;
}

// ---------------------------------------------------------------------------------------
// Accessors

void ZuiIPlug::getIBuf(ZuiIBuf& out) {
    const ZuiIBuf* b = getIBuf();
    out = b ? *b : ZuiIBuf();
}

ZuiBPixel ZuiIPlug::getBPixel() {
    const ZuiBPixel* p = static_cast<const ZuiBPixel*>(bPixel()->asPtr());
    return p ? *p : ZuiBPixel::nullBPixel;
}

ZuiIRect ZuiIPlug::getDod() {
    const ZuiIRect* r = static_cast<const ZuiIRect*>(dod()->asPtr());
    return r ? *r : ZuiIRect();
}

void ZuiIPlug::getDod(int& x1, int& y1, int& x2, int& y2) {
    ZuiIRect r = getDod();
    x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
}

ZuiIRect ZuiIPlug::getRoi() {
    const ZuiIRect* r = static_cast<const ZuiIRect*>(roi()->asPtr());
    return r ? *r : ZuiIRect();
}

void ZuiIPlug::getRoi(int& x1, int& y1, int& x2, int& y2) {
    ZuiIRect r = getRoi();
    x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
}

void ZuiIPlug::getClippedDod(ZuiIRect& out) {
    ZuiIRect d = getDod();
    const int w = getWidth(), h = getHeight();
    auto clamp = [](int v, int limit) { return v <= 0 ? 0 : v >= limit ? limit : v; };
    out = ZuiIRect(clamp(d.x1, w), clamp(d.y1, h), clamp(d.x2, w), clamp(d.y2, h));
}

void ZuiIPlug::getClippedDod(int& x1, int& y1, int& x2, int& y2) {
    ZuiIRect r;
    getClippedDod(r);
    x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
}

ZuiTimeRange ZuiIPlug::getTimeRange() {
    const ZuiTimeRange* t = static_cast<const ZuiTimeRange*>(timeRange()->asPtr());
    return t ? *t : ZuiTimeRange::nullTimeRange;
}

int ZuiIPlug::getBestTileHeight() {
    const double w = getRoiWidth();
    const int m = getMask();
    double rowBytes = 0;
    if (m & ZuiIBuf::RGBA) rowBytes += double(getBytes()) * w * 4;
    if (m & ZuiIBuf::Depth) rowBytes += w * 4;
    if (rowBytes <= 0) return 64;
    const double best = double(ZuiCache::getBestBufferSize()) * getStripScale();
    double h = std::floor(best / rowBytes + 0.5);
    int rows = h > 1 << 24 ? 1 << 24 : int(h);
    if (rows < 1) rows = 2;
    return (rows + 7) & ~7;
}

int ZuiIPlug::getStripScale() const {
    // Bounded, as the other walks along connections are: a chain is never that long.
    const int maxSteps = 64;
    int scale = m_stripScale;
    const ZuiIPlug* p = this;
    for (int step = 0; p && step < maxSteps; step++) {
        scale = std::max(scale, int(p->m_stripScale));
        const ZuiIPlug* up = cast(p->getLogicalInput());
        p = up ? up : p->m_stripScaleOf;
    }
    return scale;
}

// ---------------------------------------------------------------------------------------
// The rectangle plug

ZuiIRectPlug::ZuiIRectPlug(const ZuiName& name, IO io) : ZuiPlug(name, PointerType, io) {}

ZUI_DEFINE_CLASS_NAME(ZuiIRectPlug, "ZuiIRectPlug", ZuiPlug);

void ZuiIRectPlug::setRect(const ZuiIRect& r) {
    rect = r;
    set(static_cast<void*>(&rect));
}

ZuiIRect ZuiIRectPlug::getRect() {
    const ZuiIRect* r = static_cast<const ZuiIRect*>(asPtr());
    return r ? *r : ZuiIRect();
}

// ---------------------------------------------------------------------------------------
// Plug types

ZuiImagePlugType::ZuiImagePlugType() : ZuiPlugType(ZuiName("image")) {}

ZuiNode* ZuiImagePlugType::createNode() {
    return new ZuiGrpFx;
}

ZuiPlug* ZuiImagePlugType::createPlug(const ZuiName& name) {
    return new ZuiIPlug(name, ZuiPlug::Input);
}

ZuiType ZuiImagePlugType::getType() {
    if (m_built == ZuiType::null) {
        ZuiType agg = ZuiScope::getGlobal()->defAggregate(ZuiName("__image"), ZuiToken::Struct);
        m_built = agg.ptrTo().plugOf();
    }
    return m_built;
}

ZuiName ZuiImagePlugType::plugClassName() {
    return ZuiIPlug::thisClassName();
}

ZuiImagePlugType& ZuiImagePlugType::instance() {
    static ZuiImagePlugType* t = new ZuiImagePlugType;
    return *t;
}

ZuiIRectPlugType::ZuiIRectPlugType() : ZuiPlugType(ZuiName("irect")) {}

ZuiNode* ZuiIRectPlugType::createNode() {
    return nullptr;
}

ZuiPlug* ZuiIRectPlugType::createPlug(const ZuiName& name) {
    return new ZuiIRectPlug(name, ZuiPlug::Input);
}

ZuiType ZuiIRectPlugType::getType() {
    if (m_built == ZuiType::null) m_built = ZuiType::getType(ZuiToken::Int).arrayOf(4).plugOf();
    return m_built;
}

ZuiName ZuiIRectPlugType::plugClassName() {
    return ZuiIRectPlug::thisClassName();
}

ZuiIRectPlugType& ZuiIRectPlugType::instance() {
    static ZuiIRectPlugType* t = new ZuiIRectPlugType;
    return *t;
}

namespace {
// Registered when the library loads, so that the script language knows both kinds.
ZuiImagePlugType& imageTypeAtLoad = ZuiImagePlugType::instance();
ZuiIRectPlugType& irectTypeAtLoad = ZuiIRectPlugType::instance();
} // namespace
