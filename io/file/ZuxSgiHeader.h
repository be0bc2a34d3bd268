// The first 108 bytes of an SGI file's 512-byte header, the ones that carry fields:
//   0 magic (474)           2 storage (0 verbatim, 1 run-length)   3 bytes per channel
//   4 dimension             6 x size   8 y size   10 z size (planes)
//  12 minimum   16 maximum  20 reserved   24 image name (80)   104 colour map kind
// Files are big-endian; little-endian files (magic bytes DA 01) keep their fields in host
// order but exchange the two one-byte fields. Shared by the SGI translator of libzufx and the
// SGI converters of libzuxt, which both link libzuio.
#pragma once

#include <cstdint>
#include <cstring>

class ZuxSgiHeader {
public:
    static const int size = 108;     // the bytes that carry fields
    static const int fileSize = 512; // the header in the file, zero after the fields
    static const int magicNumber = 474;

    unsigned char raw[size];

    ZuxSgiHeader() { clear(); }
    void clear() { std::memset(raw, 0, sizeof raw); }

    // Turns the header between the file's byte order and the host's. Reading, the little-
    // endian mark only exchanges the storage and bytes-per-channel fields; a big-endian
    // header has its numeric fields swapped. Writing, the big-endian header the writer made
    // becomes its host-order copy.
    void fix(bool reading);
    // Whether the magic bytes, as in the file, are the little-endian mark DA 01.
    static bool littleEndianMark(const unsigned char* fileBytes) {
        return fileBytes[0] == 0xDA && fileBytes[1] == 0x01;
    }

    // Fields of a host-order header.
    int magic() const { return get16(0); }
    int storage() const { return raw[2]; }
    int bytesPerChannel() const { return raw[3]; }
    int dimension() const { return get16(4); }
    int xSize() const { return get16(6); }
    int ySize() const { return get16(8); }
    int zSize() const { return get16(10); }
    int32_t colourMap() const { return int32_t(get32(104)); }

    // Big-endian stores of a header being made for a file.
    void put16(int at, unsigned v) {
        raw[at] = uint8_t(v >> 8);
        raw[at + 1] = uint8_t(v);
    }
    void put32(int at, uint32_t v) {
        for (int i = 0; i < 4; i++) raw[at + i] = uint8_t(v >> (24 - 8 * i));
    }

private:
    unsigned get16(int at) const {
        uint16_t v;
        std::memcpy(&v, raw + at, 2);
        return v;
    }
    uint32_t get32(int at) const {
        uint32_t v;
        std::memcpy(&v, raw + at, 4);
        return v;
    }
};
