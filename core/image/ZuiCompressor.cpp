// The memory compressor's methods. The predictor coder keeps a guess table of 65536 bytes
// indexed by a 16-bit hash of the bytes seen so far (hash = (hash * 16) XOR byte); the slot
// at the current hash guesses the next byte. The packed stream is one mode byte (1 when the
// first run holds bytes the table did not guess, 0 when it holds guessed ones), then runs
// that alternate between the two kinds, each its length minus one in a variable-length
// count, and for unguessed runs the bytes themselves. Unguessed bytes enter the table; the
// reader rebuilds the same table as it goes.
#include "ZuiCompressor.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

const char* const ZuiCompressor::compressorNames[] = {"No compression", "Oracle", "Deflate",
                                                      "Burrows Wheeler", nullptr};

namespace {

// A run count holds up to 2^30 - 1 (a run of 2^30 bytes).
const uint32_t maxCount = (1u << 30) - 1;

struct Predictor {
    uint8_t table[65536] = {};
    uint16_t hash = 0;

    bool guesses(uint8_t b) const { return table[hash] == b; }
    void learn(uint8_t b) {
        table[hash] = b;
        pass(b);
    }
    void pass(uint8_t b) { hash = uint16_t((hash << 4) ^ b); }
};

// Writes a count in 1, 2 or 4 bytes; false when the room runs out.
bool putCount(uint8_t*& out, const uint8_t* end, uint32_t n) {
    if (n < 128) {
        if (end - out < 1) return false;
        *out++ = uint8_t(n);
    } else if (n < 16384) {
        if (end - out < 2) return false;
        *out++ = uint8_t((n >> 7) | 0x80);
        *out++ = uint8_t(n & 0x7F);
    } else {
        if (end - out < 4) return false;
        *out++ = uint8_t((n >> 23) | 0x80);
        *out++ = uint8_t(((n >> 16) & 0xFF) | 0x80);
        *out++ = uint8_t((n >> 8) & 0xFF);
        *out++ = uint8_t(n & 0xFF);
    }
    return true;
}

// Reads a count; false when the input ends inside it.
bool getCount(const uint8_t*& in, const uint8_t* end, uint32_t& n) {
    if (end - in < 1) return false;
    const uint8_t first = *in++;
    if (!(first & 0x80)) {
        n = first;
        return true;
    }
    if (end - in < 1) return false;
    const uint8_t second = *in++;
    n = uint32_t(first & 0x7F) << 7 | (second & 0x7F);
    if (!(second & 0x80)) return true;
    if (end - in < 2) return false;
    n = n << 16 | uint32_t(in[0]) << 8 | in[1];
    in += 2;
    return true;
}

int pack(uint8_t* dst, int room, const uint8_t* src, int n) {
    uint8_t* out = dst;
    const uint8_t* end = dst + room;
    if (room < 1) return -1;
    Predictor p;
    bool literal = n > 0 && src[0] != 0; // the empty table guesses 0
    *out++ = literal ? 1 : 0;
    int i = 0;
    while (i < n) {
        const int start = i;
        if (literal) {
            while (i < n && !p.guesses(src[i])) p.learn(src[i++]);
        } else {
            while (i < n && p.guesses(src[i])) p.pass(src[i++]);
        }
        const uint32_t length = uint32_t(i - start);
        if (length) {
            if (length - 1 > maxCount || !putCount(out, end, length - 1)) return -1;
            if (literal) {
                if (end - out < ptrdiff_t(length)) return -1;
                memcpy(out, src + start, length);
                out += length;
            }
        }
        literal = !literal;
    }
    return int(out - dst);
}

int unpack(uint8_t* dst, int room, const uint8_t* src, int n) {
    if (n < 1) return -1; // not even the mode byte
    const uint8_t* in = src + 1;
    const uint8_t* inEnd = src + n;
    uint8_t* out = dst;
    Predictor p;
    bool literal = src[0] != 0;
    while (in < inEnd) {
        uint32_t count;
        if (!getCount(in, inEnd, count)) return -1;
        const uint32_t length = count + 1;
        if (uint32_t(room - (out - dst)) < length) return -1;
        if (literal) {
            if (uint32_t(inEnd - in) < length) return -1;
            memcpy(out, in, length);
            for (uint32_t k = 0; k < length; k++) p.learn(in[k]);
            in += length;
            out += length;
        } else {
            for (uint32_t k = 0; k < length; k++) {
                const uint8_t b = p.table[p.hash];
                *out++ = b;
                p.pass(b);
            }
        }
        literal = !literal;
    }
    return int(out - dst);
}

// Arguments neither direction can work with: no length to answer, negative lengths, or a
// null buffer that is said to hold bytes.
bool badArguments(const void* dst, const int* dstLen, const void* src, int srcLen) {
    return !dstLen || *dstLen < 0 || srcLen < 0 || (!src && srcLen > 0) || (!dst && *dstLen > 0);
}

// Method 0 both ways: as many bytes as fit.
int copyBlock(void* dst, int* dstLen, const void* src, int srcLen) {
    const int n = *dstLen < srcLen ? *dstLen : srcLen;
    if (n > 0) memcpy(dst, src, size_t(n));
    *dstLen = n;
    return n;
}

} // namespace

int ZuiCompressor::deflate(int method, void* dst, int* dstLen, const void* src, int srcLen, int) {
    if (badArguments(dst, dstLen, src, srcLen)) return -1;
    const int room = *dstLen;
    switch (method) {
    case Copy:
        return copyBlock(dst, dstLen, src, srcLen);
    case Predictor: {
        const int n =
            pack(static_cast<uint8_t*>(dst), room, static_cast<const uint8_t*>(src), srcLen);
        if (n >= 0) *dstLen = n;
        return n;
    }
    case Deflate: {
        uLongf length = uLongf(room);
        const int rc = compress2(static_cast<Bytef*>(dst), &length, static_cast<const Bytef*>(src),
                                 uLong(srcLen), 9);
        *dstLen = int(length);
        return rc == Z_OK ? int(length) : -1;
    }
    default:
        return -1;
    }
}

int ZuiCompressor::inflate(int method, void* dst, int* dstLen, const void* src, int srcLen) {
    if (badArguments(dst, dstLen, src, srcLen)) return -1;
    const int room = *dstLen;
    switch (method) {
    case Copy:
        return copyBlock(dst, dstLen, src, srcLen);
    case Predictor: {
        const int n =
            unpack(static_cast<uint8_t*>(dst), room, static_cast<const uint8_t*>(src), srcLen);
        if (n >= 0) *dstLen = n;
        return n;
    }
    case Deflate: {
        uLongf length = uLongf(room);
        const int rc = uncompress(static_cast<Bytef*>(dst), &length, static_cast<const Bytef*>(src),
                                  uLong(srcLen));
        *dstLen = int(length);
        return rc == Z_OK ? int(length) : -1;
    }
    default:
        return -1;
    }
}
