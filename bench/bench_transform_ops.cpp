// The transform operators through scripts: Rotate by 30 degrees and a Move3D with a field of
// view (a perspective) of 2048x1556 16-bit RGBA frames, in process (an in-memory source and a
// consumer, the operator alone) and through `orvx -exec` on ten TIFF frames (read, transformed,
// written), beside `oiiotool --rotate 30` on the same frames, to show what the script path
// adds to the warp nodes' own time.
//
// Usage: bench_transform_ops [rounds] (default 3).
#include "ZuiTransforms.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();
    FrameSource* source = new FrameSource;
    const char* z = "0";
    ZuiIPlug* rotated = Rotate(source->getOut(), "30", "1", "1024", "778", z, "1", z);
    ZuiIPlug* pinned = Move3D(source->getOut(), z, z, z, "20", z, z, "1", "1", "1", "1", "1024",
                              "778", z, "45", "default", "default", "trsx", z, z, "1", z, z, z);
    for (ZuiIPlug* o : {rotated, pinned})
        static_cast<ZuiFx*>(o->getOwner())->getSettings()->cacheMode()->set(0);
    std::printf("in process, one 2048x1556 16-bit RGBA frame, quality 1, ms (the machine was "
                "shared)\n");
    std::printf("  Rotate 30            x1 %8.1f   x8 %8.1f\n", medianRenderMs(rotated, 1, rounds),
                medianRenderMs(rotated, 8, rounds));
    std::printf("  Move3D fov 45, x 20  x1 %8.1f   x8 %8.1f\n", medianRenderMs(pinned, 1, rounds),
                medianRenderMs(pinned, 8, rounds));
    delete source;
    const std::vector<int> workers = {1, 8};
    printToolTimes("Rotate 30 / oiiotool --rotate 30", workers,
                   timeWithTools("F = Rotate(In, 30);", {"--rotate", "30"}, {}, workers, rounds));
    printToolTimes("Move3D with a field of view of 45 and an x angle of 20", workers,
                   timeWithTools("F = Move3D(In, 0, 0, 0, 20, 0, 0, 1, 1, 1, 1, width/2, "
                                 "height/2, 0, 45);",
                                 {}, {}, workers, rounds));
    return 0;
}
