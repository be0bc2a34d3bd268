// Writing and reading 2048x1556 RGBA SGI frames (a 2K film frame): 16-bit verbatim next to
// `oiiotool`, 8-bit run-length next to ImageMagick's `convert`, on the same machine in the
// same run.
//
// Writing: an in-memory source node (through a Bytes node to 8 bits for the run-length
// case) feeds the SGI writer node, which the render driver's end of pass makes write the
// whole frame. Reading: the SGI reader node reads the file the writer made, pulled whole in
// strips of its best height. Each tool copies the same file into the same storage (reading
// and writing it), so it is set beside the sum of our read and write. The figures are
// medians over the frames, in ms per frame. The write is timed with a writer made anew for
// every frame (as FileOut makes one when a frame's format changes) and, in the column
// "kept", with one writer kept for all frames, each frame under a new name; the two should
// differ by little more than the making of the writer's nodes.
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
    // [config][column]: write, read, tool, write with the writer kept.
    std::vector<double> samples[2][4];
    // Each storage has a source of its own: an output feeding both the 16-bit writer and the
    // idle depth converter would have its fan-out keep every row for the converter.
    FrameSource* source = new FrameSource;
    FrameSource* source8 = new FrameSource;
    ZuiBytes* eight = new ZuiBytes;
    eight->getOutBytes()->set(1);
    eight->getIn()->connect(source8->getOut());
    // The kept writers, with sources of their own.
    FrameSource* keptSource = new FrameSource;
    FrameSource* keptSource8 = new FrameSource;
    ZuiBytes* keptEight = new ZuiBytes;
    keptEight->getOutBytes()->set(1);
    keptEight->getIn()->connect(keptSource8->getOut());
    ZuxSgiWriter* kept[2];
    for (int k = 0; k < 2; k++) {
        kept[k] = new ZuxSgiWriter;
        kept[k]->getCompression()->set(configs[k].compression);
        kept[k]->getIn()->connect(configs[k].bytes == 1 ? keptEight->getOut()
                                                        : keptSource->getOut());
    }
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

            const std::string keptFile = std::string(dir) + "/kept-" + std::to_string(k) + "-" +
                                         std::to_string(frame) + ".sgi";
            kept[k]->getImageName()->set(keptFile.c_str());
            samples[k][3].push_back(timeWrite(kept[k]));
            unlink(keptFile.c_str());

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
    for (ZuxSgiWriter* w : kept) delete w;
    delete keptEight;
    delete keptSource8;
    delete keptSource;
    delete eight;
    delete source8;
    delete source;

    std::printf("2048x1556 RGBA SGI, medians of %d frames, ms per frame; each tool reads and "
                "writes the same file into the same storage.\n",
                frames);
    std::printf("%-16s | %8s %8s %8s | %-8s %8s %10s | %8s\n", "storage", "write", "read",
                "sum", "tool", "tool ms", "tool/sum", "kept");
    for (int k = 0; k < 2; k++) {
        const double w = median(samples[k][0]), r = median(samples[k][1]);
        const double t = median(samples[k][2]), kw = median(samples[k][3]);
        std::printf("%-16s | %8.1f %8.1f %8.1f | %-8s %8.1f %10.2f | %8.1f\n", configs[k].name, w,
                    r, w + r, configs[k].tool, t, t / (w + r), kw);
    }
    rmdir(dir);
    return 0;
}
