// The kit of the image-operator tests, shared by the operator tests that follow:
//  - Puller, a render-driver harness: a node with an image input that asks for a region and
//    a frame, pulls it strip by strip into memory it owns (at the depth the image describes,
//    with guard-filled row skips) and reads pixels back;
//  - TestGen, a generator of known pixels (a pattern, or explicit values) that counts and
//    records the strips it produced;
//  - TestInvert (and TestCInvert on the cache-owning base), a one-input operator that
//    inverts colour channels in place, to check the protocol of operators with an input;
//  - FxTest, a fixture that runs each test under a group of its own with the stand-in
//    expression compiler, one worker, and the names "width" and "height" of crop defaults.
//
// The pieces of the kit, with strip.h and script_kit.h beside it:
// - strip.h: Depth<T> (each depth's bytes and full scale), AllDepths (the three types
//   for a typed test), unitValue<T>(v) (a 0..1 value as a level of depth T, worked out in the
//   test);
// - fx_kit.h:
//   - TestGen: a generator of known pixels with a size, depth, channels, domain and
//     background (GenParams), which records the strips and channels it was asked for and can
//     fail from a given strip; genValue(g, x, y, c) is the value it gives, on the 0..1 scale at
//     its depth, rounded in float as the generator and the operators round (a background of 0.9
//     is level 230 at 8 bits);
//   - Puller: a render-driver harness that sets a frame, channels and region, pulls it strip
//     by strip into guard-filled memory (with row skips), reads pixels back and checks that
//     nothing outside the pixels was written (sparesUntouched);
//   - pullWithWorkers(out, region, workers, strip): one pass with a worker count, all five
//     channels with row skips, the skips checked; WorkerPull holds the colour and depth (and
//     both as bytes, for one comparison), for the one-or-eight-workers tests; its puller stays
//     until the test ends;
//   - expectSameOnOneAndEightWorkers(out, region, strips, exec, mask): the frame pulled with
//     one worker in strips of the first height, then with eight in strips of each other height,
//     the same colour and depth every time (optionally between the owner's bgnExec and
//     endExec); FxTest::expectSameForAnyWorkerCount(table) runs it over a table of operators
//     at the three depths, each on the generator of workerGenParams(bytes, active) (97x33,
//     a domain inside the frame, a background of distinct values), which other worker tests use
//     too;
//   - pullFrame(out, mask): a whole frame at its own depth as 0..1 values (PulledFrame;
//     readPulledColour(puller, frame) makes them from a finished pull of one's own), and
//     storedAt(bytes, v), the level a curve's value becomes at a depth;
//   - pixelsMatch<T>(puller, mask, expected): every pixel against a function of (x, y, c);
//   - FxTest, FxDepthTest<T> over AllDepths: each test under a group of its own, with the
//     expression compiler's stand-in and one worker;
// - script_kit.h: the real script compiler, for creators, start-up declarations, saved
//   statements and operators whose inner settings are expressions: KitGen, the generator
//   under a script function declared to the scripts, and ScriptFxTest, a fixture with a
//   script document and helpers to load text and to save and load a document again;
//   ScriptThreadTest, the same over the worker pool (every strip worth every worker).
#pragma once

#include "ZuiFx.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiPixels.h"
#include "ZuiThread.h"
#include "graph_fixtures.h"
#include "strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// -----------------------------------------------------------------------------------------
// Known pixels

// What a TestGen makes: its size, depth, channels, domain of definition, background pixel
// and the seed of its pattern, or explicit pixels in place of the pattern.
struct GenParams {
    int width = 64, height = 48, bytes = 1, active = 15, seed = 0;
    ZuiIRect dod = ZuiIRect(0, 0, 64, 48);
    ZuiBPixel bg;
    // When not empty, the pixels inside the domain: five values per pixel (alpha, blue,
    // green, red, depth), pixel after pixel from the domain's lower-left corner, row after
    // row, starting again from the first when the list runs out. Colour values are in the
    // depth's own units: levels for 8-bit and 16-bit (rounded and clamped to the range),
    // the value itself for float.
    std::vector<double> pixels;
};

// `g` made width x height pixels, its domain the whole frame.
inline GenParams wholeFrame(GenParams g, int width, int height) {
    g.width = width;
    g.height = height;
    g.dod = ZuiIRect(0, 0, width, height);
    return g;
}

