// Helpers of the native image stream tests: a pixel pattern per sample type, a writer of
// whole images and a list of the tile chunks a file holds.
#pragma once

#include "FLsfile.h"
#include "ILdepth.h"
#include "ILimage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iltest {

// The pattern: varied enough that a misplaced row, column or channel shows.
template <typename T>
T pattern(int x, int y, int c) {
    int v = (x * 7 + y * 13 + c * 50) & 255;
    if constexpr (sizeof(T) == 1) return T(v);
    if constexpr (sizeof(T) == 2) return T(v * 257 ^ (x & 15));
    return T(float(v) / 255.0f);
}

template <typename T>
T full() {
    if constexpr (sizeof(T) == 1) return T(255);
    if constexpr (sizeof(T) == 2) return T(65535);
    return T(1.0f);
}

struct Chunk {
    std::string id;
    uint32_t size;
    int x1, y1, x2, y2;
};

// The tile chunks of the first image, in file order.
inline std::vector<Chunk> tileChunks(const std::string& path) {
    std::vector<Chunk> out;
    FLsfile f;
    if (f.open(path.c_str(), "r") != 0) return out;
    if (f.pushto(FLid("FOR4"), FLid("TBMP")) != 0) return out;
    for (;;) {
        uint32_t id, size, type;
        if (f.push(&id, &size, &type) != 0 || id == 0 || id == FLid("GEND")) break;
        uint8_t h[8] = {};
        f.read(h, 8);
        out.push_back({std::string(reinterpret_cast<char*>(&id), 4), size, h[0] << 8 | h[1], h[2] << 8 | h[3],
                       h[4] << 8 | h[5], h[6] << 8 | h[7]});
        f.pop();
    }
    return out;
}

} // namespace iltest
