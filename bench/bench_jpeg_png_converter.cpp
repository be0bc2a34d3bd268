// The JPEG and PNG converters of libzuxt: frames of 2048x1556 written and read back through
// the file layer (each converter in its own thread behind the memory pipe): 8-bit RGB JPEG at
// quality 100 with optimised Huffman coding next to cjpeg (writing from a PPM of the same
// frame, floating-point DCT as ours) and djpeg (reading our file), and next to `vips copy` of
// our file into a JPEG of the same quality and coding on one thread (a read and a write, as
// ours; vips codes with libjpeg's integer DCT, since its command does not reach the
// floating-point one); 8-bit RGBA and 16-bit RGBA PNG next to oiiotool copying our file to
// PNG. Ours and the tools run frame after frame in turn, so that the load of a shared machine
// falls on each alike; the figures are medians per frame. vips's start-up is large against
// the frame, so the same command on a 16x16 JPEG is timed too.
// Beside our wall time, the processor time of our process (every thread, the converter's
// included) and the ratio of the two: the converter and the caller working side by side
// through the pipe keep the wall time near the processor time, and each waiting for the other
// stretches it. The waits count the times a thread gave up the processor (a side of the pipe
// sleeping), the preemptions the times the machine's other work took it; each tool's own
// wall/cpu, a single thread's, shows what the machine's load alone does to that ratio.
//
// Usage: bench_jpeg_png_converter [frames [jpeg|png]] (default 50 frames, both formats).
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
    std::vector<double> write, read, cpu, waits, preempted, tool, toolCpu, start;
    bool toolRan = true;
};

// The processor time of the process so far (all its threads), ms, and its context switches:
// the waits (a thread gave up the processor, as a side of the pipe does when it sleeps) and
// the preemptions (the machine's other work took the processor away).
void usage(double& cpuMs, double& waits, double& preempted) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    cpuMs = processorMs();
    waits = double(u.ru_nvcsw);
    preempted = double(u.ru_nivcsw);
}

