// AddMix blended by every worker at once: the same bytes from one worker and from eight, at
// every depth, with and without preMultiplied, in strips of the whole frame and in strips of
// fewer rows than workers (shared by columns).
#include "ZuiAddMix.h"
#include "fx_kit.h"
#include "script_kit.h"

namespace {

class AddMixThreads : public ScriptThreadTest {};

TEST_F(AddMixThreads, OneWorkerOrEightMakeTheSameImage) {
    for (int bytes : {1, 2, 4})
        for (const char* pre : {"0", "1"}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, preMultiplied " + pre);
            GenParams g;
            g.width = 97;
            g.height = 33;
            g.bytes = bytes;
            g.dod = ZuiIRect(5, 3, 90, 30);
            TestGen* f = makeGen(g);
            g.seed = 5;
            g.dod = ZuiIRect(0, 10, 97, 33);
            TestGen* b = makeGen(g);
            ZuiIPlug* out = AddMix(f->getOut(), b->getOut(), "1", pre,
                                   "\"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\"", "x*x");
            // Each strip height on its own: a strip wholly outside one input's domain passes
            // the other input through, where a taller strip mixes.
            for (int rows : {33, 3, 1})
                expectSameOnOneAndEightWorkers(out, ZuiIRect(0, 0, 97, 33), {rows, rows}, false,
                                               15);
        }
}

} // namespace
