// One run of the native image stream reader over arbitrary bytes, shared by the fuzz target
// and by the unit test that replays its kept inputs: every image of the stream is read to the
// end at the stored depth with every plane asked for, then the first again as floats,
// bottom-up, through a column window. Any input must end in results or errors, never in a
// crash, an out-of-bounds access or a leak.
#pragma once

#include "FLfile.h"
#include "ILimage.h"

#include <cstdint>
#include <string>
#include <vector>

inline void ilReadAll(const uint8_t* data, size_t size, bool variant) {
    if (size == 0) return;
    FLfile f;
    std::string name = "mem:" + std::to_string(reinterpret_cast<uintptr_t>(data)) + "," + std::to_string(size);
    if (f.openinternal(name.c_str(), "r", 1) != 0) return;
    ILimage img(&f);
    for (int n = 0; img.isopen() && n < 4; n++) {
        int w = 0, h = 0;
        if (img.get(ILimage::K_SIZE, &w, &h) != 0) return;
        if (variant) {
            img.set(ILimage::K_BYTES, 4);
            img.set(ILimage::K_ORIENT, 1);
            img.set(ILimage::K_WINDOW, w / 3, w / 2);
            img.skipline(h / 4);
        }
        int count = 0, bytes = 0;
        img.get(ILimage::K_AUX, &count, &bytes);
        int depth = 4;
        img.get(ILimage::K_BYTES, &depth);
        // Keep the work of one input small: a hostile header may claim 32768 x 32768.
        if (long(w) * h > (1L << 22)) return;
        std::vector<uint8_t> color(size_t(w) * 4 * 4), z(size_t(w) * 4), aux(size_t(w) * 16);
        unsigned flags = 0;
        img.get(ILimage::K_CHANNELS, &flags);
        for (int y = 0; y < h; y++)
            if (img.getline(color.data(), (flags & ILimage::C_DEPTH) ? z.data() : nullptr,
                            count > 0 ? aux.data() : nullptr) != 0)
                break;
        if (variant || img.next() != 0) break;
    }
}

inline void ilFuzzOne(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is seen.
    std::vector<uint8_t> copy(data, data + size);
    ilReadAll(copy.data(), copy.size(), false);
    ilReadAll(copy.data(), copy.size(), true);
}
