// Bend and the displacement warps make the same image with one worker and with eight, at the
// three depths, at both qualities and for strips of several heights: an image taller than
// two cells, so that strips of one row release the cells behind them.
#include "ZuiBend.h"
#include "ZuiDisplaceX.h"
#include "ZuiIDisplace.h"
#include "script_kit.h"

#include <functional>

namespace {

class BendDisplaceThreads : public ScriptThreadTest {
public:
    // A displacement map of the pattern's float values in every channel.
    ZuiIPlug* map() {
        GenParams g;
        g.width = 61;
        g.height = 150;
        g.bytes = 4;
        g.active = 31;
        g.seed = 11;
        g.dod = ZuiIRect(0, 2, 55, 150);
        g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 0.5f);
        return makeGen(g)->getOut();
    }
};

TEST_F(BendDisplaceThreads, SameImageForAnyWorkerCount) {
    const struct {
        const char* name;
        std::function<ZuiIPlug*(BendDisplaceThreads*, ZuiIPlug*)> make;
    } cases[] = {
        {"bend -40..130 about 30, 70",
         [](BendDisplaceThreads*, ZuiIPlug* in) {
             return Bend(in, "30", "70", "-40", "130", "2");
         }},
        // Sources up to 75 rows from their pixels.
        {"bend 0..180 about 30, 75",
         [](BendDisplaceThreads*, ZuiIPlug* in) { return Bend(in, "30", "75", "0", "180", "1"); }},
        {"displace by red and green",
         [](BendDisplaceThreads* t, ZuiIPlug* in) {
             return IDisplace(in, t->map(), "6", "-4", "0.5", "0.25", "r", "g", "0", "0");
         }},
        {"displace up to 40 rows by green",
         [](BendDisplaceThreads* t, ZuiIPlug* in) {
             return IDisplace(in, t->map(), "0", "80", "0", "0.5", "", "g", "0", "0");
         }},
        {"displace by expressions of red and green",
         [](BendDisplaceThreads* t, ZuiIPlug* in) {
             return DisplaceX(in, t->map(), "2", "x+6*(r-0.5)", "y-3*g*g", "3", "3");
         }},
        {"displace by depth and alpha",
         [](BendDisplaceThreads* t, ZuiIPlug* in) {
             return IDisplace(in, t->map(), "3.5", "2", "0", "1", "z", "a", "1", "2");
         }},
    };
    for (const auto& row : cases)
        for (int bytes : {1, 2, 4})
            for (int quality : {0, 1}) {
                SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(bytes) +
                             " bytes, quality " + std::to_string(quality));
                GenParams g;
                g.width = 61;
                g.height = 150;
                g.bytes = bytes;
                g.active = 31;
                g.seed = 7;
                g.dod = ZuiIRect(5, 3, 56, 140);
                g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
                ZuiIPlug* out = row.make(this, makeGen(g)->getOut());
                ZuiSPlug* settings = static_cast<ZuiFx*>(out->getOwner())->getSettings();
                settings->quality()->set(quality);
                // Every pass computes: the node's image cache keeps nothing.
                settings->cacheMode()->set(0);
                expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 61, 150), {150, 150, 5, 1},
                                               true);
            }
}

} // namespace
