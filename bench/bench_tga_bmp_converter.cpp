// The TGA and BMP converters of libzuxt: 50 frames of 2048x1556 written and read back through
// the file layer (each converter in its own thread behind the memory pipe), as 8-bit RGBA
// run-length TGA and as 24-bit BMP, next to oiiotool writing the same frame (read from an
// uncompressed TIFF) into the same kind of file and reading our file (writing an uncompressed
// TIFF, which it needs to do anything), the same number of times, in the same run. Means in ms
// per frame.
//
// Usage: bench_tga_bmp_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

namespace {

// The frame as 8-bit samples: colour with alpha, or colour alone.
bool writeFrame(const std::string& path, bool alpha) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    img.set(ILimage::K_CHANNELS, alpha ? 3u : 1u);
    img.set(ILimage::K_SIZE, W, H);
    img.set(ILimage::K_BYTES, 1);
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    const std::vector<uint16_t>& px = frame();
    const int ch = alpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(W) * ch);
    for (int y = 0; y < H; y++) {
        const uint16_t* src = px.data() + size_t(y) * W * 4;
        for (int x = 0; x < W; x++)
            for (int c = 0; c < ch; c++) row[size_t(x) * ch + c] = uint8_t(src[size_t(x) * 4 + c + (alpha ? 0 : 1)] >> 8);
        if (img.putline(row.data(), nullptr, nullptr) != 0) return false;
    }
    return img.close() == 0;
}

bool readFrame(const std::string& path, std::vector<uint8_t>& row) {
    ILimage img;
    if (img.open(path.c_str(), "r") != 0) return false;
    img.set(ILimage::K_PACKED, 0);
    img.set(ILimage::K_BYTES, 1);
    img.set(ILimage::K_ORIENT, 1);
    for (int y = 0; y < H; y++)
        if (img.getline(row.data(), nullptr, nullptr) != 0) return false;
    return img.close() == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    ToolScratch scratch;
    if (!scratch.make("zutgabmp")) return 1;
    const std::string d = scratch.dir;
    struct Case {
        const char* what;
        std::string ours;
        bool alpha;
        std::vector<std::string> oiioWrite;
        double t[4] = {0, 0, 0, 0}; // ours write, ours read, tool write, tool read
        bool ran = true;
    } cases[] = {
        {"TGA 8-bit RGBA", d + "/ours.tga", true, {"oiiotool", scratch.in, "-d", "uint8", "-o", d + "/oiio.tga"}},
        {"BMP 24-bit", d + "/ours.bmp", false,
         {"oiiotool", scratch.in, "-d", "uint8", "--ch", "R,G,B", "-o", d + "/oiio.bmp"}},
    };
    std::vector<uint8_t> row(size_t(W) * 4);
    int bad = 0;
    for (Case& c : cases) {
        for (int f = 0; f < frames; f++) {
            std::remove(c.ours.c_str());
            double t0 = now();
            if (!writeFrame(c.ours, c.alpha)) bad++;
            c.t[0] += now() - t0;
            t0 = now();
            if (!readFrame(c.ours, row)) bad++;
            c.t[1] += now() - t0;
        }
        c.ran = have("oiiotool");
        for (int f = 0; f < frames && c.ran; f++) {
            const double w = run(c.oiioWrite), r = run({"oiiotool", c.ours, "-o", scratch.oiioOut});
            if (w < 0 || r < 0) c.ran = false;
            c.t[2] += w;
            c.t[3] += r;
        }
    }
    if (bad) std::fprintf(stderr, "%d conversions failed\n", bad);
    std::printf("%d frames of %dx%d, ms per frame\n", frames, W, H);
    std::printf("%-15s %-6s | %8s | %8s %6s\n", "", "", "ours", "oiiotool", "ratio");
    for (const Case& c : cases) {
        const char* what[3] = {"write", "read", "both"};
        const double o[3] = {c.t[0], c.t[1], c.t[0] + c.t[1]}, t[3] = {c.t[2], c.t[3], c.t[2] + c.t[3]};
        for (int k = 0; k < 3; k++) {
            if (c.ran)
                std::printf("%-15s %-6s | %8.2f | %8.2f %6.2f\n", c.what, what[k], o[k] / frames, t[k] / frames, o[k] / t[k]);
            else
                std::printf("%-15s %-6s | %8.2f | %8s\n", c.what, what[k], o[k] / frames, "not run");
        }
    }
    std::printf("Ours go from memory to memory through the converter threads and the 4 MB memory pipe; "
                "oiiotool reads an uncompressed TIFF to write and writes one when it reads.\n");
    return bad ? 1 : 0;
}
