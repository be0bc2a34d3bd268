// The TIFF reader: identity, header validation with its messages (an image is bounded by
// what its file's bytes decode to at most), the strip cache, the strips whose data ends early
// (their rows from there on served as the background) and the conversion of decoded rows
// into the request (grey stored with white as zero inverted, straight colour multiplied by its
// alpha), mirrored columns included, in the file's row order (the reader base's rowRequest);
// the rows of an uncompressed plain file are read by the workers with positioned reads straight into the
// request and converted there; the strips of a compressed one are decoded by the workers
// through handles of their own.
#include "ZuxTiffReader.h"

#include "ZuiMirror.h"
#include "ZuiPixels.h"
#include "ZuiScript.h"
#include "ZuiStrip.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuxTiffAlpha.h"
#include "ZuxTiffTranslator.h"
#include "ZuSamples.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuxTiffReader, "ZuxTiffReader", ZuxImageReader);

namespace {

// Images larger than this many bytes per strip buffer are refused as invalid headers: a
// header alone must not make the reader allocate without bound.
const uint64_t maxStripBytes = uint64_t(1) << 30;
const uint32_t maxSide = 1u << 24;

// The most bytes that one byte of a strip's data can decode to, by codec: a header whose
// image would need more than the whole file so decoded is refused, since a few bytes could
// otherwise claim gigabytes, which strips sharing their data or a decoder filling what it
// lacks would make. Raw rows take their bytes; a PackBits run gives 128 bytes for 2; an LZW
// code of 9 bits or more stands for at most 4096 bytes, a deflate match for 258 bytes in 2
// bits or more (PixarLog's 16-bit codes widen to floats at most), and a JPEG block of 64
// samples takes a bit or more. The other codecs' runs have no such small bound.
uint64_t maxExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 4096;
    default: return 65536;
    }
}

// The size of the open file, its position kept.
uint64_t sizeOf(ZuiFile& file) {
    const long at = file.tell();
    if (at < 0 || file.seek(0, SEEK_END) != 0) return 0;
    const long size = file.tell();
    file.seek(at, SEEK_SET);
    return size < 0 ? 0 : uint64_t(size);
}

// Orientation tag 1..8 to the code: bit 0 top-down, bit 1 mirrored, bit 2 transposed.
const int orientationCodes[9] = {-1, 1, 3, 2, 0, 5, 7, 4, 6};

// The strip scale of a compressed file's output: decoding a row costs many times a copy of
// it, and a request should reach a few strips for each worker.
const int codedStripScale = 16;
// Decoding a byte costs about this many bytes copied (m_workersFor's units).
const double decodeWeight = 16;

} // namespace

ZuxTiffReader::ZuxTiffReader() {
    m_oOut = addImageOutput("_oOut");

    m_orient = turnStoredImage(m_oOut);
}

ZuxTiffReader::~ZuxTiffReader() {
    forgetFile();
}

ZuiName ZuxTiffReader::identity() {
    readHeaderOnce();
    setQuarterTurns((m_code & 4) ? 1 : 0);
    return fileIdentity();
}

ZuxTiffReader::Decoder::~Decoder() {
    if (tif) TIFFClose(tif);
}

void ZuxTiffReader::forgetFile() {
    m_decoders.clear();
    std::vector<unsigned char>().swap(m_decoded);
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
    m_file.close();
    m_error = false;
    m_headerRead = false;
    m_stripIndex = -1;
    m_messages.clear();
    m_warned = false;
    m_lost.clear();
    m_readFailed = false;
}

void ZuxTiffReader::reportWarning() {
    if (m_warned || m_messages.warnings == 0) return;
    m_warned = true;
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%W%s: %s\n", name ? name : "", m_messages.warning.c_str());
}

