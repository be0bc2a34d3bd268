// The writer base: the crop spliced into the secondary chain, the pixel format, the answers of
// the secondary output and the frame's file.
#include "ZuxImageWriter.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiMemPool.h"
#include "ZuiMessageOrder.h"
#include "ZuiReInterlace.h"
#include "ZuiSys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
const char* const emptyImage = "nothing to write: the image is empty";
} // namespace

ZuxFrameFile::~ZuxFrameFile() {
    file.close();
    out.discard();
}

bool ZuxFrameFile::finish(std::string&) {
    return true;
}

// The files handed over. Each gets a thread that runs the record's finish(), then waits for
// its turn (every file handed over before it put in place or dropped), closes the file and
// puts it in place. The list itself is the handing thread's; the thread of a file shares
// only the turn, under the lock, and its own entry, which the handing thread reads after
// joining it.
struct ZuxImageWriter::Handed {
    std::unique_ptr<ZuxFrameFile> file;
    std::string name;     // the target, for the message
    // The target in the one form paths are compared in (samePath), made on the handing
    // thread when first compared: a frame's readers may compare it several times.
    mutable std::string comparable;
    ZuxImageWriter* owner; // null once the writer is gone
    unsigned long identity;
    long turn;
    std::thread thread;
    bool ok = true;
    std::string what;
};

namespace {

struct HandOver {
    std::mutex lock;
    std::condition_variable next;
    long handed = 0, placed = 0; // turns given out; turns done (under lock)
    std::deque<ZuxImageWriter::Handed*> pending; // the handing thread's
    // The thread that hands files over: messages of other threads wait for nothing.
    std::atomic<std::thread::id> hander{};
    std::atomic<bool> overlap{false};
    bool settling = false; // on the handing thread: reports of a settle are being made
};

// Never destroyed: a file's thread may still run while the process ends.
HandOver& handOver() {
    static HandOver* h = new HandOver;
    return *h;
}

void finishHanded(ZuxImageWriter::Handed* h, HandOver* ho) {
    errno = 0;
    h->ok = h->file->finish(h->what);
    {
        std::unique_lock<std::mutex> lock(ho->lock);
        ho->next.wait(lock, [&] { return ho->placed == h->turn; });
    }
    ZuxFrameFile& f = *h->file;
    errno = 0;
    if (h->ok && f.file.isOpen() && f.file.close() != 0) {
        h->ok = false;
        h->what = std::strerror(errno ? errno : EIO);
    }
    if (h->ok && f.out.commit() != 0) {
        h->ok = false;
        h->what = f.out.reason();
    }
    if (!h->ok) {
        f.file.close();
        f.out.discard();
    }
    {
        std::lock_guard<std::mutex> lock(ho->lock);
        ho->placed++;
    }
    ho->next.notify_all();
}

// The files handed over, oldest first, up to and including the last one that `which`
// answers true for.
template <class Which> void settleThrough(Which which) {
    HandOver& ho = handOver();
    if (std::this_thread::get_id() != ho.hander.load(std::memory_order_relaxed) || ho.settling ||
        ho.pending.empty())
        return;
    size_t upTo = 0;
    for (size_t k = 0; k < ho.pending.size(); k++)
        if (which(*ho.pending[k])) upTo = k + 1;
    ho.settling = true;
    for (size_t k = 0; k < upTo; k++) {
        ZuxImageWriter::Handed* h = ho.pending.front();
        ho.pending.pop_front();
        if (h->thread.joinable()) h->thread.join();
        ZuxImageWriter::reportHanded(*h);
        delete h;
    }
    ho.settling = false;
}

// The files handed over, up to and including the last one of `owner` (all for null).
void settle(const ZuxImageWriter* owner) {
    settleThrough([owner](const ZuxImageWriter::Handed& h) { return !owner || h.owner == owner; });
}

// A path in one form for comparing (the file need not exist yet).
std::string samePath(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(name, ec);
    return ec ? name : p.string();
}

void settleBeforeMessage() {
    settle(nullptr);
}

// Messages of later work wait for the failures of the files handed over before it.
[[maybe_unused]] const bool hooked = [] {
    zuiSetBeforeMessage(settleBeforeMessage);
    return true;
}();

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuxImageWriter, "ZuxImageWriter", ZuiIOutput);

