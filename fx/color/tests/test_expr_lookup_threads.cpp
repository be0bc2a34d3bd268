// The expression lookups and LookupFile over the worker pool: one worker or eight give the
// same pixels at every depth, on strips taller and shorter than the worker count (split by
// columns), with the row skips untouched; float images through an expression stay on the
// calling thread.
#include "ZuiExprLookup.h"
#include "ZuiLookupFile.h"
#include "script_kit.h"

#include <functional>
#include <vector>

namespace {

class ExprLookupThreads : public ScriptThreadTest {};

TEST_F(ExprLookupThreads, OneWorkerOrEightMakeTheSameImage) {
    MessageCapture m;
    const std::string file = tmp / "bend.lut";
    writeFile(file, "# a bend\n0 0 0 1\n1.5 1 0.5 0.5\n2 2 2 0\n");
    const std::vector<std::pair<const char*, std::function<ZuiIPlug*(ZuiIPlug*)>>> cases = {
        {"Lookup", [](ZuiIPlug* in) { return Lookup(in, "x*x", "1-x", "x", "x*0.5"); }},
        {"LookupHSV", [](ZuiIPlug* in) { return LookupHSV(in, "x+0.25", "x*0.5", "x", "x"); }},
        {"LookupHLS", [](ZuiIPlug* in) { return LookupHLS(in, "x", "x*0.75", "1-x", "x"); }},
        // Folded into the lookup below it at 8 and 16 bits.
        {"chain",
         [](ZuiIPlug* in) {
             return Lookup(Lookup(in, "x*2", "x", "x", "x"), "1-x", "x", "x", "x");
         }},
        {"LookupFile", [&file](ZuiIPlug* in) { return LookupFile(in, file.c_str(), "rgba"); }},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.first) + " at " + std::to_string(bytes) + " bytes");
            ZuiIPlug* plate = KitGen("45", "19", std::to_string(bytes).c_str(), "31", "3", "3", "2",
                                     "40", "17", "0.5", "0.25", "0.75", "0.125", "2");
            ZuiIPlug* out = c.second(plate);
            for (int strip : {19, 3}) {
                WorkerPull pulled[2];
                for (int i = 0; i < 2; i++) {
                    pulled[i] = pullWithWorkers(out, ZuiIRect(0, 0, 45, 19), i == 0 ? 1 : 8, strip);
                    ASSERT_TRUE(pulled[i].complete);
                }
                EXPECT_EQ(pulled[1].color, pulled[0].color) << "strips of " << strip;
                EXPECT_EQ(pulled[1].depth, pulled[0].depth) << "strips of " << strip;
            }
            if (ZuiExprLookup* l = dynamic_cast<ZuiExprLookup*>(out->getOwner())) {
                EXPECT_EQ(l->isThreaded(), bytes != 4);
            }
        }
    EXPECT_EQ(m.text(), "");
}

} // namespace
