// The test kit of the converters: the library loaded as the file layer loads it, readers run
// on bytes and writers on generated native images, either directly (convert on two file
// objects, in the test's thread) or through the file layer (a foreign file opened by name,
// its converter in a thread of its own behind the memory pipe), native streams read back
// into memory, and independent tools run by argument vector with what they print.
#pragma once

#include "FLconverter.h"
#include "FLfile.h"
#include "FLsystem.h"
#include "ILimage.h"
#include "image_util.h"
#include "temp_dir.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zuxtkit {

// The staged installation whose lib/libzuxt.so the file layer loads.
inline void pointAtInstallation() { FLsystem::set_install_location(zuTestBuildPath("image")); }

// Loads the library by the file-type table's path: true when it is loaded.
inline bool loadConverters() {
    pointAtInstallation();
    return FLsystem::loaddso("lib/libzuxt.so") != nullptr;
}

// A private copy of a registered converter (null when none answers to the name).
inline std::unique_ptr<FLconverter> converter(const char* name) {
    return std::unique_ptr<FLconverter>(FLconverter::find(name));
}

// An image in memory, rows top first: packed lines (only the channels of the flags, in the
// native order) or four-channel lines (A, B, G, R), samples of `bytes` bytes; depth as one
// float a pixel when the flags carry it.
struct Native {
    int width = 0, height = 0;
    unsigned flags = 0;
    int bytes = 1;
    bool packed = true;
    std::vector<uint8_t> pixels;
    std::vector<float> depth;
    std::string format; // key 14 as read

    int channels() const {
        if (!packed) return 4;
        int n = (flags & ILimage::C_COLOR) ? 3 : (flags & ILimage::C_NOCOLOR) ? 0 : 1;
        return n + ((flags & ILimage::C_ALPHA) ? 1 : 0);
    }
    size_t rowBytes() const { return size_t(width) * channels() * bytes; }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * rowBytes(); }
    // Sample c (in line order) of pixel x of row y, as an integer of its width or a float
    // scaled to 0-255 for comparisons across depths.
    double sample(int x, int y, int c) const {
        const uint8_t* p = row(y) + (size_t(x) * channels() + c) * bytes;
        if (bytes == 1) return *p;
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
};

// A generated packed image: the pattern of the native stream tests, varied enough that a
// misplaced row, column or channel shows; depth is x + 10 y.
inline Native generated(int width, int height, unsigned flags, int bytes) {
    Native n;
    n.width = width;
    n.height = height;
    n.flags = flags;
    n.bytes = bytes;
    n.pixels.resize(size_t(height) * n.rowBytes());
    const int ch = n.channels();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < ch; c++) {
                uint8_t* p = n.row(y) + (size_t(x) * ch + c) * bytes;
                if (bytes == 1) {
                    uint8_t v = iltest::pattern<uint8_t>(x, y, c);
                    std::memcpy(p, &v, 1);
                } else if (bytes == 2) {
                    uint16_t v = iltest::pattern<uint16_t>(x, y, c);
                    std::memcpy(p, &v, 2);
                } else {
                    float v = iltest::pattern<float>(x, y, c);
                    std::memcpy(p, &v, 4);
                }
            }
    if (flags & ILimage::C_DEPTH)
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) n.depth.push_back(float(x + 10 * y));
    return n;
}

// The same, as the system holds images with alpha: each colour sample times the pixel's
// alpha (its first sample), rounded, so that no colour exceeds its alpha.
inline Native premultipliedGenerated(int width, int height, unsigned flags, int bytes) {
    Native n = generated(width, height, flags, bytes);
    const int ch = n.channels();
    if (!(flags & ILimage::C_ALPHA) || ch < 2) return n;
    const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = n.row(y) + size_t(x) * ch * bytes;
            const double a = n.sample(x, y, 0);
            for (int c = 1; c < ch; c++) {
                const double v = full ? std::floor(n.sample(x, y, c) * a / full + 0.5) : n.sample(x, y, c) * a;
                if (bytes == 1) p[c] = uint8_t(v);
                if (bytes == 2) {
                    const uint16_t u = uint16_t(v);
                    std::memcpy(p + 2 * c, &u, 2);
                }
                if (bytes == 4) {
                    const float f = float(v);
                    std::memcpy(p + 4 * c, &f, 4);
                }
            }
        }
    return n;
}

