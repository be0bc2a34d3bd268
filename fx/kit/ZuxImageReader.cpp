// The reader base: the members the image output's description points at, its dependencies,
// and the answers of the image output from the concrete reader's hooks.
#include "ZuxImageReader.h"

#include "ZuiOrient.h"
#include "ZuiPixels.h"
#include "ZuiSys.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

ZUI_DEFINE_NODE_CLASS(ZuxImageReader, "ZuxImageReader", ZuiFx);

ZuxImageReader::ZuxImageReader() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_imageOut = m_out;
    describe(m_out);
}

ZuxImageReader::~ZuxImageReader() = default;

void ZuxImageReader::describe(ZuiIPlug* o) {
    o->bData()->set(static_cast<void*>(&m_bData));
    o->bPixel()->set(static_cast<void*>(&m_bPixel));
    o->timeRange()->set(static_cast<void*>(&m_timeRange));
    o->cacheId()->addDependency(m_imageName);
    o->cacheId()->addDependents({o->width(), o->height(), o->bytes(), o->active(), o->dod()});
    o->oBuf()->addDependency(o->iBuf());
}

ZuiIPlug* ZuxImageReader::addImageOutput(const char* name) {
    m_imageOut = new ZuiIPlug(ZuiName(name), ZuiPlug::Output);
    addPlug(m_imageOut, 1);
    describe(m_imageOut);
    return m_imageOut;
}

ZuiName ZuxImageReader::fileIdentity(const char* params, const char* noName) {
    const char* name = m_imageName->asString().text();
    // Named by the file and its date (a rewritten file is another image), not by arguments.
    return makeIdentity("%s(\"%s\"%s /*%d*/)", className().text(), name ? name : noName, params,
                        int(ZuiSys::fileDate(name)));
}

void ZuxImageReader::readHeader() {
    // A new file name runs the identity first, which forgets the previous file.
    m_imageOut->cacheId()->asVoid();
    readHeaderOnce();
}

int ZuxImageReader::eval(ZuiPlug* p) {
    // Only the plug asked for, and only when the concrete reader left it unanswered.
    ZuiIPlug* o = m_imageOut;
    if (p->isValid()) return ZuiNode::eval(p);
    const int* header = p == o->width()    ? &m_width
                        : p == o->height() ? &m_height
                        : p == o->bytes()  ? &m_bytes
                        : p == o->active() ? &m_mask
                                           : nullptr;
    if (p == o->cacheId()) {
        forgetFile();
        m_imageName->setError(0);
        p->set(identity());
    } else if (header) {
        readHeader();
        p->set(*header);
    } else if (p == o->dod()) {
        readHeader();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->oBuf()) {
        // A reader that filled the request in the file's rows answers the consumer's own.
        ZuiIBuf* answer = serve();
        if (answer && answer == &m_fileRows) answer = o->getIBuf();
        p->set(static_cast<void*>(answer));
    }
    return ZuiNode::eval(p);
}

ZuiIBuf* ZuxImageReader::rowRequest() {
    ZuiIBuf* request = m_imageOut->getIBuf();
    if (!request || m_rowOrder == BottomRowFirst) return request;
    readHeader();
    // Rows y0 .. y0 + n - 1 from the bottom are file rows H - y0 - n .. H - 1 - y0 from the
    // top: the strip's last row is the file's first, and each next file row is one row down.
    const int n = request->rowCount;
    m_fileRows = *request;
    m_fileRows.firstRow = m_height - request->firstRow - n;
    if (n > 1) {
        const ptrdiff_t w = m_imageOut->getRoiWidth();
        const ptrdiff_t size = zuiChannelSize(m_imageOut->getBytes());
        if (request->colorPtr) {
            const ptrdiff_t step = w * 4 + request->colorSkip;
            m_fileRows.colorPtr = static_cast<char*>(request->colorPtr) + (n - 1) * step * size;
            m_fileRows.colorSkip = -step - w * 4;
        }
        if (request->depthPtr) {
            const ptrdiff_t step = w + request->depthSkip;
            m_fileRows.depthPtr = request->depthPtr + (n - 1) * step;
            m_fileRows.depthSkip = -step - w;
        }
    }
    return &m_fileRows;
}

ZuiOrient* ZuxImageReader::turnStoredImage(ZuiIPlug* stored) {
    m_turn = new ZuiOrient;
    m_turn->setParent(this);
    m_turn->getSettings()->cacheMode()->set(0);
    m_turn->getIn()->connect(stored);
    m_out->connect(m_turn->getOut());
    return m_turn;
}

void ZuxImageReader::setQuarterTurns(int n) {
    if (m_turn && m_turn->getNTurn()->asInt() != n) m_turn->getNTurn()->set(n);
}