void ZuxTiffReader::readHeaderOnce() {
    if (m_headerRead) return;
    const char* name = m_imageName->asString().text();
    const char* text = "";
    m_error = m_file.open(name, "r") != 0;
    if (m_error) {
        fail(nullptr);
        return;
    }
    // libtiff's messages come to m_messages; the reader reports in its own words.
    m_messages.clear();
    m_tif = ZuxTiffTranslator::open(name ? name : "", "rm", &m_file, &m_messages);
    if (!m_tif && !ZuxTiffLib::get().failure.empty()) {
        fail(nullptr, ZuxTiffLib::get().failure.c_str());
        return;
    }
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0, planar = 0, fill = 0;
    uint16_t compression = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    bool tiled = false;
    if (!m_tif) {
        m_error = true;
    } else {
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_IMAGEWIDTH, &width);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_IMAGELENGTH, &height);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
            // A missing PhotometricInterpretation has no default: grey or RGB by the samples.
            photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_ORIENTATION, &orientation);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_FILLORDER, &fill);
        m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
        tiled = TIFFIsTiled(m_tif);
        if (tiled) {
            m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_TILELENGTH, &rowsPerStrip);
        } else {
            m_error |= !TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            if (rowsPerStrip == 0xFFFFFFFFu || rowsPerStrip > height) rowsPerStrip = height;
        }
    }
    if (m_tif) {
        if (rowsPerStrip == 0 || rowsPerStrip > height) text = "invalid tiling";
        if (bits % 8 != 0 || bits > 32 || bits == 0 || bits == 24) text = "unsupported bit depth";
        // Four-byte samples are read as IEEE floats, and float samples only at four bytes:
        // 32-bit integers or half floats read that way would be nonsense values.
        uint16_t sampleFormat = SAMPLEFORMAT_UINT;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        if (bits == 32 ? sampleFormat != SAMPLEFORMAT_IEEEFP
                       : (bits == 8 || bits == 16) && sampleFormat == SAMPLEFORMAT_IEEEFP)
            text = "unsupported sample format";
        if (!(photometric <= 2 || photometric == 5 || photometric == 6 || photometric == 8))
            text = "unkwown pixel format";
        static const int activeOf[5] = {0, 4, 5, 14, 15};
        if (samples >= 1 && samples <= 4) {
            m_mask = activeOf[samples];
            if (samples == 1) planar = PLANARCONFIG_CONTIG;
        } else {
            text = "unsupported number of channels";
        }
        if (orientation >= 1 && orientation <= 8)
            m_code = orientationCodes[orientation];
        else
            text = "unknown orientation";
        if (planar != PLANARCONFIG_CONTIG) text = "unsupported storage mode";
        if (tiled) text = "unsupported tiling";
        if (!*text && (width == 0 || height == 0 || width > maxSide || height > maxSide))
            text = "unsupported image size";
        if (!*text && !m_error) {
            const uint64_t row = uint64_t(TIFFScanlineSize64(m_tif));
            const uint64_t need = uint64_t(width) * samples * (bits / 8);
            if (row < need || row * rowsPerStrip > maxStripBytes)
                text = "unsupported image size";
            else if (row * height > maxExpansion(compression) * sizeOf(m_file))
                text = "image larger than the file";
            m_rowBytes = size_t(row);
        }
    }
    if (*text) m_error = true;
    if (m_error) {
        fail(*text ? text : "not a tiff file");
        return;
    }
    m_width = int(width);
    m_height = int(height);
    m_bytes = bits / 8;
    m_samples = samples;
    m_form.samples = samples;
    m_form.bytes = m_bytes;
    m_form.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE && samples <= 2;
    m_form.premultiply = (samples == 2 || samples == 4) && zuxTiffStraightAlpha(m_tif);
    m_rowsPerStrip = int(rowsPerStrip);
    m_dod = ZuiIRect(0, 0, m_width, m_height);
    findRawStrips(compression);
    m_coded = compression != COMPRESSION_NONE;
    m_out->setStripScale(m_coded ? codedStripScale : 1);
    m_headerRead = true;
    m_stripIndex = -1;
    reportWarning();
}