// The explicit pixels of a GenParams as the text of TestGen's "pixels" plug, and back.
inline std::string pixelsText(const std::vector<double>& pixels) {
    std::string text;
    char b[32];
    for (double v : pixels) {
        std::snprintf(b, sizeof b, "%s%.17g", text.empty() ? "" : " ", v);
        text += b;
    }
    return text;
}
inline std::vector<double> parsePixels(const char* text) {
    std::vector<double> v;
    char* end = nullptr;
    for (const char* s = text; s && *s; s = end) {
        const double d = std::strtod(s, &end);
        if (end == s) break;
        v.push_back(d);
    }
    return v;
}

// An explicit value as a channel of type T: levels for integer types, rounded and clamped.
template <class T> T explicitChannel(double v) {
    if (ZuiChannel<T>::isFloat) return T(v);
    const double r = std::floor(v + 0.5);
    return T(r < 0 ? 0 : r > ZuiChannel<T>::full ? ZuiChannel<T>::full : r);
}

// Channel c (internal order) of pixel (x, y) inside the domain, on the 0..1 scale: sixteenths,
// which every depth holds exactly.
inline double patternValue(int x, int y, int c, int seed) {
    int v = (x * 3 + y * 5 + c * 7 + seed) % 17;
    if (v < 0) v += 17;
    return v / 16.0;
}
inline float patternDepth(int x, int y) {
    return float(x) + 1000.0f * float(y);
}

// The explicit value of channel c of pixel (x, y) inside the domain d, from n values.
inline double explicitValue(const double* v, size_t n, const ZuiIRect& d, int x, int y, int c) {
    const size_t i = size_t(y - d.y1) * size_t(d.width()) + size_t(x - d.x1);
    return v[(i * 5 + size_t(c)) % n];
}

// The value TestGen gives channel c (0..3 colour, 4 depth) of pixel (x, y); colour on the
// 0..1 scale, as the generator delivers it at its depth: at 8 and 16 bits a whole level,
// rounded in float as the generator and the operators convert (a background of 0.9 is level
// 230 at 8 bits, where rounding 0.9f in double would give 229).
inline double genValue(const GenParams& g, int x, int y, int c) {
    const bool in = x >= g.dod.x1 && x < g.dod.x2 && y >= g.dod.y1 && y < g.dod.y2;
    const float full = g.bytes == 1 ? 255.0f : g.bytes == 2 ? 65535.0f : 0.0f;
    if (in && (g.active & (1 << c)) && !g.pixels.empty()) {
        const double v = explicitValue(g.pixels.data(), g.pixels.size(), g.dod, x, y, c);
        if (c == 4 || !full) return v;
        const double r = std::floor(v + 0.5);
        return (r < 0 ? 0 : r > full ? full : r) / full;
    }
    if (c == 4) return in && (g.active & 16) ? patternDepth(x, y) : g.bg.z;
    const float v =
        in && (g.active & (1 << c)) ? float(patternValue(x, y, c, g.seed)) : g.bg.channel(c);
    if (!full) return v;
    const float level = v > 0.0f ? std::floor(std::min(v, 1.0f) * full + 0.5f) : 0.0f;
    return double(level) / full;
}

// The value an integer or float channel holding v has once inverted (full scale minus the
// channel), on the 0..1 scale: an integer channel inverts exactly, which rounding 1 - v
// would not (255 - 128 is 127, while 0.5 rounds to 128).
template <class T> double inverted(double v) {
    if (Depth<T>::bytes == 4) return 1.0 - v;
    return (Depth<T>::full - double(unitValue<T>(v))) / Depth<T>::full;
}

