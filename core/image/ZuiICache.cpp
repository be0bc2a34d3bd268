// The image-cache node: its wiring, the decision of each pass, what it asks of its input,
// the serving of strips from an entry, and the script functions Cache and SetCacheMode.
#include "ZuiICache.h"

#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFanOut.h"
#include "ZuiGlobals.h"
#include "ZuiICacheNode.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

int intSetting(const char* key) {
    ZuiPlug* p = ZuiGlobals::ref(ZuiName(key), ZuiPlug::IntType, 1);
    return p ? p->asInt() : 0;
}

// The field whose records a pass uses: 0 or 1.
int currentField() {
    return intSetting("script.currentField") == 1 ? 1 : 0;
}

bool inside(const ZuiIRect& r, const ZuiIRect& d) {
    return r.x1 >= d.x1 && r.y1 >= d.y1 && r.x2 <= d.x2 && r.y2 <= d.y2;
}

ZuiIRect rectOf(const ZuiICacheEntry* e) {
    return ZuiIRect(e->x1(), e->y1(), e->x2(), e->y2());
}

// In doubles: a domain spanning most of the int range has no int width, and its area no
// 64-bit one.
double areaOf(const ZuiIRect& r) {
    return r.isEmpty() ? 0.0 : (double(r.x2) - r.x1) * (double(r.y2) - r.y1);
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiICache, "ZuiICache", ZuiMonadic);

