// The fan-out: its branches and their wiring, the evaluation of what it asks of the producer
// (the union of the active branches' regions, their channels, enable and cache level), and
// the line cache that serves each branch's strips from rows pulled once.
#include "ZuiFanOut.h"

#include "ZuiCache.h"
#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiPixels.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

const int keepMark = 0x800000; // bit 23 of a cache level: keep the image (read by image caches)

// Solo reads: their nesting depth, and the fan-outs that served a branch alone meanwhile. The
// graph is described and read on one thread at a time.
int soloDepth = 0;
std::vector<ZuiFanOut*>* servedAlone = nullptr;
// The fan-outs asking their branches for their regions and channels, nested.
int askingDepth = 0;

} // namespace

void ZuiFanOut::beginSoloReads() {
    soloDepth++;
}

bool ZuiFanOut::soloReading() {
    return soloDepth > 0;
}

bool ZuiFanOut::askingBranches() {
    return askingDepth > 0;
}

void ZuiFanOut::endSoloReads() {
    if (soloDepth <= 0 || --soloDepth > 0 || !servedAlone) return;
    std::vector<ZuiFanOut*> done;
    done.swap(*servedAlone);
    for (ZuiFanOut* f : done) f->endAlone();
}

void ZuiFanOut::serveAlone(ZuiIPlug* b) {
    if (!m_alone) {
        if (!servedAlone) servedAlone = new std::vector<ZuiFanOut*>;
        servedAlone->push_back(this);
    }
    m_alone = b;
    resetCache();
    askProducerAgain();
}

void ZuiFanOut::endAlone() {
    m_alone = nullptr;
    resetCache();
    // A walk over the branches in progress starts again.
    m_branchesChanged = 1;
    askProducerAgain();
}

void ZuiFanOut::askProducerAgain() {
    for (ZuiPlug* p : {m_in->enable(), m_in->cacheLevel(), m_in->roi(), m_in->mask()}) p->unset();
}

ZUI_DEFINE_NODE_CLASS(ZuiFanOut, "ZuiFanOut", ZuiNode);

int ZuiFanOut::serialize(ZuiFile& f, int) {
    return ZuiNode::serialize(f, -1);
}

ZuiFanOut* ZuiFanOut::of(const ZuiPlug* p) {
    return p ? dynamic_cast<ZuiFanOut*>(p->getOwner()) : nullptr;
}

ZuiPlug* ZuiFanOut::firstReader(const ZuiPlug* p) {
    ZuiPlug* r = p ? p->getOutput() : nullptr;
    for (int step = 0; r && step < 64; step++) {
        ZuiFanOut* f = of(r);
        if (!f) return r;
        r = f->getNbBranches() > 0 ? f->getBranch(0)->getOutput() : nullptr;
    }
    return r;
}

ZuiFanOut::ZuiFanOut(ZuiPlug* source) : m_source(source) {
    setFlag(NoPublicPlugs, 1);
    m_in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
    addPlug(m_in);
    // The description comes from the producer now; the request goes up once the first
    // branch is there.
    if (ZuiIPlug* src = ZuiIPlug::cast(source))
        for (int i = 0; i < ZuiIPlug::NbSub; i++)
            if (!ZuiIPlug::isRequest(i)) m_in->sub(i)->connect(src->sub(i));
    m_linger = addPlug(ZuiName("linger"), ZuiPlug::IntType, ZuiPlug::Input);
    m_linger->set(0);
    m_cacheId = addPlug(ZuiName("_foCacheId"), ZuiPlug::StringType, ZuiPlug::Output, 1);
    m_cacheId->addDependency(m_in->cacheId());
    m_in->roi()->addDependency(m_in->enable());
    m_in->mask()->addDependency(m_in->roi());
    m_in->roi()->setFlag(ZuiPlug::NoCheck, 1);
    m_in->mask()->setFlag(ZuiPlug::NoCheck, 1);
    resetCache();
    if (source && m_in->cacheId()->isValid()) m_seenId = m_in->getCacheId();
}

ZuiFanOut::~ZuiFanOut() {
    m_dying = true;
    if (m_alone && servedAlone)
        servedAlone->erase(std::remove(servedAlone->begin(), servedAlone->end(), this),
                           servedAlone->end());
    resetCache();
    for (ZuiCache* c : m_retired) delete c;
}