unsigned char* ZuxStripBytes::reserve(size_t n) {
    if (n > m_size) {
        release();
        m_data = static_cast<unsigned char*>(ZuiMemPool::c_mallocStreamed(n));
        m_size = n;
    }
    return m_data;
}

void ZuxStripBytes::swap(ZuxStripBytes& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
}

void ZuxStripBytes::release() {
    if (m_data) ZuiMemPool::c_freeStreamed(m_data);
    m_data = nullptr;
    m_size = 0;
}

ZuxImageWriter::ZuxImageWriter() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_pixelFormat = addPlug(ZuiName("pixelFormat"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_pixelFormat->set("as-is");
    m_pixelFormat->setNotify(1);
    m_internalPixelFormat =
        addPlug(ZuiName("_internalPixelFormat"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_internalPixelFormat->set(pixelFormatMask(m_pixelFormat->asString()));

    // Input, re-interlacing node, crop to the frame, secondary input, secondary output.
    m_crop = new ZuiNCrop;
    addChild(m_crop);
    m_crop->getPlug("_trueCrop")->set(1);
    m_secIn->disconnect();
    m_crop->getIn()->connect(m_reInterlace->getOut());
    m_secIn->connect(m_crop->getOut());

    // The identity, the region and the channels of what is written are the writer's own.
    ZuiIPlug* so = m_secOut;
    lockPlugs({so->cacheId(), so->roi(), so->mask()});
    so->roi()->addDependencies({so->width(), so->height()});
    so->mask()->addDependency(so->active());
    so->cacheId()->addDependencies({m_secIn->cacheId(), m_imageName});
    m_enableRI->set(1);
}

ZuxImageWriter::~ZuxImageWriter() {
    // The subclass's part is gone by now: only the file is left to drop, and the files
    // handed over to be reported.
    for (Handed* h : handOver().pending)
        if (h->owner == this) h->owner = nullptr;
    settle(nullptr);
    m_frameFile.reset();
    m_file.close();
    m_out.discard();
}

void ZuxImageWriter::overlapFrames(bool on) {
    HandOver& ho = handOver();
    ho.overlap.store(on, std::memory_order_relaxed);
    if (on) return;
    if (std::this_thread::get_id() == ho.hander.load(std::memory_order_relaxed) && !ho.settling) {
        std::vector<ZuxImageWriter*> owners;
        for (const Handed* h : ho.pending)
            if (h->owner && std::find(owners.begin(), owners.end(), h->owner) == owners.end())
                owners.push_back(h->owner);
        for (ZuxImageWriter* w : owners) w->releaseWrittenStrips();
    }
    settleFrames();
}

void ZuxImageWriter::settleFrames() {
    settle(nullptr);
}

void ZuxImageWriter::settleFile(const char* name) {
    if (!name || !*name) return;
    std::string wanted; // made on the first file compared: most calls find none pending
    settleThrough([&](const Handed& h) {
        if (wanted.empty()) wanted = samePath(name);
        if (h.comparable.empty()) h.comparable = samePath(h.name);
        return h.comparable == wanted;
    });
}

void ZuxImageWriter::reportHanded(const Handed& h) {
    if (h.ok) return;
    ZuiSys::error("%E%s: %s\n", h.name.c_str(), h.what.c_str());
    // The identity the file was written for fails, as failFile would have made it.
    if (h.owner && h.owner->m_identities == h.identity) {
        h.owner->m_imageName->setError(1);
        h.owner->m_failed = true;
    }
}

void ZuxImageWriter::setFrameFile(std::unique_ptr<ZuxFrameFile> file) {
    m_frameFile = std::move(file);
}

bool ZuxImageWriter::finishLater(int finishing) {
    if (!m_frameFile) return commitFile();
    HandOver& ho = handOver();
    // At most `finishing` files of this writer are being finished while it makes the next:
    // the oldest of those it handed over before are settled first.
    const size_t kept = size_t(std::max(finishing, 1)) - 1;
    size_t mine = 0;
    for (const Handed* q : ho.pending) mine += q->owner == this;
    size_t settled = mine > kept ? mine - kept : 0;
    settleThrough([&](const Handed& q) { return q.owner == this && settled > 0 && settled--; });
    Handed* h = new Handed;
    h->file = std::move(m_frameFile);
    h->name = fileName();
    h->owner = this;
    h->identity = m_identities;
    h->turn = ho.handed++;
    ho.hander.store(std::this_thread::get_id(), std::memory_order_relaxed);
    try {
        h->thread = std::thread(finishHanded, h, &ho);
    } catch (const std::system_error&) {
        // No thread to be had: the file is finished here, after those handed before it.
        finishHanded(h, &ho);
    }
    ho.pending.push_back(h);
    if (ho.overlap.load(std::memory_order_relaxed)) return true;
    settle(this);
    return !m_failed;
}

ZuiBytes* ZuxImageWriter::addBytesNode() {
    ZuiBytes* bytes = new ZuiBytes;
    addChild(bytes);
    m_secIn->disconnect();
    bytes->getIn()->connect(m_crop->getOut());
    m_secIn->connect(bytes->getOut());
    return bytes;
}

int ZuxImageWriter::pixelFormatMask(const ZuiName& text) {
    if (text.lowerCase() == ZuiName("as-is")) return -1;
    return ZuiIBuf::strToMask(text.text());
}

int ZuxImageWriter::notify(ZuiPlug* p) {
    if (p == m_pixelFormat) m_internalPixelFormat->set(pixelFormatMask(p->asString()));
    return ZuiIOutput::notify(p);
}

const char* ZuxImageWriter::fileName() const {
    const char* name = m_imageName->asString().text();
    return name ? name : "";
}

ZuiName ZuxImageWriter::fileIdentity(const char* params) {
    // A writer has no script function: named by its input and its file, then what the
    // concrete writer adds.
    return ZuiName::sprintf("%s(%s, \"%s\"%s)", thisClassName().text(),
                            m_secIn->getCacheId().text(), fileName(), params ? params : "");
}

ZuiName ZuxImageWriter::identity() {
    return fileIdentity();
}

ZuiIRect ZuxImageWriter::frameRect() {
    return ZuiIRect(0, 0, m_secOut->getWidth(), m_secOut->getHeight());
}

int ZuxImageWriter::channelMask() {
    return m_secOut->getActive() & m_writableChannels;
}

int ZuxImageWriter::eval(ZuiPlug* p) {
    ZuiIPlug* so = m_secOut;
    if (p->isValid()) {
        // Answered by the subclass.
    } else if (p == so->cacheId()) {
        // A new identity starts a new file.
        dropFile();
        m_identities++;
        m_imageName->setError(0);
        m_failed = m_done = false;
        newIdentity();
        p->set(identity().compress());
    } else if (p == so->roi()) {
        m_roi = frameRect();
        p->set(static_cast<void*>(&m_roi));
    } else if (p == so->mask()) {
        p->set(channelMask());
    }
    return ZuiIOutput::eval(p);
}

void ZuxImageWriter::stripMemory(void*& colour, float*& depth, int&, int&, int, int n) {
    // Rows of the frame's width (the region delivered).
    const ZuiIRect frame = frameRect();
    const size_t pixels = size_t(std::max(frame.x2 - frame.x1, 0)) * size_t(n);
    m_stripColour.resize(pixels * 4 * size_t(m_secOut->getBytes()));
    colour = m_stripColour.data();
    if (m_secOut->getActive() & m_writableChannels & ZuiIBuf::Depth) {
        m_stripDepth.resize(pixels);
        depth = m_stripDepth.data();
    }
}

void ZuxImageWriter::releaseStrips() {
    std::vector<unsigned char>().swap(m_stripColour);
    std::vector<float>().swap(m_stripDepth);
}

void ZuxImageWriter::writeStrip(ZuiIBuf&) {}

void ZuxImageWriter::bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip,
                               int y, int n) {
    colour = nullptr;
    depth = nullptr;
    colourSkip = depthSkip = 0;
    m_secOut->cacheId()->asVoid();
    // Rows below those written: a new pass over an unfinished file, which starts it afresh.
    if (m_started && !m_done && !m_failed && y < m_nextRow) dropFile();
    if (!m_started && !m_failed && !m_done) {
        if (frameRect().isEmpty()) {
            // Rows of no width: no format holds them.
            failFile(emptyImage);
        } else {
            m_started = true;
            m_nextRow = 0;
            startFile();
        }
    }
    if (m_failed || m_done) {
        releaseStrips();
        return;
    }
    stripMemory(colour, depth, colourSkip, depthSkip, y, n);
}

void ZuxImageWriter::endOutput(int failed) {
    if (m_failed || m_done || !m_started) return;
    if (failed) {
        // An interrupted frame leaves the target as it was; the next pass starts again.
        dropFile();
        return;
    }
    ZuiIBuf* strip = m_secOut->getOBuf();
    if (!strip || !strip->colorPtr) return;
    writeStrip(*strip);
    if (!m_failed) m_nextRow = std::max(m_nextRow, strip->firstRow + strip->rowCount);
}

int ZuxImageWriter::endExec() {
    const int sum = ZuiIOutput::endExec();
    m_secOut->cacheId()->asVoid(); // a new identity clears the last frame's state
    if (!m_started && !m_failed && !m_done && !checkInterrupt() && m_secOut->getEnable() > 0 &&
        frameRect().isEmpty())
        failFile(emptyImage);
    return sum;
}

bool ZuxImageWriter::finishFile() {
    if (!commitFile()) return false;
    m_done = true;
    releaseStrips();
    return true;
}

const char* ZuxImageWriter::errorText() {
    return std::strerror(errno ? errno : EIO);
}

namespace {

template <class Op, class Ptr> bool transferAll(Op op, int fd, Ptr p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t k = op(fd, p, n, at);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (k == 0) {
            errno = EIO;
            return false;
        }
        p += k;
        n -= size_t(k);
        at += k;
    }
    return true;
}

} // namespace

bool ZuxImageWriter::writeAt(int fd, const void* p, size_t n, off_t at) {
    return transferAll(::pwrite, fd, static_cast<const char*>(p), n, at);
}

bool ZuxImageWriter::readAt(int fd, void* p, size_t n, off_t at) {
    return transferAll(::pread, fd, static_cast<char*>(p), n, at);
}

bool ZuxImageWriter::openFile(const char* mode) {
    ZuxFrameFile& f = frameFile();
    if (f.out.begin(fileName()) != 0) {
        failFile(f.out.reason());
        return false;
    }
    errno = 0;
    // The temporary is new and empty: opened without truncation, since truncating a file
    // has ext4 write it out when it is closed, which the frame would wait for.
    if (mode && f.file.open(f.out.name(), f.out.inPlace() ? mode : "r+") != 0) {
        failFile(errorText());
        return false;
    }
    return true;
}

bool ZuxImageWriter::commitFile() {
    ZuxFrameFile& f = frameFile();
    errno = 0;
    if (f.file.isOpen() && f.file.close() != 0) {
        failFile(errorText());
        return false;
    }
    if (f.out.commit() != 0) {
        failFile(f.out.reason());
        return false;
    }
    return true;
}

void ZuxImageWriter::failFile(const char* what) {
    if (what) ZuiSys::error("%E%s: %s\n", fileName(), what);
    m_imageName->setError(1);
    m_failed = true;
    dropFile();
}

void ZuxImageWriter::dropFile() {
    closeFrame();
    ZuxFrameFile& f = frameFile();
    f.file.close();
    f.out.discard();
    m_started = false;
}
