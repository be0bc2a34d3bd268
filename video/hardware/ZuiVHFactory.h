// The video-hardware factory: it owns the one video device of the process and lends it to
// one user at a time, the interest of highest priority. The device it makes is the null
// device, which does nothing (tests may have it make another). The main program tells the
// factory at exit, so that the holder yields and the device goes. Loading libzuvh defines
// the video and tape-deck settings.
#pragma once

#include "ZuiArray.h"
#include "ZuiLock.h"
#include "ZuiVideoHardware.h"

// The device that offers nothing: every device operation answers ErrNotSupported.
class ZuiNullHardware : public ZuiVideoHardware {
public:
    ~ZuiNullHardware() override;
    ZuiName getDescription() const override; // "No hardware configured"
};

class ZuiVHFactory {
public:
    typedef void (*Callback)(ZuiVideoHardware* device, void* data);
    // One user's interest in the device: the larger priority wins.
    struct InterestDesc {
        int priority;
        Callback obtain;
        void* obtainData;
        Callback yield;
        void* yieldData;
    };

    // The factory, made on the first call.
    static ZuiVHFactory* getInstance();
    virtual ~ZuiVHFactory();

    // Registers an interest; answers its handle. The device goes to it when nobody holds it
    // or when its priority is above the holder's (which yields first).
    void* registerInterest(const InterestDesc& desc);
    // Removes an interest and clears the handle; the device goes to the interest of
    // greatest priority left, or is deleted when none is left.
    void unregisterInterest(void** handle);
    // Makes sure the device exists. Called with the factory lock held.
    int getHardware();
    // Program exit: the holder yields and the device is deleted; the interests stay.
    void exitNotify();
    void deleteHardware();
    static void deleteHardwareNoLock(ZuiVideoHardware** device);

    // For tests: the device (null when there is none) and the current holder's handle.
    ZuiVideoHardware* hardware() const { return m_device; }
    void* holder() const { return m_holder; }
    // For tests: the devices made from now on are made by `maker` (called with `data` under
    // the factory lock); a null maker makes the null device again.
    typedef ZuiVideoHardware* (*DeviceMaker)(void* data);
    static void setTestDeviceMaker(DeviceMaker maker, void* data);

private:
    ZuiVHFactory();
    void giveToBest();

    ZuiVideoHardware* m_device = nullptr;
    ZuiLockWord m_lock{0};
    InterestDesc* m_holder = nullptr;
    ZuiPArray<InterestDesc> m_interests;
    static ZuiVHFactory* s_instance;
};
