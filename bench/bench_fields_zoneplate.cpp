// ZonePlate on a 2048x1556 frame at 8-bit and float, with one worker and with eight, against
// ImageMagick's -fx evaluating the same formula into a frame of the same size (written as raw
// grey samples to /dev/null, so that the figure is the evaluation), with one thread and with
// eight, one run each (the interpreter takes tens of seconds a frame). SwapFields on the
// 2048x1556 16-bit RGBA frame served from memory, against a plain row copy of the same frame
// (the source's own render, which SwapFields' render includes). A consumer pulls the whole
// image in strips of its best height; our figures are medians over the rounds, in
// milliseconds per frame and nanoseconds per pixel, with the ratios in the closing note.
//
// Usage: bench_fields_zoneplate [rounds] (default 5).
#include "ZuiSwapFields.h"
#include "ZuiZonePlate.h"
#include "frame_bench.h"

namespace {

const char* const fxFormula = "0.5+0.5*sin((hypot(i-1024,j-778)^2)*pi/180)";

double nsPerPixel(double ms) {
    return ms * 1e6 / (double(W) * H);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    std::printf("ZonePlate %dx%d, exponent 2, black to white; ms per frame (ns per pixel)\n", W, H);
    double ours[2][2] = {};
    for (int d = 0; d < 2; d++) {
        const char* bytes = d == 0 ? "1" : "4";
        ZuiIPlug* out = ZonePlate("2048", "1556", bytes, "1024", "778", "2", "0", "0", "0", "0",
                                  "1", "1", "1", "1", "1");
        for (int k = 0; k < 2; k++) ours[d][k] = medianRenderMs(out, k == 0 ? 1 : 8, rounds);
        std::printf("  ours %-5s  1 worker %8.1f (%5.1f)   8 workers %8.1f (%5.1f)\n",
                    d == 0 ? "8-bit" : "float", ours[d][0], nsPerPixel(ours[d][0]), ours[d][1],
                    nsPerPixel(ours[d][1]));
    }
    double theirs[2][2] = {{-1, -1}, {-1, -1}};
    if (have("convert")) {
        const std::string size = std::to_string(W) + "x" + std::to_string(H);
        for (int d = 0; d < 2; d++)
            for (int k = 0; k < 2; k++) {
                std::vector<std::string> args = {"convert", "-size", size, "xc:black",
                                                 "-colorspace", "gray", "-fx", fxFormula};
                if (d == 0) {
                    args.insert(args.end(), {"-depth", "8"});
                } else {
                    args.insert(args.end(),
                                {"-define", "quantum:format=floating-point", "-depth", "32"});
                }
                args.push_back("gray:/dev/null");
                // One run each: the interpreter takes tens of seconds a frame.
                theirs[d][k] =
                    run(args, {k == 0 ? "MAGICK_THREAD_LIMIT=1" : "MAGICK_THREAD_LIMIT=8"});
            }
        for (int d = 0; d < 2; d++)
            std::printf("  convert -fx %-5s 1 thread %8.1f (%5.1f)   8 threads %8.1f (%5.1f)\n",
                        d == 0 ? "8-bit" : "float", theirs[d][0], nsPerPixel(theirs[d][0]),
                        theirs[d][1], nsPerPixel(theirs[d][1]));
    } else {
        std::printf("  ImageMagick's convert is not installed: nothing to compare with\n");
    }

    std::printf("SwapFields %dx%d 16-bit RGBA; ms per frame (ns per pixel)\n", W, H);
    FrameSource* source = new FrameSource;
    source->setParent(ZuiNode::getRoot());
    ZuiSwapFields* swap = new ZuiSwapFields;
    swap->setParent(ZuiNode::getRoot());
    swap->getIn()->connect(source->getOut());
    // The copy alone from a twin source (an output read by two consumers goes through a
    // fan-out).
    FrameSource* twin = new FrameSource;
    twin->setParent(ZuiNode::getRoot());
    ZuiThread::setMaxThread(1);
    const double copy = medianRenderMs(twin->getOut(), 1, rounds);
    const double swapped = medianRenderMs(swap->getOut(), 1, rounds);
    std::printf("  row copy %8.1f (%5.2f)   SwapFields %8.1f (%5.2f)\n", copy, nsPerPixel(copy),
                swapped, nsPerPixel(swapped));

    std::printf("\nRatios (ours over theirs; below 1: faster)\n");
    for (int d = 0; d < 2; d++)
        if (theirs[d][0] > 0)
            std::printf("  ZonePlate %-5s: 1 worker / 1 thread %.4f, 8 workers / 8 threads %.4f\n",
                        d == 0 ? "8-bit" : "float", ours[d][0] / theirs[d][0],
                        ours[d][1] / theirs[d][1]);
    std::printf("  SwapFields over the row copy: %.2f\n", copy > 0 ? swapped / copy : -1.0);
    return 0;
}
