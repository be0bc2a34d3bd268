// Tiny Cineon and DPX files built in the tests: an image's 10-bit samples packed the way the
// file formats define them (written here from the definitions, independently of the
// readers), wrapped in a header, and hostile variants of them.
#pragma once

#include "whole_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace cinfiles {

// The 10-bit sample of channel k (file order: red, green, blue, alpha; grey alone) of the
// pixel in file line `line`, file column `col`.
inline uint32_t sample(int line, int col, int k) {
    return uint32_t(line * 97 + col * 13 + k * 301 + 7) % 1024;
}
inline uint16_t widened(uint32_t v) { return uint16_t(v << 6 | v >> 4); }

inline void put32(std::string& b, size_t at, uint32_t v, bool big = true) {
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
}
inline void put16(std::string& b, size_t at, uint32_t v, bool big = true) {
    b[at] = char(big ? v >> 8 : v);
    b[at + 1] = char(big ? v : v >> 8);
}
inline void putFloat(std::string& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}

// The packed image data, lines in file order.
inline std::string packCineon(int w, int h, int channels, int packing) {
    std::string out;
    if (packing == 5) {
        std::vector<uint32_t> s;
        for (int l = 0; l < h; l++)
            for (int c = 0; c < w; c++)
                for (int k = 0; k < channels; k++) s.push_back(sample(l, c, k));
        while (s.size() % 3) s.push_back(0);
        for (size_t i = 0; i < s.size(); i += 3) {
            std::string word(4, '\0');
            put32(word, 0, s[i] << 22 | s[i + 1] << 12 | s[i + 2] << 2);
            out += word;
        }
    } else if (packing == 3) {
        for (int l = 0; l < h; l++)
            for (int c = 0; c < w; c++) {
                std::string unit(2, '\0');
                put16(unit, 0, sample(l, c, 0) << 6 | 0x2A);  // low bits are ignored
                out += unit;
            }
    } else if (packing == 0) {
        for (int l = 0; l < h; l++)
            for (int c = 0; c < w; c++) {
                uint32_t r = sample(l, c, 0), g = sample(l, c, 1), b = sample(l, c, 2),
                         a = sample(l, c, 3);
                const char px[5] = {char(r >> 2), char((r & 3) << 6 | g >> 4),
                                    char((g & 15) << 4 | b >> 6), char((b & 63) << 2 | a >> 8),
                                    char(a & 255)};
                out.append(px, 5);
            }
    }
    return out;
}

// A whole Cineon file: header of the given fields, then the packed data.
struct CineonLayout {
    int width = 4, height = 2, channels = 3, packing = 5, orientation = 0;
    int bits[4] = {10, 10, 10, 10};
    int interleave = 0;
    uint32_t magic = 0x802A5FD7u;
};

inline std::string cineonHeader(const CineonLayout& s) {
    std::string b(2048, '\0');
    put32(b, 0, s.magic);
    put32(b, 4, 2048);
    put32(b, 8, 1024);
    put32(b, 12, 1024);
    std::memcpy(&b[24], "V4.5", 4);
    b[192] = char(s.orientation);
    b[193] = char(s.channels);
    for (int i = 0; i < 8; i++) {
        size_t r = 196 + 28 * size_t(i);
        b[r + 1] = char(i + 1);
        b[r + 2] = char(i < 4 ? s.bits[i] : 0);
        put32(b, r + 4, uint32_t(s.width));
        put32(b, r + 8, uint32_t(s.height));
        putFloat(b, r + 20, 1023.0f);
        putFloat(b, r + 24, 2.048f);
    }
    b[680] = char(s.interleave);
    b[681] = char(s.packing);
    // A recognisable film header, to follow it through.
    for (size_t i = 1024; i < 2048; i++) b[i] = char(i * 7 + 3);
    return b;
}

inline std::string cineonFile(const CineonLayout& s) {
    return cineonHeader(s) + packCineon(s.width, s.height, s.channels, s.packing);
}

// A DPX file of 10-bit RGB, one pixel per 32-bit word, in either byte order.
struct DpxLayout {
    int width = 4, height = 2, orientation = 0, elements = 1, sign = 0, descriptor = 50,
        bitSize = 10, packing = 1, encoding = 0;
    bool big = true;
    const char* version = "V1.0";
};

inline std::string dpxFile(const DpxLayout& s) {
    std::string b(2048, '\0');
    std::memcpy(&b[0], s.big ? "SDPX" : "XPDS", 4);
    put32(b, 4, 2048, s.big);
    std::memcpy(&b[8], s.version, std::strlen(s.version) < 8 ? std::strlen(s.version) : 8);
    put16(b, 768, uint32_t(s.orientation), s.big);
    put16(b, 770, uint32_t(s.elements), s.big);
    put32(b, 772, uint32_t(s.width), s.big);
    put32(b, 776, uint32_t(s.height), s.big);
    put32(b, 780, uint32_t(s.sign), s.big);
    b[800] = char(s.descriptor);
    b[803] = char(s.bitSize);
    put16(b, 804, uint32_t(s.packing), s.big);
    put16(b, 806, uint32_t(s.encoding), s.big);
    put32(b, 808, 2048, s.big);
    for (int l = 0; l < s.height; l++)
        for (int c = 0; c < s.width; c++) {
            std::string word(4, '\0');
            put32(word, 0, sample(l, c, 0) << 22 | sample(l, c, 1) << 12 | sample(l, c, 2) << 2 | 3,
                  s.big);
            b += word;
        }
    put32(b, 16, uint32_t(b.size()), s.big);
    return b;
}

}  // namespace cinfiles
