// A video device for tests, whose answers a test sets: the status of every operation, the
// deck's status bits, activity flags, timecode and mode, the frame properties (720 x 486 at
// 4 bytes per 2 pixels unless set), the operation mode, a blit buffer, and a log of the
// calls made. Its capture writes real frame files, calling the UI-refresh callback between
// frames; its reports come from a thread of its own through the message callback, each
// waiting until the receiver says it was processed.
//
// Tests of any folder include this header (the folder video/hardware/tests on their include
// path) and have the factory make it:
//
//     ZuiScriptedHardware::installInFactory([](ZuiScriptedHardware& d) {
//         d.setStatus(ZuiScriptedHardware::OpPlay, 13);
//     });
//     ... register an interest: the factory makes the device ...
//     ZuiScriptedHardware* d = ZuiScriptedHardware::current();
//     ZuiScriptedHardware::removeFromFactory();
#pragma once

#include "ZuiRefBuffer.h"
#include "ZuiSys.h"
#include "ZuiVHFactory.h"
#include "ZuiVideoHardware.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ZuiScriptedHardware : public ZuiVideoHardware {
public:
    // The operations whose status a test sets; every one answers 0 until set.
    enum Op {
        OpGetStatus,
        OpEject,
        OpStop,
        OpPlay,
        OpPlayReverse,
        OpRewind,
        OpFastForward,
        OpShuttle,
        OpStandby,
        OpGetVtrTimecode,
        OpCueToTimecode,
        OpCapture,
        OpRecord,
        OpGetFrameProperties,
        OpShowFrame,
        OpBeginViewing,
        OpEndViewing,
        OpBeginDisplay,
        OpEndDisplay,
        OpLive,
        OpBlack,
        OpEnumerateRasters,
        OpSetVideoMode,
        OpCount
    };

    // One report of the device's thread: the state it sets, then the message id it reports
    // with (negative: no answer awaited).
    struct Report {
        int id;
        uint32_t vtrStatus;
        int timecode;
        unsigned char activityFlags[4];
    };

    // The message that a report also puts on the device's queue.
    struct Message : ZuiVideoHardwareMsg {
        explicit Message(int id) : id(id) {}
        int id;
    };

    ZuiScriptedHardware() {
        for (int& s : m_status) s = ErrNone;
    }
    ~ZuiScriptedHardware() override {
        waitReports();
        delete m_blitBuffer;
        if (current() == this) current() = nullptr;
    }

    // ----- The factory hook.

    // The device the factory made last (null once it is deleted).
    static ZuiScriptedHardware*& current() {
        static ZuiScriptedHardware* device = nullptr;
        return device;
    }
    // The factory makes scripted devices from now on, each set up by `setup` first.
    static void installInFactory(std::function<void(ZuiScriptedHardware&)> setup = {}) {
        setupFunction() = std::move(setup);
        ZuiVHFactory::setTestDeviceMaker(&make, nullptr);
    }
    static void removeFromFactory() {
        ZuiVHFactory::setTestDeviceMaker(nullptr, nullptr);
        setupFunction() = nullptr;
    }

    // ----- What a test sets.

    void setStatus(Op op, int status) { m_status[op] = status; }
    int status(Op op) const { return m_status[op]; }
    void setVtrStatus(uint32_t bits) { getState()->vtrStatus = bits; }
    void setActivityFlags(unsigned char f0, unsigned char f1, unsigned char f2, unsigned char f3) {
        unsigned char* f = getState()->activityFlags;
        f[0] = f0, f[1] = f1, f[2] = f2, f[3] = f3;
    }
    void setTimecode(int timecode, const ZuiTimecodeMode& mode) {
        getState()->timecode = timecode;
        getState()->timecodeMode = mode;
    }
    void setScaleFactor(int factor) { getState()->scaleFactor = factor; }
    void setFrameProperties(int width, int height, int groupBytes, int groupPixels,
                            ZuiVHPixelFormat format = VHPixelYUV422) {
        m_width = width, m_height = height, m_groupBytes = groupBytes;
        m_groupPixels = groupPixels, m_format = format;
    }
    // The bytes of one frame at the frame properties.
    int frameBytes() const {
        return m_groupPixels > 0 ? m_width * m_height * m_groupBytes / m_groupPixels : 0;
    }
    // The frames a capture of duration 0 (until stopped) takes when nothing stops it.
    void setOpenCaptureFrames(int frames) { m_openFrames = frames; }
    // A capture that fails with `status` after writing `frames` frames (-1: no failure).
    void setCaptureFailure(int frames, int status) {
        m_failAfter = frames;
        m_failStatus = status;
    }
    // The buffer getBlitBuffer hands out handles of (the device takes it), and its frame.
    void setBlitBuffer(ZuiRefBuffer* buffer, ZuiVHPLFrame* frame) {
        delete m_blitBuffer;
        m_blitBuffer = buffer;
        m_blitFrame = frame;
    }

    // ----- What a test reads.

    // The calls made, oldest first ("play", "cueToTimecode 150", ...).
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_calls;
    }
    // The calls joined by ", ".
    std::string callLog() const {
        std::string text;
        for (const std::string& c : calls()) text += (text.empty() ? "" : ", ") + c;
        return text;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.clear();
    }
    // The bytes of the frame shown last, and how many frames were shown.
    const std::vector<unsigned char>& lastShownFrame() const { return m_shown; }
    int shownFrames() const { return m_shownCount; }

    // ----- Reports from the device's own thread.

    // Starts a thread that makes the reports in order: each sets the state, is put on the
    // queue, and goes to the message callback; one with an id of 0 or more then waits until
    // notifyMessageCallbackProcessed(id) comes (at most `patience` seconds). A running
    // thread is waited for first.
    void report(std::vector<Report> reports, double patience = 10.0) {
        waitReports();
        m_unanswered = 0;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_processed.clear();
        }
        m_thread = std::thread([this, reports, patience] {
            for (const Report& r : reports) {
                ZuiVideoHardwareState* state = getState();
                state->vtrStatus = r.vtrStatus;
                state->timecode = r.timecode;
                for (int i = 0; i < 4; i++) state->activityFlags[i] = r.activityFlags[i];
                postMessage(new Message(r.id));
                MessageCallback callback = getMessageCallback();
                void* param = getMessageCallbackParam();
                if (!callback) continue;
                callback(param, state, r.id);
                if (r.id < 0) continue;
                std::unique_lock<std::mutex> lock(m_mutex);
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
                if (!m_answered.wait_until(lock, until,
                                           [&] { return m_processed.count(r.id) > 0; }))
                    m_unanswered++;
            }
        });
    }
    // Waits for the reporting thread; whether every awaited report was answered in time.
    bool waitReports() {
        if (m_thread.joinable()) m_thread.join();
        return m_unanswered == 0;
    }
    // The ids the receiver said it processed, in order.
    std::vector<int> processedIds() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_processedOrder;
    }

    // ----- The device.

    ZuiName getDescription() const override { return ZuiName("Scripted test device"); }
    int getStatus(unsigned int* bits) override {
        log("getStatus");
        if (m_status[OpGetStatus] == ErrNone && bits) *bits = getState()->vtrStatus;
        return m_status[OpGetStatus];
    }
    int eject() override { return simple(OpEject, "eject"); }
    int stop() override { return simple(OpStop, "stop"); }
    int play() override { return simple(OpPlay, "play"); }
    int playReverse() override { return simple(OpPlayReverse, "playReverse"); }
    int rewind() override { return simple(OpRewind, "rewind"); }
    int fastForward() override { return simple(OpFastForward, "fastForward"); }
    int shuttle(float speed) override {
        return simple(OpShuttle, "shuttle " + std::to_string(speed));
    }
    int standby(bool on) override { return simple(OpStandby, on ? "standby 1" : "standby 0"); }
    int getVtrTimecode(int* timecode, ZuiTimecodeMode* mode) override {
        log("getVtrTimecode");
        if (m_status[OpGetVtrTimecode] != ErrNone) return m_status[OpGetVtrTimecode];
        if (timecode) *timecode = getState()->timecode;
        if (mode) *mode = getState()->timecodeMode;
        return ErrNone;
    }
    int cueToTimecode(const int& timecode, const ZuiTimecodeMode& mode) override {
        log("cueToTimecode " + std::to_string(timecode) + " " + mode.name.text());
        if (m_status[OpCueToTimecode] != ErrNone) return m_status[OpCueToTimecode];
        getState()->timecode = timecode;
        getState()->timecodeMode = mode;
        return ErrNone;
    }
    // Writes <directory>/<clip>.%07d.yuv for the frames in .. in + duration - 1 (a frame of
    // frameBytes() bytes, each holding its frame number's low byte), calling the UI-refresh
    // callback between frames: a non-zero answer stops with ErrUserAbort.
    int capture(const int& in, const int& duration, const ZuiTimecodeMode& mode,
                const ZuiName& directory, const ZuiName& clip, int* endFrame) override {
        log("capture " + std::to_string(in) + " " + std::to_string(duration) + " " +
            mode.name.text() + " " + directory.text() + " " + clip.text());
        int written = 0;
        const int status = captureFrames(in, duration, directory, clip, &written);
        if (endFrame) *endFrame = in + written - 1;
        return status;
    }
    int record(const int& in, const int& duration, const ZuiTimecodeMode& mode,
               bool flag) override {
        return simple(OpRecord, "record " + std::to_string(in) + " " + std::to_string(duration) +
                                    " " + mode.name.text() + (flag ? " 1" : " 0"));
    }
    int getFrameProperties(int* width, int* height, int* groupBytes, int* groupPixels,
                           ZuiVHPixelFormat* format, ZuiVHFieldInfo* fieldInfo) override {
        log("getFrameProperties");
        if (m_status[OpGetFrameProperties] != ErrNone) return m_status[OpGetFrameProperties];
        if (width) *width = m_width;
        if (height) *height = m_height;
        if (groupBytes) *groupBytes = m_groupBytes;
        if (groupPixels) *groupPixels = m_groupPixels;
        if (format) *format = m_format;
        if (fieldInfo) *fieldInfo = VHFieldInfoNone;
        return ErrNone;
    }
    // Keeps a copy of the frame's bytes.
    int showFrame(const ZuiRefBuffer* frame, ZuiRefBuffer*, bool, int*, int*, bool) override {
        const int size = frame ? frame->getBufferSize() : 0;
        log("showFrame " + std::to_string(size));
        if (m_status[OpShowFrame] != ErrNone) return m_status[OpShowFrame];
        const unsigned char* bytes =
            frame ? static_cast<const unsigned char*>(frame->getBuffer()) : nullptr;
        m_shown.assign(bytes, bytes ? bytes + size : bytes);
        m_shownCount++;
        return ErrNone;
    }
    int beginViewing() override { return modeChange(OpBeginViewing, "beginViewing", ModeViewing); }
    int endViewing() override { return modeChange(OpEndViewing, "endViewing", ModeIdle); }
    int beginDisplay() override {
        return modeChange(OpBeginDisplay, "beginDisplay", ModeDisplaying);
    }
    int endDisplay() override { return modeChange(OpEndDisplay, "endDisplay", ModeIdle); }
    int live() override { return simple(OpLive, "live"); }
    int black() override { return simple(OpBlack, "black"); }
    void notifyMessageCallbackProcessed(int id) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.push_back("processed " + std::to_string(id));
        m_processed.insert(id);
        m_processedOrder.push_back(id);
        m_answered.notify_all();
    }
    ZuiRefBuffer* getBlitBuffer(ZuiVHPLFrame** frame) override {
        log("getBlitBuffer");
        if (frame) *frame = m_blitBuffer ? m_blitFrame : nullptr;
        return m_blitBuffer ? m_blitBuffer->clone() : nullptr;
    }
    // One raster of the frame size, named after it.
    int enumerateRasters(ZuiPArray<ZuiVHRasterType>* rasters, int* current) override {
        log("enumerateRasters");
        if (m_status[OpEnumerateRasters] != ErrNone) return m_status[OpEnumerateRasters];
        if (rasters) {
            ZuiVHRasterType* r = new ZuiVHRasterType;
            r->width = m_width;
            r->height = m_height;
            r->name = ZuiName::sprintf("%dx%d", m_width, m_height);
            rasters->append(r);
        }
        if (current) *current = 0;
        return ErrNone;
    }
    int setVideoMode(const ZuiName& mode) override {
        return simple(OpSetVideoMode, std::string("setVideoMode ") + mode.text());
    }
    int getScaleFactor() override { return getState()->scaleFactor; }

