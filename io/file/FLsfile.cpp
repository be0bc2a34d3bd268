// The chunk file (see FLsfile.h): headers, the context stack, lengths patched or streamed,
// padding and end markers.
#include "FLsfile.h"

#include "FLmem.h"
#include "FLsystem.h"

#include <cstring>

namespace {

// Context records: fixed size, 32 to a page, for the life of the library.
FLmem& contextPool() {
    // The pool is allocated with new and never deleted, so a file object destroyed during static
    // destruction can still hand its records back. All FLsfile objects share it.
    static FLmem* pool = new FLmem(sizeof(FLcontext), 32);
    return *pool;
}

using FLchunk::GEND;
// FLid puts the first character in the low byte, so on a little-endian host the value equals four
// file bytes copied in with memcpy. Identifiers are copied raw for this reason; only lengths go
// through putBE and getBE.
const uint32_t EOVC = FLid("EOVC");
const unsigned char zeros[16] = {};

// Indexed by error code, so the order must follow E_NONE to E_SIZE in the header. seterror and
// strerror use E_SIZE as the upper bound; a new text needs both changed.
const char* const texts[] = {"no error",
                             "read outside of context",
                             "write outside of context",
                             "seek outside of context",
                             "too many pop",
                             "end of block not found",
                             "file in use",
                             "bad block size",
                             "corrupted file structure",
                             "invalid group identifier",
                             "missing group type",
                             "truncated file",
                             "illegal size"};

void putBE(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The casts come before the shifts because a first byte of 0x80 or more, as in SIZE_STREAM, would
// not fit a signed int once shifted by 24.
uint32_t getBE(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Rounds a non-negative position up to a multiple of align: 13 with align 4 gives 16 / 4 * 4 = 16,
// and 16 stays 16.
long roundUp(long v, int align) { return (v + align - 1) / align * align; }

} // namespace

FLsfile::FLsfile() : m_top(nullptr), m_sferror(0), m_seeking(false) {}

// Delegating first sets the members, so open starts with an empty stack. Its result is not passed
// on here.
FLsfile::FLsfile(const char* name, const char* mode) : FLsfile() { open(name, mode); }

FLsfile::~FLsfile() { discard(); }

void FLsfile::release(FLcontext* c) { contextPool().free(c, sizeof(FLcontext)); }

// Only frees the records: no length is patched and no padding or marker is written. The next
// pointer is followed before the record goes back to the pool.
void FLsfile::discard() {
    while (m_top) {
        FLcontext* c = m_top;
        m_top = c->next;
        release(c);
    }
}

int FLsfile::depth() const {
    int n = 0;
    for (FLcontext* c = m_top; c; c = c->next) n++;
    return n;
}

// Codes outside the table, other than E_SYS and E_RTL, are kept in m_sferror but not recorded with
// FLsystem; strerror reports them as unknown.
void FLsfile::seterror(int code) {
    m_sferror = code;
    if (code == E_SYS)
        FLsystem::setsyserror();
    else if (code == E_RTL)
        FLsystem::setrtlerror();
    else if (code > 0 && code <= E_SIZE)
        FLsystem::seterror(code, "SF", texts[code]);
}

const char* FLsfile::strerror() {
    if (m_sferror == 0) return FLfile::strerror();
    if (m_sferror == E_SYS || m_sferror == E_RTL) return FLsystem::strerror();
    if (m_sferror > 0 && m_sferror <= E_SIZE) return FLsystem::fmterror(m_sferror, "SF", texts[m_sferror]);
    return FLsystem::fmterror(m_sferror, "SF", "unknown error");
}

int FLsfile::open(const char* name, const char* mode) {
    m_sferror = 0;
    return FLfile::open(name, mode, 0);
}

// Contexts are popped newest first because an outer length covers the padding and markers of its
// members. After a failed pop the remaining contexts are discarded unfinished, but the file is
// still closed.
int FLsfile::close() {
    int result = 0;
    if (isopen() && (gettype() & (F_WRITE | F_APPEND))) {
        while (m_top)
            if (pop() != 0) {
                result = -1;
                break;
            }
    }
    discard();
    if (!isopen()) return -1;
    if (FLfile::close() != 0) result = -1;
    return result;
}

// With no context open every transfer is refused, which is why headers at file level bypass this
// check. Reaching the limit exactly is allowed: with start 8, limit 20 and position 20, n = 8
// gives offset 20 and passes, while n = 9 fails.
bool FLsfile::checkcontext(long n) const {
    if (!m_top) return false;
    long offset = tell() + n - m_top->start;
    if (m_top->limit < 0) return offset >= 0;
    return offset >= 0 && offset <= m_top->limit;
}

int FLsfile::read(void* buffer, unsigned n) {
    if (!m_seeking && !checkcontext(long(n))) {
        seterror(E_READCTX);
        return -1;
    }
    return FLfile::read(buffer, n);
}

int FLsfile::write(const void* buffer, unsigned n) {
    if (!checkcontext(long(n))) {
        seterror(E_WRITECTX);
        return -1;
    }
    return FLfile::write(buffer, n);
}

// The negative count checks that the position does not move back before the start of the context.
int FLsfile::unread(const void* buffer, unsigned n) {
    if (!checkcontext(-long(n))) {
        seterror(E_SEEKCTX);
        return -1;
    }
    return FLfile::unread(buffer, n);
}

// The target is not checked against the open context. The pops depend on this, since padding lies
// past the limit and the length field lies before start.
int FLsfile::seek(long offset, int whence) {
    // Moving forward on a stream reads and discards, through our own read: let it pass.
    bool was = m_seeking;
    m_seeking = true;
    int r = FLfile::seek(offset, whence);
    m_seeking = was;
    return r;
}

int FLsfile::chkgroup(uint32_t id) {
    static const struct {
        uint32_t id;
        int align;
    } groups[] = {{FLid("FORM"), 2}, {FLid("LIST"), 2}, {FLid("CAT "), 2},
                  {FLid("FOR4"), 4}, {FLid("LIS4"), 4}, {FLid("CAT4"), 4},
                  {FLid("FOR8"), 8}, {FLid("LIS8"), 8}, {FLid("CAT8"), 8}};
    for (const auto& g : groups)
        if (g.id == id) return g.align;
    return -1;
}

int FLsfile::push(uint32_t id, int size, uint32_t type) {
    int own = chkgroup(id);
    // A group identifier and a type must come together: a plain chunk with a type is refused, and
    // so is a group without one.
    if (own < 0) {
        if (type != 0) {
            seterror(E_GROUPID);
            return -1;
        }
        own = 2;
    } else if (type == 0) {
        seterror(E_GROUPTYPE);
        return -1;
    }
    unsigned headerLength = type ? 12 : 8;
    if (m_top && !checkcontext(headerLength)) {
        seterror(E_WRITECTX);
        return -1;
    }
    long limit = size;
    if (m_top && m_top->limit >= 0) {
        if (size < 0)
            limit = m_top->limit;
        else if (size > m_top->limit) {
            seterror(E_WRITECTX);
            return -1;
        }
    }
    // A file that cannot seek can never have its length patched, so it gets the streamed value and
    // an end marker at pop instead.
    uint32_t stored = size >= 0 ? uint32_t(size) : (gettype() & F_NOSEEK) ? SIZE_STREAM : SIZE_INUSE;
    unsigned char header[12];
    std::memcpy(header, &id, 4);
    putBE(header + 4, stored);
    std::memcpy(header + 8, &type, 4);
    if (FLfile::write(header, headerLength) != int(headerLength)) return -1;

    FLcontext* c = static_cast<FLcontext*>(contextPool().alloc(sizeof(FLcontext)));
    if (!c) {
        seterror(E_RTL);
        return -1;
    }
    c->id = id;
    c->size = stored;
    c->type = type;
    c->limit = limit;
    c->writing = 1;
    c->trailer = 0;
    // A group's length counts its type. With the header at 0, a group ends it at 12 and a plain
    // chunk at 8, so start is 8 for both and the length field is always at start - 4.
    c->start = tell() - (type ? 4 : 0);
    int outer = m_top ? m_top->align : 2;
    // Alignment never drops on the way in: a plain chunk inside a FOR8 group is padded to 8, not
    // 2.
    c->align = outer > own ? outer : own;
    c->prev = nullptr;
    c->next = m_top;
    if (m_top) m_top->prev = c;
    m_top = c;
    return 0;
}

int FLsfile::push(uint32_t* idp, uint32_t* sizep, uint32_t* typep) {
    auto answer = [&](uint32_t id, uint32_t size, uint32_t type) {
        if (idp) *idp = id;
        if (sizep) *sizep = size;
        if (typep) *typep = type;
        return 0;
    };
    unsigned char header[8];
    uint32_t id;
    // Fewer than 8 bytes left in the context cannot hold a header, so the end of a sized group is
    // reported as GEND, just like the marker of a streamed one.
    if (m_top && !checkcontext(8)) {
        id = GEND;
        std::memset(header, 0, 8);
    } else {
        // A short read of the header counts as the end of the data, not as an error: the result is
        // 0 and no context is pushed.
        if (FLfile::read(header, 8) != 8) return answer(0, 0, 0);
        std::memcpy(&id, header, 4);
    }
    // The marker opens no context. It measures the group on top, which the caller still has to
    // pop, and the measured size replaces the streamed value there.
    if (id == GEND && m_top) {
        m_top->size = uint32_t(tell() - m_top->start);
        return answer(GEND, 0, 0);
    }
    uint32_t size = getBE(header + 4);
    bool streamed = size > 0x7FFFFFFFu;
    // The member must fit in what remains of a context of known length.
    if (m_top && m_top->limit >= 0) {
        // What is left after this header: with start 8, limit 40 and position 20, a member may
        // have at most 28 bytes.
        long room = m_top->start + m_top->limit - tell();
        if (streamed || long(size) > room) {
            seterror(E_CORRUPT);
            return -1;
        }
    }
    if (depth() >= int(MAX_DEPTH)) {
        seterror(E_CORRUPT);
        return -1;
    }
    int own = chkgroup(id);
    uint32_t type = 0;
    // Taken before the type is read, because a group's size includes those 4 bytes; hence also the
    // minimum size of 4 below.
    long start = tell();
    if (own >= 0) {
        if (!streamed && size < 4) {
            seterror(E_CORRUPT);
            return -1;
        }
        unsigned char t[4];
        if (FLfile::read(t, 4) != 4) {
            seterror(E_TRUNCATED);
            return -1;
        }
        std::memcpy(&type, t, 4);
    } else {
        own = 2;
    }
    FLcontext* c = static_cast<FLcontext*>(contextPool().alloc(sizeof(FLcontext)));
    if (!c) {
        seterror(E_RTL);
        return -1;
    }
    c->id = id;
    c->size = size;
    c->type = type;
    c->start = start;
    c->limit = streamed ? -1 : long(size);
    c->writing = 0;
    c->trailer = 0;
    int outer = m_top ? m_top->align : 2;
    c->align = outer > own ? outer : own;
    c->prev = nullptr;
    c->next = m_top;
    if (m_top) m_top->prev = c;
    m_top = c;
    return answer(id, size, type);
}

int FLsfile::writeZeros(long n) {
    while (n > 0) {
        unsigned k = n < 16 ? unsigned(n) : 16u;
        if (FLfile::write(zeros, k) != int(k)) return -1;
        n -= k;
    }
    return 0;
}

int FLsfile::popWriting(FLcontext* c) {
    int result = 0;
    // A streamed group's end marker is written before the size is measured and so counts in it. A
    // plain chunk's marker has to follow the padding, so it is only noted in trailer here.
    if (c->size == SIZE_STREAM) {
        if (c->type) {
            unsigned char end[8] = {'G', 'E', 'N', 'D', 0, 0, 0, 0};
            if (FLfile::write(end, 8) != 8) result = -1;
        } else {
            c->trailer = 1;
        }
        c->size = uint32_t(tell() - c->start);
    } else if (c->size == SIZE_INUSE) {
        long end = tell();
        c->size = uint32_t(end - c->start);
        unsigned char b[4];
        putBE(b, c->size);
        // Patches the length field just before start, then returns to the end so that padding and
        // later chunks follow the data.
        if (seek(c->start - 4, 0) != 0 || FLfile::write(b, 4) != 4 || seek(end, 0) != 0) result = -1;
    }
    if (result == 0) {
        // The position in the file is aligned, not the length. Bytes announced in the header but
        // not written are filled with zeros too; a negative count writes nothing.
        long target = roundUp(c->start + long(c->size), c->align);
        if (writeZeros(target - tell()) != 0) result = -1;
        if (result == 0 && c->trailer) {
            unsigned char marker[8] = {'E', 'O', 'V', 'C', 0x80, 0, 0, 0};
            if (FLfile::write(marker, 8) != 8) result = -1;
        }
    }
    return result;
}

// Reads 4-byte words up to and through "EOVC" 80 00 00 00: 0, or -1 at the end of the data.
int FLsfile::skipToTrailer() {
    unsigned char w[4];
    while (FLfile::read(w, 4) == 4) {
        uint32_t word;
        std::memcpy(&word, w, 4);
        if (word != EOVC) continue;
        if (FLfile::read(w, 4) != 4) break;
        if (getBE(w) == 0x80000000u) return 0;
    }
    return -1;
}

int FLsfile::popReading(FLcontext* c) {
    if (c->size == SIZE_STREAM) {
        // The writer pads a streamed chunk before its EOVC marker, so the search starts at the
        // aligned position.
        int r = seek(roundUp(tell(), c->align), 0);
        if (r != 0) return r;
        if (c->type) {
            // Skip whole members up to the end marker; the marker's push measures c.
            for (;;) {
                uint32_t id;
                if (push(&id, nullptr, nullptr) != 0) return -1;
                if (id == GEND || id == 0) break;
                if (pop() != 0) return -1;
            }
            return 0;
        }
        if (skipToTrailer() != 0) seterror(E_NOEND);
        return 0;
    }
    if (c->size == SIZE_INUSE) {
        seterror(E_INUSE);
        return -1;
    }
    // push accepts any size above 0x7FFFFFFF as unbounded; values other than the two named ones
    // are refused only here, at pop.
    if (c->size <= 0x7FFFFFFFu) return seek(roundUp(c->start + long(c->size), c->align), 0);
    seterror(E_BLOCKSIZE);
    return -1;
}

// The context is removed and released even when finishing it fails, so the caller must not pop it
// again.
int FLsfile::pop() {
    FLcontext* c = m_top;
    if (!c) {
        seterror(E_POP);
        return -1;
    }
    int result = c->writing ? popWriting(c) : popReading(c);
    // The reading pop of a streamed group pushes and pops members of its own; c is the top
    // again when it returns.
    m_top = c->next;
    if (m_top) m_top->prev = nullptr;
    release(c);
    return result;
}

// With null data the pop fills the chunk with zeros: size 5 at position 0 writes 8 header bytes,
// then 6 zeros up to 14 at alignment 2. The pop also runs after a failed write, keeping the stack
// balanced.
int FLsfile::put(uint32_t id, int size, const void* data) {
    if (size < 0) {
        seterror(E_SIZE);
        return -1;
    }
    if (push(id, size, 0) != 0) return -1;
    int result = 0;
    if (data && size > 0 && write(data, unsigned(size)) != size) result = -1;
    if (pop() != 0) result = -1;
    return result;
}

int FLsfile::pushto(uint32_t id, uint32_t type) {
    // A plain chunk has no members, so it is closed before the next header is read.
    if (m_top && m_top->type == 0 && pop() != 0) return -1;
    for (;;) {
        uint32_t i, t;
        if (push(&i, nullptr, &t) != 0) return -1;
        if (i == 0) {
            if (m_top) pop();
            return -1;
        }
        if (i == id && (type == 0 || t == type)) return 0;
        // A group that does not match stays open, so the next push reads its first member. A plain
        // chunk is skipped, and GEND closes the finished group, which can lead out of the group
        // where the search began.
        if (t == 0 || i == GEND) {
            if (pop() != 0) return -1;
        }
    }
}

int FLsfile::popto(uint32_t id, uint32_t type) {
    while (m_top) {
        // Compared before the pop, which releases the record. If nothing matches, the whole stack
        // is emptied and the result is still 0.
        bool match = m_top->id == id && (type == 0 || m_top->type == type);
        if (pop() != 0) return -1;
        if (match) return 0;
    }
    return 0;
}

void FLsfile::info(uint32_t* id, uint32_t* size, uint32_t* type) const {
    if (id) *id = m_top ? m_top->id : 0;
    if (size) *size = m_top ? m_top->size : 0;
    if (type) *type = m_top ? m_top->type : 0;
}