// Writes `n` (packed lines) as one image of a native stream on an open image: 0 or -1.
inline int putNative(ILimage& img, const Native& n) {
    if (img.set(ILimage::K_CHANNELS, n.flags) != 0 || img.set(ILimage::K_SIZE, n.width, n.height) != 0 ||
        img.set(ILimage::K_BYTES, n.bytes) != 0 || img.set(ILimage::K_PACKED, 1) != 0 ||
        img.set(ILimage::K_ORIENT, 1) != 0)
        return -1;
    const bool color = n.channels() > 0;
    for (int y = 0; y < n.height; y++)
        if (img.putline(color ? n.row(y) : nullptr,
                        (n.flags & ILimage::C_DEPTH) ? n.depth.data() + size_t(y) * n.width : nullptr,
                        nullptr) != 0)
            return -1;
    return 0;
}

// Reads the first image of an open native stream, rows top first, as packed or four-channel
// lines of `bytes` bytes (0: as stored). ok is false when any call failed.
struct ReadBack {
    bool ok = false;
    Native image;
};

inline ReadBack getNative(ILimage& img, bool packed = true, int bytes = 0) {
    ReadBack r;
    Native& n = r.image;
    n.packed = packed;
    if (!img.isopen() || img.get(ILimage::K_SIZE, &n.width, &n.height) != 0 ||
        img.get(ILimage::K_CHANNELS, &n.flags) != 0)
        return r;
    if (bytes) img.set(ILimage::K_BYTES, bytes);
    img.get(ILimage::K_BYTES, &n.bytes);
    const char* format = nullptr;
    if (img.get(ILimage::K_FORMAT, &format) == 0 && format) n.format = format;
    img.set(ILimage::K_PACKED, packed ? 1 : 0);
    img.set(ILimage::K_ORIENT, 1);
    n.pixels.resize(size_t(n.height) * n.rowBytes());
    const bool depth = (n.flags & ILimage::C_DEPTH) != 0;
    // Flag 16 without alpha: depth alone, no colour plane (its rows stay zero).
    const bool color = (n.flags & ILimage::C_COLOR) || !(n.flags & ILimage::C_NOCOLOR) || (n.flags & ILimage::C_ALPHA);
    if (depth) n.depth.resize(size_t(n.width) * n.height);
    for (int y = 0; y < n.height; y++) {
        const void *c = nullptr, *d = nullptr;
        if (img.bgnline(&c, depth ? &d : nullptr, nullptr) != 0) return r;
        if (c && color) std::memcpy(n.row(y), c, n.rowBytes());
        if (d) std::memcpy(n.depth.data() + size_t(y) * n.width, d, size_t(n.width) * 4);
        if (img.endline() != 0) return r;
    }
    r.ok = true;
    return r;
}

// A native stream file holding `n`: true when it was written whole.
inline bool writeNativeFile(const std::string& path, const Native& n) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    int r = putNative(img, n);
    return img.close() == 0 && r == 0;
}

inline ReadBack readNativeFile(const std::string& path, bool packed = true, int bytes = 0) {
    ILimage img;
    if (img.open(path.c_str(), "r") != 0) return ReadBack{};
    ReadBack r = getNative(img, packed, bytes);
    img.close();
    return r;
}

// A run of a converter's convert on two file objects in this thread.
struct Direct {
    int result = -1; // convert's result
    int closed = -1; // the output's close
    bool ok() const { return result == 0 && closed == 0; }
};

