// FileOut writing ten 2048x1556 16-bit RGBA frames of the native image stream through a
// script's render loop, with field rendering off and on (two passes a frame, the re-interlacing
// node collecting field 1's rows into its frame buffer, then merging them with field 0's).
//
// An in-memory source serves the frame under an identity that names the time, so that every
// pass is a new image; the output file is written over frame after frame. One worker. The
// figures are medians over the rounds, in milliseconds per frame; the configurations run in
// turn, round after round.
//
// Usage: bench_fields [rounds] (default 3).
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "frame_bench.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The frame, named after the time it is asked at.
class TimedFrameSource : public MemorySource {
public:
    TimedFrameSource() : MemorySource(W, H, 2, frame().data(), "TimedFrameSource") {
        m_out->cacheId()->addDependency(m_out->time());
    }
    int eval(ZuiPlug* p) override {
        if (p == m_out->cacheId()) {
            p->set(makeIdentity("TimedFrameSource(%g)", double(m_out->getTime())));
            return ZuiFx::eval(p);
        }
        return MemorySource::eval(p);
    }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setOnlineProcessors(8);
    ZuiThread::setMaxThread(1);
    ZuiGlobals::def(ZuiName("script.renderMode"), 0);
    ToolScratch scratch;
    if (!scratch.make("bench_fields")) {
        std::fprintf(stderr, "cannot make the scratch folder\n");
        return 1;
    }
    ZuiScript* doc = new ZuiScript;
    doc->buildBody();
    TimedFrameSource* src = new TimedFrameSource;
    src->setParent(doc);
    ZuiFileOut* out = new ZuiFileOut;
    out->setParent(doc);
    out->getIn()->connect(src->getOut());
    out->getImageName()->set((scratch.dir + "/out.iff").c_str());
    out->getSettings()->render()->set(1);

    std::vector<double> times[2];
    int frameNo = 1;
    for (int r = 0; r <= rounds; r++)
        for (int fields = 0; fields < 2; fields++) {
            doc->setPlug(ZuiName("fieldRendering"), fields);
            const double t0 = now();
            for (int k = 0; k < 10; k++)
                if (doc->execute(float(frameNo++)) != 0) {
                    std::fprintf(stderr, "a render failed\n");
                    return 1;
                }
            if (r > 0) times[fields].push_back((now() - t0) / 10);
        }
    std::printf("FileOut of ten 2048x1556 16-bit RGBA frames to the native stream, one worker "
                "(median of %d)\n", rounds);
    std::printf("  frames                 %8.2f ms a frame\n", median(times[0]));
    std::printf("  fields (two passes)    %8.2f ms a frame  (%.2fx)\n", median(times[1]),
                median(times[1]) / median(times[0]));
    delete doc;
    return 0;
}