void ZuxTiffReader::findRawStrips(uint16_t compression) {
    m_rawStrips.clear();
    m_swapped = TIFFIsByteSwapped(m_tif) != 0;
    struct stat st;
    const int fd = m_file.descriptor();
    if (compression != COMPRESSION_NONE || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // Every strip must hold its rows whole inside the file; any doubt leaves the file to
    // libtiff, which reads what it can and words the fault.
    const uint32_t strips = TIFFNumberOfStrips(m_tif);
    const uint64_t size = uint64_t(st.st_size);
    if (uint64_t(strips) * uint64_t(m_rowsPerStrip) < uint64_t(m_height)) return;
    std::vector<uint64_t> offsets(strips);
    for (uint32_t k = 0; k < strips; k++) {
        const uint64_t first = uint64_t(k) * uint64_t(m_rowsPerStrip);
        const uint64_t rows = first >= uint64_t(m_height)
                                  ? 0
                                  : std::min<uint64_t>(m_rowsPerStrip, uint64_t(m_height) - first);
        const uint64_t need = rows * m_rowBytes;
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(m_tif, k, &err);
        const uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(m_tif, k, &err);
        if (err || count < need || offset > size || size - offset < need) return;
        offsets[k] = offset;
    }
    m_rawStrips.swap(offsets);
}

void ZuxTiffReader::RowForm::convert(void* from, void* to, int n, int native) const {
#if ZU_AVX2_PREMULTIPLY
    // Straight 16-bit RGBA in the machine's order, the commonest film frame with alpha: reordered
    // and premultiplied in one pass; the last pixels (fewer than four) go the general way.
    if (samples == 4 && bytes == 2 && native && premultiply && !minIsWhite && zuHaveAvx2()) {
        const size_t done = zuPremultiplyAvx2<uint16_t, true>(
            static_cast<uint16_t*>(to), static_cast<const uint16_t*>(from), size_t(n));
        if (done == size_t(n)) return;
        from = static_cast<uint16_t*>(from) + 4 * done;
        to = static_cast<uint16_t*>(to) + 4 * done;
        n -= int(done);
    }
#endif
    ZuiIBuf src;
    src.colorPtr = from;
    src.rowCount = 1;
    ZuiIBuf dst;
    dst.colorPtr = to;
    dst.rowCount = 1;
    switch (samples) {
    case 1: dst.fromL(&src, n, bytes, native); break;
    case 2: dst.fromLA(&src, n, bytes, native); break;
    case 3: dst.fromRGB(&src, n, bytes, native); break;
    default: dst.fromRGBA(&src, n, bytes, native); break;
    }
    if (!minIsWhite && !premultiply) return;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        T* p = static_cast<T*>(to);
        if (minIsWhite)
            for (int x = 0; x < n; x++) p[4 * x + 2] = T(ZuiChannel<T>::full - p[4 * x + 2]);
        // Grey with alpha holds its colour in green alone.
        if (premultiply) zuPremultiply(p, size_t(n), 4, samples == 2 ? 2 : 1, samples == 2 ? 3 : 4);
    });
}

namespace {

// The rows of one request read straight from the file by the workers: row y of the strip (in
// the file's row order) is file row y, read into the start of its place and widened there to
// the internal order.
struct RawRead {
    const ZuiStrip* in;
    const std::vector<uint64_t>* strips;
    ZuxTiffReader::RowForm form;
    int fd, rowsPerStrip, samples, bytes, column;
    size_t rowBytes;
    bool swapped;
    std::atomic<int> failed{0};
};

// The rows one positioned read gathers at most: whole rows that lie one after another in
// the file, each into its own place. A run is also kept within kRunBytes, so that its rows
// are still in the processor's cache when they are widened in place right after the read.
const int kRunRows = 64;
const size_t kRunBytes = 256 * 1024;

// Reads the file's bytes from `at` on into the pieces of `iov` in turn; false when the file
// ends or fails first.
bool readWhole(int fd, struct iovec* iov, int count, uint64_t at) {
    size_t want = 0;
    for (int k = 0; k < count; k++) want += iov[k].iov_len;
    return ZuxTiffTranslator::readPieces(fd, iov, count, at) == want;
}

void readRawShare(ZuiThread* self, void* arg) {
    RawRead& j = *static_cast<RawRead*>(arg);
    const ZuiStrip& in = *j.in;
    const int64_t rows = in.height(), k = self->count;
    // Share i takes the i-th block of the rows in memory order, as a later fork over the same
    // memory cuts it (a writer packing its delivery), so that each worker finds there the rows
    // it read, nearer in its caches. A request whose rows go down in memory is cut from its
    // last row.
    const int64_t i = in.colorStep() < 0 ? k - 1 - int64_t(self->index) : int64_t(self->index);
    const int y1 = in.rect.y1 + int(i * rows / k), y2 = in.rect.y1 + int((i + 1) * rows / k);
    const int n = in.width();
    const size_t pixelBytes = size_t(j.samples) * size_t(j.bytes);
    const size_t bytes = size_t(n) * pixelBytes;
    const auto rowAt = [&j, pixelBytes](int y) {
        return (*j.strips)[size_t(y / j.rowsPerStrip)] + uint64_t(y % j.rowsPerStrip) * j.rowBytes +
               uint64_t(j.column) * pixelBytes;
    };
    // Whole rows that follow one another in the file are taken by one read: the rows of a
    // strip, and those of strips stored one after another (libtiff cuts a large uncompressed
    // strip into strips of a row or a few, which lie end to end).
    const bool whole = j.column == 0 && bytes == j.rowBytes;
    const int runRows =
        int(std::max<size_t>(1, std::min<size_t>(kRunRows, kRunBytes / std::max<size_t>(bytes, 1))));
    struct iovec iov[kRunRows];
    for (int y = y1; y < y2;) {
        const uint64_t at = rowAt(y);
        int run = 1;
        if (whole)
            while (y + run < y2 && run < runRows && rowAt(y + run) == at + uint64_t(run) * bytes)
                run++;
        for (int r = 0; r < run; r++) {
            iov[r].iov_base = in.colorRow(y + r);
            iov[r].iov_len = bytes;
        }
        if (!readWhole(j.fd, iov, run, at)) {
            j.failed.store(1, std::memory_order_relaxed);
            return;
        }
        // In place: the packed pixels lie at the start of the row they widen into.
        for (int r = 0; r < run; r++)
            j.form.convert(in.colorRow(y + r), in.colorRow(y + r), n, j.swapped ? 0 : -1);
        y += run;
    }
}

} // namespace