// ---------------------------------------------------------------------------------------
// Branches

int ZuiFanOut::addBranch(ZuiIPlug* consumer) {
    const bool first = m_branches.getCount() == 0;
    ZuiIPlug* b = new ZuiIPlug(ZuiName::sprintf("Out%u", m_branches.getCount()), ZuiPlug::Output);
    addPlug(b);
    m_branches.append(b);
    connectBranch(b);
    consumer->ZuiPlug::connect(b);
    if (first) {
        if (consumer->enable()->isValid()) m_in->enable()->set(consumer->getEnable());
        if (consumer->mask()->isValid()) m_in->mask()->set(consumer->getMask());
        if (m_source) m_in->ZuiPlug::connect(m_source);
    }
    // The level carries the keep marks of the enabled branches only: it follows their
    // enable too.
    m_in->cacheLevel()->addDependencies({b->cacheLevel(), b->enable()});
    m_in->enable()->addDependency(b->enable());
    m_in->mask()->addDependency(b->mask());
    m_in->roi()->addDependencies({b->mask(), b->roi()});
    b->oBuf()->addDependency(b->iBuf());
    m_in->cacheLevel()->unset();
    if (m_in->enable()->isValid() && m_in->enable()->asInt() == 0 && consumer->getEnable() != 0)
        m_in->enable()->set(1);
    m_branchesChanged = 1;
    return 0;
}

void ZuiFanOut::connectBranch(ZuiIPlug* b) {
    for (int i = 0; i < ZuiIPlug::NbSub; i++)
        if (!ZuiIPlug::isRequest(i) && i != ZuiIPlug::OBuf && i != ZuiIPlug::CacheId)
            b->sub(i)->connect(m_in->sub(i));
    if (m_in->cacheId()->isValid()) m_cacheId->asVoid();
    b->cacheId()->connect(m_cacheId);
    if (m_branches.getCount() == 1) m_in->time()->connect(b->time());
}

void ZuiFanOut::removeBranch(ZuiIPlug* b) {
    int i = m_branches.index(b);
    if (i < 0) return;
    m_branches.removeByIndex(unsigned(i));
    if (m_alone == b) m_alone = nullptr;
    if (i == 0 && m_branches.getCount()) m_in->time()->connect(m_branches[0]->time());
    m_active.remove(b);
    delete b;
    m_in->cacheLevel()->unset();
    m_in->enable()->unset();
    m_branchesChanged = 1;
}

// ---------------------------------------------------------------------------------------
// Evaluation

// The active branches, in order: enabled, asking for channels, with a region. Reading a
// branch's request may reach the consumers' expressions, which may add or remove branches:
// the walk then starts again.
void ZuiFanOut::rebuildActive() {
    struct Asking {
        Asking() { askingDepth++; }
        ~Asking() { askingDepth--; }
    } asking;
    for (int again = 1; again;) {
        m_branchesChanged = 0;
        m_active.clear();
        m_union = ZuiIRect();
        m_activeMask = 0;
        for (unsigned i = 0; i < m_branches.getCount() && !m_branchesChanged; i++) {
            ZuiIPlug* b = m_branches[i];
            // During solo reads, the branch served alone only.
            if (soloDepth > 0 && b != m_alone) {
                b->fanOutIndex = -1;
                continue;
            }
            // Each read may change the branches (and take this one away). A branch switched
            // off is not asked for its region or channels: its consumer may be unable to say
            // yet (a node reading another of its inputs while its output is described).
            const int enable = b->getEnable();
            if (m_branchesChanged) break;
            ZuiIRect roi;
            int mask = 0;
            if (enable > 0) {
                roi = b->getRoi();
                if (m_branchesChanged) break;
                mask = b->getMask();
                if (m_branchesChanged) break;
            }
            if (enable > 0 && mask != 0 && !roi.isEmpty()) {
                b->fanOutIndex = int(m_active.getCount());
                m_active.append(b);
                m_union = m_union.unite(roi);
                m_activeMask |= mask;
            } else {
                b->fanOutIndex = -1;
            }
        }
        again = m_branchesChanged;
    }
}

