// The video-out viewer's life: its settings, the device lent by the factory, the blast hook
// that takes the interface viewer's images, and the worker thread that converts the newest
// one. The conversion itself is in ZuiVHViewerBlast.cpp.
#include "ZuiVHViewer.h"

#include "FLyuvcodec.h"
#include "ZuiCache.h"
#include "ZuiGlobals.h"
#include "ZuiRefBuffer.h"
#include "ZuiSys.h"
#include "ZuiVHFactory.h"
#include "ZuiVHUtils.h"
#include "ZuiVideoHardware.h"
#include "zuui.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

ZuiPlug* pointerSetting(const char* key) {
    return ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 1);
}

// The viewer's settings: it is on unless switched off, and its conform mode is set by the
// script's settings.
struct Settings {
    Settings() {
        ZuiGlobals::def(ZuiName("gui._vhViewerActive"), "1", ZuiPlug::IntType);
        ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1);
    }
} settings;

} // namespace

ZUI_DEFINE_CLASS_NAME(ZuiVHViewer, "ZuiVHViewer", ZuiNode);

ZuiVHViewer* ZuiVHViewer::s_instance = nullptr;

ZuiVHViewer* ZuiVHViewer::getInstance() {
    if (!s_instance) new ZuiVHViewer;
    return s_instance;
}

ZuiVHViewer::ZuiVHViewer() {
    s_instance = this;
    m_active = addPlug(ZuiName("_active"), ZuiPlug::IntType, ZuiPlug::Input);
    m_conform = addPlug(ZuiName("_conform"), ZuiPlug::IntType, ZuiPlug::Input);
    m_active->connect(ZuiGlobals::ref(ZuiName("gui._vhViewerActive"), ZuiPlug::IntType, 1));
    m_conform->connect(ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1));
    m_active->setNotify(1);
    m_conform->setNotify(1);
    m_activeOn = m_active->asInt();
    for (const char* key : {"gui._viewerBlastHook", "gui._viewerBlastHookData", "gui._currentViewer"})
        pointerSetting(key);
    // The toolkit calls only hooks registered from C++.
    ZuiBlastHooks::add(&viewerBlastCBStatic, this);
    const ZuiVHFactory::InterestDesc interest = {1, &obtainHardwareStatic, this,
                                                 &yieldHardwareStatic, this};
    m_interest = ZuiVHFactory::getInstance()->registerInterest(interest);
    idle();
}

ZuiVHViewer::~ZuiVHViewer() {
    ZuiVHFactory::getInstance()->unregisterInterest(&m_interest);
    // The factory took the device away at exit without asking again: nothing runs by now.
    if (m_device) yieldHardware();
    ZuiBlastHooks::remove(&viewerBlastCBStatic, this);
    if (s_instance == this) s_instance = nullptr;
}

int ZuiVHViewer::notify(ZuiPlug* p) {
    if (p == m_active) {
        const int on = m_active->asInt();
        m_activeOn = on;
        if (m_device) {
            if (on)
                damage();
            else
                idle();
        }
    } else if (p == m_conform && m_device) {
        damage();
    }
    return ZuiNode::notify(p);
}

// ---------------------------------------------------------------------------------------
// The device

void ZuiVHViewer::obtainHardwareStatic(ZuiVideoHardware* device, void* data) {
    if (data) static_cast<ZuiVHViewer*>(data)->obtainHardware(device);
}

void ZuiVHViewer::yieldHardwareStatic(ZuiVideoHardware*, void* data) {
    if (data) static_cast<ZuiVHViewer*>(data)->yieldHardware();
}

void ZuiVHViewer::growWorkArrays(int width, int height) {
    if (int(m_columnMap.size()) < width) m_columnMap.resize(size_t(width));
    if (int(m_rgbaLine.size()) < width) m_rgbaLine.resize(size_t(width));
    if (int(m_rowMap.size()) < height) m_rowMap.resize(size_t(height));
    if (int(m_videoLine.size()) < 2 * width) m_videoLine.resize(2 * size_t(width));
}

int64_t ZuiVHViewer::frameBytes(int width, int height, int groupBytes, int groupPixels) {
    const int64_t lineBytes = int64_t(width) * groupBytes / groupPixels;
    return std::max(lineBytes * height, lineBytes * (height - 1) + 2 * int64_t(width));
}