// Runs a reader over bytes held in memory, the native stream going to nativePath.
inline Direct readBytes(const char* name, const std::string& bytes, const std::string& nativePath) {
    Direct d;
    auto conv = converter(name);
    if (!conv) return d;
    FLfile in, out;
    const std::string mem =
        "mem:" + std::to_string(reinterpret_cast<uintptr_t>(bytes.data())) + "," + std::to_string(bytes.size());
    if (in.openinternal(mem.c_str(), "r", 1) != 0 || out.open(nativePath.c_str(), "w", 1) != 0) return d;
    d.result = conv->convert(&in, &out);
    d.closed = out.isopen() ? out.close() : 0;
    return d;
}

// Runs a reader over a foreign file opened as it is (no type recognition).
inline Direct readFile(const char* name, const std::string& foreignPath, const std::string& nativePath) {
    Direct d;
    auto conv = converter(name);
    if (!conv) return d;
    FLfile in, out;
    if (in.open(foreignPath.c_str(), "r", 1) != 0 || out.open(nativePath.c_str(), "w", 1) != 0) return d;
    d.result = conv->convert(&in, &out);
    d.closed = out.isopen() ? out.close() : 0;
    return d;
}

// Runs a writer from the native stream file nativePath to the file foreignPath.
inline Direct writeFile(const char* name, const std::string& nativePath, const std::string& foreignPath) {
    Direct d;
    auto conv = converter(name);
    if (!conv) return d;
    FLfile in, out;
    if (in.open(nativePath.c_str(), "r", 1) != 0 || out.open(foreignPath.c_str(), "w", 1) != 0) return d;
    d.result = conv->convert(&in, &out);
    d.closed = out.isopen() ? out.close() : 0;
    return d;
}

// Through the file layer: a foreign file opened by name (type recognised by suffix or
// content, its converter found, loaded when needed, and run in its own thread).
inline ReadBack readThroughLayer(const std::string& path, bool packed = true, int bytes = 0) {
    return readNativeFile(path, packed, bytes);
}

// Writes `n` to a foreign file by name through the file layer: 0, or -1 when the open, any
// line or the close (which waits for the converter) failed.
inline int writeThroughLayer(const std::string& path, const Native& n) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return -1;
    int r = putNative(img, n);
    return img.close() == 0 && r == 0 ? 0 : -1;
}

// Independent programs run by argument vector, and the pixels oiiotool lists
// (cmake/tool_pixels.h).
using ::runTool;
using ::ToolRun;

// A binary netpbm image (P5 or P6, 8 or 16 bits): its samples in file
// order (big-endian 16-bit samples made native), rows top first.
struct Pnm {
    bool ok = false;
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<uint16_t> samples;
};

inline Pnm parsePnm(const std::string& s) {
    Pnm p;
    size_t at = 0;
    auto skipBlank = [&] {
        while (at < s.size()) {
            if (s[at] == '#')
                while (at < s.size() && s[at] != '\n') at++;
            else if (std::isspace(static_cast<unsigned char>(s[at])))
                at++;
            else
                break;
        }
    };
    auto number = [&] {
        skipBlank();
        int v = 0;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) v = v * 10 + (s[at++] - '0');
        return v;
    };
    if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '6')) return p;
    p.depth = s[1] == '6' ? 3 : 1;
    at = 2;
    p.width = number();
    p.height = number();
    p.maxval = number();
    at++; // the one blank before the samples
    const int sb = p.maxval > 255 ? 2 : 1;
    const size_t n = size_t(p.width) * p.height * p.depth;
    if (p.width <= 0 || p.height <= 0 || s.size() < at + n * sb) return p;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data()) + at + i * sb;
        p.samples.push_back(sb == 2 ? uint16_t(b[0] << 8 | b[1]) : b[0]);
    }
    p.ok = true;
    return p;
}

