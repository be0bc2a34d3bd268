// The JPEG and PNG converters of libzuxt: 50 frames of 2048x1556 written and read back
// through the file layer (each converter in its own thread behind the memory pipe): 8-bit RGB
// JPEG at quality 100 next to cjpeg (writing from a PPM of the same frame) and djpeg (reading
// our file); 8-bit RGBA and 16-bit RGBA PNG next to oiiotool copying our file to PNG (a read
// and a write). Same number of runs each, in the same run; means in ms per frame. Beside our
// wall time, the processor time of our process (every thread, the converter's included) and
// the ratio of the two: the converter and the caller working side by side through the pipe
// keep the wall time near the processor time, and each waiting for the other stretches it;
// the context switches per frame count those waits, whatever the machine's load.
//
// Usage: bench_jpeg_png_converter [frames] (default 50).
#include "file_bench.h"
#include "frame_bench.h"

namespace {

// The frame at 8 or 16 bits, colour with or without alpha, packed in the native order.
std::vector<uint8_t> frameBytes(int bytes, bool alpha) {
    const std::vector<uint16_t>& px = frame();
    const int ch = alpha ? 4 : 3;
    std::vector<uint8_t> out(size_t(W) * H * ch * bytes);
    for (size_t i = 0; i < size_t(W) * H; i++)
        for (int c = 0; c < ch; c++) {
            const uint16_t v = px[i * 4 + (alpha ? c : c + 1)];
            if (bytes == 1)
                out[i * ch + c] = uint8_t(v >> 8);
            else
                std::memcpy(&out[(i * ch + c) * 2], &v, 2);
        }
    return out;
}

bool writeFrame(const std::string& path, const std::vector<uint8_t>& px, int bytes, bool alpha) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    img.set(ILimage::K_CHANNELS, alpha ? 3u : 1u);
    img.set(ILimage::K_SIZE, W, H);
    img.set(ILimage::K_BYTES, bytes);
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    const size_t row = size_t(W) * (alpha ? 4 : 3) * bytes;
    for (int y = 0; y < H; y++)
        if (img.putline(px.data() + y * row, nullptr, nullptr) != 0) return false;
    return img.close() == 0;
}

bool readFrame(const std::string& path, std::vector<uint8_t>& px) {
    ILimage img;
    if (img.open(path.c_str(), "r") != 0) return false;
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    int w = 0, h = 0, bytes = 1;
    unsigned flags = 0;
    img.get(ILimage::K_SIZE, &w, &h);
    img.get(ILimage::K_BYTES, &bytes);
    img.get(ILimage::K_CHANNELS, &flags);
    const size_t row = size_t(w) * ((flags & 2) ? 4 : 3) * bytes;
    px.resize(row * size_t(h));
    for (int y = 0; y < h; y++)
        if (img.getline(px.data() + y * row, nullptr, nullptr) != 0) return false;
    return true;
}

struct Times {
    double write = 0, read = 0, tool = 0, cpu = 0, switches = 0;
    bool toolRan = true;
};

// The processor time of the process so far (all its threads), ms, and its context switches.
void usage(double& cpuMs, double& switches) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    cpuMs = processorMs();
    switches = double(u.ru_nvcsw) + double(u.ru_nivcsw);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    setenv("JPEG_QUALITY", "100", 1);
    char dir[] = "/tmp/zujpgpngXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string d = dir;

    struct Case {
        const char* what;
        const char* file;
        int bytes;
        bool alpha;
        Times t;
    } cases[] = {{"JPEG 8-bit RGB q100", "f.jpg", 1, false, {}},
                 {"PNG 8-bit RGBA", "f.png", 1, true, {}},
                 {"PNG 16-bit RGBA", "f16.png", 2, true, {}}};
    // The PPM cjpeg encodes: the 8-bit RGB frame.
    {
        const std::vector<uint8_t> rgb = frameBytes(1, false);
        std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (size_t i = 0; i < size_t(W) * H; i++) ppm += {char(rgb[i * 3 + 2]), char(rgb[i * 3 + 1]), char(rgb[i * 3])};
        FILE* f = std::fopen((d + "/frame.ppm").c_str(), "wb");
        if (!f || std::fwrite(ppm.data(), 1, ppm.size(), f) != ppm.size()) return 1;
        std::fclose(f);
    }
    int bad = 0;
    std::vector<uint8_t> back;
    for (Case& c : cases) {
        const std::vector<uint8_t> px = frameBytes(c.bytes, c.alpha);
        const std::string path = d + "/" + c.file;
        for (int f = 0; f < frames; f++) {
            std::remove(path.c_str());
            double cpu0, sw0, cpu1, sw1;
            usage(cpu0, sw0);
            const double t0 = now();
            if (!writeFrame(path, px, c.bytes, c.alpha)) bad++;
            const double t1 = now();
            if (!readFrame(path, back)) bad++;
            c.t.write += t1 - t0;
            c.t.read += now() - t1;
            usage(cpu1, sw1);
            c.t.cpu += cpu1 - cpu0;
            c.t.switches += sw1 - sw0;
        }
        if (c.bytes == 1 && !c.alpha) {
            if (!have("cjpeg") || !have("djpeg")) {
                c.t.toolRan = false;
                continue;
            }
            for (int f = 0; f < frames && c.t.toolRan; f++) {
                const double w = run({"cjpeg", "-quality", "100", "-dct", "float", "-optimize", "-outfile",
                                      d + "/cjpeg.jpg", d + "/frame.ppm"});
                const double r = run({"djpeg", "-outfile", d + "/djpeg.ppm", path});
                if (w < 0 || r < 0) c.t.toolRan = false;
                c.t.tool += w + r;
            }
        } else {
            if (!have("oiiotool")) {
                c.t.toolRan = false;
                continue;
            }
            for (int f = 0; f < frames && c.t.toolRan; f++) {
                const double ms = run({"oiiotool", path, "-o", d + "/oiio.png"});
                if (ms < 0) c.t.toolRan = false;
                c.t.tool += ms;
            }
        }
    }
    std::filesystem::remove_all(d);
    if (bad) std::fprintf(stderr, "%d reads or writes failed\n", bad);
    std::printf("%d frames of %dx%d, ms per frame\n", frames, W, H);
    std::printf("%-20s | %8s %8s %8s | %8s %9s %9s | %8s %6s\n", "", "write", "read", "both",
                "cpu", "wall/cpu", "switches", "tool", "ratio");
    for (const Case& c : cases) {
        const double both = (c.t.write + c.t.read) / frames;
        std::printf("%-20s | %8.2f %8.2f %8.2f | %8.2f %9.2f %9.1f | ", c.what, c.t.write / frames,
                    c.t.read / frames, both, c.t.cpu / frames,
                    c.t.cpu > 0 ? (c.t.write + c.t.read) / c.t.cpu : -1, c.t.switches / frames);
        if (c.t.toolRan)
            std::printf("%8.2f %6.2f\n", c.t.tool / frames, (c.t.write + c.t.read) / c.t.tool);
        else
            std::printf("not run\n");
    }
    std::printf("The JPEG tool column is cjpeg writing the frame plus djpeg reading our file; the PNG "
                "one is oiiotool reading our file and writing it as PNG. Ours include the converter "
                "thread, the 128 KB memory pipe and the native stream on the caller's side.\n");
    return bad ? 1 : 0;
}