bool ZuiVHViewer::makeFrame(int width, int height, int groupBytes, int groupPixels) {
    delete m_frame;
    m_frame = nullptr;
    if (width <= 0 || height <= 0 || groupBytes <= 0 || groupPixels <= 0) return false;
    const int64_t size = frameBytes(width, height, groupBytes, groupPixels);
    if (size > INT32_MAX) return false;
    m_frame = new ZuiRefBuffer(int(size), 256, false, true);
    if (!m_frame->getBuffer()) {
        delete m_frame;
        m_frame = nullptr;
        return false;
    }
    std::memset(m_frame->getBuffer(), 0, size_t(size));
    growWorkArrays(width, height);
    return true;
}

void ZuiVHViewer::obtainHardware(ZuiVideoHardware* device) {
    if (m_device) yieldHardware();
    m_device = device;
    m_hd = false;
    int width = 0, height = 0, groupBytes = 0, groupPixels = 0;
    if (device &&
        device->getFrameProperties(&width, &height, &groupBytes, &groupPixels, nullptr, nullptr) ==
            ZuiVideoHardware::ErrNone &&
        makeFrame(width, height, groupBytes, groupPixels))
        m_hd = height > 719;
    m_hasFrame = m_frame != nullptr;

    // The worker lock is taken for the worker before it starts, so that a yield coming
    // before the thread runs still waits for it.
    m_stop = false;
    ZuiLock::acquire(m_workerLock);
    if (ZuiThread* thread = ZuiThread::t_create(&workerThreadFunc, this))
        delete thread; // the record only; the detached thread runs on
    else
        ZuiLock::release(m_workerLock);

    ZuiPlug* hook = pointerSetting("gui._viewerBlastHook");
    if (!hook->asPtr()) {
        hook->set(reinterpret_cast<void*>(&viewerBlastCBStatic));
        pointerSetting("gui._viewerBlastHookData")->set(static_cast<void*>(this));
    }
    damage();
}

void ZuiVHViewer::yieldHardware() {
    m_stop = true;
    m_wake.pulse();
    ZuiLock::acquireNice(m_workerLock, 0.01);
    ZuiLock::release(m_workerLock);

    // An image still waiting is not sent.
    ZuiLock::acquire(m_pendingLock);
    ZuiIBuffer* waiting = m_pending.image;
    m_pending.image = nullptr;
    ZuiLock::release(m_pendingLock);
    if (waiting) waiting->refAdd(-1, &m_takeBuf, &m_takeSize);
    for (auto pair : {std::make_pair(&m_takeBuf, &m_takeSize), std::make_pair(&m_dropBuf, &m_dropSize)}) {
        if (!*pair.first) continue;
        ZuiCache::t_free(*pair.first);
        *pair.first = nullptr;
        *pair.second = 0;
    }

    m_device = nullptr;
    delete m_frame;
    m_frame = nullptr;
    m_hasFrame = false;

    ZuiPlug* hook = pointerSetting("gui._viewerBlastHook");
    ZuiPlug* data = pointerSetting("gui._viewerBlastHookData");
    if (hook->asPtr() == reinterpret_cast<void*>(&viewerBlastCBStatic) && data->asPtr() == this) {
        hook->set(static_cast<void*>(nullptr));
        data->set(static_cast<void*>(nullptr));
    }
}

// ---------------------------------------------------------------------------------------
// What the device shows

void ZuiVHViewer::damage() {
    forgetSent();
    if (!m_device) return;
    ZuiWidget* viewer = static_cast<ZuiWidget*>(pointerSetting("gui._currentViewer")->asPtr());
    if (ZuiWidget::isLive(viewer)) viewer->damage();
}

void ZuiVHViewer::idle() {
    if (!m_device) return;
    // The idle frame replaces whatever was sent: the same image must be sent again.
    forgetSent();
    std::lock_guard<std::mutex> output(m_outputLock);
    if (m_device->showPresetFrame(ZuiVideoHardware::PresetIdle) != ZuiVideoHardware::ErrNone)
        m_device->black();
}

