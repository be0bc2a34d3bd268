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
    const struct {
        const char* name;
        int active;
        std::function<ZuiIPlug*(ZuiPlug*)> make;
    } table[] = {
        {"Reorder bgraz", 31, [](ZuiPlug* i) { return Reorder(i, "bgraz"); }},
        {"Reorder lllar", 31, [](ZuiPlug* i) { return Reorder(i, "lllar"); }},
        {"Reorder zg1az", 14 | 16, [](ZuiPlug* i) { return Reorder(i, "zg1az"); }},
        {"Set rz", 31, [](ZuiPlug* i) { return Set(i, "rz", "0.25"); }},
        {"Set b on grey", 4 | 1, [](ZuiPlug* i) { return Set(i, "b", "0.75"); }},
        {"SetBGColor", 4 | 1, [](ZuiPlug* i) { return SetBGColor(i, "rgb", "1", "0", "0", "0", "0"); }},
        {"MDiv", 15, [](ZuiPlug* i) { return MDiv(i, "0"); }},
        {"MMult", 15, [](ZuiPlug* i) { return MMult(i, "1"); }},
        {"MMult without alpha", 14, [](ZuiPlug* i) { return MMult(i, "0"); }},
    };
    for (const auto& row : table)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(bytes) + " bytes");
            GenParams g;
            g.width = 97;
            g.height = 33;
            g.bytes = bytes;
            g.active = row.active;
            g.dod = ZuiIRect(5, 3, 90, 30);
            g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
            ZuiIPlug* out = row.make(makeGen(g)->getOut());
            std::vector<unsigned char> color[4];
            std::vector<float> depth[4];
            const int strips[4] = {33, 33, 3, 1};
            for (int k = 0; k < 4; k++) {
                ZuiThread::setMaxThread(k == 0 ? 1 : 8);
                Puller p(out);
                p.begin(ZuiIRect(0, 0, 97, 33), 31, 1, 2, 1);
                ASSERT_TRUE(p.pullAll(strips[k]));
                EXPECT_TRUE(p.sparesUntouched());
                color[k] = p.color;
                depth[k] = p.depth;
            }
            for (int k = 1; k < 4; k++) {
                EXPECT_EQ(color[k], color[0]) << "strips of " << strips[k];
                EXPECT_EQ(depth[k], depth[0]) << "strips of " << strips[k];
            }
        }
}

} // namespace
