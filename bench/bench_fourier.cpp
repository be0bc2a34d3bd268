// FFT1D and FHT1D on rows of 2048 depth values: a 2048 x 512 float image whose depth is
// noise over ripples, its depth channel pulled through each node in strips of the node's best
// height, and the same rows transformed alone (ZuiFxFFT1D::transformRow on a copy of each row),
// which is the transform's share of the node's time. Each round builds the graph afresh, with
// a source of an identity of its own, so that no image cache serves a frame twice; the nodes
// transform on the calling thread, one row after the other. Figures are medians over the
// rounds, in microseconds per row.
//
// Usage: bench_fourier [rounds] (default 9).
#include "ZuiFFT1D.h"
#include "ZuiThread.h"
#include "bench_frame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 2048, H = 512;

const std::vector<float>& depths() {
    static std::vector<float> z = [] {
        std::vector<float> v(size_t(W) * H);
        uint32_t seed = 4321;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                seed = seed * 1664525u + 1013904223u;
                v[size_t(y) * W + x] = 10.0f * std::sin(float(x) * 0.01f + float(y) * 0.1f) +
                                       float(seed >> 20) / 4096.0f;
            }
        return v;
    }();
    return z;
}

// A float image of depth rows (its colour the background, zero), named by `name`.
class DepthRowSource : public ZuiFx {
public:
    explicit DepthRowSource(const std::string& name) : m_name(name) {
        ZuiIPlug* o = m_out;
        lockPlugs(
            {o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(), o->oBuf()});
        o->oBuf()->addDependency(o->iBuf());
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(W);
        } else if (p == o->height()) {
            p->set(H);
        } else if (p == o->bytes()) {
            p->set(4);
        } else if (p == o->active()) {
            p->set(ZuiIBuf::Depth);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, W, H);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("%s", m_name.c_str()));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            if (b) {
                const ZuiIRect r = o->getRoi();
                const ZuiStrip s = ZuiStrip::ofRequest(*b, r.x1, r.width(), 4);
                const ZuiStrip in = s.sub(m_dod);
                s.fillOutside(in.rect, ZuiBPixel(), 31);
                (void)in.fill(ZuiBPixel(), 15);
                for (int y = in.rect.y1; y < in.rect.y2; y++)
                    if (float* row = in.depthRow(y))
                        std::copy_n(&depths()[size_t(y) * W + size_t(in.rect.x1)], in.width(), row);
            }
            p->set(static_cast<void*>(b));
        }
        return ZuiFx::eval(p);
    }

private:
    std::string m_name;
    ZuiIRect m_dod;
};

// Pulls the depth of its input's whole frame in strips of the input's best height.
bool pullDepth(ZuiIPlug* in, std::vector<float>& plane) {
    ZuiNode::clearInterrupt();
    ZuiIRect roi(0, 0, in->getWidth(), in->getHeight());
    plane.assign(size_t(roi.width()) * size_t(roi.height()), 0.0f);
    in->time()->set(1.0f);
    in->enable()->set(1);
    in->mask()->set(ZuiIBuf::Depth);
    in->roi()->set(static_cast<void*>(&roi));
    const int h = in->getBestTileHeight();
    for (int y = 0; y < roi.y2; y += h) {
        ZuiIBuf req;
        req.depthPtr = &plane[size_t(y) * size_t(roi.width())];
        req.firstRow = y;
        req.rowCount = std::min(h, roi.y2 - y);
        in->iBuf()->set(static_cast<void*>(&req));
        if (in->getOBuf() != &req) return false;
    }
    in->roi()->set(static_cast<void*>(nullptr));
    in->iBuf()->set(static_cast<void*>(nullptr));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setMaxThread(1);
    // The creators run the start-up code of the staged installation.
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    depths();
    std::vector<double> node[2], alone[2];
    std::vector<float> plane, row(W), imag(W);
    for (int r = 0; r <= rounds; r++)
        for (int hartley = 0; hartley < 2; hartley++) {
            DepthRowSource* s = new DepthRowSource("DepthRows(" + std::to_string(r) + ")");
            ZuiIPlug* out = hartley ? FHT1D(s->getOut(), "0") : FFT1D(s->getOut(), "0");
            ZuiFx* f = static_cast<ZuiFx*>(out->getOwner());
            f->setParent(s);
            out->getCacheId();
            double t0 = now();
            if (!pullDepth(out, plane)) {
                std::fprintf(stderr, "%s: the render failed\n", hartley ? "FHT1D" : "FFT1D");
                return 1;
            }
            const double tn = now() - t0;
            t0 = now();
            for (int y = 0; y < H; y++) {
                std::copy_n(&depths()[size_t(y) * W], W, row.data());
                ZuiFxFFT1D::transformRow(row.data(), imag.data(), W, hartley);
            }
            const double ta = now() - t0;
            if (r > 0) {
                node[hartley].push_back(tn);
                alone[hartley].push_back(ta);
            }
            delete s;
        }
    std::printf("Row transforms of %d rows of %d depth values (median of %d rounds), "
                "microseconds per row\n",
                H, W, rounds);
    std::printf("%-8s %12s %16s\n", "", "node", "transform alone");
    for (int hartley = 0; hartley < 2; hartley++)
        std::printf("%-8s %12.2f %16.2f\n", hartley ? "FHT1D" : "FFT1D",
                    median(node[hartley]) * 1000 / H, median(alone[hartley]) * 1000 / H);
    return 0;
}