// The pixels of an image as `oiiotool --dumpdata` lists them: rows in the order the file
// stores them, channels in the file's order (R, G, B, A; Y, A), integer samples at their
// width and floats as printed; unassociated alpha is kept as stored (oiiotool would
// otherwise multiply the colour by it).
typedef ToolPixels OiioDump;

inline OiioDump oiioDump(const std::string& path, const std::string& scratch) {
    return oiioPixels(path, scratch, {"--iconfig", "oiio:UnassociatedAlpha", "1"});
}

// The same listing of several files, from one run of oiiotool (a start of it costs about a
// second of processor time): an entry per file, in their order.
inline std::vector<OiioDump> oiioDumps(const std::vector<std::string>& paths,
                                       const std::string& scratch) {
    return oiioPixelsOf(paths, scratch, {"--iconfig", "oiio:UnassociatedAlpha", "1"});
}

// A listing of straight colour (alpha the last channel) as a reader delivers it: each colour
// sample times its alpha, rounded at the integer depth whose full scale is given (0: floats).
inline OiioDump premultiplied(OiioDump d, double full) {
    if (!d.ok || d.channels < 2) return d;
    for (size_t i = 0; i < d.values.size(); i += size_t(d.channels)) {
        const double a = d.values[i + size_t(d.channels) - 1];
        for (int c = 0; c < d.channels - 1; c++) {
            double& v = d.values[i + size_t(c)];
            v = full ? std::floor(v * a / full + 0.5) : v * a;
        }
    }
    return d;
}

// Expects an image read top row first to hold the samples oiiotool lists (exactly, or within
// the tolerance given) (its rows
// top first, channels in the file's order: native channel k is file channel channels-1-k).
inline void expectSameAsOiio(const Native& n, const OiioDump& d, double tolerance = 0) {
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(n.width, d.width);
    ASSERT_EQ(n.height, d.height);
    ASSERT_EQ(n.channels(), d.channels);
    int wrong = 0;
    for (int y = 0; y < d.height && wrong < 5; y++)
        for (int x = 0; x < d.width && wrong < 5; x++)
            for (int c = 0; c < d.channels; c++) {
                const double got = n.sample(x, y, n.channels() - 1 - c);
                if (std::fabs(got - d.at(x, y, c)) > tolerance) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << ", oiiotool "
                                  << d.at(x, y, c);
                    wrong++;
                }
            }
}

// The same over a table: images[i] against oiiotool's listing of files[i], every file listed in
// one run of the tool; traces[i] names the case.
inline void expectSameAsOiio(const std::vector<Native>& images, const std::vector<std::string>& files,
                             const std::vector<std::string>& traces, const std::string& scratch) {
    const std::vector<OiioDump> listed = oiioDumps(files, scratch);
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(traces[i]);
        expectSameAsOiio(images[i], listed[i]);
    }
}

// Fixture of converter tests: a temporary folder, the built-in type table, the library
// loaded (tests that watch the loading itself do not use it).
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadConverters()) << FLsystem::strerror(); }

    // What a reader called directly makes of bytes (readBytesBack) or of a file
    // (readFileBack): its native image, written to read.iff in the test's folder (where it
    // stays for its fields), read back; empty when the read failed. result, when given, gets
    // the reader's code.
    ReadBack readBytesBack(const char* reader, const std::string& bytes, int* result = nullptr) {
        return readBack(readBytes(reader, bytes, freshNative()), result);
    }
    ReadBack readFileBack(const char* reader, const std::string& path, int* result = nullptr) {
        return readBack(readFile(reader, path, freshNative()), result);
    }

    TempDir dir;

private:
    std::string freshNative() {
        const std::string native = dir / "read.iff";
        std::remove(native.c_str());
        return native;
    }
    ReadBack readBack(const Direct& d, int* result) {
        if (result) *result = d.result;
        if (!d.ok()) return ReadBack{};
        return readNativeFile(dir / "read.iff");
    }
};

} // namespace zuxtkit
