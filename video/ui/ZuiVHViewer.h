// The video-out viewer: every image that the interface's viewer draws goes to the video
// output of the video device, as a frame of 8-bit 4:2:2 video at the device's frame size, so
// that the picture being worked on can be watched on a video monitor. One viewer per process,
// made by the interface's start-up through getInstance.
//
// The viewer holds the device while no user of higher priority wants it (it registers an
// interest of priority 1 with the hardware factory; the deck control's is 3). While it holds
// the device, a worker thread of its own runs, and the viewer's blast hook (registered with
// the toolkit, installed in gui._viewerBlastHook when that is free) hands each drawn image to
// it: only the newest image waits, and the worker turns it into the frame buffer and shows
// it. While there is nothing to show, the device shows its idle preset frame.
//
// Conform modes (the plug _conform, following gui._vhViewerConform): 0 fits the image into
// the frame keeping its aspect ratio, 1 shows it unscaled, cut to the frame (its lower-left
// part), any other value stretches it to the frame. Scaling is nearest neighbour; the picture
// is centred and the frame around it is video black.
//
// Threads: the hook, notify, damage and idle run on the event-loop thread, as do the
// factory's callbacks; the worker only converts images and drives the device's output. The
// pending image and the record of the image sent last are guarded by the pending lock, held
// only to move a few words; the worker holds the worker lock for its whole life (it is taken
// for the worker before the thread starts), and yielding the device waits for it before the
// frame buffer goes. The device's output (frames, black, the idle frame) is driven by one
// thread at a time.
#pragma once

#include "ZuiLock.h"
#include "ZuiName.h"
#include "ZuiNode.h"
#include "ZuiThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class ZuiIBuffer;
class ZuiRefBuffer;
class ZuiVideoHardware;

class ZuiVHViewer : public ZuiNode {
public:
    ZUI_CLASS_NAME();

    // The viewer, made on the first call.
    static ZuiVHViewer* getInstance();

    // Becomes the instance; connects _active and _conform to their settings; registers with
    // the hardware factory (which may hand it the device at once); shows the idle frame.
    ZuiVHViewer();
    // Unregisters (yielding the device when held).
    ~ZuiVHViewer() override;

    int notify(ZuiPlug* p) override;

    // The factory's callbacks, data being the viewer.
    static void obtainHardwareStatic(ZuiVideoHardware* device, void* data);
    static void yieldHardwareStatic(ZuiVideoHardware* device, void* data);
    // The blast hook, data being the viewer; the other arguments are kept with the image but
    // not used.
    static void viewerBlastCBStatic(ZuiIBuffer* image, int x, int y, float zoom, int background,
                                    void* data);

    // Forgets the image sent last and, while the viewer holds the device, has the current
    // viewer widget redraw, which hands its image to the hook again.
    void damage();
    // While the viewer holds the device: shows the idle preset frame, else black.
    void idle();
    // Whether the device's frame is above 719 lines.
    bool isHD() const { return m_hd; }
    ZuiPlug* active() const { return m_active; }

    // Encodes a line of `pixels` 32-bit pixels (bytes blue, green, red and one unread) into
    // 8-bit 4:2:2, Cb Y0 Cr Y1 for each pair (an odd last pixel is dropped): BT.601 at video
    // levels through the shared 4:2:2 encoder, the fractions carried along the line.
    static void lineRGBA2YUV422(unsigned char* out, const unsigned char* in, int pixels);

    // Waits until no image is pending or being converted, at most `seconds`; whether it is
    // so. What the worker showed before is then visible to the caller.
    bool waitIdle(double seconds);

    // The device held (null while the viewer does not hold it) and the frame buffer (null
    // without one); read on the event-loop thread.
    ZuiVideoHardware* hardware() const { return m_device; }
    const ZuiRefBuffer* frameBuffer() const { return m_frame; }

private:
    void obtainHardware(ZuiVideoHardware* device);
    void yieldHardware();
    void viewerBlastCB(ZuiIBuffer* image, int x, int y, float zoom, int background);
    static void workerThreadFunc(void* arg);
    void workerLoop();

    // What the worker converts: an image with the arguments the hook kept.
    struct Blast {
        ZuiIBuffer* image = nullptr;
        int x = 0, y = 0;
        float zoom = 0;
        int background = 0;
        int conform = 0;
        unsigned generation = 0; // of the record of the image sent last, when taken
    };
    // The conversion (ZuiVHViewerBlast.cpp).
    void doBlast(const Blast& blast);
    // A frame buffer for frames of this size (none when the size gives no bytes), with work
    // arrays to match; false when none was made.
    bool makeFrame(int width, int height, int groupBytes, int groupPixels);
    // The bytes of such a frame: width x groupBytes / groupPixels a line, and room for the two
    // bytes a pixel written at the start of the last line whatever the pixel group.
    static int64_t frameBytes(int width, int height, int groupBytes, int groupPixels);
    void growWorkArrays(int width, int height);
    // The record of the image sent last, under the pending lock.
    bool isLastSent(const ZuiIBuffer* image);
    void rememberSent(const ZuiIBuffer* image, unsigned generation);
    void forgetSent();
    // Device output from either thread; nothing is sent once _active is off.
    void showBlack();
    void showFrameBuffer();

    ZuiVideoHardware* m_device = nullptr;
    void* m_interest = nullptr;
    ZuiRefBuffer* m_frame = nullptr;
    bool m_hd = false;
    ZuiPlug* m_active = nullptr;
    ZuiPlug* m_conform = nullptr;
    ZuiName m_lastName;
    int m_lastSerial = -1;
    unsigned m_generation = 0; // raised by each forgetSent

    // Work arrays of the worker, grown and never shrunk: the picture's column and row maps
    // (image column and row of each), an RGBA line and a video line of the frame's width.
    std::vector<int> m_columnMap;
    std::vector<int> m_rowMap;
    std::vector<uint32_t> m_rgbaLine;
    std::vector<unsigned char> m_videoLine;

    Blast m_pending;                 // the image waiting for the worker
    ZuiIBuffer* m_converting = nullptr; // the image the worker converts
    ZuiLockWord m_pendingLock{0};
    ZuiLockWord m_workerLock{0};
    std::atomic<bool> m_stop{false};
    // What the event-loop thread knows and the worker reads: a frame buffer is there, and
    // _active's value.
    std::atomic<bool> m_hasFrame{false};
    std::atomic<int> m_activeOn{1};
    ZuiCond m_wake;            // wakes the worker early: a new image, or the stop
    std::mutex m_outputLock;   // the device's output, one thread at a time

    // The scratch areas of the image reference counting: the hook's, and the worker's.
    void* m_takeBuf = nullptr;
    int m_takeSize = 0;
    void* m_dropBuf = nullptr;
    int m_dropSize = 0;

    static ZuiVHViewer* s_instance;
};
