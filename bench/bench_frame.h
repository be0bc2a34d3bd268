// The two ends of an in-process benchmark graph, a source node serving a frame from memory
// and a render driver that pulls a whole image in strips of its best height, the timed write
// of an output node's frame, and the clock and median of the figures.
#pragma once

#include "ZuiFx.h"
#include "ZuiIOutput.h"
#include "ZuiThread.h"
#include "bench_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

// Sets an operator's script arguments, in order, from texts (as its creator would).
inline void setArguments(ZuiFx* n, const std::vector<const char*>& texts) {
    const ZuiPArray<ZuiPlug> args = n->getArguments();
    for (unsigned i = 0; i < args.getCount() && i < texts.size(); i++) args[i]->set(texts[i]);
}

// A w x h RGBA frame of channel type T in the internal channel order (alpha, blue, green,
// red), rows from the bottom: values(x, y, f) writes the pixel's four values in 0..1 into f,
// which are brought to T. Pixels are made row by row, left to right, so that `values` may
// carry state from one to the next (a noise generator).
template <class T, class F> std::vector<T> unitFrame(int w, int h, F values) {
    std::vector<T> v(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float f[4];
            values(x, y, f);
            T* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 4];
            for (int c = 0; c < 4; c++) p[c] = ZuiChannel<T>::fromUnit(f[c]);
        }
    return v;
}

// Serves a w x h RGBA frame held in memory (rows from the bottom, internal channel order, at
// `bytes` per channel): each strip is a copy of its rows, split over the workers. Its
// identity is `name`.
class MemorySource : public ZuiFx {
public:
    MemorySource(int w, int h, int bytes, const void* pixels, const char* name)
        : m_w(w), m_h(h), m_bytes(bytes), m_pixels(static_cast<const char*>(pixels)), m_name(name) {
        ZuiIPlug* o = m_out;
        lockPlugs(
            {o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(), o->oBuf()});
        o->oBuf()->addDependency(o->iBuf());
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(m_w);
        } else if (p == o->height()) {
            p->set(m_h);
        } else if (p == o->bytes()) {
            p->set(m_bytes);
        } else if (p == o->active()) {
            p->set(15);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, m_w, m_h);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("%s", m_name));
        } else if (p == o->oBuf()) {
            p->set(static_cast<void*>(serve()));
        }
        return ZuiFx::eval(p);
    }

private:
    ZuiIBuf* serve() {
        ZuiIBuf* b = m_out->getIBuf();
        if (!b) return b;
        const ZuiIRect r = m_out->getRoi();
        const ZuiStrip s = ZuiStrip::ofRequest(*b, r.x1, r.width(), m_bytes);
        const ZuiStrip in = s.sub(ZuiIRect(0, 0, m_w, m_h));
        s.fillOutside(in.rect, ZuiBPixel(), 15);
        // The rows are copied over the workers, as the fan-out's line cache serves its rows.
        const size_t px = size_t(4) * size_t(m_bytes);
        auto copy = [&](const ZuiStrip& part) {
            for (int y = part.rect.y1; y < part.rect.y2; y++)
                if (void* row = part.colorRow(y))
                    std::memcpy(row,
                                m_pixels + (size_t(y) * size_t(m_w) + size_t(part.rect.x1)) * px,
                                size_t(part.width()) * px);
        };
        zuiForkStrip(in, copy);
        return b;
    }
    int m_w, m_h, m_bytes;
    const char* m_pixels;
    const char* m_name;
    ZuiIRect m_dod;
};

// The render driver: pulls the whole image of its input, all four colour channels, in strips
// of the input's best height into memory of its own (made when it is connected, so that it is
// touched before any render is timed).
class StripConsumer : public ZuiNode {
public:
    explicit StripConsumer(ZuiPlug* source) {
        in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
        addPlug(in);
        in->connect(source);
        in->getCacheId();
        pixels.assign(size_t(in->getWidth()) * size_t(in->getHeight()) * 4 * size_t(in->getBytes()),
                      0);
    }
    bool render() {
        // As a render driver starting a frame: an interrupt raised while the graph was set
        // up does not stop it.
        ZuiNode::clearInterrupt();
        roi = ZuiIRect(0, 0, in->getWidth(), in->getHeight());
        in->time()->set(1.0f);
        in->enable()->set(1);
        in->mask()->set(15);
        in->roi()->set(static_cast<void*>(&roi));
        const int h = in->getBestTileHeight();
        const size_t row = size_t(roi.width()) * 4 * size_t(in->getBytes());
        for (int y = 0; y < roi.y2; y += h) {
            req = ZuiIBuf();
            req.colorPtr = &pixels[size_t(y) * row];
            req.firstRow = y;
            req.rowCount = std::min(h, roi.y2 - y);
            in->iBuf()->set(static_cast<void*>(&req));
            if (in->getOBuf() != &req) return false;
        }
        return true;
    }
    ZuiIPlug* in;
    ZuiIRect roi;
    ZuiIBuf req;
    std::vector<unsigned char> pixels;
};

// One render of the consumer's whole image, ms; a failed render ends the benchmark.
inline double renderMs(StripConsumer* c) {
    const double t0 = now();
    if (!c->render()) {
        std::fprintf(stderr, "the render failed\n");
        std::exit(1);
    }
    return now() - t0;
}

