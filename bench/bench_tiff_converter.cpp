// The TIFF converters of libzuxt: 50 frames of 2048x1556 16-bit RGBA written as LZW TIFF
// files and read back through the file layer (the converter in its own thread behind the
// memory pipe, libtiff over the converter's file), next to tiffcp and oiiotool copying the
// same file into LZW (each reads and writes it) the same number of times, in the same run.
// The figures are means in ms per frame; each tool's ratio is our write and read together
// over its copy.
//
// Usage: bench_tiff_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    char dir[] = "/tmp/zutifconvXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string ours = std::string(dir) + "/frame.tif", copy = std::string(dir) + "/copy.tif";

    std::vector<uint16_t> back(size_t(W) * H * 4);
    double write = 0, read = 0;
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        std::remove(ours.c_str());
        const double t0 = now();
        if (!writeFrameFile(ours, frame().data(), W, H)) bad++;
        const double t1 = now();
        if (!readFrameFile(ours, back.data(), W, H)) bad++;
        write += t1 - t0;
        read += now() - t1;
    }
    if (back != frame()) bad++;

    struct Tool {
        const char* name;
        std::vector<std::string> args;
        double ms = 0;
        bool ran = false;
    } tools[] = {{"tiffcp", {"tiffcp", "-c", "lzw:2", ours, copy}},
                 {"oiiotool", {"oiiotool", ours, "--compression", "lzw", "-o", copy}}};
    for (Tool& t : tools) {
        if (!have(t.name)) continue;
        t.ran = true;
        for (int f = 0; f < frames && t.ran; f++) {
            std::remove(copy.c_str());
            const double ms = run(t.args);
            if (ms < 0) t.ran = false;
            t.ms += ms;
        }
    }
    std::filesystem::remove_all(dir);
    if (bad) std::fprintf(stderr, "%d reads or writes failed, or the frame did not come back\n", bad);

    std::printf("%d frames of %dx%d 16-bit RGBA, LZW TIFF, ms per frame\n", frames, W, H);
    std::printf("converter write %8.2f\nconverter read  %8.2f\nconverter both  %8.2f\n", write / frames,
                read / frames, (write + read) / frames);
    for (const Tool& t : tools) {
        if (t.ran)
            std::printf("%-15s %8.2f   ratio (ours / tool) %.2f\n", t.name, t.ms / frames, (write + read) / t.ms);
        else
            std::printf("%-15s not run (not installed or failed)\n", t.name);
    }
    std::printf("The tools read the converter's file and write it again as LZW in one process "
                "each; the converter's figures include the thread, the 4 MB memory pipe and the "
                "native stream on the caller's side.\n");
    return bad ? 1 : 0;
}
