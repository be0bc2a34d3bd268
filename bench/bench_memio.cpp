// A 2048x1556 16-bit frame from memory into memory: MemIn feeding MemOut, with all four
// channels (the rows go straight into the destination) and with three (packed rows through
// the conversion buffer), next to memcpy of the same bytes in the same run. The figures are
// medians over the rounds, in ms per frame.
//
// Usage: bench_memio [rounds] (default 15).
#include "ZuiMemIn.h"
#include "ZuiMemOut.h"
#include "frame_bench.h"

namespace {

// One frame through MemIn and MemOut: the output's render pass ends without a pull, so the
// end of the pass delivers every row.
void pass(ZuiMemOut* out) {
    out->bgnExec();
    ZuiNode::clearInterrupt();
    out->getOut()->enable()->set(1);
    out->endExec();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int w = 2048, h = 1556;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(1);
    std::printf("2048x1556 16-bit, MemIn to MemOut against memcpy of the same bytes, medians of "
                "%d rounds, ms per frame\n",
                rounds);
    std::printf("%-9s | %8s %8s %7s\n", "channels", "memio", "memcpy", "ratio");
    for (int channels : {4, 3}) {
        const size_t size = size_t(w) * size_t(h) * size_t(channels) * 2;
        std::vector<uint16_t> src(size / 2), dst(size / 2);
        for (size_t i = 0; i < src.size(); i++) src[i] = uint16_t(i * 2654435761u >> 16);
        ZuiMemIn* in = new ZuiMemIn;
        in->setParent(ZuiNode::getRoot());
        in->getCMemPtr()->set(static_cast<void*>(src.data()));
        in->getWidth()->set(w);
        in->getHeight()->set(h);
        in->getBytes()->set(2);
        in->getActive()->set(channels == 4 ? 15 : 14);
        in->getPacked()->set(channels == 4 ? 0 : 1);
        ZuiMemOut* out = new ZuiMemOut;
        out->setParent(ZuiNode::getRoot());
        out->getSettings()->render()->set(1);
        out->getIn()->connect(in->getOut());
        out->getCMemPtr()->set(static_cast<void*>(dst.data()));
        out->getWidth()->set(w);
        out->getHeight()->set(h);
        out->getBytes()->set(2);
        out->getMask()->set(channels == 4 ? 15 : 14);
        pass(out); // set-up, untimed
        if (std::memcmp(src.data(), dst.data(), size) != 0)
            std::fprintf(stderr, "%d channels: the frame did not come back\n", channels);
        std::vector<double> ours, copies;
        for (int round = 0; round < rounds; round++) {
            double t0 = now();
            pass(out);
            ours.push_back(now() - t0);
            t0 = now();
            std::memcpy(dst.data(), src.data(), size);
            copies.push_back(now() - t0);
        }
        const double o = median(ours), c = median(copies);
        std::printf("%-9d | %8.2f %8.2f %7.2f\n", channels, o, c, o / c);
        delete out;
        delete in;
    }
    return 0;
}
