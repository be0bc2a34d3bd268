// The TIFF translator, its libtiff client procedures (on a ZuiFile, on a view of a file for
// the workers' decoders, on a file in memory for their coders) and the writer's list functions.
#include "ZuxTiffTranslator.h"

#include "ZuiFile.h"
#include "ZuxTiffReader.h"
#include "ZuxTiffWriter.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

ZUX_DEFINE_TRANSLATOR(ZuxTiffTranslator, ZuxTiffReader, ZuxTiffWriter)

const ZuxTiffTranslator::Codec ZuxTiffTranslator::codecs[3] = {
    {"Lzw", COMPRESSION_LZW}, {"None", COMPRESSION_NONE}, {"Rle", COMPRESSION_PACKBITS}};

namespace {

// Moves the bytes of the pieces by `op` (preadv or pwritev), at most IOV_MAX pieces a call,
// a short call going on from where it stopped.
template <class Op> size_t movePieces(Op op, int fd, struct iovec* iov, int count, uint64_t at) {
    size_t done = 0;
    while (count > 0 && iov->iov_len == 0) {
        iov++;
        count--;
    }
    while (count > 0) {
        const ssize_t got = op(fd, iov, std::min(count, IOV_MAX), off_t(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
        for (size_t left = size_t(got); left > 0;) {
            const size_t take = std::min(left, iov->iov_len);
            iov->iov_base = static_cast<unsigned char*>(iov->iov_base) + take;
            iov->iov_len -= take;
            left -= take;
            if (iov->iov_len == 0) {
                iov++;
                count--;
            }
        }
        while (count > 0 && iov->iov_len == 0) {
            iov++;
            count--;
        }
    }
    return done;
}

// A strip being written from pieces (writeRawStripGathered) on this thread: libtiff hands
// the write procedure the first piece's address and the strip's size, and the procedure
// writes the pieces in its place.
struct Gathered {
    const struct iovec* pieces;
    int count;
    size_t bytes;
};
thread_local const Gathered* t_gathered = nullptr;

// Writes the pieces at the file's position through its descriptor, in as few writes as the
// system takes, and moves the stream past them; without a descriptor (a virtual file
// system's file), piece by piece through the stream. The bytes written.
size_t writeGathered(ZuiFile* f, const Gathered& g) {
    const int fd = f->descriptor();
    if (fd < 0) {
        size_t done = 0;
        for (int k = 0; k < g.count; k++) {
            const size_t n = f->write(g.pieces[k].iov_base, g.pieces[k].iov_len);
            done += n;
            if (n != g.pieces[k].iov_len) break;
        }
        return done;
    }
    // What the stream holds goes first; the stream then stands where the descriptor does.
    if (f->flush() != 0) return 0;
    const long start = f->tell();
    if (start < 0) return 0;
    std::vector<struct iovec> pieces(g.pieces, g.pieces + g.count);
    const size_t done =
        ZuxTiffTranslator::writePieces(fd, pieces.data(), g.count, uint64_t(start));
    if (done != g.bytes) return done; // errno is the failed write's
    if (f->seek(start + long(done), SEEK_SET) != 0) return 0;
    return done;
}

// The client procedures: the handle is the ZuiFile.
tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    return n < 0 ? -1 : tmsize_t(static_cast<ZuiFile*>(h)->read(buf, size_t(n)));
}
tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
    if (n < 0) return -1;
    ZuiFile* f = static_cast<ZuiFile*>(h);
    const Gathered* g = t_gathered;
    if (g && g->count > 0 && buf == g->pieces[0].iov_base && size_t(n) == g->bytes)
        return tmsize_t(writeGathered(f, *g));
    return tmsize_t(f->write(buf, size_t(n)));
}
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    ZuiFile* f = static_cast<ZuiFile*>(h);
    if (f->seek(long(off), whence) != 0) return toff_t(-1);
    return toff_t(f->tell());
}
int closeProc(thandle_t) {
    return 0; // the node closes its file itself
}
toff_t sizeProc(thandle_t h) {
    ZuiFile* f = static_cast<ZuiFile*>(h);
    const long at = f->tell();
    f->seek(0, SEEK_END);
    const long size = f->tell();
    f->seek(at, SEEK_SET);
    return size < 0 ? 0 : toff_t(size);
}

