// The native image stream (see ILimage.h): images in the stream, the header, the field list
// and the attribute keys. The row and tile engine is in ILimageio.cpp.
#include "ILimage.h"

#include "FLmem.h"
#include "FLsystem.h"
#include "ILcompress.h"
#include "ILtile.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using FLchunk::FOR4;
using FLchunk::GEND;
using FLchunk::TBMP;
// CIMG is the type of the FOR4 group that holds one image. The other ids name the chunks of its
// header, which readHeader tells apart one by one and writeHeader puts out in a fixed order.
const uint32_t CIMG = FLid("CIMG"), FVER = FLid("FVER"), TBHD = FLid("TBHD"), FLDS = FLid("FLDS"),
               AUTH = FLid("AUTH"), DATE = FLid("DATE");

// The error code is the index into this table, so the order of the texts must follow the E_ codes;
// a new text goes at the place of its code.
const char* const imageErrorTexts[] = {"no error",
                                       "empty file",
                                       "no header",
                                       "truncated header",
                                       "image size not defined",
                                       "bad image size",
                                       "bad pixel format",
                                       "wrong tile count",
                                       "function not yet implemented",
                                       "bad field format",
                                       "unknown attribute",
                                       "header already written",
                                       "arguments dont match the declared number of channels",
                                       "image must be open in read mode",
                                       "image must be open in write mode",
                                       "unknown compressor",
                                       "unknown number of tiles",
                                       "mixed scanline and tile IO modes",
                                       "too many tiles",
                                       "too many lines",
                                       "endline call not preceeded by bgnline",
                                       "image incomplete",
                                       "internal error",
                                       "compression error",
                                       "bad tile",
                                       "unknown image format",
                                       "no pixel data"};
const int nTexts = int(sizeof imageErrorTexts / sizeof *imageErrorTexts);

// The pool is made on first use and never deleted, so an image destroyed during program exit can
// still give its nodes back.
FLmem& fieldPool() {
    static FLmem* pool = new FLmem(sizeof(ILfnode), 32);
    return *pool;
}

// Fields larger than this are refused when the chunk holding them has no known length.
const uint32_t kMaxField = 1u << 24;

// Stores the low 16 bits, high byte first, whatever the host's byte order: 0x0102 becomes the
// bytes 01 02.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reverses every element of the field's width: big-endian in the file, native in memory.
void swapElements(uint8_t* p, uint32_t size, uint32_t id) {
    // The low four bits of a field id give the width of its elements. Any width but 2, 4 or 8
    // leaves the value as plain bytes.
    unsigned width = id & 0xF;
    if (width != 2 && width != 4 && width != 8) return;
    // Only whole elements are reversed. With width 4 and size 10, those at 0 and 4 are swapped and
    // the last two bytes stay as they are.
    for (uint32_t i = 0; i + width <= size; i += width)
        for (unsigned a = 0, b = width - 1; a < b; a++, b--) std::swap(p[i + a], p[i + b]);
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0. Sizes within three of 2^32
// wrap to 0, which is why ILfield::read tests the raw size as well as the padded one.
uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

} // namespace

// ---------------------------------------------------------------- field list

