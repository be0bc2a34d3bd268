// The channel operators on ten 2048x1556 16-bit RGBA frames, with one worker and with eight:
// Reorder "bgraz" (red and blue exchanged), MMult (premultiply) and MDiv (unpremultiply),
// next to `oiiotool --ch B,G,R,A`, `--premult` and `--unpremult` on the same ten frames in
// the same run.
//
// Our operators run in-process: an in-memory source node feeds them and a consumer pulls the
// whole output in strips of its best height, ten times. oiiotool reads the ten frames from
// uncompressed 16-bit TIFFs and writes its results in one command, so it is also timed
// copying the frames unchanged, and its time less that copy is reported as well.
// Configurations run in turn, round after round; the figures are medians over the rounds.
//
// Usage: bench_channels [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiMDiv.h"
#include "ZuiMMult.h"
#include "ZuiReorder.h"
#include "frame_bench.h"

namespace {

ZuiIPlug* swapRedBlue(ZuiPlug* in) {
    return Reorder(in, "bgraz");
}
ZuiIPlug* premultiply(ZuiPlug* in) {
    return MMult(in, "0");
}
ZuiIPlug* unpremultiply(ZuiPlug* in) {
    return MDiv(in, "1");
}

} // namespace

int main(int argc, char** argv) {
    return timeBesideOiiotool({{"Reorder bgraz", swapRedBlue, {"--ch", "B,G,R,A"}},
                               {"MMult", premultiply, {"--premult"}},
                               {"MDiv", unpremultiply, {"--unpremult"}}},
                              argc, argv);
}
