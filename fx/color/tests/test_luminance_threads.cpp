// The colour-space converter and the luminance operators over the worker pool: one worker and
// eight make the same pixels, on strips of whole frames and on strips of fewer rows than
// workers (split by columns), at every depth.
#include "ZuiContrastLum.h"
#include "ZuiMonochrome.h"
#include "ZuiSaturation.h"
#include "ZuiSpace.h"
#include "fx_kit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class LuminanceThreadsTest : public FxTest {};

TEST_F(LuminanceThreadsTest, OneWorkerOrEightMakeTheSameImage) {
    expectSameForAnyWorkerCount({
        {"RGBToCMY", 31, [](ZuiPlug* i) { return RGBToCMY(i); }},
        {"CMYToRGB", 15, [](ZuiPlug* i) { return CMYToRGB(i); }},
        {"RGBToHSV grey", 4 | 1, [](ZuiPlug* i) { return RGBToHSV(i); }},
        {"HSVToRGB", 15, [](ZuiPlug* i) { return HSVToRGB(i); }},
        {"RGBToHLS", 31, [](ZuiPlug* i) { return RGBToHLS(i, "0.3", "0.59", "0.11"); }},
        {"HLSToRGB", 15, [](ZuiPlug* i) { return HLSToRGB(i, "0.2", "0.2", "0.6"); }},
        {"RGBToYUV", 15, [](ZuiPlug* i) { return RGBToYUV(i); }},
        {"YUVToRGB", 15, [](ZuiPlug* i) { return YUVToRGB(i); }},
        {"RGBToYIQ", 15, [](ZuiPlug* i) { return RGBToYIQ(i); }},
        {"YIQToRGB", 15, [](ZuiPlug* i) { return YIQToRGB(i); }},
        {"Saturation 0", 31, [](ZuiPlug* i) { return Saturation(i, "0"); }},
        {"Saturation 2.5", 15, [](ZuiPlug* i) { return Saturation(i, "2.5"); }},
        {"Luminance", 31, [](ZuiPlug* i) { return Luminance(i); }},
        {"Monochrome", 15, [](ZuiPlug* i) { return Monochrome(i, "1", "2", "1"); }},
        {"ContrastLum", 31, [](ZuiPlug* i) { return ContrastLum(i, "2", "0.4", "0.5"); }},
        {"ContrastLum grey", 4 | 1, [](ZuiPlug* i) { return ContrastLum(i, "-1.5", "0.5", "0"); }},
    });
}

} // namespace