bool ZuxTiffReader::readRaw(const ZuiStrip& in, int column) {
    RawRead job;
    job.in = &in;
    job.strips = &m_rawStrips;
    job.form = m_form;
    job.fd = m_file.descriptor();
    job.rowsPerStrip = m_rowsPerStrip;
    job.samples = m_samples;
    job.bytes = m_bytes;
    job.column = column;
    job.rowBytes = m_rowBytes;
    job.swapped = m_swapped;
    // A row is read once and widened once: twice its bytes of work.
    const unsigned rows = unsigned(in.height());
    const double work = 2.0 * double(in.width()) * 4 * m_bytes * rows;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), rows);
    ZuiThread::m_forkShares(readRawShare, &job, ZuiThread::m_sharesFor(workers, rows), workers);
    return job.failed.load(std::memory_order_relaxed) == 0;
}

namespace {

// The strips a request reaches, decoded by the shares of a fork: each share takes the next
// strip left, decodes it with its own handle into its own strip of rows and converts the
// request's rows in it to their places.
struct CodedRead {
    const ZuiStrip* in;
    ZuxTiffReader::RowForm form;
    TIFF* const* handles;
    ZuxTiffMessages* const* messages; // each handle's
    unsigned char* decoded;           // a strip of rows per share
    int first, count;       // the strips
    int height, rowsPerStrip, samples, bytes, column;
    size_t rowBytes;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
};

void decodeShare(ZuiThread* self, void* arg) {
    CodedRead& j = *static_cast<CodedRead*>(arg);
    const ZuiStrip& in = *j.in;
    TIFF* tif = j.handles[self->index];
    ZuxTiffMessages& messages = *j.messages[self->index];
    unsigned char* rows = j.decoded + size_t(self->index) * j.rowBytes * size_t(j.rowsPerStrip);
    const int n = in.width();
    const size_t pixelBytes = size_t(j.samples) * size_t(j.bytes);
    for (int k; (k = j.next.fetch_add(1, std::memory_order_relaxed)) < j.count;) {
        if (j.failed.load(std::memory_order_relaxed)) return;
        const int strip = j.first + k;
        const int first = strip * j.rowsPerStrip;
        const int last = std::min(j.height, first + j.rowsPerStrip);
        const tmsize_t whole = tmsize_t(j.rowBytes) * tmsize_t(last - first);
        messages.dataEnded = false;
        if (TIFFReadEncodedStrip(tif, uint32_t(strip), rows, whole) != whole || messages.dataEnded) {
            j.failed.store(1, std::memory_order_relaxed);
            return;
        }
        for (int f = std::max(first, in.rect.y1); f < std::min(last, in.rect.y2); f++)
            j.form.convert(rows + size_t(f - first) * j.rowBytes + size_t(j.column) * pixelBytes,
                           in.colorRow(f), n, -1);
    }
}

} // namespace