namespace {

// The reading ahead of the batch render: two threads, the paths waiting for them, and the
// last ones asked for. Each input of a render asks for its next frame's file, several times a
// frame; every one of them is read once. A disk answers two readings at once faster than one,
// and one thread reads a 2K 16-bit frame through in about the time eight workers take to
// read and write one: two keep ahead of them.
struct ReadAhead {
    static constexpr size_t remembered = 16, queued = 8, readers = 2;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::thread> threads;
    std::deque<std::string> waiting; // oldest first
    std::deque<std::string> asked;   // the last paths asked for: asked again, not read again
    std::atomic<bool> stop{false};
    bool on = false;
};

ReadAhead& readAheadState() {
    static ReadAhead* r = new ReadAhead; // outlives every reader; joined when turned off
    return *r;
}

// The pages of the open file `fd` in the system's file cache, -1 when the system cannot tell
// (a kernel without the cachestat call, 6.5 and later).
long long cachedPages(int fd) {
#if defined(__linux__)
    struct Range {
        uint64_t off, len; // a length of 0: to the end of the file
    } range{0, 0};
    struct Stat {
        uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
    } st{};
    constexpr long cachestatCall = 451; // its number on x86-64 and arm64 alike
    if (syscall(cachestatCall, fd, &range, &st, 0) == 0) return static_cast<long long>(st.cache);
#else
    (void)fd;
#endif
    return -1;
}

// Asks the system to read bytes [from, to) of the open file `fd` into its cache, without
// waiting for the disk: one request of the system reads at most its read-ahead window (128 KB
// by default), so the range is asked for a window at a time. False when a request failed.
bool askRange(int fd, off_t from, off_t to, const std::atomic<bool>& stop) {
    constexpr off_t window = 128 * 1024;
    for (off_t at = from; at < to && !stop.load(std::memory_order_relaxed); at += window)
        if (readahead(fd, at, size_t(std::min(window, to - at))) != 0) return false;
    return true;
}

// Asks the system to read the pages of the open file `fd` (`size` bytes) that its cache does
// not hold, each run of them in turn: a file read before and since partly let go of by the
// system is not copied through again. False when the cache cannot be asked page by page.
bool askMissing(int fd, size_t size, size_t page, const std::atomic<bool>& stop) {
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    const size_t pages = (size + page - 1) / page;
    std::vector<unsigned char> held(pages);
    const bool known = mincore(view, size, held.data()) == 0;
    munmap(view, size);
    if (!known) return false;
    for (size_t at = 0; at < pages && !stop.load(std::memory_order_relaxed);) {
        if (held[at] & 1) {
            ++at;
            continue;
        }
        size_t end = at + 1;
        while (end < pages && !(held[end] & 1)) ++end;
        if (!askRange(fd, off_t(at * page), off_t(std::min(end * page, size)), stop)) break;
        at = end;
    }
    return true;
}

// Asks the system to read the whole of a plain file into its cache; the pages stay the
// system's, so memory is the file cache's bound, not ours. Anything but a plain file (a
// device, a pipe) is left unopened: opening it may act on it. A file the cache holds whole
// costs a question; of a file at least half held, only the pages missing are asked for
// (askMissing). Otherwise the file is read through into `scratch`, as a reader of the
// whole file would read it: the system's read-ahead grows with such a reading, and fills the
// cache about twice as fast as asking for the file a read-ahead window at a time (the most
// the system reads for one request, as little as 128 KB), which is what is left where the
// cache cannot be asked about. A reading being stopped ends between requests.
void fillCache(const std::string& path, std::vector<char>& scratch, const std::atomic<bool>& stop) {
    struct stat named;
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const long page = std::max(sysconf(_SC_PAGESIZE), 4096L);
        const off_t size = st.st_size;
        const long long cached = cachedPages(fd), pages = (size + page - 1) / page;
        const bool partly = cached >= 0 && cached < pages;
        const bool mostly = partly && cached * 2 >= pages;
        if (partly && !(mostly && askMissing(fd, size_t(size), size_t(page), stop))) {
            scratch.resize(1 << 20);
            for (off_t at = 0; at < size && !stop.load(std::memory_order_relaxed);) {
                const ssize_t got = pread(fd, scratch.data(), scratch.size(), at);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                at += got;
            }
        } else if (cached < 0) {
            askRange(fd, 0, size, stop);
        }
    }
    close(fd);
}

void readAheadLoop(ReadAhead* r) {
    std::unique_lock<std::mutex> lock(r->lock);
    std::vector<char> scratch;
    for (;;) {
        r->wake.wait(lock, [r] { return r->stop || !r->waiting.empty(); });
        if (r->stop) return;
        std::string path = std::move(r->waiting.front());
        r->waiting.pop_front();
        lock.unlock();
        fillCache(path, scratch, r->stop);
        lock.lock();
    }
}

} // namespace

void ZuxImageReader::readAheadFrames(bool on) {
    ReadAhead& r = readAheadState();
    std::vector<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (r.on == on) return;
        r.on = on;
        r.waiting.clear();
        r.asked.clear();
        if (!on) {
            r.stop = true;
            ending.swap(r.threads);
        }
    }
    r.wake.notify_all();
    for (std::thread& t : ending) t.join();
    std::lock_guard<std::mutex> lock(r.lock);
    r.stop = false;
}

void ZuxImageReader::readAhead(const char* path) {
    if (!path || !*path) return;
    ReadAhead& r = readAheadState();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.on || std::find(r.asked.begin(), r.asked.end(), path) != r.asked.end()) return;
        // The threads are started with the first file: a render of one frame has none.
        while (r.threads.size() < ReadAhead::readers) {
            try {
                r.threads.emplace_back(readAheadLoop, &r);
            } catch (const std::system_error&) {
                break; // no thread to be had: those there are read, or the frames as they come
            }
        }
        if (r.threads.empty()) return;
        r.asked.emplace_back(path);
        if (r.asked.size() > ReadAhead::remembered) r.asked.pop_front();
        // A path that waited this long is for a frame read by now.
        r.waiting.emplace_back(path);
        if (r.waiting.size() > ReadAhead::queued) r.waiting.pop_front();
    }
    r.wake.notify_one();
}
