// Writing 2048x1556 16-bit RGB frames (a 2K film frame) as Cineon files, top row first and
// bottom row first, next to ImageMagick's `convert -depth 10` writing the same frames.
//
// An in-memory source node feeds the Cineon writer node, which the render driver's end of
// pass makes write the whole frame; each frame has its own file name, so each is a new
// identity and is written. convert reads the frame from an uncompressed 16-bit TIFF and
// writes it as a 10-bit Cineon file; its figure therefore includes reading that TIFF.
// Figures are ms per frame: medians over the frames.
//
// Usage: bench_cineon [frames] [convert frames] (defaults 50 and 10).
#include "ZuiGlobals.h"
#include "ZuxCineonWriter.h"
#include "frame_bench.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int convertFrames = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    const bool convert = have("convert");
    char dir[] = "/tmp/zucinbenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    ZuiThread::setMaxThread(1);

    const char* orientations[] = {"Top-Down", "Bottom-Up"};
    std::vector<double> samples[3];
    FrameSource* source = new FrameSource;
    for (int k = 0; k < 2; k++) {
        ZuxCineonWriter* w = new ZuxCineonWriter;
        w->getOrientation()->set(orientations[k]);
        w->getIn()->connect(source->getOut());
        for (int f = 0; f < frames; f++) {
            const std::string file = std::string(dir) + "/frame." + std::to_string(f) + ".cin";
            w->getImageName()->set(file.c_str());
            samples[k].push_back(timeWrite(w));
            struct stat st;
            if (stat(file.c_str(), &st) != 0 || st.st_size != 2048 + off_t(W) * H * 4)
                std::fprintf(stderr, "%s was not written whole\n", file.c_str());
            unlink(file.c_str());
        }
        delete w;
    }
    delete source;

    const std::string tiff = std::string(dir) + "/frame.tif";
    if (convert && convertFrames > 0 && writeTiff(tiff))
        for (int f = 0; f < convertFrames; f++) {
            const std::string file = std::string(dir) + "/convert.cin";
            samples[2].push_back(run({"convert", tiff, "-alpha", "off", "-depth", "10", file}));
            unlink(file.c_str());
        }
    unlink(tiff.c_str());
    rmdir(dir);

    const double td = median(samples[0]), bu = median(samples[1]), im = median(samples[2]);
    std::printf("2048x1556 16-bit RGB as Cineon, ms per frame (median of %d frames; convert: %d "
                "frames, reading a 16-bit TIFF included)\n",
                frames, int(samples[2].size()));
    std::printf("%-10s %8s %14s\n", "", "ms", "convert / ours");
    std::printf("%-10s %8.1f %14.2f\n", "top-down", td, im / td);
    std::printf("%-10s %8.1f %14.2f\n", "bottom-up", bu, im / bu);
    std::printf("%-10s %8.1f\n", "convert", im);
    return 0;
}