void ZuiVHViewer::showBlack() {
    forgetSent();
    std::lock_guard<std::mutex> output(m_outputLock);
    if (m_activeOn) m_device->black();
}

void ZuiVHViewer::showFrameBuffer() {
    std::lock_guard<std::mutex> output(m_outputLock);
    if (m_activeOn) m_device->showFrame(m_frame, nullptr, false, nullptr, nullptr, false);
}

bool ZuiVHViewer::isLastSent(const ZuiIBuffer* image) {
    ZuiLockGuard guard(m_pendingLock);
    return m_lastName == image->getName() && m_lastSerial == int(image->getSerial());
}

// Recorded only when nothing forgot the record since the image was taken: a damage meanwhile
// (a new conform mode) wants the image converted again.
void ZuiVHViewer::rememberSent(const ZuiIBuffer* image, unsigned generation) {
    ZuiLockGuard guard(m_pendingLock);
    if (generation != m_generation) return;
    m_lastName = image->getName();
    m_lastSerial = int(image->getSerial());
}

void ZuiVHViewer::forgetSent() {
    ZuiLockGuard guard(m_pendingLock);
    m_lastName = ZuiName();
    m_lastSerial = -1;
    m_generation++;
}

void ZuiVHViewer::lineRGBA2YUV422(unsigned char* out, const unsigned char* in, int pixels) {
    static constexpr FLyuvcodec::Layout bgrx = {4, 0, 1, 2};
    if (pixels >= 2) FLyuvcodec::encode(in, pixels, false, out, bgrx);
}

// ---------------------------------------------------------------------------------------
// The hook and the worker

void ZuiVHViewer::viewerBlastCBStatic(ZuiIBuffer* image, int x, int y, float zoom,
                                      int background, void* data) {
    if (data) static_cast<ZuiVHViewer*>(data)->viewerBlastCB(image, x, y, zoom, background);
}

void ZuiVHViewer::viewerBlastCB(ZuiIBuffer* image, int x, int y, float zoom, int background) {
    if (!image || !m_hasFrame) return;
    const int on = m_active->asInt();
    m_activeOn = on;
    if (!on) return;
    // The plugs are read here, on the event-loop thread; the worker gets their values.
    Blast blast;
    blast.image = image;
    blast.x = x, blast.y = y, blast.zoom = zoom, blast.background = background;
    blast.conform = m_conform->asInt();
    image->refAdd(1, &m_takeBuf, &m_takeSize);
    ZuiLock::acquireNice(m_pendingLock, 0.01);
    ZuiIBuffer* dropped = m_pending.image;
    m_pending = blast;
    ZuiLock::release(m_pendingLock);
    if (dropped) dropped->refAdd(-1, &m_takeBuf, &m_takeSize);
    m_wake.pulse();
}

void ZuiVHViewer::workerThreadFunc(void* arg) {
    static_cast<ZuiVHViewer*>(arg)->workerLoop();
}

// Runs with the worker lock, which obtainHardware took for it; releasing it is the last thing
// the worker does with the viewer.
void ZuiVHViewer::workerLoop() {
    while (!m_stop) {
        if (ZuiLock::attempt(m_pendingLock) == 0) {
            Blast blast = m_pending;
            m_pending.image = nullptr;
            blast.generation = m_generation;
            m_converting = blast.image;
            ZuiLock::release(m_pendingLock);
            if (blast.image) {
                doBlast(blast);
                ZuiLock::acquire(m_pendingLock);
                m_converting = nullptr;
                ZuiLock::release(m_pendingLock);
                blast.image->refAdd(-1, &m_dropBuf, &m_dropSize);
                continue;
            }
        }
        m_wake.waitFor(0.03);
    }
    ZuiLock::release(m_workerLock);
}

bool ZuiVHViewer::waitIdle(double seconds) {
    const double until = ZuiVHUtils::getClockMilliseconds() + seconds * 1000;
    for (;;) {
        ZuiLock::acquire(m_pendingLock);
        const bool idle = !m_pending.image && !m_converting;
        ZuiLock::release(m_pendingLock);
        if (idle) return true;
        if (ZuiVHUtils::getClockMilliseconds() >= until) return false;
        ZuiSys::sleep(0.001);
    }
}