int ZuiFanOut::eval(ZuiPlug* p) {
    // While the fan-out works, a consumer it asks about (a file output choosing its writer
    // as its region is read) may let go of it: it stays, then, however few its branches.
    struct Working {
        int& depth;
        explicit Working(int& d) : depth(d) { depth++; }
        ~Working() { depth--; }
    } working(m_evaluating);
    if (p == m_cacheId) {
        ZuiName id = m_in->getCacheId();
        if (id != m_seenId) {
            m_seenId = id;
            resetCache();
        }
        p->set(id);
    } else if (p == m_in->enable()) {
        int on = 0;
        if (soloDepth > 0)
            on = m_alone && m_alone->getEnable() != 0;
        else
            for (unsigned i = 0; i < m_branches.getCount() && !on; i++)
                on = m_branches[i]->getEnable() != 0;
        p->set(on);
    } else if (p == m_in->cacheLevel()) {
        int level = 0, marks = 0;
        for (unsigned i = 0; i < m_branches.getCount(); i++) {
            ZuiIPlug* b = m_branches[i];
            if (soloDepth > 0 && b != m_alone) continue;
            int l = b->getCacheLevel();
            level = std::max(level, l & ~keepMark);
            if (b->getEnable()) marks |= l & keepMark;
        }
        p->set(level | marks);
    } else if (p == m_in->roi()) {
        m_in->enable()->asVoid();
        m_records.clear();
        rebuildActive();
        if (m_active.getCount() < 2 || m_union != m_cacheRect) resetCache();
        p->set(static_cast<void*>(&m_union));
    } else if (p == m_in->mask()) {
        m_in->roi()->asVoid();
        int mask = m_activeMask;
        if (mask & ~m_mask) {
            resetCache();
            m_mask = mask;
        } else if (m_setUp && m_union.y1 >= m_low && m_union.y2 < m_high) {
            mask = 0; // every row asked for is in the cache
        }
        p->set(mask);
    } else if (ZuiIPlug* b = ZuiIPlug::cast(p->getParent())) {
        if (p == b->oBuf() && isBranch(b)) p->set(static_cast<void*>(serveBranch(b)));
    }
    return ZuiNode::eval(p);
}

ZuiIBuf* ZuiFanOut::serveBranch(ZuiIPlug* b) {
    // A branch asked while the producer computes a strip for this fan-out (a reference read
    // alone, below the producer, that comes back up through here) is a read of the producer
    // from inside its own read: refused, as any such read is, before the producer's request,
    // region or the cache it is filling change under the strip in progress.
    if (m_in->oBuf()->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) {
        ZuiIPlug* producer = ZuiIPlug::cast(m_in->getInput());
        ZuiSys::error("%E%P: too many recursive evaluations\n",
                      producer ? producer->oBuf() : m_in->oBuf());
        return nullptr;
    }
    // A read made alone while this fan-out is working out what its branches ask: reading a
    // branch's region made its consumer describe itself, which reads a reference through
    // here. The region asked of the producer is worked out afresh for the branch read alone
    // (its evaluation in progress is set aside meanwhile), and the walk over the branches
    // in progress starts again once the reads made alone end (endAlone).
    struct SetAside {
        ZuiPlug* plug = nullptr;
        explicit SetAside(ZuiPlug* asked) {
            if (soloDepth > 0 && asked->getVPtr()->has(ZuiPlug::ZuiVPtr::Evaluating)) {
                plug = asked;
                plug->getVPtr()->mark(ZuiPlug::ZuiVPtr::Evaluating, false);
            }
        }
        ~SetAside() {
            if (plug) plug->getVPtr()->mark(ZuiPlug::ZuiVPtr::Evaluating, true);
        }
    } setAside(m_in->roi());
    if (soloDepth > 0 && m_alone != b) serveAlone(b);
    ZuiIBuf* request = b->getIBuf();
    m_in->roi()->asVoid(); // the list of active branches is current
    if (b->fanOutIndex < 0 && b->getMask() != 0 && b->getEnable() > 0 && !b->getRoi().isEmpty()) {
        // A branch that asks for rows was left out of a list made before it asked: the list
        // and what is asked of the producer are worked out again.
        askProducerAgain();
        m_in->roi()->asVoid();
    }
    if (b->fanOutIndex < 0 || b->getMask() == 0) return checkInterrupt() ? nullptr : request;
    if (m_active.getCount() < 2) {
        m_in->iBuf()->set(static_cast<void*>(request));
        return m_in->getOBuf();
    }
    return getFromCache(b->fanOutIndex);
}

