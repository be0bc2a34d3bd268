// One run of a converter reader over arbitrary bytes, shared by the readers' fuzz targets and
// by the unit test that replays their kept inputs: the bytes, held in a buffer of exactly
// their size, are the foreign file; the native stream goes to a scratch file of the process,
// which is then read back to its end. Any input must end in an image or a failed
// conversion, never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "FLconverter.h"
#include "FLfile.h"
#include "FLsystem.h"
#include "ILimage.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zuxtfuzz {

// The most pixels an input's image may take for the targets whose codecs let a small file
// stand for a huge image (GIF, TIFF): larger inputs are passed over, so that each run of the
// instrumented build stays well inside the fuzzer's time-out. The unit test replaying the kept
// inputs has no such bound.
constexpr uint64_t kMostPixels = uint64_t(1) << 21;

// The process's scratch file, removed at exit.
inline const std::string& scratch() {
    static std::string path = [] {
        char name[FLsystem::TMPNAME_MAX];
        FLsystem::tmpname(name, "xtfz");
        std::string p = name;
        static std::string removed;
        removed = p;
        std::atexit([] { ::unlink(removed.c_str()); });
        return p;
    }();
    return path;
}

inline void fuzzReader(const char* name, const uint8_t* data, size_t size) {
    std::unique_ptr<FLconverter> conv(FLconverter::find(name));
    if (!conv) std::abort(); // the library is not loaded: nothing would be fuzzed
    std::vector<uint8_t> copy(data, data + size);
    const std::string mem =
        "mem:" + std::to_string(reinterpret_cast<uintptr_t>(copy.data())) + "," + std::to_string(copy.size());
    {
        FLfile in, out;
        if (in.openinternal(mem.c_str(), "r", 1) != 0) return;
        if (out.open(scratch().c_str(), "w", 1) != 0) return;
        conv->convert(&in, &out);
        if (out.isopen()) out.close();
    }
    // Read back as the native stream it is, without type recognition.
    FLfile file;
    if (file.open(scratch().c_str(), "r", 1) != 0) return;
    ILimage img(&file);
    if (!img.isopen()) return;
    int w = 0, h = 0;
    unsigned flags = 0;
    if (img.get(ILimage::K_SIZE, &w, &h) != 0 || img.get(ILimage::K_CHANNELS, &flags) != 0) return;
    img.set(ILimage::K_BYTES, 4);
    std::vector<uint8_t> color(size_t(w) * 16), depth(size_t(w) * 4);
    for (int y = 0; y < h; y++)
        if (img.getline(color.data(), (flags & ILimage::C_DEPTH) ? depth.data() : nullptr, nullptr) != 0) break;
}

} // namespace zuxtfuzz
