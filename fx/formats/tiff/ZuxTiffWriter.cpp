// The TIFF writer: plugs, the header and its tags, the delivery buffers whose rows are packed
// in place (by the workers) and written as whole file strips by the file's thread while the
// next delivery is made (uncompressed files), and the ring of 16-row file strips that rows
// are packed into in file order for the workers' coding of compressed strips.
#include "ZuxTiffWriter.h"

#include "ZuiGlobals.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuxTiffAlpha.h"
#include "ZuxTiffTranslator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

ZUI_DEFINE_NODE_CLASS(ZuxTiffWriter, "ZuxTiffWriter", ZuxImageWriter);

namespace {

const int rowsPerStrip = ZuxTiffWriter::stripRows;
// The strip scale of the deliveries (ZuiIPlug::setStripScale).
const int deliveryScale = 8;
// The files of a writer being finished at once while it makes the next frame: the kernel
// copies into one file at about the pace the workers deliver two frames (a 2K 16-bit frame,
// some 25 MB, in about 13 ms while others are copied too), and into several files at once
// on as many threads. With one, the next frame waited for the file before it at eight workers;
// with three, ten 2K 16-bit frames read and written take about a fifth less time into an empty
// folder and nearly half less over the last render's files, whose freeing then overlaps too.
// The delivery buffers still bound the memory (stripMemory).
const int filesFinishing = 3;

// The bytes of the delivery buffers of every TIFF writer of the process (see stripMemory).
std::atomic<size_t> deliveryBytes{0};

// At least n bytes of a delivery buffer, counted.
unsigned char* reserveDelivery(ZuxStripBytes& b, size_t n) {
    const size_t before = b.size();
    unsigned char* p = b.reserve(n);
    deliveryBytes.fetch_add(b.size() - before, std::memory_order_relaxed);
    return p;
}

// The setting that chooses top-down files for new writers (1 unless a script says 0).
int tiffTopDownSetting() {
    static const ZuiName key("script.tiffTopDown");
    ZuiPlug* p = ZuiGlobals::ref(key, ZuiPlug::IntType, 0);
    if (!p) p = ZuiGlobals::def(key, 1);
    return p ? p->asInt() : 1;
}

// The packing of one delivery's rows, shared by the workers: row i of the strip goes to
// place[i] in the file's layout.
struct PackJob {
    const unsigned char* base;
    size_t rowStep;
    unsigned char* const* place;
    int rows, width, bytes, samples, order;
    bool ours; // the rows lie in the writer's own strip memory, which may be changed
};

void packShare(ZuiThread* self, void* arg) {
    const PackJob& j = *static_cast<const PackJob*>(arg);
    const int64_t k = self->count, i = self->index;
    const int b = int(i * j.rows / k), e = int((i + 1) * j.rows / k);
    for (int r = b; r < e; r++) {
        ZuiIBuf row;
        row.colorPtr = const_cast<unsigned char*>(j.base + size_t(r) * j.rowStep);
        row.rowCount = 1;
        ZuiIBuf packed;
        packed.colorPtr = j.place[r];
        packed.rowCount = 1;
        switch (j.samples) {
        case 1: row.toL(&packed, j.width, j.bytes, j.order); break;
        case 2: row.toLA(&packed, j.width, j.bytes, j.order); break;
        case 3: row.toRGB(&packed, j.width, j.bytes, j.order); break;
        default:
            // Reordered in place while the delivered row is in the processor's cache, then
            // copied: the ring's memory is cold (the file's thread read it last), and a
            // reordering store into it costs twice a plain copy.
            if (j.ours) {
                row.toRGBA(&row, j.width, j.bytes, j.order);
                if (j.place[r] != row.colorPtr)
                    std::memcpy(j.place[r], row.colorPtr, size_t(j.width) * 4 * size_t(j.bytes));
            } else {
                row.toRGBA(&packed, j.width, j.bytes, j.order);
            }
            break;
        }
    }
}

// Coding a byte costs about this many bytes copied (m_workersFor's units).
const double codeWeight = 16;

// The tags that shape a strip's coding, copied from the file's handle to a coder's.
void copyCodingTags(TIFF* from, TIFF* to) {
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t samples = 1, bits = 8, photometric = 0, compression = 1, planar = 1, format = 1;
    TIFFGetField(from, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(from, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(from, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(from, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(from, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(from, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(from, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(from, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(from, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFSetField(to, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(to, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(to, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(to, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(to, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(to, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(to, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(to, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(to, TIFFTAG_SAMPLEFORMAT, format);
    uint16_t predictor = PREDICTOR_NONE;
    if (TIFFGetField(from, TIFFTAG_PREDICTOR, &predictor))
        TIFFSetField(to, TIFFTAG_PREDICTOR, predictor);
}

// The full strips of a delivery, coded by the shares of a fork: each share takes the next
// strip left and codes it with its own handle; the coded bytes are copied out of the
// handle's memory, where the next strip lands over them.
struct CodeJob {
    const void* strips; // ZuxTiffWriter::FileStrip
    std::vector<unsigned char>* coded;
    TIFF* const* handles;
    ZuxTiffMemory* const* memories;
    const uint64_t* headerEnds;
    size_t rowBytes;
    int count, rowsPerStrip;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
};

} // namespace

ZuxTiffWriter::Encoder::~Encoder() {
    if (tif) TIFFClose(tif);
}

namespace {

template <class Strip> void codeShare(ZuiThread* self, void* arg) {
    CodeJob& j = *static_cast<CodeJob*>(arg);
    const Strip* strips = static_cast<const Strip*>(j.strips);
    TIFF* tif = j.handles[self->index];
    ZuxTiffMemory& memory = *j.memories[self->index];
    for (int k; (k = j.next.fetch_add(1, std::memory_order_relaxed)) < j.count;) {
        const Strip& s = strips[k];
        const uint32_t index = uint32_t(s.first / j.rowsPerStrip);
        memory.at = memory.end = j.headerEnds[self->index];
        const tmsize_t n = tmsize_t(j.rowBytes) * s.rows;
        // libtiff codes the rows in place (differences, byte order): they are not read again.
        if (TIFFWriteEncodedStrip(tif, index, const_cast<unsigned char*>(s.data), n) < 0) {
            j.failed.store(1, std::memory_order_relaxed);
            j.coded[k].clear();
            continue;
        }
        const uint64_t at = TIFFGetStrileOffset(tif, index);
        const uint64_t size = TIFFGetStrileByteCount(tif, index);
        if (at + size > memory.bytes.size()) {
            j.failed.store(1, std::memory_order_relaxed);
            j.coded[k].clear();
            continue;
        }
        j.coded[k].assign(memory.bytes.data() + at, memory.bytes.data() + at + size);
    }
}

} // namespace

ZuxTiffWriter::ZuxTiffWriter() {
    m_codec = addPlug(ZuiName("codec"), ZuiPlug::StringType, ZuiPlug::Input);
    m_codec->set(ZuiName(ZuxTiffTranslator::codecs[0].name));
    m_orientation = addPlug(ZuiName("orientation"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_orientation->set(tiffTopDownSetting() ? ZuxTiffTranslator::topDown()
                                            : ZuxTiffTranslator::bottomUp());
    m_forceTopDown = addPlug(ZuiName("forceTopDown"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_forceTopDown->addDependency(m_orientation);
    m_byteOrder = addPlug(ZuiName("byteOrder"), ZuiPlug::StringType, ZuiPlug::Input);
    m_byteOrder->set(getenv("ZU_LITTLEENDIAN_TIFF") ? ZuxTiffTranslator::littleEndian()
                     : getenv("ZU_BIGENDIAN_TIFF")  ? ZuxTiffTranslator::bigEndian()
                                                    : ZuxTiffTranslator::native());
    m_pixelFormat->setFlag(ZuiPlug::Hidden, 0);
    m_pixelFormat->set("as-is");
    scaleDeliveries();
}

// With several workers, deliveries of several best sizes: the input's copy and the packing of
// a delivery go to the workers in one fork each, which a delivery of one best size does not
// repay; the file takes them a strip at a time all the same. One worker keeps deliveries of
// one best size, which stay in its caches.
void ZuxTiffWriter::scaleDeliveries() {
    m_secOut->setStripScale(ZuiThread::m_nproc() > 1 ? deliveryScale : 1);
}

ZuxTiffWriter::~ZuxTiffWriter() {
    dropFile();
    // The files handed over may still be writing rows out of the delivery buffers.
    waitForDeliveries();
}

int ZuxTiffWriter::eval(ZuiPlug* p) {
    if (p == m_forceTopDown) {
        const char* o = m_orientation->asString().text();
        p->set(o && ZuiSys::strcasecmp(o, ZuxTiffTranslator::bottomUp().text()) == 0 ? 0 : 1);
    }
    return ZuxImageWriter::eval(p);
}

void ZuxTiffWriter::closeFrame() {
    m_encoders.clear();
    if (!m_frame) return;
    m_frame->ioEnd();
    // libtiff's messages about the handle go to the record's messages (per-handle handlers).
    if (m_frame->tif) TIFFClose(m_frame->tif);
    m_frame->tif = nullptr;
}

void ZuxTiffWriter::newIdentity() {
    std::fill(m_slotStrip.begin(), m_slotStrip.end(), -1);
    std::fill(m_slotSeq.begin(), m_slotSeq.end(), -1L);
    forgetDeliveries();
}

ZuxTiffWriter::Frame::~Frame() {
    ioEnd();
    if (tif) TIFFClose(tif);
}

// The file's thread writes while the workers copy and pack the next delivery: the kernel's
// copy of a strip into the file is made on one thread at a time whichever thread asks, and
// would otherwise leave the workers idle for about half of an uncompressed frame's time.
void ZuxTiffWriter::Frame::ioStart() {
    ioEnd();
    ioHanded = 0;
    // Delivery buffers may still count on the writes of the previous start.
    ioWritten = std::make_shared<Written>();
    ioFailed = -1;
    ioStop = false;
    // Without the thread (the system refused one) the strips are written as they fill.
    try {
        io = std::thread(&Frame::ioLoop, this);
    } catch (const std::system_error&) {
        io = std::thread();
    }
}

void ZuxTiffWriter::Frame::ioLoop() {
    Written& written = *ioWritten;
    std::unique_lock<std::mutex> lock(written.lock);
    for (;;) {
        ioWake.wait(lock, [this] { return ioStop || !ioQueue.empty(); });
        if (ioStop) return;
        const FileStrip s = ioQueue.front();
        const bool write = ioFailed < 0;
        lock.unlock();
        int row = s.first;
        errno = 0;
        const bool ok = !write || writeFileStrip(s, row);
        const int err = errno;
        lock.lock();
        ioQueue.pop_front();
        written.count++;
        if (!ok) {
            ioFailed = row;
            ioErrno = err;
        }
        written.done.notify_all();
    }
}

long ZuxTiffWriter::Frame::ioPut(const FileStrip& strip) {
    Written& written = *ioWritten;
    if (!io.joinable()) {
        int row = strip.first;
        if (ioFailed < 0 && !writeFileStrip(strip, row)) {
            ioFailed = row;
            ioErrno = errno;
        }
        std::lock_guard<std::mutex> lock(written.lock);
        written.count++;
        return ioHanded++;
    }
    std::lock_guard<std::mutex> lock(written.lock);
    ioQueue.push_back(strip);
    ioWake.notify_one();
    return ioHanded++;
}

void ZuxTiffWriter::Frame::ioWaitFor(long seq) {
    if (seq >= 0) ioWritten->waitFor(seq);
}

int ZuxTiffWriter::Frame::ioFailedRow() {
    std::lock_guard<std::mutex> lock(ioWritten->lock);
    if (ioFailed >= 0) errno = ioErrno;
    return ioFailed;
}

void ZuxTiffWriter::Frame::ioEnd() {
    if (!io.joinable()) return;
    Written& written = *ioWritten;
    {
        std::lock_guard<std::mutex> lock(written.lock);
        ioStop = true;
    }
    ioWake.notify_one();
    io.join();
    {
        // The strips skipped count as written: their rows are no longer needed.
        std::lock_guard<std::mutex> lock(written.lock);
        ioQueue.clear();
        ioStop = false;
        written.count = ioHanded;
    }
    written.done.notify_all();
}

void ZuxTiffWriter::Written::waitFor(long seq) {
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [this, seq] { return count > seq; });
}

bool ZuxTiffWriter::Written::reached(long seq) {
    std::lock_guard<std::mutex> hold(lock);
    return count > seq;
}

bool ZuxTiffWriter::Delivery::idle() {
    return open == 0 && (seq < 0 || !written || written->reached(seq));
}

bool ZuxTiffWriter::Frame::closeHandle() {
    errno = 0;
    const bool flushed = TIFFFlush(tif) == 1;
    const int err = errno;
    TIFFClose(tif);
    tif = nullptr;
    errno = err;
    return flushed;
}

// The rest of the frame, on the record's own thread: the strips still waiting are written,
// then the handle closed, which writes the directory.
bool ZuxTiffWriter::Frame::finish(std::string& what) {
    ioWaitFor(ioHanded - 1);
    ioEnd();
    const int failed = ioFailedRow();
    if (failed >= 0) {
        what = "error writing line " + std::to_string(failed) + ": " + errorText();
        return false;
    }
    if (!closeHandle()) {
        what = errorText();
        return false;
    }
    return true;
}

bool ZuxTiffWriter::reportFailedWrite() {
    const int failed = m_frame->ioFailedRow();
    if (failed < 0) return false;
    ZuiSys::error("%E%s: error writing line %d: %s\n", fileName(), failed, errorText());
    failFile(nullptr);
    return true;
}

void ZuxTiffWriter::cleanup() {
    dropFile();
    m_imageName->setError(0);
    m_failed = false;
    newIdentity();
}

void ZuxTiffWriter::startFile() {
    scaleDeliveries();
    m_width = m_secOut->getWidth();
    m_height = m_secOut->getHeight();
    m_bytes = m_secOut->getBytes();
    m_topDown = m_forceTopDown->asInt() != 0;
    if (m_bytes != 1 && m_bytes != 2 && m_bytes != 4) {
        failFile("unsupported channel depth");
        return;
    }
    // A record of the frame's own: its file, handle and ring go on to be finished by a
    // thread of their own while the next frame is made.
    {
        std::unique_ptr<Frame> frame(new Frame);
        m_frame = frame.get();
        setFrameFile(std::move(frame));
    }
    m_slots = 0;
    m_slotBytes = 0;
    m_slotStrip.clear();
    m_slotRows.clear();
    m_slotSeq.clear();
    if (!openFile("w+")) return;
    // Little-endian for "Little Endian" and "Native" (the host's order); the environment
    // overrides the plug, the big-endian variable last.
    const ZuiName order = m_byteOrder->asString();
    bool little = order == ZuxTiffTranslator::littleEndian() || order == ZuxTiffTranslator::native();
    if (getenv("ZU_LITTLEENDIAN_TIFF")) little = true;
    if (getenv("ZU_BIGENDIAN_TIFF")) little = false;
    m_little = little;
    Frame& f = *m_frame;
    f.tif = ZuxTiffTranslator::open(fileName(), little ? "wml" : "wmb", &f.file, &f.messages);
    if (!f.tif) {
        const std::string& library = ZuxTiffLib::get().failure;
        failFile(!library.empty() ? library.c_str() : std::strerror(errno ? errno : EINVAL));
        return;
    }

    // The channels: the pixel format's, or the image's as they come.
    int set = getInternalPixelFormat();
    if (set < 0 || !(set & 15)) set = m_secOut->getActive();
    const bool alpha = set & 1;
    if ((set & 14) == 4) {
        m_samples = alpha ? 2 : 1;
        m_wanted = alpha ? 5 : 4;
    } else if ((set & 14) == 14 || !alpha) {
        // Colour sets other than grey or full RGB are written as RGB.
        m_samples = alpha ? 4 : 3;
        m_wanted = alpha ? 15 : 14;
    } else {
        m_samples = 4;
        m_wanted = 15;
    }

    TIFFSetField(f.tif, TIFFTAG_IMAGEWIDTH, uint32_t(m_width));
    TIFFSetField(f.tif, TIFFTAG_IMAGELENGTH, uint32_t(m_height));
    TIFFSetField(f.tif, TIFFTAG_XRESOLUTION, 0.0);
    TIFFSetField(f.tif, TIFFTAG_YRESOLUTION, 0.0);
    TIFFSetField(f.tif, TIFFTAG_ORIENTATION,
                 m_topDown ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT);
    TIFFSetField(f.tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(m_samples));
    TIFFSetField(f.tif, TIFFTAG_PHOTOMETRIC,
                 m_samples > 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(f.tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * m_bytes));

    const char* codec = m_codec->asString().text();
    uint16_t compression = COMPRESSION_LZW;
    bool known = false;
    for (const ZuxTiffTranslator::Codec& c : ZuxTiffTranslator::codecs)
        if (codec && std::strcmp(codec, c.name) == 0) {
            compression = c.compression;
            known = true;
        }
    if (!known) ZuiSys::error("%Wunknown codec %s - using default\n", codec ? codec : "");
    if (!TIFFSetField(f.tif, TIFFTAG_COMPRESSION, compression))
        ZuiSys::error("%Wunable to initialize codec %s\n", codec ? codec : "");
    // The predictor belongs to LZW; libtiff refuses the tag with the other codecs.
    uint16_t used = COMPRESSION_NONE;
    TIFFGetField(f.tif, TIFFTAG_COMPRESSION, &used);
    if (used == COMPRESSION_LZW)
        TIFFSetField(f.tif, TIFFTAG_PREDICTOR,
                     m_bytes <= 2 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    // Uncompressed strips are written as they are packed, so they are packed in the file's
    // byte order; a codec takes them in the host's order and libtiff swaps them itself.
    const bool hostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    m_raw = used == COMPRESSION_NONE;
    m_packOrder = m_raw && little != hostLittle ? 0 : -1;
    TIFFSetField(f.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(f.tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    TIFFSetField(f.tif, TIFFTAG_SAMPLEFORMAT,
                 m_bytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    // The samples are the image's own, premultiplied: their alpha is associated. The Software
    // tag tells the files written so from the earlier ones tagged unassociated (ZuxTiffAlpha.h).
    if (alpha) {
        const uint16_t kind = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(f.tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    TIFFSetField(f.tif, TIFFTAG_SOFTWARE, zuxTiffSoftware());
    newIdentity();
    f.rowBytes = size_t(m_width) * size_t(m_samples) * size_t(m_bytes);
    if (m_raw && !placeStrips()) {
        failFile(errorText());
        return;
    }
    if (m_raw) f.ioStart();
}

// libtiff puts each strip at the end of the file, the first right after the 8-byte header:
// every uncompressed strip would then start and end inside a page, which costs the kernel's
// copy into the file about a tenth more. Zeros up to the first page boundary put the strips
// (whole pages each at the usual sizes) on page boundaries. The strips, written one after
// another from there whatever their order, fill exactly the image's rows' bytes: those are
// allocated at once (ZuiFile::reserve), so that the file's thread, which the frames wait on
// at several workers, does not reserve them page by page as it writes (ten 2K 16-bit frames
// read and written: about a sixth less time at one worker, a tenth at eight). The
// directory after them is written as before.
bool ZuxTiffWriter::placeStrips() {
    const long page = 4096;
    Frame& f = *m_frame;
    if (f.file.seek(0, SEEK_END) != 0) return false;
    const long end = f.file.tell();
    if (end < 0) return false;
    const long pad = end % page == 0 ? 0 : page - end % page;
    if (pad) {
        static const unsigned char zeros[page] = {};
        if (f.file.write(zeros, size_t(pad)) != size_t(pad)) return false;
    }
    const long from = end + pad;
    const uint64_t strips = uint64_t(f.rowBytes) * uint64_t(std::max(m_height, 0));
    if (strips <= uint64_t(LONG_MAX - from)) (void)f.file.reserve(from, long(strips));
    return true;
}

void ZuxTiffWriter::releaseStrips() {
    if (m_frame) {
        m_frame->ioEnd();
        m_frame->ring.release();
    }
    forgetDeliveries();
    waitForDeliveries();
    m_deliveries.clear();
    m_encoders.clear();
    std::vector<std::vector<unsigned char>>().swap(m_coded);
    m_slotStrip.clear();
    m_slotRows.clear();
    m_slotSeq.clear();
    m_slots = 0;
    m_slotBytes = 0;
}

// The buffers stay in the list, empty, so that the indices the open strips hold stay true; a
// delivery given one later takes new memory.
void ZuxTiffWriter::releaseWrittenStrips() {
    std::vector<Delivery*> order;
    for (const std::unique_ptr<Delivery>& d : m_deliveries)
        if (d->bytes.data() && d->open == 0) order.push_back(d.get());
    std::sort(order.begin(), order.end(),
              [](const Delivery* a, const Delivery* b) { return a->given < b->given; });
    for (Delivery* d : order) {
        d->waitWritten();
        d->release();
    }
}

// The strips partly delivered are forgotten; the writes of those handed over, which may go on
// for a file handed over, still hold their buffers.
void ZuxTiffWriter::forgetDeliveries() {
    m_open.clear();
    for (const std::unique_ptr<Delivery>& d : m_deliveries) d->open = 0;
    m_delivery = -1;
}

void ZuxTiffWriter::waitForDeliveries() {
    for (const std::unique_ptr<Delivery>& d : m_deliveries) d->waitWritten();
}

// The buffer of the next delivery, among those no strip still needs other than the last
// delivery's (whose rows may be part of a strip this delivery completes): one whose rows are
// all written, else a new one while there are fewer than the writer keeps, else the one given
// out first once its rows are written. So the first deliveries of a frame are made while the last
// ones of the frame before are written. With several workers the writer keeps up to two whole
// frames' deliveries and one more: the file's thread takes a strip at a time, as fast as the
// kernel copies into one file, which is slower than the workers deliver, and with fewer buffers
// the next frame waited for the last one's writes; with a frame's worth it is made while they go
// on, and its own file is written meanwhile by its own thread (the kernel copies into two
// files at once), and with two, the frame after it is made too while a file being replaced
// waits for the disk to take back the old file's blocks (ten 2K 16-bit frames written over the
// last render's at eight workers: a quarter less time for the plain read and write, a fifth
// less for Blur and Rotate). Beyond their first three, the buffers of every writer together take at
// most a quarter of the cache memory, so that frames of many megabytes (large float frames,
// several outputs) keep fewer. One worker keeps three deliveries of one best strip, which stay
// in its caches. New buffers are made only while none is free, up to that number, so the
// writers' memory is bounded whatever pace their files take their strips at.
void ZuxTiffWriter::stripMemory(void*& colour, float*&, int&, int&, int, int n) {
    const size_t bytes = size_t(n) * size_t(m_width) * 4 * size_t(m_bytes);
    const size_t frames = n > 0 ? 2 * size_t((m_height + n - 1) / n) + 1 : 1;
    int pick = -1, oldest = -1;
    for (int k = 0; k < int(m_deliveries.size()) && pick < 0; k++) {
        Delivery& d = *m_deliveries[size_t(k)];
        if (k == m_delivery || d.open != 0) continue;
        if (d.idle())
            pick = k;
        else if (oldest < 0 || d.given < m_deliveries[size_t(oldest)]->given)
            oldest = k;
    }
    const bool more =
        m_deliveries.size() < 3 ||
        (ZuiThread::m_nproc() > 1 && m_deliveries.size() < frames &&
         deliveryBytes.load(std::memory_order_relaxed) + bytes <= ZuiMemPool::getMemoryLimit() / 4);
    if (pick < 0 && (oldest < 0 || more)) {
        // None idle and the writer may keep one more, or none that a strip does not still
        // need: more than it keeps only while strips span more deliveries (deliveries of fewer
        // rows than a strip).
        m_deliveries.emplace_back(new Delivery);
        pick = int(m_deliveries.size()) - 1;
    }
    if (pick < 0) pick = oldest;
    Delivery& d = *m_deliveries[size_t(pick)];
    d.waitWritten();
    d.written = m_frame ? m_frame->ioWritten : nullptr;
    d.seq = -1;
    d.given = ++m_given;
    m_delivery = pick;
    colour = reserveDelivery(d.bytes, bytes);
}

size_t ZuxTiffWriter::deliveryBytesHeld() {
    return deliveryBytes.load(std::memory_order_relaxed);
}

void ZuxTiffWriter::Delivery::waitWritten() {
    if (written && seq >= 0) written->waitFor(seq);
}

void ZuxTiffWriter::Delivery::release() {
    deliveryBytes.fetch_sub(bytes.size(), std::memory_order_relaxed);
    bytes.release();
}

// Writes an uncompressed file strip, in the file's byte order, in one raw write: its rows
// packed one after another, or gathered from where each lies. False when the write failed,
// with the strip's first row in `row`.
bool ZuxTiffWriter::Frame::writeFileStrip(const FileStrip& strip, int& row) {
    row = strip.first;
    const tmsize_t n = tmsize_t(rowBytes) * strip.rows;
    const uint32_t index = uint32_t(strip.first / rowsPerStrip);
    if (!strip.pieces[0])
        return TIFFWriteRawStrip(tif, index, const_cast<unsigned char*>(strip.data), n) == n;
    struct iovec rows[rowsPerStrip];
    for (int r = 0; r < strip.rows; r++) {
        rows[r].iov_base = const_cast<unsigned char*>(strip.pieces[size_t(r)]);
        rows[r].iov_len = rowBytes;
    }
    return ZuxTiffTranslator::writeRawStripGathered(tif, index, rows, strip.rows) == n;
}

void ZuxTiffWriter::packRows(const ZuiIBuf& strip, int n, size_t rowStep, size_t rowBytes,
                             bool ours) {
    PackJob job;
    job.base = static_cast<const unsigned char*>(strip.colorPtr);
    job.rowStep = rowStep;
    job.place = m_rowPlace.data();
    job.rows = n;
    job.width = m_width;
    job.bytes = m_bytes;
    job.samples = m_samples;
    job.order = m_packOrder;
    job.ours = ours;
    // Each row is read once and written once.
    const double work = 2.0 * double(rowBytes) * double(n);
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), unsigned(std::max(n, 1)));
    ZuiThread::m_forkShares(packShare, &job, ZuiThread::m_sharesFor(workers, unsigned(n)), workers);
}

void ZuxTiffWriter::deliverInPlace(ZuiIBuf& strip, int n, size_t rowStep, size_t rowBytes) {
    Frame& fr = *m_frame;
    if (m_delivery < 0) {
        // No buffer was given out for this delivery: one is taken now.
        void* colour = nullptr;
        float* depth = nullptr;
        int skip = 0;
        stripMemory(colour, depth, skip, skip, strip.firstRow, n);
    }
    Delivery& d = *m_deliveries[size_t(m_delivery)];
    // Rows delivered in the buffer are packed where they lie; rows delivered elsewhere are
    // packed into the buffer, one after another.
    const unsigned char* at = static_cast<const unsigned char*>(strip.colorPtr);
    const bool ours = at >= d.bytes.data() && at < d.bytes.data() + d.bytes.size();
    unsigned char* base = ours ? static_cast<unsigned char*>(strip.colorPtr)
                               : reserveDelivery(d.bytes, rowBytes * size_t(n));
    const size_t step = ours ? rowStep : rowBytes;
    m_rowPlace.resize(size_t(n));
    for (int i = 0; i < n; i++) m_rowPlace[size_t(i)] = base + step * size_t(i);
    packRows(strip, n, rowStep, rowBytes, ours);

    for (int i = 0; i < n; i++) {
        const int y = strip.firstRow + i;
        const int f = m_topDown ? m_height - 1 - y : y;
        const int s = f / rowsPerStrip;
        auto o = std::find_if(m_open.begin(), m_open.end(),
                              [s](const OpenStrip& x) { return x.strip == s; });
        if (o == m_open.end()) {
            m_open.emplace_back();
            o = m_open.end() - 1;
            o->strip = s;
        }
        o->at[size_t(f % rowsPerStrip)] = m_rowPlace[size_t(i)];
        o->rows++;
        if (o->held == 0 || o->buffers[size_t(o->held - 1)] != m_delivery) {
            o->buffers[size_t(o->held++)] = m_delivery;
            d.open++;
        }
        const int first = s * rowsPerStrip, rows = std::min(rowsPerStrip, m_height - first);
        if (o->rows < rows) continue;
        FileStrip full{nullptr, first, rows, o->at};
        const long seq = fr.ioPut(full);
        for (int k = 0; k < o->held; k++) {
            Delivery& h = *m_deliveries[size_t(o->buffers[size_t(k)])];
            h.seq = std::max(h.seq, seq);
            h.open--;
        }
        m_open.erase(o);
    }
}

bool ZuxTiffWriter::codeFullStrips(int& row) {
    const int count = int(m_full.size());
    if (count == 0) return true;
    const size_t rowBytes = size_t(m_width) * size_t(m_samples) * size_t(m_bytes);
    const double work = codeWeight * double(rowBytes) * rowsPerStrip * count;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), unsigned(count));
    while (m_encoders.size() < workers) {
        std::unique_ptr<Encoder> e(new Encoder);
        e->tif = ZuxTiffTranslator::openMemory(m_little ? "wl" : "wb", &e->memory, &e->messages);
        if (!e->tif) {
            row = m_full[0].first;
            return false;
        }
        copyCodingTags(m_frame->tif, e->tif);
        e->headerEnd = e->memory.end;
        m_encoders.push_back(std::move(e));
    }
    std::vector<TIFF*> handles(workers);
    std::vector<ZuxTiffMemory*> memories(workers);
    std::vector<uint64_t> headerEnds(workers);
    for (unsigned i = 0; i < workers; i++) {
        handles[i] = m_encoders[i]->tif;
        memories[i] = &m_encoders[i]->memory;
        headerEnds[i] = m_encoders[i]->headerEnd;
    }
    if (m_coded.size() < size_t(count)) m_coded.resize(size_t(count));
    CodeJob job;
    job.strips = m_full.data();
    job.coded = m_coded.data();
    job.handles = handles.data();
    job.memories = memories.data();
    job.headerEnds = headerEnds.data();
    job.rowBytes = rowBytes;
    job.count = count;
    job.rowsPerStrip = rowsPerStrip;
    ZuiThread::m_forkShares(codeShare<FileStrip>, &job, workers, workers);
    // In the order the strips were filled, as the rows of a strip would have gone one by one.
    for (int k = 0; k < count; k++) {
        const FileStrip& s = m_full[size_t(k)];
        const std::vector<unsigned char>& coded = m_coded[size_t(k)];
        row = s.first;
        if (coded.empty() && job.failed.load(std::memory_order_relaxed)) return false;
        const tmsize_t n = tmsize_t(coded.size());
        if (TIFFWriteRawStrip(m_frame->tif, uint32_t(s.first / rowsPerStrip),
                              const_cast<unsigned char*>(coded.data()), n) != n)
            return false;
    }
    return true;
}

void ZuxTiffWriter::writeStrip(ZuiIBuf& strip) {
    if (!m_frame || !m_frame->tif) return;
    Frame& fr = *m_frame;
    if (reportFailedWrite()) return;
    const int w = m_width;
    strip.expand(w, m_bytes, m_secOut->getBPixel(), m_secOut->getActive(), m_wanted);

    const size_t rowStep = (size_t(4) * size_t(w) + size_t(strip.colorSkip)) * size_t(m_bytes);
    const size_t rowBytes = size_t(w) * size_t(m_samples) * size_t(m_bytes);
    const size_t stripBytes = rowBytes * rowsPerStrip;
    const int n = std::max(strip.rowCount, 0);
    if (m_raw) {
        deliverInPlace(strip, n, rowStep, rowBytes);
        endDelivery(strip);
        return;
    }
    // A compressed file's rows are each packed straight into their place in the ring, in the
    // file's row order: a slot holds one file strip, which is coded once its last row is in.
    // Rows come bottom first, so a top-down file's strips fill from their last row up. The
    // rows of a delivery reach at most one strip more than they fill, all of them
    // consecutive, so that many slots never hold two strips at once.
    const int slots = ((n + rowsPerStrip - 1) / rowsPerStrip + 1) * (fr.io.joinable() ? 2 : 1);
    if (stripBytes != m_slotBytes) {
        // A frame of another size (the frames of a sequence may differ, and a missing one
        // comes at the default size): a new file, with no strip part-filled, whose strips
        // need slots of their own size.
        fr.ioWaitFor(fr.ioHanded - 1);
        fr.ring.release();
        m_slotStrip.clear();
        m_slotRows.clear();
        m_slotSeq.clear();
        m_slots = 0;
        m_slotBytes = stripBytes;
    }
    if (slots > m_slots) {
        // Strips already part-filled move to their slots of the larger ring, once every strip
        // handed to the file is written.
        fr.ioWaitFor(fr.ioHanded - 1);
        ZuxStripBytes ring;
        ring.reserve(stripBytes * size_t(slots));
        std::vector<int> held(size_t(slots), -1), counts(size_t(slots), 0);
        for (int k = 0; k < m_slots; k++) {
            const int s = m_slotStrip[size_t(k)];
            if (s < 0) continue;
            std::memcpy(ring.data() + stripBytes * size_t(s % slots),
                        fr.ring.data() + stripBytes * size_t(k), stripBytes);
            held[size_t(s % slots)] = s;
            counts[size_t(s % slots)] = m_slotRows[size_t(k)];
        }
        fr.ring.swap(ring);
        m_slotStrip.swap(held);
        m_slotRows.swap(counts);
        m_slotSeq.assign(size_t(slots), -1L);
        m_slots = slots;
    }

    // A slot taken for a new strip is free once the strip handed from it last is written.
    long busy = -1;
    m_rowPlace.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        const int y = strip.firstRow + i;
        const int f = m_topDown ? m_height - 1 - y : y;
        const int s = f / rowsPerStrip, slot = s % m_slots;
        if (m_slotStrip[size_t(slot)] != s) {
            m_slotStrip[size_t(slot)] = s;
            m_slotRows[size_t(slot)] = 0;
            busy = std::max(busy, m_slotSeq[size_t(slot)]);
        }
        m_rowPlace[size_t(i)] =
            fr.ring.data() + stripBytes * size_t(slot) + rowBytes * size_t(f % rowsPerStrip);
    }
    fr.ioWaitFor(busy);
    packRows(strip, n, rowStep, rowBytes,
             m_delivery >= 0 && strip.colorPtr == m_deliveries[size_t(m_delivery)]->bytes.data());

    for (int i = 0; i < n; i++) {
        const int y = strip.firstRow + i;
        const int f = m_topDown ? m_height - 1 - y : y;
        const int s = f / rowsPerStrip, slot = s % m_slots;
        const int first = s * rowsPerStrip, rows = std::min(rowsPerStrip, m_height - first);
        if (++m_slotRows[size_t(slot)] == rows) {
            m_slotStrip[size_t(slot)] = -1;
            const FileStrip full{fr.ring.data() + stripBytes * size_t(slot), first, rows, {}};
            m_full.push_back(full);
        }
    }
    if (!m_full.empty()) {
        int row = -1;
        if (!codeFullStrips(row) && fr.ioFailed < 0) {
            fr.ioFailed = row;
            fr.ioErrno = errno;
        }
        m_full.clear();
    }
    endDelivery(strip);
}

void ZuxTiffWriter::endDelivery(const ZuiIBuf& strip) {
    if (reportFailedWrite()) return;
    if (strip.firstRow + strip.rowCount >= m_height) {
        // The last rows: the record finishes the file (the writes of the strips still
        // waiting, the directory, the close and the rename) on threads of its own; the
        // delivery buffers those writes read are given out again once they are written.
        m_frame = nullptr;
        if (finishLater(filesFinishing))
            cleanup();
        else
            dropFile();
    }
}
