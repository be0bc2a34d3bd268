// Writing and reading 2048x1556 RGBA SGI frames (a 2K film frame): 16-bit verbatim next to
// `oiiotool`, 8-bit run-length next to ImageMagick's `convert`, on the same machine in the
// same run.
//
// Writing: an in-memory source node (through a Bytes node to 8 bits for the run-length
// case) feeds the SGI writer node, which the render driver's end of pass makes write the
// whole frame. Reading: the SGI reader node reads the file the writer made, pulled whole in
// strips of its best height. Each tool copies the same file into the same storage (reading
// and writing it), so it is set beside the sum of our read and write. The figures are
// medians over the frames, in ms per frame.
//
// Usage: bench_sgi [frames] (default 50).
#include "ZuiBytes.h"
#include "ZuiGlobals.h"
#include "ZuxSgiReader.h"
#include "ZuxSgiWriter.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    char dir[] = "/tmp/zusgibenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    ZuiThread::setMaxThread(1);

    const struct Config {
        const char* name;
        int bytes, compression;
        const char* tool;
    } configs[] = {{"16-bit verbatim", 2, 0, "oiiotool"}, {"8-bit rle", 1, 1, "convert"}};
    // [config][column]: write, read, tool.
    std::vector<double> samples[2][3];
    // Each storage has a source of its own: an output feeding both the 16-bit writer and the
    // idle depth converter would have its fan-out keep every row for the converter.
    FrameSource* source = new FrameSource;
    FrameSource* source8 = new FrameSource;
    ZuiBytes* eight = new ZuiBytes;
    eight->getOutBytes()->set(1);
    eight->getIn()->connect(source8->getOut());
    for (int frame = 0; frame < frames; frame++)
        for (int k = 0; k < 2; k++) {
            const Config& c = configs[k];
            const std::string file = std::string(dir) + "/frame-" + std::to_string(k) + ".sgi";
            const std::string copy = std::string(dir) + "/copy.sgi";
            ZuxSgiWriter* w = new ZuxSgiWriter;
            w->getImageName()->set(file.c_str());
            w->getCompression()->set(c.compression);
            w->getIn()->connect(c.bytes == 1 ? eight->getOut() : source->getOut());
            samples[k][0].push_back(timeWrite(w));
            delete w;

            ZuxSgiReader* r = new ZuxSgiReader;
            r->getImageName()->set(file.c_str());
            Consumer* reader = new Consumer(r->getOut());
            const double t0 = now();
            if (!reader->render()) std::fprintf(stderr, "reading %s failed\n", file.c_str());
            samples[k][1].push_back(now() - t0);
            delete reader;
            delete r;

            if (have(c.tool)) {
                const double t =
                    c.bytes == 2
                        ? run({"oiiotool", file, "--compression", "none", "-o", copy})
                        : run({"convert", file, "-compress", "RLE", copy});
                samples[k][2].push_back(t);
            }
            unlink(file.c_str());
            unlink(copy.c_str());
        }
    delete eight;
    delete source8;
    delete source;

    std::printf("2048x1556 RGBA SGI, medians of %d frames, ms per frame; each tool reads and "
                "writes the same file into the same storage.\n",
                frames);
    std::printf("%-16s | %8s %8s %8s | %-8s %8s %10s\n", "storage", "write", "read", "sum",
                "tool", "tool ms", "tool/sum");
    for (int k = 0; k < 2; k++) {
        const double w = median(samples[k][0]), r = median(samples[k][1]);
        const double t = median(samples[k][2]);
        std::printf("%-16s | %8.1f %8.1f %8.1f | %-8s %8.1f %10.2f\n", configs[k].name, w, r,
                    w + r, configs[k].tool, t, t / (w + r));
    }
    rmdir(dir);
    return 0;
}
