// The base of every video device: the operations no device offers unless it says so, the
// message queue, the playlist walk and its prefetcher, the preset frames and the purge.
#include "ZuiVideoHardware.h"

#include "ZuiFile.h"
#include "ZuiRefBuffer.h"
#include "ZuiSys.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Gives a video device its default behaviour and the machinery devices share. The basic operations
// answer ErrNotSupported, while pause and step are built on other operations and start working
// once a device supplies those. Messages pass through a linked list guarded by m_queueLock. The
// playlist walk and the prefetcher share the position in m_segment and m_frame, which they use
// without a lock. Prefetched and preset frames are both read through the device's memory cache.
ZuiVideoHardwareState::~ZuiVideoHardwareState() {}

ZuiVideoHardwareMsg::~ZuiVideoHardwareMsg() {}

ZuiVideoHardware::ZuiVideoHardware() {}

ZuiVideoHardware::~ZuiVideoHardware() {
    // The list is detached under the lock and deleted after its release, so no message destructor
    // runs with the lock held.
    ZuiLock::acquire(m_queueLock);
    ZuiVideoHardwareMsg* list = m_head;
    m_head = nullptr;
    ZuiLock::release(m_queueLock);
    deleteMessages(list);
}

// ---------------------------------------------------------------------------------------
// Device operations: none is offered by the base.

ZuiName ZuiVideoHardware::getDescription() const {
    return ZuiName("Unknown hardware");
}

int ZuiVideoHardware::getStatus(unsigned int*) {
    return ErrNotSupported;
}
int ZuiVideoHardware::eject() {
    return ErrNotSupported;
}
int ZuiVideoHardware::stop() {
    return ErrNotSupported;
}
// A device that has no pause of its own stops instead, and the caller gets the status of stop.
int ZuiVideoHardware::pause() {
    return stop();
}
int ZuiVideoHardware::play() {
    return ErrNotSupported;
}
int ZuiVideoHardware::playReverse() {
    return ErrNotSupported;
}
int ZuiVideoHardware::rewind() {
    return ErrNotSupported;
}
int ZuiVideoHardware::fastForward() {
    return ErrNotSupported;
}
int ZuiVideoHardware::shuttle(float) {
    return ErrNotSupported;
}

int ZuiVideoHardware::step(int frames) {
    int timecode = 0;
    ZuiTimecodeMode mode;
    // A nonzero status returns before mode, which has no initial value, is read.
    if (int status = getVtrTimecode(&timecode, &mode)) return status;
    // The sum is plain and a negative count steps back: timecode 100 with -5 cues to 95, in the
    // mode just read.
    return cueToTimecode(timecode + frames, mode);
}

int ZuiVideoHardware::standby(bool) {
    return ErrNotSupported;
}
int ZuiVideoHardware::getVtrTimecode(int*, ZuiTimecodeMode*) {
    return ErrNotSupported;
}
int ZuiVideoHardware::cueToTimecode(const int&, const ZuiTimecodeMode&) {
    return ErrNotSupported;
}
int ZuiVideoHardware::capture(const int&, const int&, const ZuiTimecodeMode&, const ZuiName&,
                              const ZuiName&, int*) {
    return ErrNotSupported;
}
int ZuiVideoHardware::record(const int&, const int&, const ZuiTimecodeMode&, bool) {
    return ErrNotSupported;
}
int ZuiVideoHardware::getFrameProperties(int*, int*, int*, int*, ZuiVHPixelFormat*,
                                         ZuiVHFieldInfo*) {
    return ErrNotSupported;
}
int ZuiVideoHardware::showFrame(const ZuiRefBuffer*, ZuiRefBuffer*, bool, int*, int*, bool) {
    return ErrNotSupported;
}
int ZuiVideoHardware::beginViewing() {
    return ErrNotSupported;
}
int ZuiVideoHardware::endViewing() {
    return ErrNotSupported;
}
int ZuiVideoHardware::beginDisplay() {
    return ErrNotSupported;
}
int ZuiVideoHardware::endDisplay() {
    return ErrNotSupported;
}
int ZuiVideoHardware::live() {
    return ErrNotSupported;
}
int ZuiVideoHardware::black() {
    return ErrNotSupported;
}
void ZuiVideoHardware::notifyMessageCallbackProcessed(int) {}