class TestGen : public ZuiFx {
public:
    TestGen() {
        width = param("width", 64);
        height = param("height", 48);
        bytesPlug = param("bytes", 1);
        channels = param("channels", 15);
        seed = param("seed", 0);
        const char* dodNames[4] = {"dodX1", "dodY1", "dodX2", "dodY2"};
        const int dodValues[4] = {0, 0, 64, 48};
        for (int i = 0; i < 4; i++) dod[i] = param(dodNames[i], dodValues[i]);
        const char* bgNames[5] = {"bgA", "bgB", "bgG", "bgR", "bgZ"};
        for (int i = 0; i < 5; i++) {
            bg[i] = addPlug(ZuiName(bgNames[i]), ZuiPlug::FloatType, ZuiPlug::Input);
            bg[i]->set(0.0f);
        }
        pixels = addPlug(ZuiName("pixels"), ZuiPlug::StringType, ZuiPlug::Input, 1);
        pixels->set("");
        ZuiIPlug* o = m_out;
        o->width()->addDependency(width);
        o->height()->addDependency(height);
        o->bytes()->addDependency(bytesPlug);
        o->active()->addDependency(channels);
        for (ZuiPlug* d : dod) o->dod()->addDependency(d);
        for (ZuiPlug* b : bg) o->bPixel()->addDependency(b);
        for (ZuiPlug* p : getPlugs())
            if (p->getIO() == ZuiPlug::Input && !ZuiIPlug::cast(p) && p != m_settings)
                o->cacheId()->addDependency(p);
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }

    // Sets the public plugs from a script's texts, in their order: width, height, bytes,
    // channels, seed, the domain (x1, y1, x2, y2) and the background (a, b, g, r, z). A null
    // text, or an empty one when skipEmpty is set, leaves its plug as it is.
    void setTexts(const char* const (&texts)[14], bool skipEmpty) {
        ZuiPlug* const plugs[14] = {width,  height, bytesPlug, channels, seed,
                                    dod[0], dod[1], dod[2],    dod[3],   bg[0],
                                    bg[1],  bg[2],  bg[3],     bg[4]};
        for (int i = 0; i < 14; i++)
            if (texts[i] && (!skipEmpty || *texts[i])) plugs[i]->set(texts[i]);
    }

    void configure(const GenParams& g) {
        width->set(g.width);
        height->set(g.height);
        bytesPlug->set(g.bytes);
        channels->set(g.active);
        seed->set(g.seed);
        const int d[4] = {g.dod.x1, g.dod.y1, g.dod.x2, g.dod.y2};
        for (int i = 0; i < 4; i++) dod[i]->set(d[i]);
        const float b[5] = {g.bg.a, g.bg.b, g.bg.g, g.bg.r, g.bg.z};
        for (int i = 0; i < 5; i++) bg[i]->set(b[i]);
        pixels->set(pixelsText(g.pixels).c_str());
    }

    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(width->asInt());
        } else if (p == o->height()) {
            p->set(height->asInt());
        } else if (p == o->bytes()) {
            p->set(bytesPlug->asInt());
        } else if (p == o->active()) {
            p->set(channels->asInt());
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(dod[0]->asInt(), dod[1]->asInt(), dod[2]->asInt(), dod[3]->asInt());
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->bPixel()) {
            m_bg = ZuiBPixel(bg[0]->asFloat(), bg[1]->asFloat(), bg[2]->asFloat(), bg[3]->asFloat(),
                             bg[4]->asFloat());
            p->set(static_cast<void*>(&m_bg));
        } else if (p == o->cacheId()) {
            std::string text = "TestGen(";
            bool first = true;
            for (ZuiPlug* q : getPlugs()) {
                if (q->getIO() != ZuiPlug::Input || ZuiIPlug::cast(q) || q == m_settings ||
                    q == pixels)
                    continue;
                text += (first ? "" : ",") + std::string(q->asExpr().text());
                first = false;
            }
            const std::string values = pixels->asString().text();
            if (!values.empty()) text += ",[" + values + "]";
            p->set(makeIdentity("%s)", text.c_str()));
        } else if (p == o->bData() || p == o->timeRange()) {
            p->set(static_cast<void*>(nullptr));
        } else if (p == o->oBuf()) {
            p->set(static_cast<void*>(serve()));
        }
        return ZuiFx::eval(p);
    }

    ZuiName className() const override { return ZuiName("TestGen"); }

    ZuiPlug *width, *height, *bytesPlug, *channels, *seed, *dod[4], *bg[5];
    // The explicit pixels (hidden: not saved): the text of pixelsText, empty for the pattern.
    ZuiPlug* pixels;
    // What it was asked for: the strips, (first row, row count), channels and descriptor of
    // each.
    int strips = 0;
    std::vector<std::pair<int, int>> requests;
    std::vector<int> masks;
    std::vector<ZuiIBuf> bufs;
    // Strips it answers with null from this count on (negative: never), as an interrupted
    // reader would.
    int failFrom = -1;