// ---------------------------------------------------------------------------------------
// The line cache

void ZuiFanOut::initBranches() {
    m_records.clear();
    for (ZuiIPlug* b : m_active) {
        ZuiIRect roi = b->getRoi();
        m_records.push_back(Record{roi.y1, roi});
    }
}

int ZuiFanOut::initCache(int mask) {
    resetCache();
    m_cacheRect = m_in->getRoi();
    m_bytes = m_in->getBytes();
    if (!zuiCheckDepth(this, m_bytes)) return -1;
    m_cacheWidth = m_cacheRect.width();
    m_stripHeight = m_in->getBestTileHeight();
    const int height = m_cacheRect.height();
    const int size = zuiChannelSize(m_bytes);
    if (m_cacheWidth > 0 && height > 0) {
        if (mask & ZuiIBuf::RGBA)
            m_cCache = new ZuiCache(m_cacheWidth, height, 4 * size, m_cacheWidth, m_stripHeight);
        if (mask & ZuiIBuf::Depth)
            m_zCache = new ZuiCache(m_cacheWidth, height, 4, m_cacheWidth, m_stripHeight);
    }
    m_seenId = m_cacheId->asString();
    m_low = m_high = m_cacheRect.y1;
    m_setUp = 1;
    m_mask = mask;
    return 0;
}

void ZuiFanOut::resetCache() {
    m_resets++;
    if (m_filling > 0) {
        // A pull is writing into their tiles: they go when it returns.
        for (ZuiCache* c : {m_cCache, m_zCache})
            if (c) m_retired.push_back(c);
    } else {
        delete m_cCache;
        delete m_zCache;
    }
    m_cCache = m_zCache = nullptr;
    m_setUp = 0;
    m_low = m_high = 0;
    m_mask = 0;
    m_cacheRect = ZuiIRect();
    m_cacheWidth = 0;
}

void ZuiFanOut::clearCache() {
    removeCacheLines(m_low, m_high + m_stripHeight);
    m_low = m_high = m_cacheRect.y1;
}

void ZuiFanOut::removeCacheLines(int from, int to) {
    if (!m_setUp || m_stripHeight <= 0) return;
    const int y0 = m_cacheRect.y1;
    for (int t = std::max(tileOf(std::max(from, y0)), 0); t < tileOf(std::max(to, y0)); t++) {
        if (m_cCache && t < m_cCache->getTileCount()) m_cCache->clear(t);
        if (m_zCache && t < m_zCache->getTileCount()) m_zCache->clear(t);
    }
}

int ZuiFanOut::getLoWaterLevel() const {
    int lw = INT_MAX;
    for (const Record& r : m_records) lw = std::min(lw, r.next);
    return lw == INT_MAX ? m_cacheRect.y1 : lw;
}