ZuiVideoHardware::OperationMode ZuiVideoHardware::getOperationMode() const {
    return m_mode;
}
void ZuiVideoHardware::setOperationMode(OperationMode mode) {
    m_mode = mode;
}
ZuiVHMemCache* ZuiVideoHardware::getCache() {
    return &m_cache;
}
const ZuiVHMemCache* ZuiVideoHardware::getCache() const {
    return &m_cache;
}

ZuiRefBuffer* ZuiVideoHardware::getBlitBuffer(ZuiVHPLFrame** frame) {
    // Cleared so that the caller does not go on with an old frame pointer when there is no buffer.
    if (frame) *frame = nullptr;
    return nullptr;
}

int ZuiVideoHardware::enumerateRasters(ZuiPArray<ZuiVHRasterType>*, int*) {
    return ErrNotSupported;
}
int ZuiVideoHardware::setVideoMode(const ZuiName&) {
    return ErrNotSupported;
}
int ZuiVideoHardware::getScaleFactor() {
    return 1;
}

// ---------------------------------------------------------------------------------------
// Purge

int ZuiVideoHardware::purge(const ZuiName& sequence, ProgressCallback progress, void* data) {
    ZuiName prefix, suffix, range, format, offset, placeholder;
    ZuiFile::splitFileName(sequence, prefix, suffix, range, format, offset, placeholder);
    // Refuses a name without a frame range or with another suffix before any file is touched.
    if (range.isNull() || suffix != ZuiName(".yuv")) return ErrFailed;

    ZuiIArray<float> frames;
    // Only the count is used below. With a count of 0 the loop and the directory removal are both
    // skipped and the purge still reports completion.
    const int count = ZuiFile::rangeToArray(frames, range.text());
    // The frames are counted from the last to the first: the name of the i-th maps i through
    // the range embedded in the sequence name.
    int result = ErrNone;
    std::string lastPath;
    for (int i = count; i >= 1 && result == ErrNone; i--) {
        // Progress is reported before each deletion: four frames give 0, 0.25, 0.5 and 0.75, and 1
        // follows at the end. A nonzero answer aborts with this frame still on disk; those deleted
        // before it are gone.
        if (progress && progress(data, "Purging... ", float(count - i) / float(count)))
            result = ErrUserAbort;
        if (result != ErrNone) break;
        int valid = 0;
        const ZuiName name = ZuiFile::replaceFrameNumber(sequence, float(i), valid);
        char local[ZuiFile::maxPath];
        if (!ZuiFile::localFileName(local, name.text())) {
            result = ErrFailed; // a name too long for any file
            break;
        }
        lastPath = local;
        struct stat st;
        // A frame that does not exist is no error. lstat looks at a symbolic link itself, so a
        // link whose target is missing is removed too, and unlink leaves a target alone.
        if (lstat(local, &st) == 0 && unlink(local) != 0) result = ErrFailed;
    }
    // After an abort or a failure the directory is left in place.
    if (result != ErrNone) return result;

    // The directory of the first frame, when emptied by now.
    const size_t cut = lastPath.find_last_of("/\\");
    // The loop counts down, so lastPath is the name made for frame 1. rmdir refuses a directory
    // that still holds anything, and that refusal is ignored on purpose of the test above: cut > 0
    // keeps the root directory out.
    if (cut != std::string::npos && cut > 0) rmdir(lastPath.substr(0, cut).c_str());
    if (progress) progress(data, "Complete.", 1.0f);
    return ErrNone;
}

