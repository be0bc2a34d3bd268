// What the Targa tests share: tiny Targa files built byte by byte, and the image a reader
// delivers, pulled whole.
#pragma once

#include "ZuxTgaReader.h"
#include "fx_kit.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tga {

typedef std::vector<uint8_t> Bytes;

// The 18-byte header.
struct Header {
    int idLength = 0, mapType = 0, type = 2, mapLength = 0, mapBits = 0;
    int width = 1, height = 1, depth = 24, descriptor = 0;

    Bytes bytes() const {
        Bytes b(18, 0);
        b[0] = uint8_t(idLength);
        b[1] = uint8_t(mapType);
        b[2] = uint8_t(type);
        b[5] = uint8_t(mapLength), b[6] = uint8_t(mapLength >> 8);
        b[7] = uint8_t(mapBits);
        b[12] = uint8_t(width), b[13] = uint8_t(width >> 8);
        b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
        b[16] = uint8_t(depth);
        b[17] = uint8_t(descriptor);
        return b;
    }
};

inline void append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}
inline void putU32(Bytes& to, uint32_t v) {
    for (int i = 0; i < 4; i++) to.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Appends a scan-line table of the given row offsets, an extension area naming it and a TGA
// 2.0 footer (with the signature given, normally the full 18 bytes). The attributes type is
// by default 8, what this system's writer wrote before: colour kept as stored.
inline void appendFooter(Bytes& file, const std::vector<uint32_t>& rows, uint32_t tableOffset = 0,
                         const std::string& sig = std::string("TRUEVISION-XFILE.", 18),
                         int attributes = 8) {
    const uint32_t table = uint32_t(file.size());
    for (uint32_t r : rows) putU32(file, r);
    const uint32_t ext = uint32_t(file.size());
    Bytes e(495, 0);
    e[0] = 495 & 255, e[1] = 495 >> 8;
    const uint32_t t = tableOffset ? tableOffset : table;
    for (int i = 0; i < 4; i++) e[490 + i] = uint8_t(t >> (8 * i));
    e[494] = uint8_t(attributes);
    append(file, e);
    putU32(file, ext);
    putU32(file, 0);
    file.insert(file.end(), sig.begin(), sig.end());
}

inline void save(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                std::streamsize(b.size()));
}

inline Bytes load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace tga