private:
    ZuiIBuf* serve() {
        ZuiIPlug* o = m_out;
        ZuiIBuf* request = o->getIBuf();
        const int mask = o->getMask();
        if (!request || !mask) return request;
        strips++;
        requests.emplace_back(request->firstRow, request->rowCount);
        masks.push_back(mask);
        bufs.push_back(*request);
        if (failFrom >= 0 && strips > failFrom) return nullptr;
        Strip s;
        const int r = getStrip(o, 0, s);
        if (r == -2) return nullptr; // an unknown depth, reported
        if (r < 0) return request;
        // Preparing: what the workers need, read out of the plugs.
        o->dod()->asVoid();
        o->bPixel()->asVoid();
        const ZuiIRect d = m_dod;
        const ZuiBPixel b = m_bg;
        const int active = channels->asInt(), sd = seed->asInt();
        m_values = parsePixels(pixels->asString().text());
        const double* values = m_values.data();
        const size_t n = m_values.size();
        forkPixels(s, [=](auto v) { fillPattern(v, d, b, active, mask, sd, values, n); });
        return request;
    }

    template <class T>
    static void fillPattern(const ZuiStripView<T>& v, const ZuiIRect& d, const ZuiBPixel& b,
                            int active, int mask, int sd, const double* values, size_t n) {
        for (int y = v.y1(); y < v.y2(); y++) {
            T* row = v.row(y);
            float* zrow = v.depthRow(y);
            for (int x = v.x1(); x < v.x2(); x++) {
                const bool in = x >= d.x1 && x < d.x2 && y >= d.y1 && y < d.y2;
                if (row)
                    for (int c = 0; c < 4; c++) {
                        if (!(mask & (1 << c))) continue;
                        T& out = row[(x - v.x1()) * 4 + c];
                        if (!in || !(active & (1 << c)))
                            out = ZuiChannel<T>::fromUnit(b.channel(c));
                        else if (n)
                            out = explicitChannel<T>(explicitValue(values, n, d, x, y, c));
                        else
                            out = ZuiChannel<T>::fromUnit(float(patternValue(x, y, c, sd)));
                    }
                if (zrow && (mask & 16))
                    zrow[x - v.x1()] = !in || !(active & 16) ? b.z
                                       : n ? float(explicitValue(values, n, d, x, y, 4))
                                           : patternDepth(x, y);
            }
        }
    }

    ZuiPlug* param(const char* name, int value) {
        ZuiPlug* p = addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Input);
        p->set(value);
        return p;
    }

    ZuiIRect m_dod;
    ZuiBPixel m_bg;
    std::vector<double> m_values;
};

// Inverts the colour channels of its "channels" mask (rgb by default), in place, over the
// whole strip; its background pixel is inverted too. "channels" 0 changes nothing, and the
// operator then passes its input's identity through.
template <class Base> class TestInvertT : public Base {
public:
    TestInvertT() {
        channels = this->addPlug(ZuiName("channels"), ZuiPlug::IntType, ZuiPlug::Input);
        channels->set(14);
        ZuiIPlug* r = this->m_result;
        this->passThrough({r->bPixel()}, {channels});
        r->bPixel()->addDependency(r->cacheId());
    }

    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = this->m_result;
        if (p == r->cacheId()) {
            const int c = channels->asInt() & 15;
            const ZuiName id = this->m_in->getCacheId();
            p->set(c ? ZuiFx::makeIdentity("TestInvert(%s,%d)", id.text(), c) : id);
        } else if (p == r->bPixel()) {
            const int c = channels->asInt();
            m_bg = this->m_in->getBPixel();
            float* v[4] = {&m_bg.a, &m_bg.b, &m_bg.g, &m_bg.r};
            for (int i = 0; i < 4; i++)
                if (c & (1 << i)) *v[i] = 1.0f - *v[i];
            p->set(static_cast<void*>(&m_bg));
        } else if (p == r->oBuf()) {
            p->set(static_cast<void*>(serve()));
        }
        return Base::eval(p);
    }

    ZuiName className() const override { return ZuiName("TestInvert"); }

    ZuiPlug* channels;
    int strips = 0; // strips it inverted