// ---------------------------------------------------------------------------------------
// Messages and callbacks

void ZuiVideoHardware::postMessage(ZuiVideoHardwareMsg* msg) {
    // The queue takes the message over. Whoever acquires the list must delete it, and the
    // destructor deletes what is still queued.
    if (!msg) return;
    // Ends the list here even if the message carries an old link.
    msg->next = nullptr;
    ZuiLock::acquire(m_queueLock);
    // The tail is stale once the queue was taken: it is read only behind a head.
    if (m_head)
        m_tail->next = msg;
    else
        m_head = msg;
    m_tail = msg;
    ZuiLock::release(m_queueLock);
}

// Takes the whole queue at once, in posting order, and leaves it empty. The caller can then work
// through the list without the lock, while device threads go on posting, and hands it to
// deleteMessages afterwards.
ZuiVideoHardwareMsg* ZuiVideoHardware::acquireMessages() {
    ZuiLock::acquire(m_queueLock);
    ZuiVideoHardwareMsg* list = m_head;
    m_head = nullptr;
    ZuiLock::release(m_queueLock);
    return list;
}

void ZuiVideoHardware::deleteMessages(ZuiVideoHardwareMsg* list) {
    while (list) {
        // Read before the delete, which destroys the link.
        ZuiVideoHardwareMsg* next = list->next;
        delete list;
        list = next;
    }
}

void ZuiVideoHardware::setMessageCallback(MessageCallback callback, void* param) {
    // Cleared first and published after its parameter, so that a device thread reading the
    // callback and then the parameter meets the new callback only with its parameter.
    m_messageCallback.store(nullptr);
    m_messageParam.store(param);
    m_messageCallback.store(callback);
}

void ZuiVideoHardware::setUIRefreshCallback(UIRefreshCallback callback, void* param) {
    m_refreshCallback = callback;
    m_refreshParam = param;
}

// ---------------------------------------------------------------------------------------
// Playlist walk

void ZuiVideoHardware::resetPlaylist() {
    m_segment = 0;
    m_frame = 0;
}

ZuiVHPLFrame* ZuiVideoHardware::getNextPlaylistFrame(bool wrap) {
    const int n = m_playlist.getNumSegments();
    // Also covers a playlist without segments, and one that has become shorter than the current
    // position.
    if (m_segment >= n) return nullptr;
    bool wrapped = false;
    // m_frame is the next frame to hand out, so after a segment's last frame it equals the count
    // and is resolved here on the next call. A loop rather than a single test lets the walk pass
    // over empty segments.
    while (m_frame >= m_playlist.getSegment(m_segment)->getNumFrames()) {
        m_frame = 0;
        if (++m_segment < n) continue;
        // The position returns to the start even when the walk ends, so the call after a null
        // begins the playlist again.
        m_segment = 0;
        // At most one wrap, so that a playlist of empty segments ends the walk.
        if (!wrap || wrapped) return nullptr;
        wrapped = true;
    }
    return m_playlist.getSegment(m_segment)->getFrame(m_frame++);
}

namespace {
// How far ahead of the play position the next prefetch looks; shared by every device.
std::atomic<int> prefetchAhead{200};
} // namespace

