// The chunk file: a file object that reads and writes a stream of chunks and nested groups,
// each named by four characters and sized by a big-endian 32-bit length. A stack of open
// contexts keeps every transfer inside the chunk or group that is open. Groups and chunks
// whose length is not known in advance are written to seekable files with a placeholder
// size patched when the context closes, and to pipes with a streamed size and an end marker.
// The native image stream (ILimage) derives from it.
#pragma once

#include "FLfile.h"

#include <cstdint>

// One open chunk or group, newest first on the stack.
struct FLcontext {
    FLcontext* next; // the enclosing context
    FLcontext* prev;
    uint32_t id;     // four raw bytes in file order
    uint32_t size;   // from the header, an unknown-size value, or the measured size
    uint32_t type;   // four raw bytes, 0 for a plain chunk
    long start;      // position of the first byte that size counts
    int align;       // effective alignment
    long limit;      // how far past start transfers may reach; negative: unbounded
    int writing;     // pushed by the writing push
    int trailer;     // a streamed plain chunk being popped: write its end marker
};

// Identifiers as their four bytes in file order.
constexpr uint32_t FLid(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Identifiers that several of the library's readers and writers name: the group, the tile
// bitmap group's type and the end marker of a streamed chunk.
namespace FLchunk {
constexpr uint32_t FOR4 = FLid("FOR4"), TBMP = FLid("TBMP"), GEND = FLid("GEND");
}

class FLsfile : public FLfile {
public:
    enum : uint32_t {
        SIZE_INUSE = 0x80000001,  // placeholder of a seekable writer, patched at pop
        SIZE_STREAM = 0x80000002, // streamed: the context ends with an end marker
        MAX_DEPTH = 256,          // nesting that a reader accepts
    };
    enum {
        E_NONE = 0,
        E_READCTX = 1,
        E_WRITECTX = 2,
        E_SEEKCTX = 3,
        E_POP = 4,
        E_NOEND = 5,
        E_INUSE = 6,
        E_BLOCKSIZE = 7,
        E_CORRUPT = 8,
        E_GROUPID = 9,
        E_GROUPTYPE = 10,
        E_TRUNCATED = 11,
        E_SIZE = 12,
        E_SYS = 20,
        E_RTL = 21
    };

    FLsfile();
    FLsfile(const char* name, const char* mode);
    // Discards the contexts without finishing them.
    ~FLsfile() override;

    int open(const char* name, const char* mode);
    // Writing: finishes every open context (lengths, padding, markers); reading: discards
    // them. Then closes the file: 0, or -1 when any of it failed.
    int close() override;
    int read(void* buffer, unsigned n) override;
    int write(const void* buffer, unsigned n) override;
    int unread(const void* buffer, unsigned n) override;
    int seek(long offset, int whence) override;
    const char* strerror() override;
    int lasterror() override { return m_sferror; }
    void seterror(int code);

    // Writing: a header and a new context; a negative size is unknown. 0 or -1.
    int push(uint32_t id, int size, uint32_t type);
    // Reading: the next header and a new context, its identifier, size and type in the
    // non-null pointers; at the end of the data 0 with all three 0. 0 or -1.
    int push(uint32_t* id, uint32_t* size, uint32_t* type);
    int pop();
    // A whole plain chunk: push, size bytes of data (when not null), pop.
    int put(uint32_t id, int size, const void* data);
    // Reads forward, depth first, until a chunk or group with the identifier (and type when
    // not 0) is open: 0, or -1.
    int pushto(uint32_t id, uint32_t type);
    // Pops until a context with the identifier (and type when not 0) has been popped.
    int popto(uint32_t id, uint32_t type);
    void info(uint32_t* id, uint32_t* size, uint32_t* type) const;
    FLcontext* ctxt() const { return m_top; }
    // Alignment of a group identifier, or -1 for a plain chunk.
    virtual int chkgroup(uint32_t id);

protected:
    // Whether a transfer of n bytes (negative: backwards) stays in the current context.
    bool checkcontext(long n) const;
    // The file object's transfers, without context checks.
    int rawread(void* buffer, unsigned n) { return FLfile::read(buffer, n); }
    int rawwrite(const void* buffer, unsigned n) { return FLfile::write(buffer, n); }
    void discard();
    int depth() const;

private:
    int popWriting(FLcontext* c);
    int popReading(FLcontext* c);
    int writeZeros(long n);
    int skipToTrailer();
    void release(FLcontext* c);

    FLcontext* m_top;
    int m_sferror;
    bool m_seeking; // a forward seek on a stream reads through the unchecked path
};
