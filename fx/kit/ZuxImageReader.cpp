// The reader base: the members the image output's description points at, its dependencies,
// and the answers of the image output from the concrete reader's hooks.
#include "ZuxImageReader.h"

#include "ZuiOrient.h"
#include "ZuiPixels.h"
#include "ZuiSys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

// The reading ahead of the batch render: one thread, and the path it reads next.
struct ReadAhead {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    std::string next; // empty: nothing waiting
    std::string last; // the path asked for last: asked again, it is not read again
    bool on = false, stop = false;
};

ReadAhead& readAheadState() {
    static ReadAhead* r = new ReadAhead; // outlives every reader; joined when turned off
    return *r;
}

// Asks the system to read the whole of a plain file into its cache; the pages stay the
// system's, so memory is the file cache's bound, not ours. Anything but a plain file (a
// device, a pipe) is left unopened: opening it may act on it.
void fillCache(const std::string& path) {
    struct stat named;
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        (void)readahead(fd, 0, size_t(st.st_size));
    close(fd);
}

void readAheadLoop(ReadAhead* r) {
    std::unique_lock<std::mutex> lock(r->lock);
    for (;;) {
        r->wake.wait(lock, [r] { return r->stop || !r->next.empty(); });
        if (r->stop) return;
        std::string path;
        path.swap(r->next);
        lock.unlock();
        fillCache(path);
        lock.lock();
    }
}

} // namespace

void ZuxImageReader::readAheadFrames(bool on) {
    ReadAhead& r = readAheadState();
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (r.on == on) return;
        r.on = on;
        r.next.clear();
        r.last.clear();
        if (!on) {
            r.stop = true;
            ending.swap(r.thread);
        }
    }
    r.wake.notify_one();
    if (ending.joinable()) ending.join();
    std::lock_guard<std::mutex> lock(r.lock);
    r.stop = false;
}

void ZuxImageReader::readAhead(const char* path) {
    if (!path || !*path) return;
    ReadAhead& r = readAheadState();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.on || r.last == path) return;
        if (!r.thread.joinable()) {
            try {
                r.thread = std::thread(readAheadLoop, &r);
            } catch (const std::system_error&) {
                return; // no thread to be had: the frames read as they come
            }
        }
        r.next = r.last = path;
    }
    r.wake.notify_one();
}