bool ZuxTiffReader::decodeInParallel(const ZuiStrip& in, int column) {
    const int fd = m_file.descriptor();
    if (!m_coded || fd < 0) return false;
    const int first = in.rect.y1 / m_rowsPerStrip;
    const int count = (in.rect.y2 - 1) / m_rowsPerStrip - first + 1;
    // A strip whose data ends early keeps its rows before the end: this thread serves them.
    if (m_lost.lower_bound(first) != m_lost.lower_bound(first + count)) return false;
    const size_t stripBytes = m_rowBytes * size_t(m_rowsPerStrip);
    const double work = decodeWeight * double(stripBytes) * count;
    const unsigned workers = std::min(ZuiThread::m_workersFor(work), unsigned(count));
    if (workers < 2) return false;
    const char* name = m_imageName->asString().text();
    while (m_decoders.size() < workers) {
        std::unique_ptr<Decoder> d(new Decoder);
        d->tif = ZuxTiffTranslator::openView(name ? name : "", fd, &d->view, &d->messages);
        if (!d->tif) return false;
        m_decoders.push_back(std::move(d));
    }
    std::vector<TIFF*> handles(workers);
    std::vector<ZuxTiffMessages*> messages(workers);
    for (unsigned i = 0; i < workers; i++) {
        handles[i] = m_decoders[i]->tif;
        messages[i] = &m_decoders[i]->messages;
    }
    if (m_decoded.size() < stripBytes * workers) m_decoded.resize(stripBytes * workers);

    CodedRead job;
    job.in = &in;
    job.form = m_form;
    job.handles = handles.data();
    job.messages = messages.data();
    job.decoded = m_decoded.data();
    job.first = first;
    job.count = count;
    job.height = m_height;
    job.rowsPerStrip = m_rowsPerStrip;
    job.samples = m_samples;
    job.bytes = m_bytes;
    job.column = column;
    job.rowBytes = m_rowBytes;
    ZuiThread::m_forkShares(decodeShare, &job, workers, workers);
    // A warning of the codec's reaches the reader's messages as one of its own handle's would.
    for (const std::unique_ptr<Decoder>& d : m_decoders)
        if (m_messages.warnings == 0 && d->messages.warnings > 0) {
            m_messages.warning = d->messages.warning;
            m_messages.warnings = d->messages.warnings;
        }
    reportWarning();
    return job.failed.load(std::memory_order_relaxed) == 0;
}

void ZuxTiffReader::fail(const char* headerText, const char* why) {
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%E%s: %s%s\n", name ? name : "",
                  headerText ? "invalid header - "
                  : why      ? why
                             : std::strerror(errno),
                  headerText ? headerText : "");
    m_decoders.clear();
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
    m_file.close();
    m_imageName->setError(1);
    int bytes = 1;
    ZuiScript::getDefaultDimensions(m_width, m_height, bytes);
    m_bytes = 1;
    m_mask = 0;
    m_code = 0;
    m_coded = false;
    m_out->setStripScale(1);
    m_dod = ZuiIRect(0, 0, 0, 0);
    m_error = true;
    m_headerRead = true;
}

