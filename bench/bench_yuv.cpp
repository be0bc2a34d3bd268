// Writing and reading 1920x1080 raw 8-bit 4:2:2 video frames (HDTV), converting between RGB
// and Y'CbCr and verbatim, next to ImageMagick's uyvy coder on the same machine in the same
// run.
//
// Writing: an in-memory 8-bit source node feeds the YUV writer node, which the render
// driver's end of pass makes write the whole frame. Reading: the YUV reader node reads the
// file the writer made, pulled whole in strips of its best height. ImageMagick writes the
// same pixels, taken as Y'CbCr, from a raw RGB file ("convert -size 1920x1080 -depth 8
// rgb:in.rgb -set colorspace YCbCr -depth 8 uyvy:ref.yuv") and reads the frame back into a
// raw RGB file ("convert -size 1920x1080 -depth 8 uyvy:f.yuv -set colorspace sRGB -depth 8
// rgb:ref.rgb"), which is the verbatim coding; each of its runs starts a process. The figures
// are medians over the frames, in ms per frame.
//
// Usage: bench_yuv [frames] (default 50).
#include "ZuiGlobals.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvWriter.h"
#include "frame_bench.h"

namespace {

const int HW = 1920, HH = 1080;

// The HDTV frame.
const std::vector<uint8_t>& hdFrame() {
    static const std::vector<uint8_t> px = videoRamps8(HW, HH);
    return px;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    char dir[] = "/tmp/zuyuvbenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    ZuiThread::setMaxThread(1);

    const std::string rgb = std::string(dir) + "/in.rgb";
    const std::string ref = std::string(dir) + "/ref.yuv", back = std::string(dir) + "/ref.rgb";
    if (!writeRawRgb(rgb, hdFrame(), HW, HH)) return 1;
    const bool tool = have("convert");
    // A source per writer: one output feeding both writers would have its fan-out keep every
    // row for the writer that is not writing.
    MemorySource* sources[2];
    for (MemorySource*& s : sources)
        s = new MemorySource(HW, HH, 1, hdFrame().data(), "HdSource(1920,1080)");
    const char* names[2] = {"converting", "verbatim"};
    // One writer and one reader per coding for the whole sequence, as a render keeps its
    // nodes from frame to frame: each frame is a new file name, so a new identity.
    ZuxYuvWriter* writers[2];
    ZuxYuvReader* readers[2];
    StripConsumer* consumers[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        writers[k] = new ZuxYuvWriter;
        writers[k]->getYuvFormat()->set("HDTV 1920x1080");
        writers[k]->getYuvEncode()->set(k == 0 ? 1 : 0);
        writers[k]->getIn()->connect(sources[k]->getOut());
        readers[k] = new ZuxYuvReader;
        readers[k]->getYuvDecode()->set(k == 0 ? 1 : 0);
    }
    // [coding][column]: write, read; then ImageMagick's write and read.
    std::vector<double> samples[2][2], toolWrite, toolRead;
    for (int frame = 0; frame < frames; frame++) {
        for (int k = 0; k < 2; k++) {
            const std::string file = std::string(dir) + "/frame-" + std::to_string(k) + "." +
                                     std::to_string(frame) + ".yuv";
            writers[k]->getImageName()->set(file.c_str());
            samples[k][0].push_back(timeWrite(writers[k]));

            readers[k]->getImageName()->set(file.c_str());
            // The driver's memory is made for the frame it first sees, outside the timing.
            if (!consumers[k]) consumers[k] = new StripConsumer(readers[k]->getOut());
            const double t0 = now();
            if (!consumers[k]->render()) std::fprintf(stderr, "reading %s failed\n", file.c_str());
            samples[k][1].push_back(now() - t0);
            if (k == 1 && tool) {
                toolWrite.push_back(run({"convert", "-size", "1920x1080", "-depth", "8",
                                         "rgb:" + rgb, "-set", "colorspace", "YCbCr", "-depth",
                                         "8", "uyvy:" + ref}));
                toolRead.push_back(run({"convert", "-size", "1920x1080", "-depth", "8",
                                        "uyvy:" + file, "-set", "colorspace", "sRGB", "-depth",
                                        "8", "rgb:" + back}));
            }
            unlink(file.c_str());
        }
        unlink(ref.c_str());
        unlink(back.c_str());
    }
    for (int k = 0; k < 2; k++) {
        delete consumers[k];
        delete readers[k];
        delete writers[k];
    }
    for (MemorySource* s : sources) delete s;
    unlink(rgb.c_str());
    rmdir(dir);

    const double tw = median(toolWrite), tr = median(toolRead);
    std::printf("1920x1080 8-bit YUV 4:2:2, medians of %d frames, ms per frame; ImageMagick "
                "(convert, uyvy coder, verbatim only) runs one process per frame.\n",
                frames);
    std::printf("%-11s | %8s %8s | %10s %10s | %11s %11s\n", "coding", "write", "read",
                "IM write", "IM read", "IM/ours wr", "IM/ours rd");
    for (int k = 0; k < 2; k++) {
        const double w = median(samples[k][0]), r = median(samples[k][1]);
        std::printf("%-11s | %8.2f %8.2f | %10.1f %10.1f | %11.1f %11.1f\n", names[k], w, r, tw,
                    tr, tw / w, tr / r);
    }
    return 0;
}
