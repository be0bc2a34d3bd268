// Motion blur of a matrix transform: the inner node a ZuiMove renders through when the
// chain's matrix moves the image by a visible amount while the shutter is open. It is a warp:
// each output sample reads one source position per time slice of the shutter, through the
// matrix of a moment chosen at random inside the slice (32 moments per slice, picked by a
// hash of the position), and the engine averages them. The slices grow with the square root
// of the largest corner travel, up to 256; the input is shrunk first by the average scale of
// the moments. The moments come from the Move's digest of its shutter samples, so the same
// settings give the same image in every run.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiWarp.h"

#include <cstring>
#include <vector>

class ZuiMove;

#define ZUI_MOTION_PLUGS(P) P(Matrices, "matrices", Pointer, nullptr, Hidden)

class ZuiMotion : public ZuiWarpOp<ZuiMotion> {
public:
    ZUI_PLUG_TABLE(ZUI_MOTION_PLUGS)
    // "ZuiMotion2D", registered under "ZuiTCache"; made only by a ZuiMove.
    ZUI_CLASS_NAME();

    explicit ZuiMotion(ZuiMove* move);
    ~ZuiMotion() override;
    int eval(ZuiPlug* p) override;
    int hasEffect() override { return 1; }
    // One source position per time slice: the matrix of slice k chosen by a hash of (x, y).
    int warp(float* out, float x, float y, int, int, ZuiThread*) override {
        unsigned bx, by;
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        unsigned h = hashOf(bx, by);
        for (int k = 0; k < m_count; k++) {
            ZuiV2<float> p{x, y};
            m_moments[size_t(32 * k + (h & 31))].transform(p);
            out[2 * k] = p.x;
            out[2 * k + 1] = p.y;
            h = h * 66049u - 387102719u;
        }
        return m_count;
    }

    int sliceCount() const { return m_count; }
    const std::vector<ZuiM3f>& table() const { return m_moments; }

private:
    static unsigned hashOf(unsigned x, unsigned y);
    void buildTable();

    ZuiMove* m_move;
    std::vector<ZuiM3f> m_moments;
    int m_count = 0;
    ZuiIRect m_roi;
};
