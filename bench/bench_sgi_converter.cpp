// The SGI writers of libzuxt: 50 frames of 2048x1556 RGBA written through the file layer (the
// converter in its own thread behind the memory pipe) as 16-bit verbatim planes (the raw
// writer) and as 8-bit run-length rows, next to oiiotool and ImageMagick's convert writing
// the same frame (read from an uncompressed TIFF) into the same kind of SGI file, the same
// number of times, in the same run. Means in ms per frame; the tools' figures include their
// TIFF read.
//
// Usage: bench_sgi_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

namespace {

bool writeFrame(const std::string& path, int bytes) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    img.set(ILimage::K_CHANNELS, 3u);
    img.set(ILimage::K_SIZE, W, H);
    img.set(ILimage::K_BYTES, 2);
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    const std::vector<uint16_t>& px = frame();
    std::vector<uint8_t> row(size_t(W) * 4);
    for (int y = 0; y < H; y++) {
        const uint16_t* src = px.data() + size_t(y) * W * 4;
        if (bytes == 1) {
            for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(src[i] >> 8);
            if (img.putline(row.data(), nullptr, nullptr) != 0) return false;
        } else if (img.putline(src, nullptr, nullptr) != 0) {
            return false;
        }
    }
    return img.close() == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    ToolScratch scratch;
    if (!scratch.make("zusgiconv")) return 1;
    const std::string d = scratch.dir;

    struct Case {
        const char* what;
        std::string ours;
        int bytes;
        std::vector<std::string> oiio, convert;
        double t[3] = {0, 0, 0};
        bool ran[3] = {true, true, true};
    } cases[] = {
        {"16-bit verbatim", d + "/ours.sgiraw", 2,
         {"oiiotool", scratch.in, "--compression", "none", "-o", d + "/oiio.sgi"},
         {"convert", scratch.in, "-depth", "16", "-compress", "none", d + "/im.sgi"}},
        {"8-bit run-length", d + "/ours.sgi", 1,
         {"oiiotool", scratch.in, "-d", "uint8", "--compression", "rle", "-o", d + "/oiio.sgi"},
         {"convert", scratch.in, "-depth", "8", "-compress", "RLE", d + "/im.sgi"}},
    };
    int bad = 0;
    for (Case& c : cases) {
        for (int f = 0; f < frames; f++) {
            std::remove(c.ours.c_str());
            const double t0 = now();
            if (!writeFrame(c.ours, c.bytes)) bad++;
            c.t[0] += now() - t0;
        }
        const std::vector<std::string>* tools[2] = {&c.oiio, &c.convert};
        for (int k = 0; k < 2; k++) {
            if (!have((*tools[k])[0].c_str())) {
                c.ran[k + 1] = false;
                continue;
            }
            for (int f = 0; f < frames && c.ran[k + 1]; f++) {
                const double ms = run(*tools[k]);
                if (ms < 0) c.ran[k + 1] = false;
                c.t[k + 1] += ms;
            }
        }
    }
    if (bad) std::fprintf(stderr, "%d writes failed\n", bad);
    std::printf("%d frames of %dx%d RGBA written as SGI, ms per frame\n", frames, W, H);
    std::printf("%-17s | %8s | %8s %6s | %8s %6s\n", "", "ours", "oiiotool", "ratio", "convert", "ratio");
    for (const Case& c : cases) {
        std::printf("%-17s | %8.2f |", c.what, c.t[0] / frames);
        for (int k = 1; k < 3; k++) {
            if (c.ran[k])
                std::printf(" %8.2f %6.2f |", c.t[k] / frames, c.t[0] / c.t[k]);
            else
                std::printf(" %8s %6s |", "not run", "");
        }
        std::printf("\n");
    }
    std::printf("Ours write from memory through the converter thread and the 4 MB memory pipe; the "
                "tools read the frame from an uncompressed TIFF first.\n");
    return bad ? 1 : 0;
}
