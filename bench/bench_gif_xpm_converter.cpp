// The GIF reader and the XPM writer of libzuxt through the file layer (each converter in its
// own thread behind the memory pipe): 50 reads of a 2048x1556 interlaced 256-colour GIF next
// to netpbm's giftopnm reading the same file (to a PPM thrown away), and 50 writes of a
// 2048x1556 frame of 10,000 colours as XPM next to ImageMagick's convert writing the same frame
// (read from a PPM) as XPM on one thread, as each of our converters runs in one thread.
// Means in ms per frame.
//
// Usage: bench_gif_xpm_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

namespace {

// The frame's 8-bit red, green, blue, rows top first.
std::vector<uint8_t> frameRgb() {
    const std::vector<uint16_t>& px = frame();
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (size_t i = 0; i < size_t(W) * H; i++)
        for (int c = 0; c < 3; c++)
            rgb[i * 3 + size_t(c)] = uint8_t(px[i * 4 + 3 - size_t(c)] >> 8);
    return rgb;
}

// A frame of 10,000 colours: blocks of 4 x 4 pixels, colour k of the block number modulo
// 10,000, colour values k x 1677 (odd, so distinct below 2^24).
std::vector<uint8_t> manyColourRgb() {
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint32_t k = uint32_t((x / 4) * 7 + (y / 4) * 512) % 10000,
                           v = k * 1677u & 0xffffff;
            uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
            p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        }
    return rgb;
}

bool writePpm(const std::string& path, const std::vector<uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", W, H);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

// Native 8-bit colour to a foreign file by name.
bool writeFrame(const std::string& path, const std::vector<uint8_t>& rgb) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    img.set(ILimage::K_CHANNELS, 1u);
    img.set(ILimage::K_SIZE, W, H);
    img.set(ILimage::K_BYTES, 1);
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    std::vector<uint8_t> row(size_t(W) * 3);
    for (int y = 0; y < H; y++) {
        const uint8_t* s = rgb.data() + size_t(y) * W * 3;
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++)
                row[size_t(x) * 3 + size_t(c)] = s[size_t(x) * 3 + 2 - size_t(c)];
        if (img.putline(row.data(), nullptr, nullptr) != 0) return false;
    }
    return img.close() == 0;
}

bool readFrame(const std::string& path, std::vector<uint8_t>& row) {
    ILimage img;
    if (img.open(path.c_str(), "r") != 0) return false;
    int w = 0, h = 0;
    img.get(ILimage::K_SIZE, &w, &h);
    img.set(ILimage::K_PACKED, 0);
    img.set(ILimage::K_BYTES, 1);
    img.set(ILimage::K_ORIENT, 1);
    for (int y = 0; y < h; y++)
        if (img.getline(row.data(), nullptr, nullptr) != 0) return false;
    return w == W && h == H && img.close() == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    ToolScratch scratch;
    if (!scratch.make("zugifxpm")) return 1;
    const std::string d = scratch.dir, ppm = d + "/frame.ppm", gif = d + "/frame.gif",
                      many = d + "/many.ppm";
    if (!writePpm(ppm, frameRgb()) || !writePpm(many, manyColourRgb())) return 1;
    if (run({"convert", ppm, "-colors", "256", "-interlace", "GIF", gif}) < 0) {
        std::fprintf(stderr, "convert could not make the GIF\n");
        return 1;
    }
    const std::vector<uint8_t> manyRgb = manyColourRgb();
    std::vector<uint8_t> row(size_t(W) * 4);
    double t[4] = {0, 0, 0, 0}; // GIF ours, giftopnm; XPM ours, convert
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        double t0 = now();
        if (!readFrame(gif, row)) bad++;
        t[0] += now() - t0;
        const std::string xpm = d + "/ours.xpm";
        std::remove(xpm.c_str());
        t0 = now();
        if (!writeFrame(xpm, manyRgb)) bad++;
        t[2] += now() - t0;
    }
    const bool tools = have("giftopnm") && have("convert");
    for (int f = 0; f < frames && tools; f++) {
        const double g = run({"giftopnm", gif}),
                     x = run({"convert", "-limit", "thread", "1", many, d + "/convert.xpm"});
        if (g < 0 || x < 0) bad++;
        t[1] += g;
        t[3] += x;
    }
    if (bad) std::fprintf(stderr, "%d conversions failed\n", bad);
    std::printf("%d frames of %dx%d, ms per frame\n", frames, W, H);
    std::printf("%-32s | %8s | %8s %6s\n", "", "ours", "tool", "ratio");
    const char* what[2] = {"GIF read (interlaced, 256)", "XPM write (10,000 colours)"};
    const char* tool[2] = {"giftopnm", "convert"};
    for (int k = 0; k < 2; k++) {
        if (tools)
            std::printf("%-32s | %8.2f | %8.2f %6.2f  (%s)\n", what[k], t[2 * k] / frames,
                        t[2 * k + 1] / frames, t[2 * k] / t[2 * k + 1], tool[k]);
        else
            std::printf("%-32s | %8.2f | %8s\n", what[k], t[2 * k] / frames, "not run");
    }
    std::printf(
        "Ours go through the converter threads and the 4 MB memory pipe; giftopnm writes a PPM "
        "to /dev/null, convert reads a PPM.\n");
    return bad ? 1 : 0;
}
