// A binary PPM (P6, 8-bit) as the tests read the frames and screenshots the programs write:
// its size and RGB rows from the top, with pixels addressed from the lower left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

struct PpmImage {
    int w = 0, h = 0;
    std::string pixels; // RGB rows from the top

    // False when the text is no binary PPM of whole rows.
    bool load(const std::string& text) {
        std::istringstream in(text);
        std::string magic;
        int max = 0;
        if (!(in >> magic >> w >> h >> max) || magic != "P6") return false;
        in.get();
        pixels = text.substr(size_t(in.tellg()));
        return pixels.size() == size_t(w) * size_t(h) * 3;
    }
    // The same, read from a file.
    bool loadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return load(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // The three bytes of pixel (x, y), rows counted from the bottom.
    const uint8_t* at(int x, int y) const {
        return reinterpret_cast<const uint8_t*>(pixels.data()) +
               (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3;
    }
    // The pixel as "rrggbb"; empty outside the image.
    std::string hex(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return "";
        const uint8_t* p = at(x, y);
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x%02x", p[0], p[1], p[2]);
        return b;
    }
    // The pixel's three bytes as a string, for comparing pixels.
    std::string bytes(int x, int y) const { return std::string(reinterpret_cast<const char*>(at(x, y)), 3); }
};
