// The digit container: groups of 16 digits, padded records and their deflated form.
#include "ZuiDigits.h"

#include "ZuiCompressor.h"
#include "ZuiName.h"

#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace ZuiDigits {

namespace {

// The value of a group's sixteenth digit: 0 to 9, 10 to 35 and 36 to 61 for the three ranges, 62
// for '#', and 63 for every other character. The result thus always fits the six bits that
// decodeGroup splits into three pairs.
unsigned digitValue(unsigned char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'Z' ? c - 'A' + 10
           : c >= 'a' && c <= 'z' ? c - 'a' + 36
           : c == '#'             ? 62
                                  : 63;
}

uint32_t wordAt(const uint8_t* p, bool little) {
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putWord(uint8_t* p, uint32_t w, bool little) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(little ? w >> (8 * i) : w >> (24 - 8 * i));
}

// A stream that fails only on its trailing checksum: its raw deflate data ends cleanly.
bool inflatesIgnoringChecksum(const uint8_t* stream, size_t length, uint8_t* out, size_t n) {
    // zlib counts its input and output in uInt, so larger sizes are refused; the two bytes are the
    // zlib header skipped below.
    if (length < 2 || n > UINT_MAX || length > UINT_MAX) return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Negative window bits select raw deflate: zlib then expects neither header nor checksum, and
    // stops at the final block with the trailer unread.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(stream + 2);
    z.avail_in = uInt(length - 2);
    z.next_out = out;
    z.avail_out = uInt(n);
    const int rc = ::inflate(&z, Z_FINISH);
    // Both tests are needed: the stream must reach its own end and have filled exactly n bytes.
    const bool ok = rc == Z_STREAM_END && z.total_out == n;
    inflateEnd(&z);
    return ok;
}

} // namespace

// Packs three words, 96 bits, into 16 digits of six bits. Five digits take a word's low 30 bits;
// the last digit gathers the three leftover pairs, word k's at bit 2k. With words[1] = 0xC0000000
// and the others 0, top is 3 << 2 = 12.
void encodeGroup(char* out, const uint32_t* words) {
    unsigned top = 0;
    for (int k = 0; k < 3; k++) {
        ZuiName::encodeIdx(out + 5 * k, words[k] & 0x3FFFFFFFu);
        top |= (words[k] >> 30) << (2 * k);
    }
    out[15] = ZuiName::codeTable[top];
}

void decodeGroup(uint32_t* words, const char* in) {
    const unsigned top = digitValue(static_cast<unsigned char>(in[15]));
    for (int k = 0; k < 3; k++)
        words[k] = (ZuiName::decodeIdx(in + 5 * k) & 0x3FFFFFFFu) | ((top >> (2 * k)) & 3u) << 30;
}

// The size must be a multiple of 12, since a remainder would be dropped, and pad must be 0 to 11.
// One more character follows the groups to hold pad, as '0' to ';'.
std::string encodeRecord(const uint8_t* record, size_t size, int pad, const Options& o) {
    const size_t groups = size / 12;
    std::string text(groups * 16 + 1, '0');
    for (size_t g = 0; g < groups; g++) {
        uint32_t w[3];
        for (int k = 0; k < 3; k++) {
            const size_t at = g * 12 + size_t(k) * 4;
            // Only the record's final word can be little-endian; in 24 bytes that is the one at
            // offset 20.
            w[k] = wordAt(record + at, o.lastWordLittle && at + 4 == size);
        }
        encodeGroup(&text[g * 16], w);
    }
    text[groups * 16] = char('0' + pad);
    return text;
}

Result decodeRecord(const char* text, size_t length, std::vector<uint8_t>& record, int& pad,
                    const Options& o) {
    // At least one group and the pad character: 17, 33, 49 and so on.
    if (length <= 16 || (length - 1) % 16 != 0) return BadLength;
    const char last = text[length - 1];
    if (last < '0' || last > ';') return BadLength;
    pad = last - '0';
    const size_t groups = (length - 1) / 16;
    record.resize(groups * 12);
    for (size_t g = 0; g < groups; g++) {
        uint32_t w[3];
        decodeGroup(w, text + g * 16);
        for (int k = 0; k < 3; k++) {
            const size_t at = g * 12 + size_t(k) * 4;
            putWord(&record[at], w[k], o.lastWordLittle && at + 4 == record.size());
        }
    }
    return Ok;
}