// A tool's wall time (-1 when it failed) and, in cpuMs, the processor time it took.
double runTool(const std::vector<std::string>& args, double& cpuMs,
               const std::vector<std::string>& env = {}) {
    const double before = processorMs(RUSAGE_CHILDREN);
    const double wall = run(args, env);
    cpuMs = processorMs(RUSAGE_CHILDREN) - before;
    return wall;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const std::string only = argc > 2 ? argv[2] : "";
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
    const bool vips = have("vips"), cjpeg = have("cjpeg") && have("djpeg"), oiio = have("oiiotool");
    // vips on one thread, with the quality and Huffman coding of ours; its floating-point DCT
    // is not reachable from the command, so it codes with libjpeg's integer DCT.
    const std::vector<std::string> vipsOne = {"VIPS_CONCURRENCY=1"};
    const std::string vipsTarget = d + "/vips.jpg[Q=100,optimize_coding]";
    // vips's own start-up: the same command on a 16x16 JPEG, once before the frames.
    Times vipsStart;
    if (vips && run({"vips", "black", d + "/small.jpg", "16", "16"}, vipsOne) >= 0) {
        double cpu = 0;
        for (int f = 0; f < std::min(frames, 5); f++)
            vipsStart.start.push_back(runTool({"vips", "copy", d + "/small.jpg", vipsTarget}, cpu, vipsOne));
    }
    Times vipsJob, toolJob;
    vipsJob.toolRan = vips;
    toolJob.toolRan = cjpeg;
    int bad = 0;
    std::vector<uint8_t> back;
    for (Case& c : cases) {
        const std::vector<uint8_t> px = frameBytes(c.bytes, c.alpha);
        const std::string path = d + "/" + c.file;
        const bool jpeg = c.bytes == 1 && !c.alpha;
        c.t.toolRan = jpeg ? cjpeg : oiio;
        if (!only.empty() && only != (jpeg ? "jpeg" : "png")) continue;
        // Ours and the tools frame after frame, so that the machine's load falls on each alike.
        for (int f = 0; f < frames; f++) {
            std::remove(path.c_str());
            double cpu0, w0, p0, cpu1, w1, p1;
            usage(cpu0, w0, p0);
            const double t0 = now();
            if (!writeFrame(path, px, c.bytes, c.alpha)) bad++;
            const double t1 = now();
            if (!readFrame(path, back)) bad++;
            const double t2 = now();
            usage(cpu1, w1, p1);
            c.t.write.push_back(t1 - t0);
            c.t.read.push_back(t2 - t1);
            c.t.cpu.push_back(cpu1 - cpu0);
            c.t.waits.push_back(w1 - w0);
            c.t.preempted.push_back(p1 - p0);
            if (jpeg && vipsJob.toolRan) {
                double cpu = 0;
                const double ms = runTool({"vips", "copy", path, vipsTarget}, cpu, vipsOne);
                if (ms < 0) vipsJob.toolRan = false;
                vipsJob.tool.push_back(ms);
                vipsJob.toolCpu.push_back(cpu);
            }
            if (!c.t.toolRan) continue;
            double cpu = 0, more = 0;
            double ms;
            if (jpeg) {
                const double w = runTool({"cjpeg", "-quality", "100", "-dct", "float", "-optimize",
                                          "-outfile", d + "/cjpeg.jpg", d + "/frame.ppm"},
                                         cpu);
                const double r = runTool({"djpeg", "-outfile", d + "/djpeg.ppm", path}, more);
                ms = w < 0 || r < 0 ? -1 : w + r;
            } else {
                ms = runTool({"oiiotool", path, "-o", d + "/oiio.png"}, cpu);
            }
            if (ms < 0) c.t.toolRan = false;
            c.t.tool.push_back(ms);
            c.t.toolCpu.push_back(cpu + more);
        }
    }
    std::filesystem::remove_all(d);
    if (bad) std::fprintf(stderr, "%d reads or writes failed\n", bad);
    auto sum = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> s(a.size());
        for (size_t i = 0; i < a.size(); i++) s[i] = a[i] + b[i];
        return s;
    };
    auto over = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> s;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (b[i] > 0) s.push_back(a[i] / b[i]);
        return s;
    };
    std::printf("%d frames of %dx%d, medians per frame, ms; a peer's wall/cpu is the machine's "
                "load on one thread\n",
                frames, W, H);
    std::printf("%-20s | %8s %8s %8s | %8s %9s %6s %6s | %8s %8s %6s\n", "", "write", "read", "both",
                "cpu", "wall/cpu", "waits", "preempt", "tool", "tool cpu", "ratio");
    for (const Case& c : cases) {
        if (c.t.write.empty()) continue;
        const std::vector<double> both = sum(c.t.write, c.t.read);
        std::printf("%-20s | %8.2f %8.2f %8.2f | %8.2f %9.2f %6.0f %7.0f | ", c.what,
                    median(c.t.write), median(c.t.read), median(both), median(c.t.cpu),
                    median(over(both, c.t.cpu)), median(c.t.waits), median(c.t.preempted));
        if (c.t.toolRan)
            std::printf("%8.2f %8.2f %6.2f\n", median(c.t.tool), median(c.t.toolCpu),
                        median(over(both, c.t.tool)));
        else
            std::printf("not run\n");
    }
    std::printf("The JPEG tool is cjpeg (floating-point DCT) writing the frame plus djpeg reading our "
                "file; the PNG one oiiotool reading our file and writing it as PNG. Ours include the "
                "converter thread, the memory pipe and the native stream on the caller's side.\n");
    const Case& j = cases[0];
    if (j.t.write.empty()) {
    } else if (!vipsJob.toolRan) {
        std::printf("vips copy: not run (vips is not installed)\n");
    } else {
        const std::vector<double> both = sum(j.t.write, j.t.read);
        std::printf("\nJPEG write and read beside `vips copy ours.jpg vips.jpg[Q=100,optimize_coding]` "
                    "on one thread (VIPS_CONCURRENCY=1), alternated frame by frame, ms:\n");
        std::printf("%-26s %8s %8s %9s\n", "", "wall", "cpu", "wall/cpu");
        std::printf("%-26s %8.2f %8.2f %9.2f\n", "ours (write + read)", median(both),
                    median(j.t.cpu), median(over(both, j.t.cpu)));
        std::printf("%-26s %8.2f %8.2f %9.2f\n", "vips copy", median(vipsJob.tool),
                    median(vipsJob.toolCpu), median(over(vipsJob.tool, vipsJob.toolCpu)));
        std::printf("%-26s %8.2f\n", "vips copy of a 16x16 JPEG", median(vipsStart.start));
        std::printf("ours / vips copy: wall %.2f, cpu %.2f\n", median(over(both, vipsJob.tool)),
                    median(over(j.t.cpu, vipsJob.toolCpu)));
    }
    return bad ? 1 : 0;
}