ZuiICache::ZuiICache() {
    const float noTime = std::nanf("");
    m_prevTime = noTime;
    for (FieldRecord& f : m_fields) f.time = noTime;

    // The inner viewport covers the whole image at one pixel per unit: its right and top
    // follow the input's size.
    m_crop = new ZuiVCrop;
    m_crop->setParent(this);
    m_crop->getSettings()->xPixelUnit()->set(1.0f);
    m_crop->getSettings()->yPixelUnit()->set(1.0f);
    m_crop->getRight()->connect(m_crop->getIn()->width());
    m_crop->getTop()->connect(m_crop->getIn()->height());
    m_out->connect(m_crop->getOut());

    m_refCacheId = addPlug(ZuiName("_refCacheId"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_refCacheId->set(ZuiName());
    m_cropOut = new ZuiIPlug(ZuiName("_cache_cropOut"), ZuiPlug::Output);
    addPlug(m_cropOut, 1);

    ZuiIPlug* in = m_in;
    ZuiIPlug* co = m_cropOut;
    lockPlugs({in->iBuf(), in->roi(), in->mask(), in->cacheLevel(), co->cacheId(), co->oBuf(),
               co->width(), co->height(), co->bytes(), co->active(), co->dod()});
    m_crop->getIn()->connect(co);
    m_cacheMode = addPlug(ZuiName("_cacheMode"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_cacheMode->addDependencies({co->cacheId(), co->mask(), co->enable(), co->cacheLevel(),
                                  m_refCacheId, m_settings->cacheMode()});
    co->connect(in);
    in->cacheLevel()->addDependency(co->cacheLevel());
    co->oBuf()->addDependencies({m_cacheMode, co->iBuf()});
    in->cacheId()->addDependents(
        {m_cacheMode, co->cacheId(), co->width(), co->height(), co->bytes(), co->active(),
         co->dod()});
    in->roi()->addDependencies({m_cacheMode, co->roi()});
    in->mask()->addDependencies({m_cacheMode, co->roi(), co->mask(), in->active()});
}

ZuiICache::~ZuiICache() {
    releaseEntry();
    if (ZuiICacheNode* s = ZuiICacheNode::instance()) s->removePending(this);
}

void ZuiICache::decided() {
    // Asked while it decides (a cache nearer the outputs, deciding first, describes itself
    // through this one), the cache answers as one without an entry, which its decision has
    // released: the region and channels asked pass through. The decision's end sets the mode,
    // and what was answered meanwhile is worked out again.
    if (!m_cacheMode->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) m_cacheMode->asVoid();
}

ZuiICacheEntry* ZuiICache::liveEntry() const {
    ZuiICacheNode* s = ZuiICacheNode::instance();
    return m_entry && s && s->generation() == m_entryGeneration ? m_entry : nullptr;
}

ZuiICacheEntry* ZuiICache::getEntry() const {
    return liveEntry();
}

void ZuiICache::releaseEntry() {
    if (ZuiICacheEntry* e = liveEntry()) ZuiICacheNode::instance()->release(e);
    m_entry = nullptr;
}

// Gives the entry up in the middle of a pass: the requests to the input are worked out anew,
// and strips pass straight through.
void ZuiICache::dropEntry() {
    releaseEntry();
    m_in->roi()->unset();
    m_in->mask()->unset();
}

int ZuiICache::bgnExec() {
    const FieldRecord& f = m_fields[currentField()];
    m_prevRefId = f.refId;
    m_prevInputId = f.inputId;
    m_prevTime = f.time;
    m_cacheMode->unset();
    m_cacheMode->setFlag(ZuiPlug::NoCheck, 0);
    releaseEntry();
    ZuiICacheNode* s = ZuiICacheNode::instance();
    if (s && m_settings->cacheMode()->asInt() > 0) s->addPending(this);
    return ZuiNode::bgnExec();
}

// ---------------------------------------------------------------------------------------
// The decision of a pass

int ZuiICache::decide() {
    ZuiICacheNode* store = ZuiICacheNode::instance();
    if (store) store->removePending(this);
    // A node that no pass began for (one under the global root) decides again without
    // holding on to the entry of its previous decision.
    releaseEntry();
    ZuiIPlug* in = m_in;
    ZuiIPlug* co = m_cropOut;
    if (co->getEnable() == 0) {
        m_cacheMode->setFlag(ZuiPlug::NoCheck, 1);
        return 1;
    }

    FieldRecord& rec = m_fields[currentField()];
    rec.inputId = in->getCacheId();
    rec.refId = m_refCacheId->asString();
    rec.time = co->getTime();
    const ZuiName id = co->getCacheId();
    const ZuiName ref = rec.refId;
    const float t = rec.time;
    const int modeSetting = m_settings->cacheMode()->asInt();
    const int mask = co->getMask();
    const int level = co->getCacheLevel();
    bool marked = (level & keepMark) && intSetting("script.preProcessing") == 0;
    const int depth = level & ~keepMark;

    if (force == -1) {
        force = 0;
        forceFanOut = 0;
        marked = false;
    }
    marked = marked || forceFanOut != 0;

    if (mask == 0 || modeSetting < 1) return 1;
    // An operator whose result is its input is not cached.
    if (ref == id && !marked && force == 0) return 1;
    if (!store) return 1;

    // Not during a read made alone, nor while a fan-out asks its branches what they need: the
    // caches nearer the outputs may wait for the description that this decision is part of,
    // and asking them would evaluate it again. (Those that describe themselves through this
    // cache meanwhile find it undecided: decided().)
    if (!ZuiFanOut::soloReading() && !ZuiFanOut::askingBranches()) store->decideNearer(depth);
    ZuiICacheEntry* e = store->find(id);
    const bool timeMoved = !(t == m_prevTime);
    const bool changed = modeSetting > 2 && timeMoved;
    if (e) {
        // The entry describes the image as well as the input would.
        if (!co->width()->isValid()) co->width()->set(int(int32_t(e->header[e->Width])));
        if (!co->height()->isValid()) co->height()->set(int(int32_t(e->header[e->Height])));
        if (!co->bytes()->isValid()) co->bytes()->set(int(e->header[e->Bytes]));
        if (!co->active()->isValid()) co->active()->set(int(e->mask()));
        if (!co->dod()->isValid()) {
            m_dod = rectOf(e);
            co->dod()->set(static_cast<void*>(&m_dod));
        }
        e->evictFirst = 0;
        if (e->allocated && e->useCount == 1 && e->mode != 0) e->mode = !marked || changed ? 0 : 1;
        if (marked) {
            if (e->mode == 1) e->keep = 1;
        } else if (timeMoved && (ref != m_prevRefId || id != m_prevInputId)) {
            e->evictFirst = 1;
        }
    } else if (force == 1) {
        e = create(1);
    } else {
        bool keep = true;
        // Only a small part of the image is asked for: not worth keeping all of it.
        if (areaOf(in->getDod()) > 4 * areaOf(co->getRoi())) keep = marked = false;
        const bool wanted = keep && keepImages != 0;
        keep = keep && modeSetting > 1 && !marked &&
               (m_prevRefId.isNull() || m_prevRefId == ref) && id == m_prevInputId;
        if (keep || wanted)
            e = create(0);
        else if (marked)
            e = create(t == m_prevTime ? 2 : 1);
    }
    m_entry = e;
    m_entryGeneration = store->generation();

    if (e && e->allocated) {
        if (rectOf(e) != in->getDod()) {
            ZuiSys::error("%W%N: inconsistent cache data\n", this);
            releaseEntry();
        }
        force = 0;
    }
    return 1;
}

ZuiICacheEntry* ZuiICache::create(int mode) {
    ZuiIPlug* in = m_in;
    const ZuiIRect d = in->getDod();
    return ZuiICacheNode::instance()->create(m_cropOut->getCacheId(), mode, in->getWidth(),
                                             in->getHeight(), in->getBytes(),
                                             unsigned(in->getActive()), d.x1, d.y1, d.x2, d.y2);
}

// ---------------------------------------------------------------------------------------
// Evaluation

int ZuiICache::eval(ZuiPlug* p) {
    ZuiIPlug* in = m_in;
    ZuiIPlug* co = m_cropOut;
    if (p == m_cacheMode) {
        p->set(decide());
    } else if (p == co->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == co->cacheId()) {
        p->set(in->getCacheId());
    } else if (p == co->width()) {
        in->cacheId()->asVoid();
        p->set(in->getWidth());
    } else if (p == co->height()) {
        in->cacheId()->asVoid();
        p->set(in->getHeight());
    } else if (p == co->bytes()) {
        in->cacheId()->asVoid();
        p->set(in->getBytes());
    } else if (p == co->active()) {
        in->cacheId()->asVoid();
        p->set(in->getActive());
    } else if (p == co->dod()) {
        in->cacheId()->asVoid();
        m_dod = in->getDod();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == in->mask()) {
        decided();
        int mask = co->getMask();
        const ZuiIRect region = co->getRoi();
        const ZuiICacheEntry* e = liveEntry();
        if (mask && e && e->allocated && !region.isEmpty())
            mask = region.y2 > e->rowsInMemory ? in->getActive() : 0;
        p->set(mask);
    } else if (p == in->roi()) {
        decided();
        const ZuiIRect region = co->getRoi();
        const ZuiICacheEntry* e = liveEntry();
        if (!e || !e->allocated)
            m_inRoi = region;
        else if (region.y2 > e->rowsInMemory)
            m_inRoi = ZuiIRect(e->x1(), e->rowsInMemory, e->x2(), region.y2);
        else
            m_inRoi = ZuiIRect();
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == in->cacheLevel()) {
        p->set((co->getCacheLevel() & ~keepMark) + 1);
    } else if (p == in->iBuf()) {
        p->set(static_cast<void*>(nullptr));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Serving strips

ZuiIBuf* ZuiICache::passOn(ZuiIBuf* request) {
    m_in->iBuf()->set(static_cast<void*>(request));
    return m_in->getOBuf();
}

ZuiIBuf* ZuiICache::serve() {
    m_cacheMode->asVoid();
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* request = m_cropOut->getIBuf();
    ZuiICacheEntry* e = liveEntry();
    if (!e || !e->allocated || !request) return passOn(request);

    const ZuiIRect region = m_cropOut->getRoi();
    const int y = request->firstRow, n = request->rowCount;
    const ZuiIRect rows(region.x1, y, region.x2, y + n);
    // The viewport in front keeps requests inside the domain, which the entry covers; any
    // other request is passed on rather than read out of bounds.
    if (n <= 0 || region.isEmpty() || !inside(rows, rectOf(e))) {
        dropEntry();
        return passOn(request);
    }
    if (y + n > e->rowsInMemory) {
        const int filled = fillRows(e, y + n);
        if (filled < 0) return nullptr;
        if (filled == 0) {
            dropEntry();
            return passOn(request);
        }
    }
    copyRows(e, request, region);
    return request;
}

// Pulls rows from the input into the entry until rows up to `to` are there. 1 when they
// are, 0 when the entry cannot be filled (the input answers strips of another layout, or the
// region asked of it ends too soon), -1 when the input failed (the interrupt is raised).
int ZuiICache::fillRows(ZuiICacheEntry* e, int to) {
    ZuiIPlug* in = m_in;
    const ZuiIRect want = in->getRoi();
    const int stripRows = in->getBestTileHeight();
    while (to > e->rowsInMemory) {
        const int start = e->rowsInMemory;
        const int count = std::min(stripRows, want.y2 - start);
        if (count <= 0) return 0;
        const size_t row = size_t(start - e->y1());
        m_fill = ZuiIBuf();
        m_fill.colorPtr = e->colour ? e->colour + row * size_t(e->colourRowBytes) : nullptr;
        m_fill.depthPtr = e->depth ? e->depth + row * size_t(e->width) : nullptr;
        m_fill.firstRow = start;
        m_fill.rowCount = count;
        in->iBuf()->set(static_cast<void*>(&m_fill));
        const ZuiIBuf* answer = in->getOBuf();
        if (!answer) {
            ZuiNode::setInterrupt();
            return -1;
        }
        // Pulling may have made the node decide anew (an identity changed meanwhile): the
        // entry is then no longer this node's to fill.
        if (liveEntry() != e) return 0;
        if (answer->colorPtr != m_fill.colorPtr || answer->depthPtr != m_fill.depthPtr)
            return 0;
        e->rowsInMemory = std::max(start + count, e->rowsInMemory);
    }
    return 1;
}

void ZuiICache::copyRows(const ZuiICacheEntry* e, ZuiIBuf* request, const ZuiIRect& region) {
    const int mask = m_cropOut->getMask();
    const int w = region.width();
    const int bytes = int(e->header[e->Bytes]);
    const int y = request->firstRow, n = request->rowCount;
    const size_t first = size_t(y - e->y1());
    const size_t column = size_t(region.x1 - e->x1());
    if (request->colorPtr && e->colour && (mask & ZuiIBuf::RGBA)) {
        const size_t len = size_t(w) * 4 * size_t(bytes);
        const size_t step = (size_t(w) * 4 + size_t(request->colorSkip)) * size_t(bytes);
        const unsigned char* src =
            e->colour + first * size_t(e->colourRowBytes) + column * 4 * size_t(bytes);
        unsigned char* dst = static_cast<unsigned char*>(request->colorPtr);
        if (len == step && len == size_t(e->colourRowBytes)) {
            memcpy(dst, src, len * size_t(n));
        } else {
            for (int r = 0; r < n; r++, src += e->colourRowBytes, dst += step) memcpy(dst, src, len);
        }
    }
    if (request->depthPtr && e->depth && (mask & ZuiIBuf::Depth)) {
        const size_t step = size_t(w) + size_t(request->depthSkip);
        const float* src = e->depth + first * size_t(e->width) + column;
        float* dst = request->depthPtr;
        for (int r = 0; r < n; r++, src += e->width, dst += step)
            memcpy(dst, src, size_t(w) * sizeof(float));
    }
}

// ---------------------------------------------------------------------------------------
// Script functions

extern "C" ZuiIPlug* Cache(ZuiPlug* image) {
    // A node of the group being built (the script's), so that its render passes begin it.
    ZuiICache* c = new ZuiICache;
    c->setParent(ZuiNode::getRoot());
    c->keepImages = 1;
    if (image) c->getIn()->connect(image);
    return c->getOut();
}

extern "C" void SetCacheMode(ZuiPlug* image, int mode) {
    ZuiFx* fx = ZuiIPlug::cast(image) ? dynamic_cast<ZuiFx*>(image->getOwner()) : nullptr;
    if (fx) fx->getSettings()->cacheMode()->set(mode);
}

// The statement a saved script gives the node that Cache makes names its class: the script
// function of that name (the symbol ZuiICache, under another name here so that it does not
// hide the class) makes the same node.
extern "C" ZuiIPlug* cacheOfClassName(ZuiPlug* image) __asm__("ZuiICache");
extern "C" ZuiIPlug* cacheOfClassName(ZuiPlug* image) {
    return Cache(image);
}
