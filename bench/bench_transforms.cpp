// A 30-degree rotation and a corner pin of a 2048x1556 16-bit RGBA frame at quality 1 through
// the affine and perspective warp nodes, with one worker and with eight, next to
// `vips similarity --angle 30`, `oiiotool --rotate 30` and `oiiotool --warp` on the same
// frame in the same run.
//
// Our nodes run in-process: an in-memory source feeds them and a consumer pulls the whole
// output in strips of its best height. The tools read the frame from an uncompressed 16-bit
// TIFF and write their result, so each is also timed copying the frame, and its time less
// that copy ("net") is compared with ours as a ratio (above 1: ours is faster). The figures
// are medians over the rounds.
//
// The tools run with eight threads (VIPS_CONCURRENCY=8, oiiotool --threads 8), as
// ours does with eight workers, the column they are compared with.
//
// Usage: bench_transforms [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiMoveCornerPin.h"
#include "ZuiMoveMove2D.h"
#include "frame_bench.h"

#include <string>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool tools = !(argc > 2 && std::strcmp(argv[2], "ours") == 0);
    const bool oiio = tools && have("oiiotool"), vips = tools && have("vips");
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ToolScratch scratch;
    if (!scratch.make("zuwarp")) return 1;
    const std::string &in = scratch.in, &out = scratch.oiioOut, &vout = scratch.vipsOut;
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();

    // The corner pin: the frame's corners pulled in unevenly.
    const ZuiV2<float> pins[4] = {{200, 100}, {1900, 40}, {1800, 1500}, {100, 1400}};
    ZuiM3f pin;
    ZuiMoveCornerPin::pinMatrix(pin, pins, float(W), float(H));
    std::string warpText;
    for (int i = 0; i < 9; i++) {
        // oiiotool takes the matrix for row vectors: the transpose of ours.
        char b[32];
        std::snprintf(b, sizeof b, "%s%.9g", i ? "," : "", double(pin[(i % 3) * 3 + i / 3]));
        warpText += b;
    }

    FrameSource* source = new FrameSource;
    ZuiMoveMove2D* rotation = new ZuiMoveMove2D;
    rotation->getIn()->connect(source->getOut());
    rotation->getXCenter()->set(float(W) / 2);
    rotation->getYCenter()->set(float(H) / 2);
    rotation->getAngle()->set(30.0f);
    ZuiMoveCornerPin* corner = new ZuiMoveCornerPin;
    corner->getIn()->connect(source->getOut());
    corner->getMatrix()->set(static_cast<void*>(&pin));
    ZuiFx* const nodes[2] = {rotation, corner};
    const char* const names[2] = {"rotate 30", "corner pin"};
    // [op][column]: ours x1, ours x8, oiiotool, vips (rotation only).
    std::vector<double> t[2][4], copies[2];
    for (ZuiFx* n : nodes) {
        n->getSettings()->quality()->set(1);
        n->getSettings()->cacheMode()->set(0);
    }
    for (int round = 0; round < rounds; round++) {
        if (oiio)
            copies[0].push_back(
                run({"oiiotool", "--threads", "8", in, "--compression", "none", "-o", out}));
        if (vips) copies[1].push_back(run({"vips", "copy", in, vout}, {"VIPS_CONCURRENCY=8"}));
        for (int k = 0; k < 2; k++) timeOneAndEight(nodes[k]->getOut(), t[k][0], t[k][1]);
        if (oiio) {
            t[0][2].push_back(run({"oiiotool", "--threads", "8", in, "--rotate", "30",
                                   "--compression", "none", "-o", out}));
            t[1][2].push_back(run({"oiiotool", "--threads", "8", in, "--warp", warpText,
                                   "--compression", "none", "-o", out}));
        }
        if (vips)
            t[0][3].push_back(
                run({"vips", "similarity", in, vout, "--angle", "30"}, {"VIPS_CONCURRENCY=8"}));
    }
    const double oc = median(copies[0]), vc = median(copies[1]);
    std::printf("2048x1556 16-bit RGBA, quality 1, medians of %d rounds, ms; tools: wall time of "
                "the command and 'net' less the same tool copying the frame (oiiotool %.0f ms, "
                "vips %.0f ms); ratio = tool net / ours x8. The machine was shared.\n",
                rounds, oc, vc);
    std::printf("%-10s | %8s %8s | %8s %8s %6s | %8s %8s %6s\n", "op", "ours x1", "ours x8",
                "oiiotool", "net", "ratio", "vips", "net", "ratio");
    for (int k = 0; k < 2; k++) {
        const double o1 = median(t[k][0]), o8 = median(t[k][1]);
        const double ot = median(t[k][2]), vt = median(t[k][3]);
        std::printf("%-10s | %8.1f %8.1f | %8.1f %8.1f %6.2f | ", names[k], o1, o8, ot, ot - oc,
                    (ot - oc) / o8);
        if (t[k][3].empty())
            std::printf("%8s %8s %6s\n", "-", "-", "-");
        else
            std::printf("%8.1f %8.1f %6.2f\n", vt, vt - vc, (vt - vc) / o8);
    }
    delete rotation;
    delete corner;
    delete source;
    return 0;
}