private:
    ZuiIBuf* serve() {
        const int c = channels->asInt() & this->m_result->getMask() & 15;
        if (!c) return this->pullInput();
        ZuiIBuf* answer =
            this->processInPlace(0, [c](auto tag, const ZuiIBuf& share, const ZuiIRect& r) {
                invertRows<decltype(tag)>(share, r.width(), c);
            });
        if (answer) strips++;
        return answer;
    }

    template <class T> static void invertRows(const ZuiIBuf& buf, int w, int c) {
        const T full = T(ZuiChannel<T>::full);
        T* row = static_cast<T*>(buf.colorPtr);
        if (!row) return;
        for (int y = 0; y < buf.rowCount; y++, row += w * 4 + buf.colorSkip)
            for (int x = 0; x < w; x++)
                for (int i = 0; i < 4; i++)
                    if (c & (1 << i)) row[x * 4 + i] = T(full - row[x * 4 + i]);
    }

    ZuiBPixel m_bg;
};

typedef TestInvertT<ZuiMonadic> TestInvert;
typedef TestInvertT<ZuiCMonadic> TestCInvert;

// A w x h float RGBA image that changes from frame to frame, as a file sequence does: its
// frame is the time its output is asked at (not the script's time), and its identity,
// "<name>(<frame>)", names it. fillRow writes the four values of the pixels x1 .. x2 - 1 of
// row y at a frame; `strips` counts the strips made.
class FrameSource : public ZuiFx {
public:
    FrameSource(const char* name, int w, int h) : m_name(name), m_w(w), m_h(h) {
        ZuiIPlug* o = m_out;
        lockPlugs(
            {o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(), o->oBuf()});
        o->cacheId()->addDependency(o->time());
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(m_w);
        } else if (p == o->height()) {
            p->set(m_h);
        } else if (p == o->bytes()) {
            p->set(4);
        } else if (p == o->active()) {
            p->set(15);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, m_w, m_h);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("%s(%g)", m_name, double(o->getTime())));
        } else if (p == o->oBuf()) {
            Strip s;
            if (getStrip(o, 0, s) == 0) {
                strips++;
                const float frame = o->getTime();
                const ZuiStripView<float> v = s.view<float>();
                for (int y = v.y1(); y < v.y2(); y++) fillRow(frame, y, v.x1(), v.x2(), v.row(y));
            }
            p->set(static_cast<void*>(o->getIBuf()));
        }
        return ZuiFx::eval(p);
    }
    ZuiName className() const override { return ZuiName(m_name); }
    int strips = 0;

protected:
    virtual void fillRow(float frame, int y, int x1, int x2, float* rgba) = 0;

private:
    const char* m_name;
    int m_w, m_h;
    ZuiIRect m_dod;
};

// -----------------------------------------------------------------------------------------
// The render-driver harness

class Puller : public ZuiNode {
public:
    static constexpr unsigned char guard = 0x4D;

    explicit Puller(ZuiPlug* source = nullptr) {
        in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
        addPlug(in);
        setParent(ZuiNode::getRoot());
        if (source) in->connect(source);
    }

    // Starts a pass: sets the frame, the channels and the region on the input, and makes the
    // memory of the whole region at the depth the image describes, guard-filled. Like a
    // render driver starting a frame, it clears any interrupt raised while the graph was set
    // up.
    void begin(const ZuiIRect& region, int channels = 15, float frame = 1, int cSkip = 0,
               int zSkip = 0) {
        roi = region;
        mask = channels;
        colorSkip = cSkip;
        depthSkip = zSkip;
        in->time()->set(frame);
        in->enable()->set(1);
        in->mask()->set(mask);
        in->roi()->set(static_cast<void*>(&roi));
        bytes = in->getBytes();
        size = zuiChannelSize(bytes);
        color.assign(size_t(rowBytes()) * size_t(roi.height() > 0 ? roi.height() : 0), guard);
        depth.assign(size_t(roi.width() + depthSkip) * size_t(roi.height() > 0 ? roi.height() : 0),
                     guardDepth());
        pulls = 0;
        ZuiNode::clearInterrupt();
    }

