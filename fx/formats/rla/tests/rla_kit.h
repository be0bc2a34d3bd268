// What the RLA tests share: RLA files built byte by byte from a description (an independent
// road next to the writer's: header fields set at their offsets, blocks coded as plain
// literal packets), the reader node on a file, and the writer node fed by a generator.
#pragma once

#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuxRlaReader.h"
#include "ZuxRlaWriter.h"
#include "fx_kit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

inline void put16(Bytes& b, size_t at, int v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline int get16(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] << 8 | b[at + 1])); }
inline uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline std::string text(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(&b[at]), n);
    return s.substr(0, s.find('\0'));
}

// A stream of literal packets holding the bytes as they are.
inline Bytes literalStream(const Bytes& v) {
    Bytes out;
    for (size_t i = 0; i < v.size(); i += 128) {
        const size_t n = std::min<size_t>(128, v.size() - i);
        out.push_back(uint8_t(-int(n)));
        out.insert(out.end(), v.begin() + long(i), v.begin() + long(i + n));
    }
    return out;
}

// An integer channel block: one literal stream per byte plane, the most significant first.
inline Bytes intBlock(const std::vector<uint32_t>& samples, int bytes) {
    Bytes out;
    for (int p = bytes - 1; p >= 0; p--) {
        Bytes plane;
        for (uint32_t s : samples) plane.push_back(uint8_t(s >> (8 * p)));
        const Bytes s = literalStream(plane);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// A float channel block: big-endian floats.
inline Bytes floatBlock(const std::vector<float>& samples) {
    Bytes out(samples.size() * 4);
    for (size_t i = 0; i < samples.size(); i++) {
        uint32_t u;
        std::memcpy(&u, &samples[i], 4);
        put32(out, i * 4, u);
    }
    return out;
}

// An RLA file: a header whose fields the test sets at their offsets, and per scanline (the
// bottom one first) its blocks; the scanlines are stored in `order` (default: bottom first).
struct RlaBuilder {
    Bytes header = Bytes(740, 0);
    std::vector<std::vector<Bytes>> rows;
    std::vector<int> order;

    // A w x h frame, window and active window alike, with the given channel counts and
    // bits (type 4 for float colour and matte when bits is 32 and floats is set).
    RlaBuilder(int w, int h, int channels, int mattes, int aux, int bits, bool floats = false) {
        put16(header, 2, w - 1);
        put16(header, 6, h - 1);
        put16(header, 10, w - 1);
        put16(header, 14, h - 1);
        put16(header, 18, floats ? 4 : 0);
        put16(header, 20, channels);
        put16(header, 22, mattes);
        put16(header, 24, aux);
        put16(header, 26, 0xFFFE);
        put16(header, 658, bits);
        put16(header, 660, floats ? 4 : 0);
        put16(header, 662, bits);
        put16(header, 664, 4);
        put16(header, 666, 32);
        rows.resize(size_t(h));
    }
    void program(const char* p) {
        std::memset(&header[400], 0, 64);
        std::memcpy(&header[400], p, std::strlen(p));
    }
    Bytes bytes() const {
        Bytes out = header;
        out.resize(740 + rows.size() * 4, 0);
        std::vector<int> o = order;
        if (o.empty())
            for (size_t r = 0; r < rows.size(); r++) o.push_back(int(r));
        for (int r : o) {
            put32(out, 740 + size_t(r) * 4, uint32_t(out.size()));
            for (const Bytes& b : rows[size_t(r)]) {
                out.push_back(uint8_t(b.size() >> 8));
                out.push_back(uint8_t(b.size()));
                out.insert(out.end(), b.begin(), b.end());
            }
        }
        return out;
    }
};

inline bool writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}
inline Bytes readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class RlaTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    }
    ZuxRlaReader* reader(const std::string& path) {
        ZuxRlaReader* r = make<ZuxRlaReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    ZuxRlaReader* reader(const Bytes& file, const char* name = "t.rla") {
        const std::string path = dir / name;
        writeBytes(path, file);
        return reader(path);
    }
    static std::string image(const char* name) { return std::string(ZU_TEST_IMAGES) + "/" + name; }

    ZuxRlaWriter* writer(ZuiPlug* source, const std::string& path) {
        ZuxRlaWriter* w = make<ZuxRlaWriter>();
        w->getImageName()->set(path.c_str());
        w->getIn()->connect(source);
        w->getSettings()->render()->set(1);
        return w;
    }
    // Pulls the writer's Out in strips of `strip` rows, then ends the pass as the render
    // loop does; true when the frame ended without an error on the file name.
    bool render(ZuxRlaWriter* w, int strip) {
        renderPass(w, strip);
        return !w->getImageName()->hasError();
    }

    TestDir dir;
};
