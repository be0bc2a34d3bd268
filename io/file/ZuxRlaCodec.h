// The run-length coding of RLA channel blocks. A stream is a sequence of packets, each a
// signed control byte c: c < 0 is followed by -c literal bytes (1 to 128), c >= 0 by one byte
// standing for c + 1 equal bytes (1 to 128). An integer channel of b bytes per sample holds b
// streams back to back, one per byte plane, the most significant first. It lives in libzuio
// for the RLA translator of libzufx and the RLA converters of libzuxt to share.
#pragma once

#include <cstddef>
#include <cstdint>

class ZuxRlaCodec {
public:
    // Decodes one stream of `n` bytes into dst from src[pos] on, never reading past src[len]:
    // a packet that would pass the end of the row is cut there, and a stream that ends
    // before the row is full leaves the rest of dst zero. pos moves past the packets used.
    // Answers the number of bytes the stream filled.
    static int unpack(const uint8_t* src, size_t len, size_t& pos, uint8_t* dst, int n);
    // Encodes the n bytes of src into dst, which holds at least n + (n + 127) / 128 bytes:
    // runs of three or more equal bytes as repeat packets, the rest as literals. Answers the
    // number of bytes written.
    static size_t pack(const uint8_t* src, int n, uint8_t* dst);
};