Result deflateToText(uint32_t header, const uint8_t* data, size_t n, std::string& text,
                     const Options& o) {
    if (n > maxInflated) return BadDeflate;
    // Room for zlib's bound, the header and a whole group of padding.
    const size_t bound = compressBound(uLong(n));
    std::vector<uint8_t> record(4 + bound + 12, 0);
    putWord(record.data(), header, false);
    int room = int(bound);
    if (ZuiCompressor::deflate(ZuiCompressor::Deflate, record.data() + 4, &room, data, int(n), 0) < 0)
        return BadDeflate;
    const size_t m = size_t(room);
    // Fills the header and stream up to whole groups: m = 21 gives 25 bytes, so pad is 11 and the
    // record 36 bytes, or 49 characters.
    const int pad = int((12 - (m + 4) % 12) % 12);
    text = encodeRecord(record.data(), 4 + m + size_t(pad), pad, o);
    return Ok;
}

// Decodes the first group alone. The options don't matter here, because a record has at least
// three words and its first is never the last.
Result headerOf(const char* text, size_t length, uint32_t& header, const Options&) {
    if (length <= 16 || (length - 1) % 16 != 0) return BadLength;
    const char last = text[length - 1];
    if (last < '0' || last > ';') return BadLength;
    uint32_t w[3];
    decodeGroup(w, text);
    header = w[0];
    return Ok;
}

Result inflateFromText(const char* text, size_t length, size_t n, std::vector<uint8_t>& out,
                       const Options& o) {
    uint32_t header = 0;
    if (headerOf(text, length, header, o) != Ok) return BadLength;
    const size_t groups = (length - 1) / 16;
    const int pad = text[length - 1] - '0';
    // Without this, one group with a pad of 9 or more would wrap the unsigned subtraction below.
    if (groups * 12 < 4 + size_t(pad)) return BadLength;
    const size_t stream = groups * 12 - 4 - size_t(pad);
    // zlib expands by at most 1032 to 1; nothing is allocated for more than the text holds.
    if (n < 1 || n > maxInflated || n > stream * 1032) return BadLength;
    std::vector<uint8_t> record;
    int p = 0;
    if (decodeRecord(text, length, record, p, o) != Ok) return BadLength;
    out.assign(n, 0);
    int got = int(n);
    const int rc = ZuiCompressor::inflate(ZuiCompressor::Deflate, out.data(), &got, record.data() + 4,
                                          int(stream));
    if (rc >= 0 && size_t(got) == n) return Ok;
    // Tried only when the decoder reports an error; a stream that decodes to another length is
    // refused.
    if (rc < 0 && inflatesIgnoringChecksum(record.data() + 4, stream, out.data(), n)) return Ok;
    out.clear();
    return BadInflate;
}

// The header holds the bits of the byte count as a float: 3 bytes give 0x40400000.
Result deflateCounted(const uint8_t* data, size_t n, std::string& text, const Options& o) {
    const float count = float(n);
    uint32_t header;
    std::memcpy(&header, &count, 4);
    return deflateToText(header, data, n, text, o);
}

Result inflateCounted(const char* text, size_t length, std::vector<uint8_t>& out, const Options& o) {
    uint32_t header = 0;
    if (headerOf(text, length, header, o) != Ok) return BadLength;
    float count;
    std::memcpy(&count, &header, 4);
    // Compared as a float first: a huge or non-finite count has no integer value.
    if (!std::isfinite(count) || count < 1 || count > float(maxInflated)) return BadInflate;
    // A coarse limit that still counts header and padding; inflateFromText applies the exact one.
    const size_t stream = (length - 1) / 16 * 12;
    const size_t n = size_t(count);
    if (n > stream * 1032) return BadInflate;
    const Result r = inflateFromText(text, length, n, out, o);
    // Once the header has been read, every failure is reported as BadInflate, even a BadLength
    // from the call above.
    return r == Ok ? Ok : BadInflate;
}

} // namespace ZuiDigits
