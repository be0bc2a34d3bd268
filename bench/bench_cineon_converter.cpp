// The Cineon reader of libzuxt: 50 reads of a 2048x1556 10-bit RGB Cineon file through the
// file layer (the converter in its own thread behind the memory pipe), next to oiiotool
// reading the same file (and writing it as an uncompressed TIFF, which it needs to do
// anything) the same number of times, in the same run. Means in ms per frame.
//
// Usage: bench_cineon_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    ToolScratch scratch;
    if (!scratch.make("zucinconv")) return 1;
    const std::string cin = scratch.dir + "/frame.cin";
    // The frame written as Cineon by the converter (the file both sides read).
    if (!writeFrameFile(cin, frame().data(), W, H)) return 1;
    std::vector<uint16_t> row(size_t(W) * 3);
    double ours = 0;
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        const double t0 = now();
        if (!readFrameFile(cin, row.data(), W, H, true)) bad++;
        ours += now() - t0;
    }
    double tool = 0;
    bool ran = have("oiiotool");
    for (int f = 0; f < frames && ran; f++) {
        const double ms = run({"oiiotool", cin, "-o", scratch.oiioOut});
        if (ms < 0) ran = false;
        tool += ms;
    }
    if (bad) std::fprintf(stderr, "%d reads failed\n", bad);
    std::printf("%d reads of a %dx%d 10-bit RGB Cineon file, ms per frame\n", frames, W, H);
    std::printf("converter read  %8.2f\n", ours / frames);
    if (ran)
        std::printf("oiiotool        %8.2f   ratio (ours / tool) %.2f\n", tool / frames, ours / tool);
    else
        std::printf("oiiotool        not run\n");
    std::printf("oiiotool also writes the frame as an uncompressed TIFF; ours delivers 16-bit lines "
                "through the converter thread and the 4 MB memory pipe.\n");
    return bad ? 1 : 0;
}
