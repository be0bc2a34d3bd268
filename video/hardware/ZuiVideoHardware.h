// The video device: a video card with a remote-controlled tape deck, which shows frames on a
// video output, captures frames from tape, records frames to tape and reports the deck's
// state. The deck control and the video-out viewer drive a device only through this
// interface, and get it from the hardware factory (ZuiVHFactory.h).
//
// Every device operation of the base answers ErrNotSupported, so a device that offers
// nothing (the null device) fails every request in an orderly way. What every device shares
// is real code here: the state record reported to the interface, a locked message queue,
// the message and UI-refresh callbacks, a playlist with its play position and prefetcher, a
// frame cache, the preset frames of the installation, and the purge of captured frames.
#pragma once

#include "ZuiArray.h"
#include "ZuiLock.h"
#include "ZuiName.h"
#include "ZuiTimecode.h"
#include "ZuiVHMemCache.h"
#include "ZuiVHPlaylist.h"

#include <atomic>
#include <cstdint>

class ZuiRefBuffer;

// The deck's state as a device reports it. The deck control reads it when a message says
// that it changed, and during long operations from the UI-refresh callback.
class ZuiVideoHardwareState {
public:
    ZuiVideoHardwareState() = default;
    virtual ~ZuiVideoHardwareState();

    // The divisor of the frame size when the deck control shows the device's frame.
    int scaleFactor = 1;
    // The deck's status bits; bit 24 set means no deck can be controlled.
    uint32_t vtrStatus = 0;
    // The deck's current timecode as a frame count, and the mode it counts in.
    int timecode = 0;
    ZuiTimecodeMode timecodeMode;
    // The flags the deck control derives its activity indicator from.
    unsigned char activityFlags[4] = {0, 0, 0, 0};
    // The size of the device's current frame.
    int frameWidth = 0;
    int frameHeight = 0;
    // Kept for devices; nothing reads them.
    int reserved[5] = {0, 0, 0, 0, 0};
};

// One queued message. A device derives its messages from it and puts its data behind the
// link; the queue owns what it holds and deletes it through this base.
struct ZuiVideoHardwareMsg {
    ZuiVideoHardwareMsg* next = nullptr;
    virtual ~ZuiVideoHardwareMsg();
};

// The pixel format of a device's frames. 4:2:2 Y'CbCr is the only one with preset frame
// files; other values are a device's own.
enum ZuiVHPixelFormat : int { VHPixelYUV422 = 0 };

// The field information of a frame; its values are a device's own.
enum ZuiVHFieldInfo : int { VHFieldInfoNone = 0 };

// One entry of the list of rasters a device offers.
struct ZuiVHRasterType {
    ZuiName name;
    int width = 0;
    int height = 0;
};

class ZuiVideoHardware {
public:
    // The status of every device operation. The values are the interface: callers compare
    // numbers, and treat 6, 12, 14 and any other value like an unnamed code.
    enum ErrorCode {
        ErrNone = 0,
        ErrFailed = 1,
        ErrInitFailed = 2,
        ErrNotSupported = 3,
        ErrBadDuration = 4,
        ErrUserAbort = 5,
        ErrServoLockLost = 7,
        ErrNoServoLockAtIn = 8,
        ErrInFrameMissed = 9,
        ErrRemoteDisabled = 10,
        ErrBufferOverrun = 11,
        ErrCueFailed = 13,
        ErrTimecodeModeMismatch = 15,
        ErrDroppedFrame = 16,
    };
    // Idle; the deck's video is viewed (between beginViewing and endViewing); frames from
    // disk are shown (between beginDisplay and endDisplay).
    enum OperationMode : int { ModeIdle = 0, ModeViewing = 1, ModeDisplaying = 2 };
    enum PresetFrame : int { PresetIdle = 0, PresetUnavailable = 1 };

    // Reports an asynchronous state change from any thread of the device. A device keeps the
    // state valid until notifyMessageCallbackProcessed(id) comes, and uses a negative id for
    // reports that need no answer.
    typedef void (*MessageCallback)(void* param, ZuiVideoHardwareState* state, int id);
    // Called by a device on the event-loop thread during a long operation; a non-zero answer
    // asks it to stop, and the operation then answers ErrUserAbort.
    typedef int (*UIRefreshCallback)(void* param, const ZuiVideoHardwareState* state);
    // The progress of a purge: a text and the fraction done; a non-zero answer aborts.
    typedef int (*ProgressCallback)(void* data, const char* text, float fraction);

    ZuiVideoHardware();
    // Every device defines its own destructor; this one then deletes the queued messages.
    virtual ~ZuiVideoHardware() = 0;
    ZuiVideoHardware(const ZuiVideoHardware&) = delete;
    ZuiVideoHardware& operator=(const ZuiVideoHardware&) = delete;

    // ----- Device operations, answering an ErrorCode unless said otherwise.