bool ZuiVideoHardware::playlistPrefetch(int size, int alignment) {
    const int n = m_playlist.getNumSegments();
    if (m_segment >= n) return false;
    bool fetched = false;
    // Without a frame the remainder below would divide by zero and the search would find no
    // segment to stop at.
    if (m_playlist.getNumFrames() > 0) {
        // Walks forward from the current segment, the first coming after the last, to the
        // segment the look-ahead falls in; whole rounds of the playlist are skipped.
        long k = long(prefetchAhead.load(std::memory_order_relaxed)) + m_frame;
        // With segments of 100 and 50 frames, position 10 in the second and a look-ahead of 200,
        // 210 becomes 60. The second segment takes off 50, which leaves frame 10 of the first.
        k %= m_playlist.getNumFrames();
        int s = m_segment;
        while (k >= m_playlist.getSegment(s)->getNumFrames()) {
            k -= m_playlist.getSegment(s)->getNumFrames();
            s = (s + 1) % n;
        }
        ZuiVHPLFrame* frame = m_playlist.getSegment(s)->getFrame(int(k));
        printf("Prefetching frame \"%s\"\n", frame->getFileName().text());
        // The call is made for its effect on the cache, which may keep a handle of its own; the
        // one returned is deleted at once. A failed read gives null, which delete accepts, and
        // still counts as fetched.
        delete frame->getBuffer(size, alignment, nullptr, &m_cache);
        fetched = true;
    }
    int next = prefetchAhead.load(std::memory_order_relaxed) + 1;
    // The look-ahead runs from 200 to 259 and starts over, moving on even when the playlist has no
    // frames. Load and store are separate steps, so two devices calling together may use the same
    // value.
    prefetchAhead.store(next > 259 ? 200 : next, std::memory_order_relaxed);
    return fetched;
}

// ---------------------------------------------------------------------------------------
// Preset frames

ZuiName ZuiVideoHardware::getPresetFile(PresetFrame which, int width, int height, int groupBytes,
                                        int groupPixels, ZuiVHPixelFormat format) {
    if ((which != PresetIdle && which != PresetUnavailable) || format != VHPixelYUV422)
        return ZuiName::nullName;
    // The folder follows the packing of a pixel group: 4 bytes for 2 pixels is "8bit/". An
    // unlisted packing adds no folder.
    const char* depth = groupBytes == 4 && groupPixels == 2    ? "8bit/"
                        : groupBytes == 5 && groupPixels == 2  ? "10bit/"
                        : groupBytes == 16 && groupPixels == 6 ? "10bitDVS/"
                                                               : "";
    // An idle 8-bit frame of 1920 by 1080 is frames/idle/yuv422/8bit/w1920h1080.yuv, put directly
    // behind the install path with no separator added.
    return ZuiName::sprintf("%sframes/%s/yuv422/%sw%dh%d.yuv", ZuiSys::installPath(),
                            which == PresetIdle ? "idle" : "unavailable", depth, width, height);
}

ZuiRefBuffer* ZuiVideoHardware::getPresetBuffer(PresetFrame which, int minimumSize) {
    int width = 0, height = 0, groupBytes = 0, groupPixels = 0;
    ZuiVHPixelFormat format = VHPixelYUV422;
    // The base answers ErrNotSupported here, so a device has preset frames only if it reports its
    // frame properties.
    if (getFrameProperties(&width, &height, &groupBytes, &groupPixels, &format, nullptr) != 0)
        return nullptr;
    const ZuiName file = getPresetFile(which, width, height, groupBytes, groupPixels, format);
    if (file.isNull() || groupPixels <= 0) return nullptr;
    // Multiplied in 64 bits before dividing, as a group may not hold a whole number of bytes per
    // pixel: 1920 by 1080 at 16 bytes for 6 pixels gives 5529600. The test above rules out a
    // division by zero.
    int64_t size = int64_t(width) * height * groupBytes / groupPixels;
    // A larger minimum also raises what is read from disk, so a file shorter than it gives null.
    if (size < minimumSize) size = minimumSize;
    if (size <= 0 || size > INT_MAX) return nullptr;
    return getCache()->getBuffer(file, int(size), 65536, nullptr);
}

int ZuiVideoHardware::showPresetFrame(PresetFrame which) {
    ZuiRefBuffer* buffer = getPresetBuffer(which, 0);
    int status = ErrFailed;
    if (buffer && buffer->getBuffer())
        status = showFrame(buffer, nullptr, false, nullptr, nullptr, false);
    // The handle goes as soon as showFrame returns, so a device that shows the frame for longer
    // must hold a handle of its own.
    delete buffer;
    return status;
}