ILfnode* ILfield::find(uint32_t id) const {
    for (ILfnode* n = m_head; n; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

// Hands out a pointer to the list's own storage, not a copy; it goes stale once the field is set
// again, removed or cleared. Either out pointer may be null.
int ILfield::get(uint32_t id, uint32_t* size, void** data) const {
    ILfnode* n = find(id);
    if (!n) return -1;
    if (size) *size = n->size;
    if (data) *data = n->data;
    return 0;
}

// Adds the field or replaces its value, keeping its place in the list. A size of 0 or null data
// removes it, and removing an absent field is no error.
int ILfield::set(uint32_t id, uint32_t size, const void* data) {
    ILfnode* n = find(id);
    if (size == 0 || !data) {
        if (n) {
            (n->prev ? n->prev->next : m_head) = n->next;
            (n->next ? n->next->prev : m_tail) = n->prev;
            std::free(n->data);
            fieldPool().free(n, sizeof(ILfnode));
        }
        return 0;
    }
    // The value is copied before the old one is freed, so data may point into the field's present
    // value.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
    if (!copy) return 0;
    std::memcpy(copy, data, size);
    if (!n) {
        n = static_cast<ILfnode*>(fieldPool().alloc(sizeof(ILfnode)));
        if (!n) {
            std::free(copy);
            return 0;
        }
        // A new node starts with null data so that the free below, shared with the replace case,
        // does nothing for it.
        n->id = id;
        n->data = nullptr;
        n->next = nullptr;
        n->prev = m_tail;
        (m_tail ? m_tail->next : m_head) = n;
        m_tail = n;
    }
    std::free(n->data);
    n->data = copy;
    n->size = size;
    return 0;
}

// Must equal what write() puts out byte for byte, since writeHeader declares it as the chunk
// length. Each field costs 8 bytes of id and size plus its padded value, and the closing zero pair
// costs 8: fields of 5 and 8 bytes give 8 + 16 + 16 = 40.
uint32_t ILfield::size() const {
    uint32_t total = 8;
    for (ILfnode* n = m_head; n; n = n->next) total += 8 + round4(n->size);
    return total;
}

int ILfield::write(FLfile* file) const {
    static const uint8_t zeros[8] = {};
    for (ILfnode* n = m_head; n; n = n->next) {
        uint8_t h[8];
        put32(h, n->id);
        // The size stored is the unpadded one; the reader works out the padding again with round4.
        put32(h + 4, n->size);
        if (file->write(h, 8) != 8) return -1;
        uint32_t padded = round4(n->size);
        // Elements are written big-endian from a swapped copy.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(padded ? padded : 1));
        if (!copy) return -1;
        std::memcpy(copy, n->data, n->size);
        std::memset(copy + n->size, 0, padded - n->size);
        swapElements(copy, n->size, n->id);
        int r = file->write(copy, padded);
        std::free(copy);
        if (r != int(padded)) return -1;
    }
    // The zero id and size are the end mark on which read() stops.
    return file->write(zeros, 8) == 8 ? 0 : -1;
}

// Appends to the list without looking for an equal id, so repeated ids in a file are all kept and
// find() returns the first. On an error the fields read so far stay in the list until clear().
int ILfield::read(FLsfile* file) {
    for (;;) {
        uint8_t h[8];
        if (file->read(h, 8) != 8) return -1;
        uint32_t id = get32(h), size = get32(h + 4);
        if (id == 0 && size == 0) return 0;
        uint32_t padded = round4(size);
        FLcontext* c = file->ctxt();
        // The bytes left in the enclosing chunk, when its length is known.
        long room = c && c->limit >= 0 ? c->start + c->limit - file->tell() : long(kMaxField);
        // Tested before the allocation, so a corrupt size can neither ask for a huge block nor run
        // past the end of the chunk.
        if (size > kMaxField || long(padded) > room) return -1;
        // A field of size 0 is kept here. Asking for at least one byte makes a null result mean
        // only that memory ran out.
        uint8_t* data = static_cast<uint8_t*>(std::malloc(padded ? padded : 1));
        if (!data) return -1;
        if (padded && file->read(data, padded) != int(padded)) {
            std::free(data);
            return -1;
        }
        swapElements(data, size, id);
        ILfnode* n = static_cast<ILfnode*>(fieldPool().alloc(sizeof(ILfnode)));
        if (!n) {
            std::free(data);
            return -1;
        }
        n->id = id;
        n->size = size;
        n->data = data;
        n->next = nullptr;
        n->prev = m_tail;
        (m_tail ? m_tail->next : m_head) = n;
        m_tail = n;
    }
}

// The caller owns the new list. Values go through set(), which copies them, so the two lists share
// no storage.
ILfield* ILfield::dup() const {
    ILfield* copy = new ILfield();
    for (ILfnode* n = m_head; n; n = n->next) copy->set(n->id, n->size, n->data);
    return copy;
}

void ILfield::clear() {
    while (m_head) {
        ILfnode* n = m_head;
        m_head = n->next;
        std::free(n->data);
        fieldPool().free(n, sizeof(ILfnode));
    }
    m_tail = nullptr;
}

// ---------------------------------------------------------------- the stream

ILimage::ILimage()
    : m_width(0), m_height(0), m_aspectNum(0), m_aspectDen(0), m_flags(0), m_bytes(0), m_ntiles(0), m_colorId(0),
      m_xorg(0), m_yorg(0), m_version(0x00021000), m_state(0), m_tw(0), m_th(0), m_le(0), m_comp{},
      m_compId{1, 1, 1}, m_tiles(nullptr), m_tilesTail(nullptr), m_lineDepth(0), m_depthAsked(false),
      m_col1(-1), m_col2(-1), m_ilerror(0), m_first(0), m_line(0), m_stripH(0), m_bufRows(0), m_tallest(0),
      m_target(0), m_covered(0), m_pending(0), m_toSkip(0), m_tilesWritten(0), m_want{}, m_buf{},
      m_lineBuf(nullptr), m_zeroLine(nullptr), m_scratch(nullptr), m_scratchSize(0), m_tileBuf(nullptr),
      m_tileBufSize(0), m_mask(0), m_channels(0), m_linePixel(0), m_auxPixel(0), m_maxPixel(0), m_tmpfd(-1),
      m_tmpEnd(0) {}

ILimage::ILimage(const char* name, const char* mode) : ILimage() { open(name, mode); }

// Takes over the stream of an open file and goes to its image. If there is none, the stream is
// closed, so callers can test isopen() afterwards.
ILimage::ILimage(FLfile* file) : ILimage() {
    move(file);
    if (isopen() && next() != 0) {
        FLsfile::close();
        seterror(E_FORMAT);
    }
}

ILimage::~ILimage() { releaseImage(); }

// A code outside the table is still kept in m_ilerror but is not passed on to FLsystem; strerror()
// then says "unknown error".
void ILimage::seterror(int code) {
    m_ilerror = code;
    if (code == E_SYS)
        FLsystem::setsyserror();
    else if (code == E_RTL)
        FLsystem::setrtlerror();
    else if (code > 0 && code < nTexts)
        FLsystem::seterror(code, "IL", imageErrorTexts[code]);
}

const char* ILimage::strerror() {
    // Zero means that the image layer has nothing to report, so the text comes from the chunk
    // stream below.
    if (m_ilerror == 0) return FLsfile::strerror();
    if (m_ilerror == E_SYS || m_ilerror == E_RTL) return FLsystem::strerror();
    if (m_ilerror > 0 && m_ilerror < nTexts)
        return FLsystem::fmterror(m_ilerror, "IL", imageErrorTexts[m_ilerror]);
    return FLsystem::fmterror(m_ilerror, "IL", "unknown error");
}

int ILimage::open(const char* name, const char* mode) {
    m_ilerror = 0;
    if (FLsfile::open(name, mode) != 0) return -1;
    // Enters the first image when reading, or starts one when writing. If that fails the file is
    // closed again, so a failed open leaves nothing half open.
    if (next() != 0) {
        FLsfile::close();
        seterror(E_FORMAT);
        return -1;
    }
    return 0;
}

int ILimage::close() {
    releaseImage();
    m_ntiles = 0;
    return FLsfile::close();
}

// Every pointer is nulled and every size zeroed after the release, so a second call does nothing:
// close() followed by the destructor relies on this.
void ILimage::releaseImage() {
    m_fields.clear();
    freeTiles();
    for (auto& c : m_comp) {
        delete c;
        c = nullptr;
    }
    for (auto& b : m_buf) {
        std::free(b);
        b = nullptr;
    }
    std::free(m_lineBuf);
    std::free(m_zeroLine);
    std::free(m_scratch);
    std::free(m_tileBuf);
    m_lineBuf = m_zeroLine = m_scratch = m_tileBuf = nullptr;
    m_scratchSize = m_tileBufSize = 0;
    // Descriptor 0 is valid, so -1 marks "none". The global scope is needed because ILimage::close
    // would hide the system call.
    if (m_tmpfd >= 0) ::close(m_tmpfd);
    m_tmpfd = -1;
    m_tmpEnd = 0;
}

// Clears the tile header and the engine's state for a new image.
void ILimage::resetImage() {
    releaseImage();
    m_width = m_height = 0;
    m_aspectNum = m_aspectDen = 0;
    m_flags = 0;
    m_bytes = 0;
    m_ntiles = 0;
    m_colorId = 0;
    m_xorg = m_yorg = 0;
    // Only S_PACKED lasts from one image to the next. The header, size and tiling bits go, so each
    // image has to read or write its own header.
    m_state &= S_PACKED;
    m_tw = m_th = 0;
    m_le = 0;
    m_col1 = m_col2 = -1;
    m_first = m_line = m_stripH = m_bufRows = m_tallest = 0;
    m_target = m_covered = 0;
    m_pending = m_toSkip = 0;
    m_tilesWritten = 0;
    for (auto& w : m_want) w = false;
}

// Moves on to the next image. When writing, it leaves the current group, sets the defaults and
// opens a new one; when reading, it goes to the next CIMG group. The old image's fields, tiles and
// buffers are released either way.
int ILimage::next() {
    if (!isopen()) return -1;
    m_ilerror = 0;
    if (writing()) {
        if (popto(FOR4, CIMG) != 0) return -1;
        resetImage();
        m_version = 0x00021000;
        m_flags = C_COLOR | C_ALPHA;
        m_bytes = 1;
        m_lineDepth = 1;
        m_aspectNum = m_aspectDen = 1;
        // A stream that cannot seek gets Pack (0), any other RLE (1).
        int id = (gettype() & F_NOSEEK) ? 0 : 1;
        m_colorId = uint32_t(id);
        for (int p = 0; p < 3; p++) {
            m_compId[p] = id;
            // find() returns a copy owned by this object. resetImage() has already deleted the
            // previous ones, so nothing is lost by the assignment.
            m_comp[p] = ILcompressor::find(id);
        }
        return push(FOR4, int(0x80000000u), CIMG);
    }
    resetImage();
    return pushto(FOR4, CIMG);
}

// May be called any number of times: once S_HEADER is set it returns at once.
int ILimage::header() {
    if (m_state & S_HEADER) return 0;
    return writing() ? writeHeader() : readHeader();
}

int ILimage::readHeader() {
    // The version that holds for a header without an FVER chunk.
    m_version = 0x00010000;
    bool auth = false, tbhd = false;
    for (;;) {
        uint32_t id, size, type;
        // Each header chunk is entered here and popped at the end of the loop. The breaks skip
        // that pop, so on a group the stream stays inside it, ready for the pixel data.
        if (push(&id, &size, &type) != 0) return -1;
        if (id == 0 || id == GEND) break;
        if (type != 0) {
            if (type == TBMP) m_state |= S_TILEGROUP;
            break;
        }
        if (id == TBHD) {
            uint8_t h[32] = {};
            // A short TBHD leaves the missing fields zero: with 24 bytes both origins are 0. Bytes
            // past 32 are not read.
            unsigned n = size < 32 ? size : 32;
            if (read(h, n) != int(n)) {
                seterror(E_TRUNCHEADER);
                return -1;
            }
            m_width = get32(h);
            m_height = get32(h + 4);
            m_aspectNum = uint16_t(get16(h + 8));
            m_aspectDen = uint16_t(get16(h + 10));
            m_flags = get32(h + 12);
            // The file holds the sample size less one, so 0, 1 and 3 mean 1, 2 and 4 bytes; a
            // stored 2 gives 3 and is refused below.
            uint32_t bytes = get16(h + 16) + 1;
            m_ntiles = uint16_t(get16(h + 18));
            m_colorId = get32(h + 20);
            m_xorg = int32_t(get32(h + 24));
            m_yorg = int32_t(get32(h + 28));
            if (m_width == 0 || m_height == 0 || m_width > 32768 || m_height > 32768) {
                seterror(E_BADSIZE);
                return -1;
            }
            // C_TWOPLANE overrides the stored sample size with 2.
            m_bytes = (m_flags & C_TWOPLANE) ? 2 : int(bytes);
            if (m_bytes != 1 && m_bytes != 2 && m_bytes != 4) {
                seterror(E_BADPIXEL);
                return -1;
            }
            // Lines take the depth of the file unless another depth has been asked for.
            if (!m_depthAsked) m_lineDepth = m_bytes;
            if (m_ntiles == 0) {
                seterror(E_TILECOUNT);
                return -1;
            }
            tbhd = true;
        } else if (id == FVER && size >= 4) {
            uint8_t v[4];
            if (read(v, 4) != 4) {
                seterror(E_TRUNCHEADER);
                return -1;
            }
            m_version = get32(v);
        } else if (id == AUTH) {
            auth = true;
        } else if (id == FLDS) {
            if (m_fields.read(this) != 0) {
                seterror(E_BADFIELD);
                return -1;
            }
        }
        if (pop() != 0) return -1;
    }
    // Decided after the loop because it needs both the version and the absence of an AUTH chunk,
    // and the chunks may come in either order.
    m_le = m_version == 0x00020000 && !auth;
    if (!tbhd) {
        seterror(E_NOHEADER);
        return -1;
    }
    m_state |= S_HEADER;
    int count, bytes;
    get(K_AUX, &count, &bytes);
    m_compId[0] = int(m_colorId);
    // The second and third compressors are RLE unless the IL_CPR field, at least 8 bytes long,
    // names others.
    m_compId[1] = m_compId[2] = 1;
    uint32_t size;
    void* data;
    if (m_fields.get(IL_CPR, &size, &data) == 0 && size >= 8) {
        uint32_t ids[2];
        std::memcpy(ids, data, 8);
        m_compId[1] = int(ids[0]);
        m_compId[2] = int(ids[1]);
    }
    for (int p = 0; p < 3; p++) {
        delete m_comp[p];
        m_comp[p] = ILcompressor::find(m_compId[p]);
        if (!m_comp[p]) {
            seterror(E_COMPRESSOR);
            return -1;
        }
    }
    return 0;
}

// Settles the tile size and returns the number of tiles. A size or count already fixed, as marked
// in m_state, is kept.
int ILimage::tiling() {
    if (!(m_state & S_TILESIZE)) {
        if (m_width <= 4096 && m_height <= 4096)
            m_tw = m_th = 64;
        else if (m_width <= 4096)
            m_tw = 512, m_th = 128;
        else if (m_width <= 8192)
            m_tw = 256, m_th = 64;
        else if (m_width <= 16384)
            m_tw = 1024, m_th = 32;
        else
            m_tw = 2048, m_th = 32;
    }
    if (m_state & S_TILECOUNT) return m_ntiles;
    // Division rounding up: 100 pixels in tiles of 64 give 99 / 64 + 1 = 2 columns, and 64 pixels
    // give 63 / 64 + 1 = 1.
    long count = (long(m_width) - 1) / m_tw + 1;
    count *= (long(m_height) - 1) / m_th + 1;
    // Too many tiles: the chosen size is dropped and the defaults are used. Tiles of 16 x 16 on a
    // 4096 x 4096 image would be 65536, and the default 64 x 64 gives 4096. For sides up to 32768
    // the defaults make at most 16384 tiles, so this recurses only once.
    if (count >= 32768) {
        m_state &= ~S_TILESIZE;
        return tiling();
    }
    m_ntiles = uint16_t(count);
    return int(count);
}

int ILimage::writeHeader() {
    if (!(m_state & S_SIZE)) {
        seterror(E_NOSIZE);
        return -1;
    }
    // Has to run before the header is filled in, as it sets the m_ntiles stored there.
    tiling();
    uint8_t v[4];
    put32(v, m_version);
    uint8_t h[32];
    put32(h, m_width);
    put32(h + 4, m_height);
    put16(h + 8, m_aspectNum);
    put16(h + 10, m_aspectDen);
    put32(h + 12, m_flags);
    // Stored less one, as readHeader expects: 4-byte samples are written as 3.
    put16(h + 16, uint32_t(m_bytes - 1));
    put16(h + 18, m_ntiles);
    put32(h + 20, m_colorId);
    put32(h + 24, uint32_t(m_xorg));
    put32(h + 28, uint32_t(m_yorg));

    char author[512];
    struct utsname u;
    if (::uname(&u) == 0) {
        // Converter threads write headers too: the reentrant look-up.
        struct passwd entry, *pw = nullptr;
        char buffer[1024];
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &pw) != 0) pw = nullptr;
        // snprintf cuts a long text to fit the buffer and still ends it with a zero.
        std::snprintf(author, sizeof author, "%s on %s, %s %s %s", pw ? pw->pw_name : "unknown", u.nodename,
                      u.sysname, u.release, u.machine);
    } else {
        std::strcpy(author, "anonymous");
    }
    char date[32] = {};
    time_t now = ::time(nullptr);
    ::ctime_r(&now, date);
    // ctime_r gives 24 characters and a newline; this cuts the newline. The array starts as zeros,
    // so a failed call leaves an empty date.
    date[24] = 0;

    if (put(FVER, 4, v) != 0 || put(TBHD, 32, h) != 0) return -1;
    // The length is declared before the fields are written, so the list must not change between
    // size() and write().
    if (push(FLDS, int(m_fields.size()), 0) != 0) return -1;
    int r = m_fields.write(this);
    // The pop comes first in the test so that the chunk is left even when writing the fields
    // failed.
    if (pop() != 0 || r != 0) return -1;
    if (put(AUTH, int(std::strlen(author)), author) != 0 || put(DATE, int(std::strlen(date)), date) != 0) return -1;
    // Set only after every chunk is written, so a header that failed part way is not taken as
    // done.
    m_state |= S_HEADER;
    return FLfile::flush() == 0 ? 0 : -1;
}
