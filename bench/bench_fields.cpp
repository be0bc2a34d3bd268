// The field operators on 2K 16-bit RGBA images, one worker, in milliseconds per frame:
//  - Interlace merging two 2048x778 fields (in-memory sources) into a 2048x1556 frame, and
//    Field taking one field back out of that frame, beside the copy of the sources alone;
//  - FileOut writing ten 2048x1556 frames of the native image stream through a script's
//    render loop, with field rendering off and on (two passes a frame, the re-interlacing
//    node collecting field 1's rows into its frame buffer, then merging them with field 0's).
//
// An in-memory source serves the frame under an identity that names the time, so that every
// pass is a new image; the output file is written over frame after frame. One worker. The
// figures are medians over the rounds, in milliseconds per frame; the configurations run in
// turn, round after round.
//
// Usage: bench_fields [rounds] (default 3).
#include "ZuiField.h"
#include "ZuiFileOut.h"
#include "ZuiInterlace.h"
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

// Interlace and Field: median ms of `rounds` renders each, and of the two sources' copies.
void timeInterlace(int rounds) {
    BenchDocument bench;
    ZuiThread::setMaxThread(1);
    const uint16_t* pixels = frame().data();
    MemorySource* a = new MemorySource(W, H / 2, 2, pixels, "FieldA(2048,778)");
    MemorySource* b = new MemorySource(W, H / 2, 2, pixels + size_t(W) * (H / 2) * 4, "FieldB(2048,778)");
    a->setParent(ZuiNode::getRoot());
    b->setParent(ZuiNode::getRoot());
    ZuiIPlug* merged = ZuiFx::create<ZuiInterlace>({a->getOut(), b->getOut()}, {"0", "1", "1"});
    ZuiIPlug* back = ZuiFx::create<ZuiField>({merged}, {"1"});
    Consumer* ca = new Consumer(a->getOut());
    Consumer* cb = new Consumer(b->getOut());
    Consumer* cm = new Consumer(merged);
    Consumer* cf = new Consumer(back);
    std::vector<double> copy, interlace, field;
    for (int r = 0; r <= rounds; r++) {
        const double c = renderMs(ca) + renderMs(cb);
        const double i = renderMs(cm);
        const double f = renderMs(cf);
        if (r == 0) continue;
        copy.push_back(c);
        interlace.push_back(i);
        field.push_back(f);
    }
    std::printf("Interlace and Field on 2K 16-bit RGBA, one worker (median of %d)\n", rounds);
    std::printf("  two 2048x778 sources' copies   %8.2f ms\n", median(copy));
    std::printf("  Interlace merging them         %8.2f ms a frame\n", median(interlace));
    std::printf("  Field taking one back          %8.2f ms a frame (through Interlace)\n",
                median(field));
    delete ca;
    delete cb;
    delete cm;
    delete cf;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    timeInterlace(rounds * 3);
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
