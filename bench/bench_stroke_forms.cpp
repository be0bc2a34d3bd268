// The paint strokes' saved texts: 1000 strokes of 200 points (random walks, one key each)
// encoded as a script keeps them and decoded again, compressed (the binary form deflated and
// written as digits) and plain (the text form with two decimals). Figures: ms for the 1000
// strokes each way (median of the rounds), and the size of the texts over the size of the
// binary forms. The machine is shared: figures are indicative.
//
// Usage: bench_stroke_forms [rounds] (default 5).
#include "ZuiBData.h"
#include "frame_bench.h"
#include "paint_bench.h"

#include <cmath>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    BenchDocument bench;
    ZuiRetoucher* node = new ZuiRetoucher;
    node->setParent(ZuiNode::getRoot());
    std::mt19937 random(21);
    long long binary = 0;
    for (int i = 0; i < 1000; i++) {
        ZuiRStroke* s =
            addWalkStroke(node, random, [](int k) { return 0.5f + 0.5f * std::sin(k * 0.1f); });
        binary += s->getSize();
    }
    std::printf("1000 strokes of 200 points, %lld bytes of binary forms; ms (median of %d)\n",
                binary, rounds);
    for (int compressed : {1, 0}) {
        node->compressSave->set(compressed);
        std::vector<double> enc, dec;
        long long chars = 0;
        for (int r = 0; r < rounds; r++) {
            std::vector<char*> texts;
            double t0 = now();
            for (ZuiRStroke* s : node->strokes) texts.push_back(node->compressStroke(s));
            enc.push_back(now() - t0);
            chars = 0;
            for (char* t : texts) chars += (long long)std::strlen(t);
            t0 = now();
            for (char* t : texts) delete node->decompressStroke(t);
            dec.push_back(now() - t0);
            for (char* t : texts) std::free(t);
        }
        std::printf("%-11s encode %8.1f  decode %8.1f  text %lld characters, %.2f of the binary size\n",
                    compressed ? "compressed" : "plain", median(enc), median(dec), chars,
                    double(chars) / double(binary));
    }
    delete node;
    return 0;
}
