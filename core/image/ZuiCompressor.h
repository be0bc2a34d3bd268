// Packs a block of bytes into a caller's buffer and unpacks it again by one of a few numbered
// methods: 0 copies, 1 is a predictor coder (a 64 KB table guessing each byte from a hash of
// the bytes before it; runs of guessed bytes are not stored), 2 is zlib's deflate at level 9.
// The paint, shape and keyer operators use it for the data they keep inside scripts. No
// header is written: the method and the unpacked length travel in the caller's own format.
//
// Both directions check the room in the destination and the end of the input, so a
// truncated or hostile packed block fails (-1) instead of reading or writing out of bounds.
#pragma once

class ZuiCompressor {
public:
    enum Method { Copy = 0, Predictor = 1, Deflate = 2, BurrowsWheeler = 3 };

    // Method names by number, ended by a null pointer.
    static const char* const compressorNames[];

    // Packs srcLen bytes of src into dst, whose room *dstLen gives; stores the packed length
    // in *dstLen and answers it, or -1 (unknown method, no room, zlib failure). The last
    // argument is not read.
    static int deflate(int method, void* dst, int* dstLen, const void* src, int srcLen, int);
    // Unpacks srcLen packed bytes; stores the unpacked length in *dstLen and answers it, or -1.
    static int inflate(int method, void* dst, int* dstLen, const void* src, int srcLen);
};
