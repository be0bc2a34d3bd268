// The colour spaces and luminance operators on ten 2048x1556 16-bit RGBA frames, with one
// worker and with eight: Luminance, Saturation 0.5 and the HSV, HLS and YIQ conversions, next
// to `oiiotool --chsum:weight=0.3,0.59,0.11,0` and `--saturate 0.5` on the same ten frames in
// the same run (the conversions have no oiiotool counterpart and are timed alone).
//
// Our operators run in-process: an in-memory source node feeds them and a consumer pulls the
// whole output in strips of its best height, ten times. oiiotool reads the ten frames from
// uncompressed 16-bit TIFFs and writes its results in one command, so it is also timed
// copying the frames unchanged, and its time less that copy is reported as well.
// Configurations run in turn, round after round; the figures are medians over the rounds.
//
// Usage: bench_luminance [rounds [ours]] (default 5 rounds; "ours" runs no tool).
#include "ZuiMonochrome.h"
#include "ZuiSaturation.h"
#include "ZuiSpace.h"
#include "frame_bench.h"

namespace {

ZuiIPlug* luminanceOf(ZuiPlug* in) {
    return Luminance(in);
}
ZuiIPlug* halfSaturation(ZuiPlug* in) {
    return Saturation(in, "0.5");
}
ZuiIPlug* toHsv(ZuiPlug* in) {
    return RGBToHSV(in);
}
ZuiIPlug* toHls(ZuiPlug* in) {
    return RGBToHLS(in, "0.3", "0.59", "0.11");
}
ZuiIPlug* toYiq(ZuiPlug* in) {
    return RGBToYIQ(in);
}

} // namespace

int main(int argc, char** argv) {
    return timeBesideOiiotool({{"Luminance", luminanceOf, {"--chsum:weight=0.3,0.59,0.11,0"}},
                               {"Saturation .5", halfSaturation, {"--saturate", "0.5"}},
                               {"RGBToHSV", toHsv, {}},
                               {"RGBToHLS", toHls, {}},
                               {"RGBToYIQ", toYiq, {}}},
                              argc, argv);
}