    // Pulls rows [y, y + n) of the region; answers what the input answered.
    ZuiIBuf* pull(int y, int n) {
        req = ZuiIBuf();
        req.colorPtr = color.data() + size_t(y - roi.y1) * size_t(rowBytes());
        req.depthPtr = (mask & 16)
                           ? depth.data() + size_t(y - roi.y1) * size_t(roi.width() + depthSkip)
                           : nullptr;
        req.colorSkip = colorSkip;
        req.depthSkip = depthSkip;
        req.firstRow = y;
        req.rowCount = n;
        in->iBuf()->set(static_cast<void*>(&req));
        pulls++;
        return in->getOBuf();
    }

    // Pulls the whole region in strips of `stripHeight` rows (the input's best strip height
    // when 0); true when every answer was the request.
    bool pullAll(int stripHeight = 0) {
        const int h = stripHeight > 0 ? stripHeight : in->getBestTileHeight();
        for (int y = roi.y1; y < roi.y2; y += h)
            if (pull(y, std::min(h, roi.y2 - y)) != &req) return false;
        return true;
    }

    int rowBytes() const { return (roi.width() * 4 + colorSkip) * size; }

    template <class T> T at(int x, int y, int c) const {
        T v;
        std::memcpy(&v,
                    color.data() + size_t(y - roi.y1) * size_t(rowBytes()) +
                        size_t((x - roi.x1) * 4 + c) * sizeof(T),
                    sizeof(T));
        return v;
    }
    float z(int x, int y) const {
        return depth[size_t(y - roi.y1) * size_t(roi.width() + depthSkip) + size_t(x - roi.x1)];
    }
    // Whether the bytes of pixel (x, y) still hold the guard (nothing wrote them).
    bool untouched(int x, int y) const {
        const unsigned char* p = color.data() + size_t(y - roi.y1) * size_t(rowBytes()) +
                                 size_t((x - roi.x1) * 4 * size);
        for (int i = 0; i < 4 * size; i++)
            if (p[i] != guard) return false;
        return true;
    }
    // Whether the row skips of every row still hold the guard.
    bool sparesUntouched() const {
        for (int y = 0; y < roi.height(); y++) {
            const unsigned char* p = color.data() + size_t(y) * size_t(rowBytes());
            for (int i = roi.width() * 4 * size; i < rowBytes(); i++)
                if (p[i] != guard) return false;
            if (mask & 16)
                for (int i = 0; i < depthSkip; i++)
                    if (z(roi.x1 + roi.width() + i, roi.y1 + y) != guardDepth()) return false;
        }
        return true;
    }
    static float guardDepth() { return -77.0f; }

    ZuiIPlug* in;
    ZuiIRect roi;
    int mask = 15, bytes = 1, size = 1, colorSkip = 0, depthSkip = 0, pulls = 0;
    std::vector<unsigned char> color;
    std::vector<float> depth;
    ZuiIBuf req;
};

// One pass of a plug over `region` with `workers` workers, in strips of `strip` rows: all five
// channels at frame 1, colour rows 3 bytes and depth rows 2 values longer than the region, so
// that the pass also shows that the row skips were left alone (checked here). The puller stays
// under the current root until the test ends.
struct WorkerPull {
    bool complete = false; // every strip answered with the request
    std::vector<unsigned char> color;
    std::vector<float> depth;
    // Colour and depth bytes together, for one comparison.
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> all = color;
        const unsigned char* z = reinterpret_cast<const unsigned char*>(depth.data());
        all.insert(all.end(), z, z + depth.size() * sizeof(float));
        return all;
    }
};
inline WorkerPull pullWithWorkers(ZuiPlug* out, const ZuiIRect& region, int workers, int strip) {
    ZuiThread::setMaxThread(workers);
    Puller& p = *new Puller(out);
    p.begin(region, 31, 1, 3, 2);
    WorkerPull r;
    r.complete = p.pullAll(strip);
    EXPECT_TRUE(p.sparesUntouched());
    r.color = p.color;
    r.depth = p.depth;
    return r;
}

