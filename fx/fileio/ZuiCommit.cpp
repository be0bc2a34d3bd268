// Commit: the plugs and their wiring, the time range, the record of the current directory,
// the state of the current frame, the description handed on and the script function. The
// frames themselves (capture, load, serve, index write) are in ZuiCommitFrames.cpp.
#include "ZuiCommit.h"

#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFile.h"
#include "ZuiICache.h"
#include "ZuiMath.h"
#include "ZuiPCDB.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>

namespace {

// The longest time range kept: two 32-bit values per frame are held in memory and in the
// index, so a range such as "1,2000000000" is refused rather than taking gigabytes.
const int64_t maxRangeLength = 10000000;

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiCommit, "Commit", ZuiMonadic);

ZuiCommit::ZuiCommit() {
    addPlugs();

    // The input reaches the node through a true crop that keeps its domain inside the frame.
    ZuiNCrop* crop = new ZuiNCrop;
    crop->setParent(this);
    crop->getPlug("_trueCrop")->set(1);
    crop->getIn()->connect(m_in);
    getCIn()->connect(crop->getOut());
    m_cache->forceFanOut = 1;

    ZuiIPlug* r = m_result;
    ZuiIPlug* in = getCIn();
    lockPlugs({r->active(), r->cacheId(), r->oBuf(), in->iBuf(), in->mask(), in->roi()});
    r->connect(in);
    getDatabase()->addDependencies(
        {getCachePath(), m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    getTRange()->addDependency(getTimeRange());
    getMode()->addDependencies(
        {getControl(), getDatabase(), getTRange(), in->cacheId(), r->time()});
    r->active()->addDependency(in->active());
    r->cacheId()->addDependencies({in->cacheId(), in->active()});
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
    in->mask()->addDependencies({in->active(), r->mask(), getMode()});
    in->roi()->addDependencies({r->roi(), in->dod(), getMode()});
}

ZuiCommit::~ZuiCommit() {
    releaseRecord();
}

void ZuiCommit::releaseRecord() {
    if (m_current) {
        flushDB();
        delete m_current;
        m_current = nullptr;
    }
    m_presentCount = 0;
}

int ZuiCommit::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = getCIn();
    if (p == getTRange()) {
        evalTRange();
    } else if (p == getDatabase()) {
        evalDatabase();
    } else if (p == getMode()) {
        p->set(evalState());
    } else if (p == getComplete()) {
        getDatabase()->asVoid();
        updateComplete();
    } else if (p == r->active()) {
        p->set(in->getActive() & ~16);
    } else if (p == r->cacheId()) {
        // Without its depth channel the image is no longer the input's.
        const ZuiName id = in->getCacheId();
        p->set((in->getActive() & 16) ? makeIdentity("%s(%s)", thisClassName().text(), id.text())
                                      : id);
    } else if (p == in->mask()) {
        const int state = getMode()->asInt();
        const int want = state == 3 ? 0 : state == 2 ? 15 : r->getMask();
        p->set(in->getActive() & want & 15);
    } else if (p == in->roi()) {
        const int state = getMode()->asInt();
        m_requestRect = state == 3 ? ZuiIRect(0, 0, 0, 0) : state == 2 ? in->getDod() : r->getRoi();
        p->set(static_cast<void*>(&m_requestRect));
    } else if (p == in->iBuf()) {
        p->set(static_cast<void*>(nullptr));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiCMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// The time range and the record

void ZuiCommit::evalTRange() {
    m_rangeStart = m_rangeEnd = 0;
    const ZuiName text = getTimeRange()->asString();
    if (!text.isNull() && *text.text()) {
        ZuiIArray<float> frames;
        const int n = ZuiFile::rangeToArray(frames, text.text());
        if (n > 0) {
            // Only the first and last frames count: every frame between belongs to the range.
            const int first = zuiFloorToInt(frames[0]);
            const int64_t end = int64_t(zuiCeilToInt(frames[unsigned(n - 1)])) + 1;
            if (end - first > maxRangeLength) {
                ZuiSys::error("%E%N: time range %s: more than %d frames\n", this, text.text(),
                              int(maxRangeLength));
            } else if (end > first) {
                m_rangeStart = first;
                m_rangeEnd = int(end);
            }
        }
    }
    m_rangeLength = m_rangeEnd - m_rangeStart;
    m_presentCount = 0;
    if (m_current) fitRecord();
    updateComplete();
    getTRange()->set(0);
}

// Fits the current record to the range: room for every frame, and the presence flags
// cleared when the range starts elsewhere. Frame files are named by their index in the
// range, so moving the start shifts their meaning and nothing counts as stored any more
// (the stored identities still decide what is served).
void ZuiCommit::fitRecord() {
    m_current->grow(m_rangeLength);
    if (m_current->start != m_rangeStart) {
        m_current->start = m_rangeStart;
        if (m_current->countPresent(m_current->getCount()) > 0) {
            m_current->clearPresent();
            m_current->dirty = 1;
        }
    }
    m_presentCount = m_current->countPresent(m_rangeLength);
}

void ZuiCommit::evalDatabase() {
    const float xu = m_settings->xPixelUnit()->asFloat();
    const float yu = m_settings->yPixelUnit()->asFloat();
    const ZuiName path = getCachePath()->asString();
    releaseRecord();
    int result = -1;
    char local[ZuiFile::maxPath];
    if (!path.isNull() && *path.text()) {
        if (!ZuiFile::localFileName(local, path.text())) {
            ZuiSys::error("%E%N: %s: path too long\n", this, path.text());
        } else {
            const int x = zuiToInt(double(xu) * 100 + 0.5), y = zuiToInt(double(yu) * 100 + 0.5);
            m_current = new ZuiPCDB;
            m_current->path = ZuiName(local);
            m_current->directory = ZuiName::sprintf("%s/%03dx%03d", local, x, y);
            m_current->indexPath = ZuiName::sprintf("%s/index.pcdb", m_current->directory.text());
            if (m_current->read() == ZuiPCDB::Corrupt)
                ZuiSys::error("%W%N: %s: corrupt index\n", this, m_current->indexPath.text());
            // The range is parsed before the record is fitted to it.
            getTRange()->asVoid();
            fitRecord();
            result = 0;
        }
    }
    getDatabase()->set(result);
    getTRange()->asVoid();
    updateComplete();
}

void ZuiCommit::updateComplete() {
    getComplete()->set(m_current && m_presentCount == m_rangeLength ? 1 : 0);
}

void ZuiCommit::setPresent(int on) {
    if (!m_current || m_index < 0 || m_index >= m_current->getCount()) return;
    int32_t& flag = m_current->present[unsigned(m_index)];
    if (flag == (on ? 1 : 0)) return;
    flag = on ? 1 : 0;
    if (m_index < m_rangeLength) m_presentCount += on ? 1 : -1;
    m_current->dirty = 1;
}

// ---------------------------------------------------------------------------------------
// The state of the current frame

int ZuiCommit::evalState() {
    getDatabase()->asVoid();
    getTRange()->asVoid();
    m_controlValue = getControl()->asInt();
    // Identities are kept and compared as atoms, the form the index stores.
    const ZuiName id = getCIn()->getCacheId();
    m_inputId = id.isNull() || id.isAtom() ? id : id.compress();
    m_dod = getCIn()->getDod();
    m_bytes = getCIn()->getBytes();
    const float t = getCIn()->getTime();
    const bool empty = m_dod.isEmpty() || !(getCIn()->getActive() & 15) || !zuiIsDepth(m_bytes);
    m_width = empty ? 0 : m_dod.width();
    m_height = empty ? 0 : m_dod.height();
    m_rowBytes = size_t(m_width) * size_t(m_bytes) * 4;
    m_frameBytes = m_rowBytes * size_t(m_height);
    m_frame = zuiToInt(std::trunc(double(t)));
    const int64_t index = int64_t(m_frame) - m_rangeStart;
    m_index = index >= 0 && index < m_rangeLength ? int(index) : -1;
    // Motion-blur samples and field passes fall between frames: never stored or served.
    const bool whole = double(t) == double(m_frame);
    const bool inRange = m_current && m_index >= 0;

    int state;
    if (m_height < 1) {
        state = 1;
        if (m_controlValue == 1 && inRange && whole) setPresent(1);
    } else if (!m_bufferedId.isNull() && m_inputId == m_bufferedId && m_rowsLoaded == m_height) {
        state = 4;
    } else if (!inRange || !whole || m_inputId.isNull()) {
        state = 0;
    } else {
        state = m_controlValue == 1 ? 2 : 0;
        const int32_t e = m_current->entries[unsigned(m_index)];
        if (e >= 0 && m_current->names.getName(e) == m_inputId) {
            state = 3;
            setPresent(1);
        } else if (m_current->present[unsigned(m_index)]) {
            // The input no longer matches what was stored.
            m_current->clearPresent();
            m_current->dirty = 1;
            m_presentCount = 0;
        }
        updateComplete();
    }
    m_state = state;
    if (state == 0) releaseBuffer();
    getCachePath()->setError(0);
    return state;
}

void ZuiCommit::releaseBuffer() {
    m_frameBuffer.deallocate();
    m_bufferedId = ZuiName();
    m_rowsLoaded = 0;
}

void ZuiCommit::setState(int s) {
    m_state = s;
    if (s == 0) releaseBuffer();
    // The requests to the input follow the state.
    getMode()->set(s);
}

int ZuiCommit::endExec() {
    // A frame being committed is captured whole and stored even when nothing downstream
    // asked for its pixels.
    if (getMode()->asInt() == 2 && m_result->getMask() == 0 && !ZuiNode::getInterruptState())
        fillBuffer(m_height);
    return ZuiCMonadic::endExec();
}

// ---------------------------------------------------------------------------------------
// The script function

// The texts that follow (the saved "_control") are not read: a loaded commit starts off.
ZUI_COUNTED_CREATOR(Commit, Node, ZUI_TEXTS_TAIL, ZUI_COMMIT_CALL) {
    (void)call;
    return ZuiFx::create<ZuiCommit>({imageIn}, {textCachePath, textTimeRange});
}
