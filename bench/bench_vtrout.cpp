// Rendering frames into a video deck's memory through VTROut, 720x486 (NTSC) and 1920x1080
// (HDTV), as the deck control does: an 8-bit source of the frame's size in a script document,
// the render switch on, the frame buffer set, the script executed at the frame's time. Each
// frame goes through the node's conform chain (Fit at scale 1, the final point-sampling
// resampler) and the 4:2:2 encoding into the buffer. Beside it, ImageMagick's convert writes
// the same pixels from a raw RGB file as uyvy ("convert -limit thread 1 -size WxH -depth 8
// rgb:in.rgb -set colorspace YCbCr -depth 8 uyvy:out.yuv"), one process per frame on one
// thread as ours runs on one worker, the nearest independent tool for the conversion (its
// time includes starting, reading the raw file and writing the result). Medians over the
// frames, ms per frame.
//
// Usage: bench_vtrout [frames] (default 30).
#include "ZuiGlobals.h"
#include "ZuiVtrOut.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    ZuiThread::setMaxThread(1);
    char dir[] = "/tmp/zuvtroutbenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const bool tool = have("convert");

    std::printf("Frames rendered into memory through VTROut (4:2:2 encoding), medians of %d "
                "frames, ms per frame, one worker; ImageMagick (convert, rgb to uyvy) runs one "
                "process per frame.\n",
                frames);
    std::printf("%-10s | %8s | %10s | %10s\n", "frame", "VTROut", "IM convert", "IM/ours");
    const int sizes[2][2] = {{720, 486}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const std::vector<uint8_t> px = videoRamps8(w, h);
        const std::string rgb = std::string(dir) + "/in.rgb", out = std::string(dir) + "/out.yuv";
        if (!writeRawRgb(rgb, px, w, h)) return 1;

        ZuiScript* doc = new ZuiScript;
        doc->buildBody();
        MemorySource* source = new MemorySource(w, h, 1, px.data(), "VideoSource");
        source->setParent(doc);
        ZuiNode::pushRoot(doc);
        ZuiVtrOut* v = static_cast<ZuiVtrOut*>(
            VTROut(9, source->getOut(), "25 FPS", "00:00:00:00", "00:00:01:00", "00:00:01:00",
                   "1", "fit", "default")
                ->getOwner());
        ZuiNode::popRoot();
        std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 2);
        v->outBuffer()->set(static_cast<void*>(buffer.data()));
        v->outBufferWidth()->set(w);
        v->outBufferHeight()->set(h);
        std::vector<double> ours, theirs;
        for (int frame = 0; frame <= frames; frame++) {
            v->rendering()->set(1);
            v->getSettings()->render()->set(1);
            const double t0 = now();
            if (doc->execute(float(frame + 1)) != 0) std::fprintf(stderr, "a render failed\n");
            // The first frame sets the graph up, untimed.
            if (frame > 0) ours.push_back(now() - t0);
            v->getSettings()->render()->set(0);
            v->rendering()->set(0);
            if (frame > 0 && tool)
                theirs.push_back(
                    run({"convert", "-limit", "thread", "1", "-size",
                         std::to_string(w) + "x" + std::to_string(h), "-depth", "8", "rgb:" + rgb,
                         "-set", "colorspace", "YCbCr", "-depth", "8", "uyvy:" + out}));
        }
        // Luma is never below 16: a zero means the frames never reached the buffer.
        if (buffer[1] == 0 || buffer[buffer.size() - 1] == 0)
            std::fprintf(stderr, "%dx%d: the frame buffer was not written\n", w, h);
        delete doc;
        unlink(rgb.c_str());
        unlink(out.c_str());
        const double o = median(ours), t = tool ? median(theirs) : 0;
        std::printf("%4dx%-5d | %8.2f | %10.1f | %10.1f\n", w, h, o, t, tool ? t / o : 0.0);
    }
    rmdir(dir);
    return 0;
}