ZuiIBuf* ZuiFanOut::getFromCache(int index) {
    m_cacheId->asVoid(); // a new identity resets the cache
    if (checkInterrupt()) return nullptr;
    m_in->mask()->asVoid();
    m_in->roi()->asVoid();
    if (unsigned(index) >= m_active.getCount()) return nullptr;
    if (m_records.size() != m_active.getCount()) initBranches();
    // The cache holds what the active branches ask for, even when the producer was last
    // asked for nothing because every row was already there.
    if ((!m_setUp || (m_activeMask & ~m_mask)) && initCache(m_activeMask | m_mask) < 0)
        return nullptr;

    ZuiIBuf* request = m_active[unsigned(index)]->getIBuf();
    if (!request || request->rowCount <= 0) return request;
    Record& rec = m_records[size_t(index)];
    const int first = request->firstRow, count = request->rowCount;
    if (first < m_cacheRect.y1 || first + count > m_cacheRect.y2) {
        ZuiSys::error("%X%N: rows %d to %d are outside the region asked for\n", this, first,
                      first + count);
        return nullptr;
    }
    rec.next = first;
    if (fillCache(first, first + count) < 0) return nullptr;

    // Each worker copies its own rows (or columns) out of the cache.
    const int mask = m_active[unsigned(index)]->getMask();
    const bool colour = (mask & ZuiIBuf::RGBA) && m_cCache;
    const bool depth = (mask & ZuiIBuf::Depth) && m_zCache;
    std::atomic<bool> lost{false};
    zuiForkStrip(*request, ZuiIRect(rec.roi.x1, first, rec.roi.x2, first + count), m_bytes,
                 [&](const ZuiIBuf& share, const ZuiIRect& r) {
                     bool ok = true;
                     if (colour && share.colorPtr)
                         ok = fillFromCCache(share, r.x1, r.x2, r.y1, share.rowCount, mask);
                     if (depth && share.depthPtr)
                         ok = fillFromZCache(share, r.x1, r.x2, r.y1, share.rowCount) && ok;
                     if (!ok) lost.store(true, std::memory_order_relaxed);
                 });
    if (lost.load()) {
        ZuiSys::error("%E%N: cached rows could not be read back\n", this);
        resetCache();
        return nullptr;
    }
    rec.next = first + count;
    cleanCache();
    return request;
}

int ZuiFanOut::fillCache(int from, int to) {
    const int y0 = m_cacheRect.y1;
    if (from < m_low) {
        // Rows were dropped that a branch wants again.
        int lw = getLoWaterLevel();
        int r = refillCache(lw, m_low);
        if (r < y0) return -1;
        m_low = lw;
        m_high = std::max(r, m_high);
    }
    if (to <= m_high) return 0;
    if (m_low != m_high) {
        int r = refillCache(m_high, to);
        if (r < y0) return -1;
        m_high = r;
    } else {
        int lw = getLoWaterLevel();
        int r = refillCache(lw, to);
        if (r < y0) return -1;
        m_high = r;
        m_low = lw;
    }
    return 0;
}

int ZuiFanOut::refillCache(int from, int to) {
    const int y0 = m_cacheRect.y1, height = m_cacheRect.height(), sh = m_stripHeight;
    const size_t cRowBytes = m_cCache ? m_cCache->getTileRowBytes() : 0;
    // The producer may have been asked for nothing while every row was here; the cache's
    // channels are wanted now.
    if ((m_in->getMask() & m_mask) != m_mask) m_in->mask()->set(m_mask);
    const int mask = m_in->getMask();
    int y = from;
    while (y < to) {
        const int t = (y - y0) / sh, r = (y - y0) % sh;
        const int count = std::min(height, (t + 1) * sh) - t * sh - r;
        if (y < y0 || count <= 0) {
            ZuiSys::error("%X%N: row %d is outside the cache\n", this, y);
            setInterrupt();
            return y0 - 1;
        }
        ZuiIBuf& f = m_fill;
        f = ZuiIBuf();
        bool pinned = true;
        ZuiCache* const cc = m_cCache;
        ZuiCache* const zc = m_zCache;
        if ((mask & ZuiIBuf::RGBA) && cc) {
            char* tile = static_cast<char*>(cc->uPin(t, 0));
            pinned = tile != nullptr;
            if (tile) f.colorPtr = tile + size_t(r) * cRowBytes;
        }
        if ((mask & ZuiIBuf::Depth) && zc) {
            float* tile = static_cast<float*>(zc->uPin(t, 0));
            pinned = pinned && tile != nullptr;
            if (tile) f.depthPtr = tile + size_t(r) * size_t(m_cacheWidth);
        }
        f.firstRow = y;
        f.rowCount = count;
        ZuiIBuf* answer = nullptr;
        const unsigned resets = m_resets;
        if (pinned) {
            m_filling++;
            m_in->iBuf()->set(static_cast<void*>(&f));
            answer = m_in->getOBuf();
            m_filling--;
        } else {
            ZuiSys::error("%E%N: cached rows could not be read back\n", this);
        }
        if (f.colorPtr) cc->unpin(t, 0);
        if (f.depthPtr) zc->unpin(t, 0);
        if (m_filling == 0) {
            for (ZuiCache* c : m_retired) delete c;
            m_retired.clear();
        }
        // The pull reset the cache it was filling (a description it started changed what the
        // branches ask): the rows are lost and the frame is made again.
        if (answer && resets != m_resets) answer = nullptr;
        if (!answer) {
            setInterrupt();
            return y0 - 1;
        }
        y += count;
    }
    return y;
}

