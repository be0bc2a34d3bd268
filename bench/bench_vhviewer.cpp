// The video-out viewer: a 2048 x 1556 RGBA image (a film scan as the interface's viewer hands
// it over) sent to a 720 x 486 device frame of 8-bit 4:2:2, in conform 0 (fit: 640 x 486,
// video black beside it) and 2 (stretch), conversions per second. Each conversion goes the
// whole way: the hook, the worker thread waking and converting (nearest-neighbour column and
// row maps, repeated rows copied, each line encoded), the device shown the frame; the
// viewer's record of the image sent last is forgotten before each one, so that every hook
// converts. Beside them, the floor: the 4:2:2 encoding alone of the 486 lines of a frame.
// The device is the scripted test device, whose showFrame copies the frame. Medians over
// the rounds.
//
// Usage: bench_vhviewer [rounds] (default 60).
#include "ZuiGlobals.h"
#include "ZuiScriptedHardware.h"
#include "ZuiVHViewer.h"
#include "bench_clock.h"
#include "zuui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const int W = 2048, H = 1556, fw = 720, fh = 486;
    ZuiScriptedHardware::installInFactory([&](ZuiScriptedHardware& d) {
        d.setFrameProperties(fw, fh, 4, 2);
    });
    ZuiVHViewer* viewer = ZuiVHViewer::getInstance();
    ZuiScriptedHardware* device = ZuiScriptedHardware::current();
    if (!device || !viewer->frameBuffer()) {
        std::fprintf(stderr, "no frame buffer\n");
        return 1;
    }
    ZuiIBuffer* image = new ZuiIBuffer(W, H, ZuiName("bench scan"), ZuiIRect(0, 0, W, H));
    uint8_t* bits = image->bits();
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = bits + (size_t(y) * W + size_t(x)) * 4;
            p[0] = uint8_t(x * 3 + y), p[1] = uint8_t(y * 5), p[2] = uint8_t(x ^ y), p[3] = 255;
        }

    std::printf("Video-out viewer: a %dx%d RGBA image to a %dx%d 4:2:2 frame, medians of %d "
                "conversions (hook to frame shown, worker thread)\n",
                W, H, fw, fh, rounds);
    std::printf("%-34s | %9s | %14s\n", "", "ms", "conversions/s");
    for (int conform : {0, 2}) {
        ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 1)->set(conform);
        std::vector<double> times;
        const int before = device->shownFrames();
        for (int r = 0; r <= rounds; r++) {
            viewer->damage();
            const double t0 = now();
            ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1.0f, 0, viewer);
            if (!viewer->waitIdle(60)) {
                std::fprintf(stderr, "the worker did not finish\n");
                return 1;
            }
            // The first round wakes the worker and touches the work arrays, untimed.
            if (r > 0) times.push_back(now() - t0);
        }
        if (device->shownFrames() != before + rounds + 1) {
            std::fprintf(stderr, "frames missing: %d of %d\n", device->shownFrames() - before,
                         rounds + 1);
            return 1;
        }
        const double ms = median(times);
        std::printf("%-34s | %9.3f | %14.1f\n",
                    conform == 0 ? "conform 0 (fit, 640x486)" : "conform 2 (stretch, 720x486)", ms,
                    1000.0 / ms);
    }

    // The floor: the encoding of a frame's lines from an RGBA line, nothing else.
    std::vector<uint32_t> line(fw);
    std::memcpy(line.data(), bits, size_t(fw) * 4);
    std::vector<uint8_t> frame(size_t(fw) * fh * 2);
    std::vector<double> times;
    for (int r = 0; r <= rounds; r++) {
        const double t0 = now();
        for (int l = 0; l < fh; l++)
            ZuiVHViewer::lineRGBA2YUV422(frame.data() + size_t(l) * fw * 2,
                                         reinterpret_cast<const uint8_t*>(line.data()), fw);
        if (r > 0) times.push_back(now() - t0);
    }
    const double ms = median(times);
    std::printf("%-34s | %9.3f | %14.1f\n", "4:2:2 encoding of 486 lines alone", ms, 1000.0 / ms);

    image->refAdd(-1, nullptr, nullptr);
    delete viewer;
    ZuiScriptedHardware::removeFromFactory();
    return 0;
}