// Decodes the rows of a strip into the strip buffer (those before its end, when its data is
// known to end early); false when a row could not be decoded (its file row in badRow,
// libtiff's text about it in m_messages), the rows before it being decoded all the same. The
// rows are read in one call: libtiff then reads an uncompressed strip straight into the
// buffer and decodes a compressed one in one pass. When that fails, or the codec ran out of
// data and filled the rest, the rows that do decode are the longest start of the strip that
// reads whole, found by halving: each read decodes the strip afresh from its start, where a
// scanline read would go on from where the codec stopped.
bool ZuxTiffReader::loadStrip(int strip, int& badRow) {
    m_stripIndex = strip;
    m_strip.resize(m_rowBytes * size_t(m_rowsPerStrip));
    const int first = strip * m_rowsPerStrip;
    const int last = std::min(m_height, first + m_rowsPerStrip);
    // Whether the strip's first `rows` rows decode, into the buffer.
    auto decodes = [&](int rows) {
        const tmsize_t size = tmsize_t(m_rowBytes) * tmsize_t(rows);
        m_messages.dataEnded = false;
        return TIFFReadEncodedStrip(m_tif, uint32_t(strip), m_strip.data(), size) == size &&
               !m_messages.dataEnded;
    };
    // The text kept is the whole read's: the codec's own fault, which the shorter reads after
    // it would only repeat. A strip known to end early decodes only its rows before the end.
    const int end = std::min(last, lostFrom(strip));
    m_messages.error.clear();
    const bool whole = decodes(end - first);
    if (!whole) {
        int good = 0, bad = end - first;
        bool held = true; // the buffer holds the good rows
        while (bad - good > 1) {
            const int mid = good + (bad - good) / 2;
            held = decodes(mid);
            if (held)
                good = mid;
            else
                bad = mid;
        }
        if (!held && good > 0 && !decodes(good)) good = 0;
        badRow = first + good;
    }
    reportWarning();
    return whole;
}

int ZuxTiffReader::lostFrom(int strip) const {
    const auto it = m_lost.find(strip);
    return it == m_lost.end() ? m_height : it->second;
}

void ZuxTiffReader::loseRows(int strip, int row) {
    m_lost[strip] = row;
    if (m_readFailed) return;
    m_readFailed = true;
    m_imageName->setError(1);
    const char* name = m_imageName->asString().text();
    ZuiSys::error("%E%s: error reading line %d%s%s\n", name ? name : "", row,
                  m_messages.error.empty() ? "" : ": ", m_messages.error.c_str());
}

ZuiIBuf* ZuxTiffReader::serve() {
    int mask = m_oOut->getMask();
    readHeader();
    setRowOrder((m_code & 1) ? TopRowFirst : BottomRowFirst);
    // The request in the file's row order: row y is file row y.
    ZuiIBuf* request = rowRequest();
    if (!request || !request->colorPtr) mask = 0;
    const ZuiIRect roi = m_oOut->getRoi();
    if (m_error || mask == 0 || roi.x1 >= roi.x2 || request->rowCount <= 0) return request;

    // Rows and columns outside the image are the background; only the part inside is read.
    const ZuiStrip all = ZuiStrip::ofRequest(*request, roi.x1, roi.width(), m_bytes);
    const ZuiStrip in = all.sub(ZuiIRect(0, 0, m_width, m_height));
    all.fillOutside(in.rect, m_bPixel, mask);
    if (in.width() <= 0 || in.height() <= 0) return request;

    const bool mirrored = m_code & 2;
    const int n = in.width();
    const int column = mirrored ? m_width - in.rect.x2 : in.rect.x1;
    const size_t pixelBytes = size_t(m_samples) * size_t(m_bytes);
    // The workers read the rows of an uncompressed file, or decode the strips of a compressed
    // one. A row that does not read whole is read again through libtiff on this thread,
    // which finds the first bad row of its strip and words the fault: the strip's data ends
    // there, and its rows from there on are the background.
    const bool byWorkers =
        !m_rawStrips.empty() ? readRaw(in, column) : decodeInParallel(in, column);
    // From the image's bottom row up, the order in which a file's bad strips are reported.
    const int step = topRowFirst() ? -1 : 1;
    for (int f = step > 0 ? in.rect.y1 : in.rect.y2 - 1;
         f >= in.rect.y1 && f < in.rect.y2 && !byWorkers; f += step) {
        const int strip = f / m_rowsPerStrip;
        int badRow = -1;
        if (f < lostFrom(strip) && strip != m_stripIndex && !loadStrip(strip, badRow))
            loseRows(strip, badRow);
        if (f >= lostFrom(strip)) {
            in.rows(f, f + 1).fill(m_bPixel, mask);
            continue;
        }
        m_form.convert(&m_strip[size_t(f % m_rowsPerStrip) * m_rowBytes + size_t(column) * pixelBytes],
                       in.colorRow(f), n, -1);
    }
    if (mirrored) {
        const bool ok = in.withView([](auto v) { zuiReverseColumns(v); });
        (void)ok;
    }
    return request;
}
