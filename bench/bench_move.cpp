// The matrix transforms: a general corner pin of a 2048x1556 16-bit RGBA frame in process
// with one worker and with eight; the same corner pin through `orvx -exec` on ten such TIFF
// frames next to `oiiotool --warp` with the same matrix on the same frames; and a pan with
// motion blur travelling 10, 100 and 1000 pixels over the shutter (the slices, and so the
// time, grow with the square root of the travel).
//
// Usage: bench_move [rounds] (default 3).
#include "ZuiMove.h"
#include "ZuiMoveCornerPin.h"
#include "frame_bench.h"

#include <string>

namespace {

// A move showing its pan and motion blur plugs, for the blurred pans.
class BenchMove : public ZuiMove {
public:
    BenchMove() {
        show(XPan);
        show(MotionBlur);
    }
    ZuiName className() const override { return ZuiName("BenchMove"); }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();
    const float pins[8] = {200, 100, 1900, 40, 1800, 1500, 100, 1400};

    FrameSource* source = new FrameSource;
    char text[8][16];
    for (int i = 0; i < 8; i++) std::snprintf(text[i], sizeof text[i], "%g", double(pins[i]));
    ZuiIPlug* pinned = CornerPin(source->getOut(), text[0], text[1], text[2], text[3], text[4],
                                 text[5], text[6], text[7], "default", "default", "0", "1", "0",
                                 "1", "0", "0", "0");
    static_cast<ZuiFx*>(pinned->getOwner())->getSettings()->cacheMode()->set(0);
    std::printf("corner pin of a 2048x1556 16-bit RGBA frame in process, quality 1, medians of %d "
                "renders, ms (the machine was shared)\n",
                rounds);
    std::printf("  1 worker %8.1f   8 workers %8.1f\n", medianRenderMs(pinned, 1, rounds),
                medianRenderMs(pinned, 8, rounds));

    // The same matrix for oiiotool, which takes it for row vectors: the transpose of ours.
    const ZuiV2<float> corners[4] = {{pins[0], pins[1]}, {pins[2], pins[3]}, {pins[4], pins[5]},
                                     {pins[6], pins[7]}};
    ZuiM3f m;
    ZuiMoveCornerPin::pinMatrix(m, corners, 2048, 1556);
    std::string warp;
    for (int i = 0; i < 9; i++) {
        char b[32];
        std::snprintf(b, sizeof b, "%s%.9g", i ? "," : "", double(m[(i % 3) * 3 + i / 3]));
        warp += b;
    }
    const std::vector<int> workers = {1, 8};
    const std::string body = std::string("F = CornerPin(In, ") + text[0] + ", " + text[1] + ", " +
                             text[2] + ", " + text[3] + ", " + text[4] + ", " + text[5] + ", " +
                             text[6] + ", " + text[7] + ");";
    printToolTimes("CornerPin / oiiotool --warp", workers,
                   timeWithTools(body, {"--warp", warp}, {}, workers, rounds));

    std::printf("\nmotion-blurred pan of a 2048x1556 16-bit RGBA frame, quality 1, ms\n");
    std::printf("%-8s | %8s %8s | %6s\n", "travel", "x1", "x8", "slices");
    for (const char* speed : {"10", "100", "1000"}) {
        BenchMove* move = new BenchMove;
        move->getIn()->connect(source->getOut());
        move->getXPan()->set((std::string("time*") + speed).c_str());
        move->getMotionBlur()->set(1.0f);
        move->getSettings()->cacheMode()->set(0);
        move->getOut()->time()->set(1.0f);
        const double t1 = medianRenderMs(move->getOut(), 1, rounds);
        const double t8 = medianRenderMs(move->getOut(), 8, rounds);
        const int slices = move->getInner() ? move->getInner()->getPlug("_maxSamples")->asInt() : 0;
        std::printf("%-8s | %8.1f %8.1f | %6d\n", speed, t1, t8, slices);
        delete move;
    }
    delete source;
    return 0;
}
