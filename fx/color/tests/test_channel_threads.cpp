// The channel operators over the worker pool: Reorder, Set, SetBGColor, MDiv and MMult make
// the same pixels with one worker and with eight, on strips of whole frames and on strips of
// fewer rows than workers (split by columns), at every depth.
#include "ZuiMDiv.h"
#include "ZuiMMult.h"
#include "ZuiReorder.h"
#include "ZuiSet.h"
#include "ZuiSetBGColor.h"
#include "fx_kit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class ChannelThreadsTest : public FxTest {};

TEST_F(ChannelThreadsTest, OneWorkerOrEightMakeTheSameImage) {
    expectSameForAnyWorkerCount({
        {"Reorder bgraz", 31, [](ZuiPlug* i) { return Reorder(i, "bgraz"); }},
        {"Reorder lllar", 31, [](ZuiPlug* i) { return Reorder(i, "lllar"); }},
        {"Reorder zg1az", 14 | 16, [](ZuiPlug* i) { return Reorder(i, "zg1az"); }},
        {"Set rz", 31, [](ZuiPlug* i) { return Set(i, "rz", "0.25"); }},
        {"Set b on grey", 4 | 1, [](ZuiPlug* i) { return Set(i, "b", "0.75"); }},
        {"SetBGColor", 4 | 1, [](ZuiPlug* i) { return SetBGColor(i, "rgb", "1", "0", "0", "0", "0"); }},
        {"MDiv", 15, [](ZuiPlug* i) { return MDiv(i, "0"); }},
        {"MMult", 15, [](ZuiPlug* i) { return MMult(i, "1"); }},
        {"MMult without alpha", 14, [](ZuiPlug* i) { return MMult(i, "0"); }},
    });
}

} // namespace