    // "Unknown hardware".
    virtual ZuiName getDescription() const;
    // A device stores the deck's status bits.
    virtual int getStatus(unsigned int* status);
    virtual int eject();
    virtual int stop();
    // What stop answers.
    virtual int pause();
    virtual int play();
    virtual int playReverse();
    virtual int rewind();
    virtual int fastForward();
    virtual int shuttle(float speed);
    // Cues the deck the given frames (negative: back) from its timecode: the failure of
    // getVtrTimecode, else what cueToTimecode answers.
    virtual int step(int frames);
    virtual int standby(bool on);
    virtual int getVtrTimecode(int* timecode, ZuiTimecodeMode* mode);
    virtual int cueToTimecode(const int& timecode, const ZuiTimecodeMode& mode);
    // Captures `duration` frames (0: until stopped) from the in frame into the directory as
    // frames of the clip; *endFrame receives the frame count of the last frame reached.
    virtual int capture(const int& in, const int& duration, const ZuiTimecodeMode& mode,
                        const ZuiName& directory, const ZuiName& clip, int* endFrame);
    // Deletes the frame files of a captured sequence, then its emptied directory: 0, 1 (no
    // range, not ".yuv", or a file that could not be removed) or 5 (aborted through the
    // progress callback; files deleted before stay deleted).
    virtual int purge(const ZuiName& sequence, ProgressCallback progress, void* data);
    virtual int record(const int& in, const int& duration, const ZuiTimecodeMode& mode, bool flag);
    // A device stores the frame size and the bytes of one pixel group with the pixels in it
    // (a frame takes width x height x groupBytes / groupPixels bytes), and the format and
    // field information where those pointers are not null.
    virtual int getFrameProperties(int* width, int* height, int* groupBytes, int* groupPixels,
                                   ZuiVHPixelFormat* format, ZuiVHFieldInfo* fieldInfo);
    virtual int showFrame(const ZuiRefBuffer* frame, ZuiRefBuffer* second, bool flag1, int* out1,
                          int* out2, bool flag2);
    virtual int beginViewing();
    virtual int endViewing();
    virtual int beginDisplay();
    virtual int endDisplay();
    virtual int live();
    virtual int black();
    // The receiver of a message with that id has processed it.
    virtual void notifyMessageCallbackProcessed(int id);
    virtual OperationMode getOperationMode() const;
    virtual void setOperationMode(OperationMode mode);
    virtual ZuiVHMemCache* getCache();
    virtual const ZuiVHMemCache* getCache() const;
    // A new handle of the buffer the device shows (the caller deletes it) and the playlist
    // frame it came from; the base clears *frame and answers null.
    virtual ZuiRefBuffer* getBlitBuffer(ZuiVHPLFrame** frame);
    // Shows the preset frame: showFrame's status, or ErrFailed without one.
    virtual int showPresetFrame(PresetFrame which);
    // The preset frame of the device's current frame properties, at least minimumSize
    // bytes, through the frame cache: a new handle the caller deletes, or null.
    virtual ZuiRefBuffer* getPresetBuffer(PresetFrame which, int minimumSize);
    // The installation's file of a preset frame, or the null name for another preset or
    // another format than 4:2:2.
    virtual ZuiName getPresetFile(PresetFrame which, int width, int height, int groupBytes,
                                  int groupPixels, ZuiVHPixelFormat format);
    virtual int enumerateRasters(ZuiPArray<ZuiVHRasterType>* rasters, int* current);
    virtual int setVideoMode(const ZuiName& mode);
    // 1.
    virtual int getScaleFactor();

    // ----- Shared by every device.

    ZuiVideoHardwareState* getState() { return &m_state; }
    const ZuiVideoHardwareState* getState() const { return &m_state; }

    // Appends a message to the queue, which takes ownership; any thread.
    void postMessage(ZuiVideoHardwareMsg* msg);
    // The whole queue, oldest first, leaving it empty; the caller owns the list.
    ZuiVideoHardwareMsg* acquireMessages();
    // Deletes every message of a list.
    static void deleteMessages(ZuiVideoHardwareMsg* list);

    // The message callback's words are atomic: device threads read them while the event-loop
    // thread sets or clears them (a receiver that goes clears its callback).
    void setMessageCallback(MessageCallback callback, void* param);
    MessageCallback getMessageCallback() const { return m_messageCallback.load(); }
    void* getMessageCallbackParam() const { return m_messageParam.load(); }
    void setUIRefreshCallback(UIRefreshCallback callback, void* param);
    UIRefreshCallback getUIRefreshCallback() const { return m_refreshCallback; }
    void* getUICallbackParam() const { return m_refreshParam; }

    ZuiVHPlaylist* getPlaylist() { return &m_playlist; }
    const ZuiVHPlaylist* getPlaylist() const { return &m_playlist; }
    // The play position goes back to the first frame of the first segment.
    void resetPlaylist();
    // The frame at the play position, which then advances; past the last frame the walk
    // starts again from the first segment when wrap is set (once per call), else it answers
    // null.
    ZuiVHPLFrame* getNextPlaylistFrame(bool wrap);
    // Reads into the frame cache the frame a look-ahead distance past the play position;
    // successive calls look 200 to 259 frames ahead, cyclically. Whether a frame was read.
    bool playlistPrefetch(int size, int alignment);
    // The play position: segment and frame within it.
    int playlistSegment() const { return m_segment; }
    int playlistFrame() const { return m_frame; }

    bool getAllowHDModes() const { return m_allowHDModes; }
    void setAllowHDModes(bool allow) { m_allowHDModes = allow; }

private:
    ZuiVideoHardwareState m_state;
    ZuiVideoHardwareMsg* m_head = nullptr;
    ZuiVideoHardwareMsg* m_tail = nullptr;
    ZuiLockWord m_queueLock{0};
    std::atomic<MessageCallback> m_messageCallback{nullptr};
    std::atomic<void*> m_messageParam{nullptr};
    UIRefreshCallback m_refreshCallback = nullptr;
    void* m_refreshParam = nullptr;
    ZuiVHPlaylist m_playlist;
    int m_segment = 0;
    int m_frame = 0;
    OperationMode m_mode = ModeIdle;
    ZuiVHMemCache m_cache;
    bool m_allowHDModes = false;
};
