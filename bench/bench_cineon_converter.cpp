// The Cineon reader of libzuxt: 50 reads of a 2048x1556 10-bit RGB Cineon file through the
// file layer (the converter in its own thread behind the memory pipe), next to oiiotool
// reading the same file (and writing it as an uncompressed TIFF, which it needs to do
// anything) the same number of times, in the same run. Means in ms per frame.
//
// Usage: bench_cineon_converter [frames] (default 50).
#include "FLsystem.h"
#include "ILimage.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::string image = ZU_IMAGE_INCLUDE_DIR;
    image.resize(image.size() - std::string("/include").size());
    FLsystem::set_install_location(image.c_str());
    ToolScratch scratch;
    if (!scratch.make("zucinconv")) return 1;
    const std::string cin = scratch.dir + "/frame.cin";
    // The frame written as Cineon by the converter (the file both sides read).
    {
        ILimage img;
        if (img.open(cin.c_str(), "w") != 0) return 1;
        img.set(ILimage::K_CHANNELS, 3u);
        img.set(ILimage::K_SIZE, W, H);
        img.set(ILimage::K_BYTES, 2);
        img.set(ILimage::K_PACKED, 1);
        img.set(ILimage::K_ORIENT, 1);
        const std::vector<uint16_t>& px = frame();
        for (int y = 0; y < H; y++)
            if (img.putline(px.data() + size_t(y) * W * 4, nullptr, nullptr) != 0) return 1;
        if (img.close() != 0) return 1;
    }
    std::vector<uint16_t> row(size_t(W) * 3);
    double ours = 0;
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        const double t0 = now();
        ILimage img;
        if (img.open(cin.c_str(), "r") != 0) {
            bad++;
            continue;
        }
        img.set(ILimage::K_PACKED, 1);
        img.set(ILimage::K_ORIENT, 1);
        for (int y = 0; y < H; y++)
            if (img.getline(row.data(), nullptr, nullptr) != 0) {
                bad++;
                break;
            }
        img.close();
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
                "through the converter thread and the 128 KB memory pipe.\n");
    return bad ? 1 : 0;
}
