// The line-filter tests' kit: TestShift, a line filter whose output pixel is one window pixel
// at a fixed offset from the centre (so each output pixel shows exactly what the window
// holds there, pads included), the value the edge rules give any pixel, and a driver of a
// node's own result plug (below its image cache, as the cache itself asks for strips).
#pragma once

#include "ZuiMLines.h"
#include "fx_kit.h"

#include <climits>
#include <mutex>
#include <vector>

// Output pixel (x, y) is window pixel (x + dx, y + dy): dx from -lMargin to rMargin, dy from
// -bMargin to tMargin. "effect" 0 answers the input's identity.
class TestShift : public ZuiMLines {
public:
    TestShift() {
        dx = addPlug(ZuiName("dx"), ZuiPlug::IntType, ZuiPlug::Input);
        dy = addPlug(ZuiName("dy"), ZuiPlug::IntType, ZuiPlug::Input);
        effect = addPlug(ZuiName("effect"), ZuiPlug::IntType, ZuiPlug::Input);
        dx->set(0);
        dy->set(0);
        effect->set(1);
        for (ZuiPlug* p : {dx, dy, effect}) m_result->cacheId()->addDependency(p);
        threadFlags = 1;
    }
    void setWindow(int l, int r, int b, int t, int mode = 0, int floatWindow = 0) {
        getLMargin()->set(l);
        getRMargin()->set(r);
        getBMargin()->set(b);
        getTMargin()->set(t);
        getMode()->set(mode);
        getFloatBuffers()->set(floatWindow);
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = m_result;
        if (p == r->cacheId()) {
            int l, rm, b, t, m;
            getMarginInfo(l, rm, b, t, m);
            p->set(effect->asInt() ? makeIdentity("TestShift(%s,%d,%d,%d,%d,%d,%d,%d,%d,%d)",
                                                  m_in->getCacheId().text(), l, rm, b, t, m,
                                                  floatBuffers(), bypass(), dx->asInt(),
                                                  dy->asInt())
                                   : m_in->getCacheId());
        } else if (p == r->oBuf()) {
            int m;
            getMarginInfo(m_l, m_r, m_b, m_t, m);
            m_dx = dx->asInt();
            m_dy = dy->asInt();
            m_bytes = m_in->getBytes();
            m_float = iBufBytes() == 4;
        }
        return ZuiMLines::eval(p);
    }
    void preProcessLine(ZuiIBuf&, int width, int, int worker) override {
        preProcessed++;
        preWidths.push_back(width);
        if (worker != -1) preWorkerWrong = true;
    }
    void processLine(ZuiIBuf& row, int width, int mask, int share) override {
        const int o = windowColumn(row);
        const ZuiIBuf& line = window(row)[m_b + m_dy];
        const int at = o + m_l + m_dx;
        if (row.colorPtr && line.colorPtr)
            (void)zuiWithChannel(m_bytes, [&](auto tag) {
                typedef decltype(tag) T;
                T* out = static_cast<T*>(row.colorPtr);
                for (int x = 0; x < width; x++)
                    for (int c = 0; c < 4; c++) {
                        if (!(mask & (1 << c))) continue;
                        const size_t i = size_t(at + x) * 4 + size_t(c);
                        out[x * 4 + c] = m_float ? ZuiChannel<T>::fromUnit(
                                                       static_cast<const float*>(line.colorPtr)[i])
                                                 : static_cast<const T*>(line.colorPtr)[i];
                    }
            });
        if ((mask & 16) && row.depthPtr && line.depthPtr)
            for (int x = 0; x < width; x++) row.depthPtr[x] = line.depthPtr[at + x];
        std::lock_guard<std::mutex> lock(m_lock);
        segments.push_back({row.firstRow, o, width, share});
    }
    ZuiName className() const override { return ZuiName("TestShift"); }

    struct Segment {
        int row, column, width, share;
    };
    ZuiPlug *dx, *dy, *effect;
    int preProcessed = 0;
    bool preWorkerWrong = false;
    std::vector<int> preWidths;
    std::vector<Segment> segments;

private:
    int m_l = 0, m_r = 0, m_b = 0, m_t = 0, m_dx = 0, m_dy = 0, m_bytes = 1;
    bool m_float = false;
    std::mutex m_lock;
};

// Channel c of pixel (x, y) of a generator's image as a line filter's window holds it:
// outside the domain, a copy of the nearest row or column where the domain reaches the
// image's border (its top one row short of it) and `mode` is not 1, else the background.
inline double windowValue(const GenParams& g, int mode, int x, int y, int c) {
    const ZuiIRect& d = g.dod;
    bool background = false;
    if (x < d.x1) {
        if (mode != 1 && d.x1 <= 0) x = d.x1;
        else background = true;
    } else if (x >= d.x2) {
        if (mode != 1 && d.x2 >= g.width) x = d.x2 - 1;
        else background = true;
    }
    if (y < d.y1) {
        if (mode != 1 && d.y1 <= 0) y = d.y1;
        else background = true;
    } else if (y >= d.y2) {
        if (mode != 1 && d.y2 >= g.height - 1) y = d.y2 - 1;
        else background = true;
    }
    return background ? genValue(g, INT_MIN / 2, INT_MIN / 2, c) : genValue(g, x, y, c);
}

// A render driver on a node's own result plug ("_cacheOut"), below its image cache: strips
// are asked of the node itself, as its cache asks for them.
inline void driveResult(Puller& p, ZuiFx* node) {
    p.in = node->getResult();
}