// A row of a table benchmark timed in pairs: the operator (of the benchmark's own list), the
// depth in bytes per channel, the worker count, and the ms of each kept round.
template <class Op> struct OpConfig {
    Op op;
    int bytes, workers;
    std::vector<double> times;
};

// Every operator of `ops` at every depth of `depths` (depth after depth), each with one
// worker and then with eight.
template <class Op>
void addOpPairs(std::vector<OpConfig<Op>>& configs, std::initializer_list<int> depths,
                std::initializer_list<Op> ops) {
    for (int bytes : depths)
        for (Op op : ops)
            for (int workers : {1, 8}) configs.push_back({op, bytes, workers, {}});
}

// Renders consumer i with configs[i].workers workers, every consumer in turn, round after
// round, so that the load of a shared machine falls on all of them alike: rounds + 1 rounds,
// the first of which warms the caches and the pool up and is not kept; the others' ms go to
// configs[i].times. On a failed render: a message naming what(i), and false.
template <class Config, class What>
bool timeInTurn(std::vector<Config>& configs, const std::vector<StripConsumer*>& consumers,
                int rounds, What what) {
    for (int r = 0; r <= rounds; r++)
        for (size_t i = 0; i < configs.size(); i++) {
            ZuiThread::setMaxThread(configs[i].workers);
            const double t0 = now();
            if (!consumers[i]->render()) {
                std::fprintf(stderr, "%s: the render failed\n", what(i));
                return false;
            }
            if (r > 0) configs[i].times.push_back(now() - t0);
        }
    return true;
}

// A depth in bytes per channel, as the tables name it.
inline const char* depthName(int bytes) {
    return bytes == 1 ? "8-bit" : bytes == 2 ? "16-bit" : "float";
}

// The table of configurations timed in pairs, one worker then eight (Config: bytes, times):
// a row a pair, its name and depth, ms per frame and, but for a source row (isSource), ns per
// pixel of a w x h frame less the copy of the source row above it. `width` is the name
// column's.
template <class Config, class IsSource, class Name>
void printPairs(const std::vector<Config>& configs, int w, int h, int width, IsSource isSource,
                Name name) {
    std::printf("%-*s %6s %10s %10s %12s %12s\n", width, "", "depth", "1 worker", "8 workers",
                "ns/px (1)", "ns/px (8)");
    const double pixels = double(w) * double(h);
    double s1 = 0, s8 = 0;
    for (size_t i = 0; i + 1 < configs.size(); i += 2) {
        const Config &one = configs[i], &eight = configs[i + 1];
        const double t1 = median(one.times), t8 = median(eight.times);
        const char* depth = depthName(one.bytes);
        if (isSource(one)) {
            s1 = t1;
            s8 = t8;
            std::printf("%-*s %6s %10.2f %10.2f\n", width, name(one), depth, t1, t8);
        } else {
            std::printf("%-*s %6s %10.2f %10.2f %12.2f %12.2f\n", width, name(one), depth, t1, t8,
                        (t1 - s1) * 1e6 / pixels, (t8 - s8) * 1e6 / pixels);
        }
    }
}

// The end of a table benchmark: every configuration timed in turn (timeInTurn), then the
// heading (a printf format, with `args`) and the table of printPairs, rows named name(config).
// False, with no table, when a render failed.
template <class Config, class IsSource, class Name, class... A>
bool timeAndPrintPairs(std::vector<Config>& configs, const std::vector<StripConsumer*>& consumers,
                       int rounds, int w, int h, int width, IsSource isSource, Name name,
                       const char* heading, A... args) {
    if (!timeInTurn(configs, consumers, rounds, [&](size_t i) { return name(configs[i]); }))
        return false;
    std::printf(heading, args...);
    printPairs(configs, w, h, width, isSource, name);
    return true;
}

// Writes an output node's whole frame as a script's render loop makes it write it: Out, which
// nothing reads, is asked for its region and no channels, and the end of the pass delivers
// every row to the writer; the wall time in milliseconds. (An output whose pass-through rows
// nobody wants has its rows go to the writer straight from the producer; asking Out for
// channels that are never pulled would have the node's fan-out keep every row for it.)
inline double timeWrite(ZuiIOutput* w) {
    w->getSettings()->render()->set(1);
    ZuiIPlug* out = w->getOut();
    out->getCacheId();
    ZuiIRect roi(0, 0, out->getWidth(), out->getHeight());
    ZuiIBuf none;
    out->time()->set(1.0f);
    out->enable()->set(1);
    out->mask()->set(0);
    out->cacheLevel()->set(0);
    out->roi()->set(static_cast<void*>(&roi));
    out->iBuf()->set(static_cast<void*>(&none));
    // As a render loop starting a frame: an interrupt raised while the graph was set up does
    // not stop it.
    w->bgnExec();
    ZuiNode::clearInterrupt();
    const double t0 = now();
    w->endExec();
    const double t = now() - t0;
    out->roi()->set(static_cast<void*>(nullptr));
    out->iBuf()->set(static_cast<void*>(nullptr));
    return t;
}
