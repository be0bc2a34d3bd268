// The video-hardware factory, the null device, and the video settings of libzuvh.
#include "ZuiVHFactory.h"

#include "ZuiGlobals.h"

namespace {

ZuiVHFactory::DeviceMaker testMaker = nullptr;
void* testMakerData = nullptr;

// The video and tape-deck settings. libzuvh reads none of them: the deck control, the
// video-tape nodes and the media database do.
struct VideoSettings {
    // Runs while the library's static objects are constructed, so the settings are registered
    // without any call from the program.
    VideoSettings() {
        const ZuiId I = ZuiPlug::IntType, S = ZuiPlug::StringType;
        const struct {
            const char* key;
            ZuiId type;
            const char* value;
        } settings[] = {
            {"sys.videoHardwareType", S, "none"},
            {"sys.videoHardwareMode", S, "NTSC"},
            {"sys.videoHardwareSyncMode", S, "A-Genlock"},
            {"sys.videoHardwareOutputSyncMode", S, "current"},
            {"sys.videoHWOutputSyncMillivolts", I, "3"},
            {"sys.videoHardwareMaxMemory", I, "500"},
            {"sys.VTRCapturePreroll", S, "00:00:02:00"},
            {"sys.VTRRecordPreroll", S, "00:00:03:00"},
            {"sys.VTRRecordEditLag", I, "5"},
            {"sys.VTRCaptureFrameOffset", I, nullptr},
            {"sys.globalHDScaleFactor", I, "2"},
            {"sys.globalSDScaleFactor", I, "1"},
            {"sys.fastMediaPath", S, "T:/HesperMedia"},
        };
        // Only sys.VTRCaptureFrameOffset has no value here and so goes through ref instead of def.
        for (const auto& s : settings) {
            if (s.value)
                ZuiGlobals::def(ZuiName(s.key), s.value, s.type);
            else
                ZuiGlobals::ref(ZuiName(s.key), s.type, 1);
        }
    }
} videoSettings;

} // namespace

ZuiNullHardware::~ZuiNullHardware() {}

ZuiName ZuiNullHardware::getDescription() const {
    return ZuiName("No hardware configured");
}

ZuiVHFactory* ZuiVHFactory::s_instance = nullptr;

ZuiVHFactory::ZuiVHFactory() {
    s_instance = this;
}

ZuiVHFactory::~ZuiVHFactory() {
    // A later factory may have taken the place of this one, and its pointer must stay.
    if (s_instance == this) s_instance = nullptr;
}

ZuiVHFactory* ZuiVHFactory::getInstance() {
    // The result of new need not be kept, because the constructor stores the object in s_instance.
    if (!s_instance) new ZuiVHFactory;
    return s_instance;
}

int ZuiVHFactory::getHardware() {
    // A device already made is kept. A test maker that answers null falls through to the null
    // device, so m_device is set on return.
    if (!m_device) m_device = testMaker ? testMaker(testMakerData) : nullptr;
    if (!m_device) m_device = new ZuiNullHardware;
    return 0;
}

// Has no effect on a device that exists; the maker is asked the next time getHardware finds none.
void ZuiVHFactory::setTestDeviceMaker(DeviceMaker maker, void* data) {
    testMaker = maker;
    testMakerData = data;
}

void* ZuiVHFactory::registerInterest(const InterestDesc& desc) {
    ZuiLock::acquireNice(m_lock, 0.1);
    // The copy's address serves as the handle, so the caller's description need not outlive the
    // call.
    InterestDesc* copy = new InterestDesc(desc);
    m_interests.append(copy);
    // Only a strictly higher priority takes the device: against a holder of 5, a new 5 waits and a
    // 6 takes over. The old holder yields before the new one obtains, and both callbacks run with
    // m_lock held.
    if (!m_holder || copy->priority > m_holder->priority) {
        if (m_holder && m_holder->yield) m_holder->yield(m_device, m_holder->yieldData);
        getHardware();
        m_holder = copy;
        if (copy->obtain) copy->obtain(m_device, copy->obtainData);
    }
    ZuiLock::release(m_lock);
    return copy;
}

// The first interest whose priority is above every one before it gets the device.
void ZuiVHFactory::giveToBest() {
    InterestDesc* best = nullptr;
    for (InterestDesc* d : m_interests)
        if (!best || d->priority > best->priority) best = d;
    // After exitNotify there is no device, so the remaining interests are not called.
    if (!best || !m_device) return;
    m_holder = best;
    if (best->obtain) best->obtain(m_device, best->obtainData);
}

void ZuiVHFactory::unregisterInterest(void** handle) {
    if (!handle || !*handle) return;
    ZuiLock::acquireNice(m_lock, 0.1);
    InterestDesc* d = static_cast<InterestDesc*>(*handle);
    *handle = nullptr;
    // The handle is looked up before it is read, so one no longer in the list is ignored.
    if (m_interests.index(d) >= 0) {
        if (m_holder == d) {
            if (d->yield) d->yield(m_device, d->yieldData);
            m_holder = nullptr;
        }
        // Removed before giveToBest runs, or the leaving interest could be chosen again. When the
        // last one goes the device goes too, and the next registerInterest makes a new one.
        m_interests.qremove(d);
        delete d;
        if (!m_holder) giveToBest();
        if (m_interests.getCount() == 0) deleteHardwareNoLock(&m_device);
    }
    ZuiLock::release(m_lock);
}

void ZuiVHFactory::exitNotify() {
    ZuiLockGuard guard(m_lock);
    if (m_holder) {
        // The holder yields while the device still exists. The interests stay listed, so their
        // handles can still be unregistered afterwards.
        if (m_holder->yield) m_holder->yield(m_device, m_holder->yieldData);
        m_holder = nullptr;
    }
    deleteHardwareNoLock(&m_device);
}

void ZuiVHFactory::deleteHardware() {
    ZuiLockGuard guard(m_lock);
    deleteHardwareNoLock(&m_device);
}

// The caller holds m_lock. Clearing the pointer makes a second call do nothing and lets
// getHardware make a new device.
void ZuiVHFactory::deleteHardwareNoLock(ZuiVideoHardware** device) {
    if (!device || !*device) return;
    delete *device;
    *device = nullptr;
}
