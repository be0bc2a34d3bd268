// The digit container in which operators keep binary data inside script text: a record of
// 12-byte groups, each group three 32-bit words (most significant byte first) written as 16
// characters of the core's 64-character alphabet (ZuiName::codeTable), then one pad
// character "0" + p ("0" to ";") saying how many bytes at the record's end are padding.
//
// A group's 16 characters: the low 30 bits of each word as five 6-bit digits, lowest first
// (ZuiName::encodeIdx, the core's atom digits), then one digit holding the top two bits of
// the three words (bits 0-1 from word 0, 2-3 from word 1, 4-5 from word 2). A character
// outside the alphabet reads as 63.
//
// The deflated form, which the paint strokes keep (and the roto shapes and keyer samples in
// their plug-ins): a header word the caller chooses (a stroke's is the bit pattern of its
// byte count as a float), then the zlib stream of the data, padded to a whole group. Readers
// check every length against the text before allocating anything; a plug-in whose writer put
// the record's last word in the other byte order (Options::lastWordLittle) reads and writes
// with that difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZuiDigits {

enum Result { Ok = 0, BadLength = 1, BadInflate = 2, BadDeflate = 3 };

struct Options {
    // The record's last 4-byte word is kept least significant byte first.
    bool lastWordLittle = false;
};

// The largest byte count a deflated form may announce.
const uint32_t maxInflated = 1u << 24;

// One group: 16 characters from three words, and back.
void encodeGroup(char* out, const uint32_t* words);
void decodeGroup(uint32_t* words, const char* in);

// The digits of a record of `size` bytes (a multiple of 12) whose last `pad` bytes are
// padding, with the pad character.
std::string encodeRecord(const uint8_t* record, size_t size, int pad, const Options& o = Options());
// The record of a digit text of `length` characters and its pad count: BadLength unless the
// length is 16g + 1 with g at least 1 and the pad character lies in "0" to ";".
Result decodeRecord(const char* text, size_t length, std::vector<uint8_t>& record, int& pad,
                    const Options& o = Options());

// Deflates n bytes behind a header word into digits.
Result deflateToText(uint32_t header, const uint8_t* data, size_t n, std::string& text,
                     const Options& o = Options());
// Reads the header word of a deflated text (BadLength as decodeRecord).
Result headerOf(const char* text, size_t length, uint32_t& header, const Options& o = Options());
// Inflates a deflated text into exactly n bytes. BadLength for a bad text, for n outside
// 1 .. maxInflated or beyond what the stream can inflate to; BadInflate when the stream does
// not give exactly n bytes (a stream whose data ends cleanly with n bytes and whose trailing
// checksum alone differs is read).
Result inflateFromText(const char* text, size_t length, size_t n, std::vector<uint8_t>& out,
                       const Options& o = Options());

// The counted form, whose header word is the data's byte count as a 32-bit float. Deflating
// writes it; inflating reads the count from it and answers BadInflate for a count that is
// not finite, below 1, above maxInflated or beyond what the stream can expand to, as for a
// stream that does not give exactly that many bytes (BadLength only for a bad text).
Result deflateCounted(const uint8_t* data, size_t n, std::string& text, const Options& o = Options());
Result inflateCounted(const char* text, size_t length, std::vector<uint8_t>& out,
                      const Options& o = Options());

} // namespace ZuiDigits