private:
    static std::function<void(ZuiScriptedHardware&)>& setupFunction() {
        static std::function<void(ZuiScriptedHardware&)> setup;
        return setup;
    }
    static ZuiVideoHardware* make(void*) {
        ZuiScriptedHardware* d = new ZuiScriptedHardware;
        if (setupFunction()) setupFunction()(*d);
        current() = d;
        return d;
    }

    void log(const std::string& call) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.push_back(call);
    }
    int simple(Op op, const std::string& call) {
        log(call);
        return m_status[op];
    }
    int modeChange(Op op, const char* call, OperationMode mode) {
        log(call);
        if (m_status[op] == ErrNone) setOperationMode(mode);
        return m_status[op];
    }

    int captureFrames(int in, int duration, const ZuiName& directory, const ZuiName& clip,
                      int* written) {
        const int status = m_status[OpCapture];
        if (status != ErrNone && m_failAfter < 0) return status;
        if (duration < 0) return ErrBadDuration;
        const int count = duration > 0 ? duration : m_openFrames;
        std::string dir = directory.text();
        if (!dir.empty() && ZuiSys::mkpath(dir.c_str(), 1) != 0) return ErrFailed;
        if (!dir.empty() && dir.back() != '/') dir += '/';
        std::vector<unsigned char> frame(size_t(frameBytes() > 0 ? frameBytes() : 0));
        for (int i = 0; i < count; i++) {
            if (i == m_failAfter) return m_failStatus;
            if (i > 0) {
                UIRefreshCallback refresh = getUIRefreshCallback();
                if (refresh && refresh(getUICallbackParam(), getState())) return ErrUserAbort;
            }
            char name[32];
            snprintf(name, sizeof name, ".%07d.yuv", in + i);
            const std::string path = dir + clip.text() + name;
            std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(in + i));
            FILE* f = fopen(path.c_str(), "wb");
            if (!f) return ErrFailed;
            const bool ok = fwrite(frame.data(), 1, frame.size(), f) == frame.size();
            if (fclose(f) != 0 || !ok) return ErrFailed;
            getState()->timecode = in + i;
            ++*written;
        }
        return ErrNone;
    }

    int m_status[OpCount];
    int m_width = 720, m_height = 486, m_groupBytes = 4, m_groupPixels = 2;
    ZuiVHPixelFormat m_format = VHPixelYUV422;
    int m_openFrames = 10;
    int m_failAfter = -1;
    int m_failStatus = ErrFailed;
    ZuiRefBuffer* m_blitBuffer = nullptr;
    ZuiVHPLFrame* m_blitFrame = nullptr;
    std::vector<unsigned char> m_shown;
    int m_shownCount = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::vector<std::string> m_calls;
    std::set<int> m_processed;
    std::vector<int> m_processedOrder;
    std::thread m_thread;
    int m_unanswered = 0;
};