// The frame of `out` over `region` (the channels of `mask` at frame 1), pulled with one worker
// in strips of strips[0] rows and then with eight workers in strips of each other height, is
// the same every time, colour and depth; the spare row ends stay untouched. With `exec`, each
// pass runs between the owner's bgnExec and endExec, as a render's does.
inline void expectSameOnOneAndEightWorkers(ZuiIPlug* out, const ZuiIRect& region,
                                           const std::vector<int>& strips, bool exec,
                                           int mask = 31) {
    std::vector<std::vector<unsigned char>> color(strips.size());
    std::vector<std::vector<float>> depth(strips.size());
    for (size_t k = 0; k < strips.size(); k++) {
        ZuiThread::setMaxThread(k == 0 ? 1 : 8);
        if (exec) out->getOwner()->bgnExec();
        {
            Puller p(out);
            p.begin(region, mask, 1, 2, 1);
            const bool complete = p.pullAll(strips[k]);
            EXPECT_TRUE(complete) << "strips of " << strips[k];
            EXPECT_TRUE(p.sparesUntouched()) << "strips of " << strips[k];
            color[k] = p.color;
            depth[k] = p.depth;
        }
        if (exec) out->getOwner()->endExec();
    }
    for (size_t k = 1; k < strips.size(); k++) {
        EXPECT_EQ(color[k], color[0]) << "strips of " << strips[k];
        EXPECT_EQ(depth[k], depth[0]) << "strips of " << strips[k];
    }
}

// The colour of every pixel of a plug's frame (channels in the internal order alpha, blue,
// green, red, four values a pixel, row after row), scaled to 0..1 (float values as they are),
// and its depth when the mask asks for it.
struct PulledFrame {
    int width = 0, height = 0, bytes = 1;
    std::vector<double> v;
    std::vector<float> z;
    double at(int x, int y, int c) const {
        if (c == 4) return z[size_t(y) * size_t(width) + size_t(x)];
        return v[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
    }
};

// The colour of a finished pull of the whole frame f describes (its width, height and depth
// set) into f.v.
inline void readPulledColour(const Puller& p, PulledFrame& f) {
    f.v.resize(size_t(f.width) * size_t(f.height) * 4);
    (void)zuiWithChannel(f.bytes, [&](auto tag) {
        typedef decltype(tag) T;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++)
                for (int c = 0; c < 4; c++)
                    f.v[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + size_t(c)] =
                        double(p.at<T>(x, y, c)) / ZuiChannel<T>::full;
    });
}

inline PulledFrame pullFrame(ZuiIPlug* out, int mask = 15) {
    PulledFrame f;
    f.width = out->getWidth();
    f.height = out->getHeight();
    f.bytes = out->getBytes();
    Puller p(out);
    p.begin(ZuiIRect(0, 0, f.width, f.height), mask);
    // The depth the strips were made at: joining the puller may have made the image describe
    // itself anew.
    f.bytes = p.bytes;
    if (!p.pullAll()) return f;
    if (mask & 16) f.z = p.depth;
    readPulledColour(p, f);
    return f;
}

// The value a lookup table holds for a curve's result v at a depth: levels rounded and
// limited to the range at 8 and 16 bits, the float itself at float depth.
inline double storedAt(int bytes, double v) {
    if (bytes == 4) return float(v);
    const double full = bytes == 1 ? 255 : 65535;
    const double q = std::floor(v * full + 0.5);
    return (q < 0 ? 0 : q > full ? full : q) / full;
}

// Ends a pass of writer `w` (any output node with getOut() and endExec()) as the render
// loop does: its whole frame is asked for, pulled in strips of `strip` rows when strip is
// above 0 (each pull delivers the rows behind it to the writer), then the pass ends.
template <class W> void renderPass(W* w, int strip = 0) {
    Puller p(w->getOut());
    p.begin(ZuiIRect(0, 0, w->getOut()->getWidth(), w->getOut()->getHeight()));
    if (strip > 0)
        for (int y = 0; y < p.roi.y2; y += strip) p.pull(y, std::min(strip, p.roi.y2 - y));
    w->endExec();
}

