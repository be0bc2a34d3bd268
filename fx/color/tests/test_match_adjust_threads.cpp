// Range matching, HSV adjustment and video-legal limiting over the worker pool: each makes
// the same image with one worker and with eight, at each depth, on strips taller and shorter
// than the worker count. RangeMatch reads its reference from the very output its Foreground
// reads, through one fan-out.
#include "ZuiAdjustHSV.h"
#include "ZuiRangeMatch.h"
#include "ZuiVideoSafe.h"
#include "capture.h"
#include "fx_kit.h"

namespace {

class MatchAdjustThreads : public FxTest {};

TEST_F(MatchAdjustThreads, OneWorkerOrEightMakeTheSameImage) {
    MessageCapture m; // the ranges RangeMatch prints
    expectSameForAnyWorkerCount({
        {"RangeMatch", 31,
         [](ZuiPlug* in) { return RangeMatch(in, in, "1", "1", "0.9", "0.1", "1", "0"); }},
        {"RangeMatch of the luminance", 15,
         [](ZuiPlug* in) { return RangeMatch(in, in, "1", "1", "0.9", "0.1", "1", "1"); }},
        {"AdjustHSV", 31,
         [](ZuiPlug* in) {
             return AdjustHSV(in, "0.1", "0.3", "0.1", "0.2", "1.5", "0.5", "0.2", "0.1", "0.2",
                              "1", "0.5", "-0.1", "0.2", "0.1", "1");
         }},
        {"VideoSafe, scaling", 31,
         [](ZuiPlug* in) { return VideoSafe(in, "0", "0", "60", "90", "1"); }},
        {"VideoSafe, desaturating", 15,
         [](ZuiPlug* in) { return VideoSafe(in, "1", "1", "50", "80", "2.2"); }},
    });
}

} // namespace