void ZuiFanOut::cleanCache() {
    int lw = getLoWaterLevel() - m_linger->asInt();
    if (lw > m_low) {
        removeCacheLines(m_low, lw);
        m_low = lw;
    }
}

namespace {

// Copies rows y .. y + n - 1 of a tiled line cache (tiles of `sh` rows of `rowBytes` bytes,
// numbered from row y0), each from byte `offset` of its cache row, to `dst` stepping `stride`
// bytes a row; copyRow(to, from) copies one row.
template <class RowCopy>
bool copyOut(ZuiCache* cache, int y0, int sh, size_t rowBytes, size_t offset, char* dst,
             ptrdiff_t stride, int y, int n, RowCopy&& copyRow) {
    for (int row = y; row < y + n;) {
        const int t = (row - y0) / sh, r = (row - y0) % sh;
        const int rows = std::min(sh - r, y + n - row);
        const char* tile = static_cast<const char*>(cache->rPin(t, 1));
        if (!tile) return false;
        for (int k = 0; k < rows; k++, dst += stride)
            copyRow(dst, tile + size_t(r + k) * rowBytes + offset);
        cache->unpin(t, 1);
        row += rows;
    }
    return true;
}

// Copies the colour channels of `mask` of w pixels; the others keep what the consumer had.
template <class T> void copyChannels(T* to, const T* from, int w, int mask) {
    int channels[4], count = 0;
    for (int c = 0; c < 4; c++)
        if (mask & (1 << c)) channels[count++] = c;
    for (int x = 0; x < w; x++, to += 4, from += 4)
        for (int i = 0; i < count; i++) to[channels[i]] = from[channels[i]];
}

} // namespace

bool ZuiFanOut::fillFromCCache(const ZuiIBuf& buf, int x1, int x2, int y, int n, int mask) {
    const ZuiStrip s(buf, ZuiIRect(x1, y, x2, y + n), m_bytes);
    const size_t size = size_t(zuiChannelSize(m_bytes)), pixel = 4 * size;
    const int w = s.width();
    const size_t offset = size_t(x1 - m_cacheRect.x1) * pixel,
                 rowBytes = m_cCache->getTileRowBytes();
    char* dst = static_cast<char*>(s.colorRow(y));
    const ptrdiff_t stride = s.colorStep() * ptrdiff_t(size);
    if ((mask & ZuiIBuf::RGBA) == ZuiIBuf::RGBA)
        return copyOut(
            m_cCache, m_cacheRect.y1, m_stripHeight, rowBytes, offset, dst, stride, y, n,
            [&](char* to, const char* from) { std::memcpy(to, from, size_t(w) * pixel); });
    bool ok = false;
    (void)zuiWithChannel(m_bytes, [&](auto tag) {
        typedef decltype(tag) T;
        ok = copyOut(m_cCache, m_cacheRect.y1, m_stripHeight, rowBytes, offset, dst, stride, y, n,
                     [&](char* to, const char* from) {
                         copyChannels(reinterpret_cast<T*>(to), reinterpret_cast<const T*>(from), w,
                                      mask);
                     });
    });
    return ok;
}

bool ZuiFanOut::fillFromZCache(const ZuiIBuf& buf, int x1, int x2, int y, int n) {
    const ZuiStrip s(buf, ZuiIRect(x1, y, x2, y + n), m_bytes);
    const size_t bytes = size_t(s.width()) * sizeof(float);
    return copyOut(m_zCache, m_cacheRect.y1, m_stripHeight, m_zCache->getTileRowBytes(),
                   size_t(x1 - m_cacheRect.x1) * sizeof(float),
                   reinterpret_cast<char*>(s.depthRow(y)), s.depthStep() * ptrdiff_t(sizeof(float)),
                   y, n, [&](char* to, const char* from) { std::memcpy(to, from, bytes); });
}