// Checks every pixel of a pulled region against a function of (x, y, c) giving 0..1 values
// for colour channels (c 0..3) and depth values (c 4); only the channels of `mask`.
template <class T, class F>
::testing::AssertionResult pixelsMatch(const Puller& p, int mask, F&& expected) {
    for (int y = p.roi.y1; y < p.roi.y2; y++)
        for (int x = p.roi.x1; x < p.roi.x2; x++) {
            for (int c = 0; c < 4; c++) {
                if (!(mask & (1 << c))) continue;
                const T want = unitValue<T>(expected(x, y, c));
                const T got = p.at<T>(x, y, c);
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": "
                           << double(got) << " instead of " << double(want);
            }
            if ((mask & 16) && p.z(x, y) != float(expected(x, y, 4)))
                return ::testing::AssertionFailure()
                       << "depth (" << x << ", " << y << "): " << p.z(x, y) << " instead of "
                       << expected(x, y, 4);
        }
    return ::testing::AssertionSuccess();
}

// The settings a script's render loop reads, as the render tests set them: one worker of
// eight processors, a 720x486 8-bit default frame, full size, frames (not fields).
inline void renderDefaults() {
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setMaxThread(1);
    ZuiGlobals::def(ZuiName("script.defaultWidth"), 720);
    ZuiGlobals::def(ZuiName("script.defaultHeight"), 486);
    ZuiGlobals::def(ZuiName("script.defaultBytes"), 1);
    ZuiGlobals::def(ZuiName("script.renderMode"), 0);
    ZuiGlobals::def(ZuiName("script.proxyScale"), 1.0f);
}

// A w x h generator at a depth with the channels of `active`, its pixels filling the frame.
inline GenParams frameGenParams(int w, int h, int bytes, int active = 15) {
    GenParams g;
    g.width = w;
    g.height = h;
    g.bytes = bytes;
    g.active = active;
    g.dod = ZuiIRect(0, 0, w, h);
    return g;
}

// The generator of the worker tests: 97x33 at a depth with the channels of `active`, a domain
// of definition inside the frame and a background pixel of distinct values.
inline GenParams workerGenParams(int bytes, int active = 15) {
    GenParams g;
    g.width = 97;
    g.height = 33;
    g.bytes = bytes;
    g.active = active;
    g.dod = ZuiIRect(5, 3, 90, 30);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
    return g;
}

// -----------------------------------------------------------------------------------------
// The fixture

class FxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZuiThread::setOnlineProcessors(8);
        ZuiThread::setMaxThread(1);
        // The test images are small: every strip is worth every worker, so that tests with
        // several workers split their strips as a frame's would be.
        ZuiThread::setForkGrain(1);
        top = new TestNode("Top");
        top->setName(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                     ZuiNode::ForceName);
        ZuiNode::pushRoot(top);
        // As the script compiler does for names a node lacks: the alias of the node's first
        // image input.
        for (const char* name : {"width", "height"}) {
            compiler.functions[name] = [name](ZuiPlug* u) {
                ZuiPlug::ZuiVPtr::Value v;
                v.bits = 0;
                ZuiPlug* alias = u->getOwner()->autoPlug(ZuiName(name), nullptr, 0);
                if (!alias) return v;
                u->addDependency(alias);
                if (u->getType() == ZuiPlug::FloatType)
                    v.f = alias->asFloat();
                else
                    v.i = int(alias->asFloat());
                return v;
            };
        }
    }
    void TearDown() override {
        ZuiNode::popRoot();
        delete top;
        ZuiNode::clearInterrupt();
        ZuiThread::setMaxThread(1);
        ZuiThread::setForkGrain(0);
    }

    // A node made as a creator function makes one: under the current root.
    template <class T, class... A> T* make(A... args) {
        T* n = new T(args...);
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    TestGen* makeGen(const GenParams& g) {
        TestGen* gen = make<TestGen>();
        gen->configure(g);
        return gen;
    }

    // Each row's operator, made on a 97x33 generator of each depth with the row's channels,
    // makes the same image with one worker and with eight, on strips of the whole frame and
    // on strips of 3 and 1 rows (fewer rows than workers: split by columns).
    struct WorkerCase {
        const char* name;
        int active;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    };
    void expectSameForAnyWorkerCount(const std::vector<WorkerCase>& table) {
        for (const auto& row : table)
            for (int bytes : {1, 2, 4}) {
                SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(bytes) + " bytes");
                ZuiIPlug* out = row.make(makeGen(workerGenParams(bytes, row.active))->getOut());
                expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 97, 33), {33, 33, 3, 1},
                                               false);
            }
    }

    StandInCompiler compiler;
    TestNode* top = nullptr;
};

template <class T> class FxDepthTest : public FxTest {};
