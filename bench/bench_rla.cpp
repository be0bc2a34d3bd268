// Writing and reading 2048x1556 16-bit RGBA RLA frames (a 2K film frame), next to `oiiotool`
// on the same machine in the same run.
//
// Writing: an in-memory source node feeds the RLA writer node, which the render driver's end
// of pass makes write the whole frame (run-length coded byte planes, one file per frame).
// Reading: the RLA reader node decodes the file the writer made, pulled whole in strips of
// its best height. As in a render, both nodes serve every frame. oiiotool, one process a frame, (1) writes the frame as RLA from an
// uncompressed TIFF, (2) reads our RLA file and writes it as an uncompressed TIFF, and (3)
// copies our RLA file to a new RLA file; (1) is set beside our write, (2) beside our read and
// (3) beside their sum. Its figures include starting the process, which `oiiotool --version`
// (5) measures and which the second set of ratios leaves out, and the uncompressed TIFF side,
// which a copy of the TIFF to a TIFF (4) shows. Figures are medians over the frames, in ms per
// frame.
//
// Usage: bench_rla [frames] [oiiotool frames] (defaults 50 and 50; 0 oiiotool frames for
// profiling ours alone).
#include "ZuiGlobals.h"
#include "ZuxRlaReader.h"
#include "ZuxRlaWriter.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int toolFrames = argc > 2 ? std::max(0, std::atoi(argv[2])) : frames;
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    char dir[] = "/tmp/zurlabenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    ZuiThread::setMaxThread(1);
    const bool oiio = toolFrames > 0 && have("oiiotool");
    const std::string tiff = std::string(dir) + "/frame.tif";
    if (oiio && !writeTiff(tiff)) return 1;

    // Ours: write, read. oiiotool: write, read, copy, TIFF copy, start-up.
    std::vector<double> ours[2], tool[5];
    // One writer and one reader for all frames, as a render keeps its nodes from frame to
    // frame; each frame is a file of its own (a new identity).
    FrameSource* source = new FrameSource;
    ZuxRlaWriter* writer = new ZuxRlaWriter;
    writer->getIn()->connect(source->getOut());
    ZuxRlaReader* reader = new ZuxRlaReader;
    for (int frame = 0; frame < frames; frame++) {
        const std::string file = std::string(dir) + "/frame-" + std::to_string(frame) + ".rla";
        writer->getImageName()->set(file.c_str());
        ours[0].push_back(timeWrite(writer));

        reader->getImageName()->set(file.c_str());
        Consumer* driver = new Consumer(reader->getOut());
        const double t0 = now();
        if (!driver->render() || reader->getImageName()->hasError())
            std::fprintf(stderr, "reading %s failed\n", file.c_str());
        ours[1].push_back(now() - t0);
        delete driver;

        if (oiio && frame < toolFrames) {
            const std::string out = std::string(dir) + "/tool";
            tool[0].push_back(run({"oiiotool", tiff, "-o", out + ".rla"}));
            tool[1].push_back(run({"oiiotool", file, "--compression", "none", "-o", out + ".tif"}));
            tool[2].push_back(run({"oiiotool", file, "-o", out + "-copy.rla"}));
            tool[3].push_back(run({"oiiotool", tiff, "--compression", "none", "-o", out + "-copy.tif"}));
            tool[4].push_back(run({"oiiotool", "--version"}));
            for (const char* s : {".rla", ".tif", "-copy.rla", "-copy.tif"}) unlink((out + s).c_str());
        }
        unlink(file.c_str());
    }
    delete reader;
    delete writer;
    delete source;
    unlink(tiff.c_str());
    rmdir(dir);

    const double w = median(ours[0]), r = median(ours[1]), start = median(tool[4]);
    auto ratio = [](double t, double o) { return t > 0 && o > 0 ? t / o : -1; };
    std::printf("2048x1556 16-bit RGBA RLA, medians of %d frames, ms per frame; oiiotool runs "
                "one process a frame (its start-up: %.1f ms; its TIFF to TIFF copy: %.1f ms).\n",
                frames, start, median(tool[3]));
    std::printf("%-6s | %8s | %8s %14s | %16s %14s\n", "", "ours", "oiiotool", "oiiotool/ours",
                "minus start-up", "its ratio");
    const char* rows[] = {"write", "read", "copy"};
    const double mine[] = {w, r, w + r};
    for (int k = 0; k < 3; k++) {
        const double t = median(tool[k]), work = t > 0 && start > 0 ? t - start : -1;
        std::printf("%-6s | %8.1f | %8.1f %14.2f | %16.1f %14.2f\n", rows[k], mine[k], t,
                    ratio(t, mine[k]), work, ratio(work, mine[k]));
    }
    return 0;
}
