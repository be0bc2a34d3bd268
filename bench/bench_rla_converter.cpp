// The RLA converters of libzuxt: 50 frames of 2048x1556 16-bit RGBA written as RLA and read
// back through the file layer (each converter in its own thread behind the memory pipe), next
// to oiiotool writing the same frame (read from an uncompressed TIFF) as RLA and reading our
// file (writing it as an uncompressed TIFF, which it needs to do anything), the same number of
// times, in the same run. Means in ms per frame.
//
// Usage: bench_rla_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    ToolScratch scratch;
    if (!scratch.make("zurlaconv")) return 1;
    const std::string ours = scratch.dir + "/ours.rla", theirs = scratch.dir + "/oiio.rla";
    std::vector<uint16_t> row(size_t(W) * 4);
    double write = 0, read = 0;
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        std::remove(ours.c_str());
        double t0 = now();
        if (!writeFrameFile(ours, frame().data(), W, H)) bad++;
        write += now() - t0;
        t0 = now();
        if (!readFrameFile(ours, row.data(), W, H, true)) bad++;
        read += now() - t0;
    }
    double toolWrite = 0, toolRead = 0;
    bool ran = have("oiiotool");
    for (int f = 0; f < frames && ran; f++) {
        const double w = run({"oiiotool", scratch.in, "-o", theirs});
        const double r = run({"oiiotool", ours, "-o", scratch.oiioOut});
        if (w < 0 || r < 0) ran = false;
        toolWrite += w;
        toolRead += r;
    }
    if (bad) std::fprintf(stderr, "%d conversions failed\n", bad);
    std::printf("%d frames of %dx%d 16-bit RGBA as RLA, ms per frame\n", frames, W, H);
    std::printf("%-6s | %8s | %8s %6s\n", "", "ours", "oiiotool", "ratio");
    const double o[3] = {write, read, write + read}, t[3] = {toolWrite, toolRead, toolWrite + toolRead};
    const char* what[3] = {"write", "read", "both"};
    for (int k = 0; k < 3; k++) {
        if (ran)
            std::printf("%-6s | %8.2f | %8.2f %6.2f\n", what[k], o[k] / frames, t[k] / frames, o[k] / t[k]);
        else
            std::printf("%-6s | %8.2f | %8s\n", what[k], o[k] / frames, "not run");
    }
    std::printf("Ours go from memory to memory through the converter threads and the 4 MB memory pipe; "
                "oiiotool reads an uncompressed TIFF to write and writes one when it reads.\n");
    return bad ? 1 : 0;
}