// The client procedures of a view: positioned reads, no writes.
tmsize_t viewRead(thandle_t h, void* buf, tmsize_t n) {
    ZuxTiffFileView* v = static_cast<ZuxTiffFileView*>(h);
    if (n < 0) return -1;
    size_t done = 0;
    while (done < size_t(n)) {
        const ssize_t got =
            pread(v->fd, static_cast<char*>(buf) + done, size_t(n) - done, off_t(v->at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    v->at += done;
    return tmsize_t(done);
}
tmsize_t viewWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t viewSeek(thandle_t h, toff_t off, int whence) {
    ZuxTiffFileView* v = static_cast<ZuxTiffFileView*>(h);
    const uint64_t base = whence == SEEK_CUR ? v->at : whence == SEEK_END ? v->size : 0;
    v->at = base + off;
    return toff_t(v->at);
}
toff_t viewSize(thandle_t h) {
    return toff_t(static_cast<ZuxTiffFileView*>(h)->size);
}

// The client procedures of a file in memory.
tmsize_t memoryRead(thandle_t h, void* buf, tmsize_t n) {
    ZuxTiffMemory* m = static_cast<ZuxTiffMemory*>(h);
    if (n < 0) return -1;
    const uint64_t have = m->at < m->bytes.size() ? m->bytes.size() - m->at : 0;
    const size_t take = size_t(std::min<uint64_t>(have, uint64_t(n)));
    if (take) std::memcpy(buf, m->bytes.data() + m->at, take);
    m->at += take;
    return tmsize_t(take);
}
tmsize_t memoryWrite(thandle_t h, void* buf, tmsize_t n) {
    ZuxTiffMemory* m = static_cast<ZuxTiffMemory*>(h);
    if (n < 0) return -1;
    if (m->bytes.size() < m->at + uint64_t(n)) m->bytes.resize(size_t(m->at + uint64_t(n)));
    if (n) std::memcpy(m->bytes.data() + m->at, buf, size_t(n));
    m->at += uint64_t(n);
    m->end = std::max(m->end, m->at);
    return n;
}
toff_t memorySeek(thandle_t h, toff_t off, int whence) {
    ZuxTiffMemory* m = static_cast<ZuxTiffMemory*>(h);
    const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->end : 0;
    m->at = base + off;
    return toff_t(m->at);
}
toff_t memorySize(thandle_t h) {
    return toff_t(static_cast<ZuxTiffMemory*>(h)->end);
}

// The per-handle handlers: the text formatted into the handle's messages (libtiff's module,
// the file name or a codec's name, is left out: the node names the file); answering 1 keeps
// libtiff from passing the message on to its process-wide handlers.
std::string format(const char* fmt, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, fmt, ap);
    return text;
}
int errorHandler(TIFF*, void* data, const char*, const char* fmt, va_list ap) {
    ZuxTiffMessages* m = static_cast<ZuxTiffMessages*>(data);
    if (m->error.empty()) m->error = format(fmt, ap);
    return 1;
}
// A codec's warning that the strip's data ran out: the fax codecs' "Premature EOF" and
// "Premature EOL", libjpeg's "Premature end of JPEG file" and "Corrupt JPEG data: premature
// end of data segment".
bool saysDataEnded(const std::string& text) {
    return strcasestr(text.c_str(), "premature") != nullptr;
}
int warningHandler(TIFF*, void* data, const char*, const char* fmt, va_list ap) {
    ZuxTiffMessages* m = static_cast<ZuxTiffMessages*>(data);
    const std::string text = format(fmt, ap);
    if (saysDataEnded(text)) {
        m->dataEnded = true;
        if (m->error.empty()) m->error = text;
    } else if (m->warnings++ == 0) {
        m->warning = text;
    }
    return 1;
}

ZuiName join(std::initializer_list<const ZuiName*> names) {
    ZuiName text;
    for (const ZuiName* n : names) text = text.isNull() ? *n : text.addSep(*n, '|');
    return text;
}

// Whether libtiff is loaded (it loads on the first open); else the open's error says why.
bool libraryLoaded(ZuxTiffMessages* messages) {
    const std::string& failure = ZuxTiffLib::get().failure;
    if (failure.empty()) return true;
    if (messages && messages->error.empty()) messages->error = failure;
    return false;
}

} // namespace

int ZuxTiffTranslator::checkHeader(ZuiFile& file) const {
    unsigned char b[4];
    if (file.read(b, 4) != 4) return 0;
    static const unsigned char little[4] = {0x49, 0x49, 0x2A, 0x00};
    static const unsigned char big[4] = {0x4D, 0x4D, 0x00, 0x2A};
    return std::memcmp(b, little, 4) == 0 || std::memcmp(b, big, 4) == 0;
}

TIFF* ZuxTiffTranslator::open(const char* name, const char* mode, ZuiFile* file,
                              ZuxTiffMessages* messages) {
    if (!libraryLoaded(messages)) return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, messages);
    TIFF* tif = TIFFClientOpenExt(name, mode, static_cast<thandle_t>(file), readProc, writeProc,
                                  seekProc, closeProc, sizeProc, nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

TIFF* ZuxTiffTranslator::openView(const char* name, int fd, ZuxTiffFileView* view,
                                  ZuxTiffMessages* messages) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
    view->fd = fd;
    view->at = 0;
    view->size = uint64_t(st.st_size);
    if (!libraryLoaded(messages)) return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, messages);
    TIFF* tif = TIFFClientOpenExt(name, "rm", static_cast<thandle_t>(view), viewRead, viewWrite,
                                  viewSeek, closeProc, viewSize, nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

TIFF* ZuxTiffTranslator::openMemory(const char* mode, ZuxTiffMemory* memory,
                                    ZuxTiffMessages* messages) {
    memory->bytes.clear();
    memory->at = memory->end = 0;
    if (!libraryLoaded(messages)) return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, messages);
    TIFF* tif =
        TIFFClientOpenExt("memory", mode, static_cast<thandle_t>(memory), memoryRead, memoryWrite,
                          memorySeek, closeProc, memorySize, nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

const ZuiName& ZuxTiffTranslator::bottomUp() {
    static const ZuiName n("Bottom-Up");
    return n;
}
const ZuiName& ZuxTiffTranslator::topDown() {
    static const ZuiName n("Top-Down");
    return n;
}
const ZuiName& ZuxTiffTranslator::bigEndian() {
    static const ZuiName n("Big Endian");
    return n;
}
const ZuiName& ZuxTiffTranslator::littleEndian() {
    static const ZuiName n("Little Endian");
    return n;
}
const ZuiName& ZuxTiffTranslator::native() {
    static const ZuiName n("Native");
    return n;
}

extern "C" const char* xfxGetTiffOrientations() {
    static const ZuiName list =
        join({&ZuxTiffTranslator::bottomUp(), &ZuxTiffTranslator::topDown()});
    return list.text();
}

extern "C" const char* xfxGetTiffByteOrders() {
    static const ZuiName list =
        join({&ZuxTiffTranslator::bigEndian(), &ZuxTiffTranslator::littleEndian(),
              &ZuxTiffTranslator::native()});
    return list.text();
}

extern "C" const char* xfxGetTiffCodecs() {
    static const ZuiName list = [] {
        ZuiName text;
        for (const ZuxTiffTranslator::Codec& c : ZuxTiffTranslator::codecs) {
            const ZuiName n(c.name);
            text = text.isNull() ? n : text.addSep(n, '|');
        }
        return text;
    }();
    return list.text();
}

tmsize_t ZuxTiffTranslator::writeRawStripGathered(TIFF* tif, uint32_t strip,
                                                  const struct iovec* pieces, int count) {
    Gathered g{pieces, count, 0};
    for (int k = 0; k < count; k++) g.bytes += pieces[k].iov_len;
    if (count <= 0) return TIFFWriteRawStrip(tif, strip, nullptr, 0);
    t_gathered = &g;
    const tmsize_t n = TIFFWriteRawStrip(tif, strip, pieces[0].iov_base, tmsize_t(g.bytes));
    t_gathered = nullptr;
    return n;
}

size_t ZuxTiffTranslator::readPieces(int fd, struct iovec* iov, int count, uint64_t at) {
    return movePieces(preadv, fd, iov, count, at);
}

size_t ZuxTiffTranslator::writePieces(int fd, struct iovec* iov, int count, uint64_t at) {
    return movePieces(pwritev, fd, iov, count, at);
}
