// ColorMatch and CCorrect change their strips on every worker at once: the same pixels from
// one worker and from eight, at every depth, whole frames and strips of a few rows.
#include "ZuiColorMatch.h"
#include "ZuxColorCorrect.h"
#include "fx_kit.h"
#include "script_kit.h"

#include <functional>
#include <string>

namespace {

class ColorLookupThreads : public ScriptThreadTest {};

TEST_F(ColorLookupThreads, OneWorkerOrEightMakeTheSameImage) {
    struct Case {
        const char* statement;
        std::function<void(ZuiNode*)> set;
    } const cases[] = {
        {"N = ColorMatch(G);\n",
         [](ZuiNode* n) {
             static_cast<ZuiColorMatch*>(n)->getRMidD()->set(0.6f);
             static_cast<ZuiColorMatch*>(n)->getGGamma()->set(0.7f);
             static_cast<ZuiColorMatch*>(n)->getAAdd()->set(-0.1f);
         }},
        {"N = CCorrect(G);\n",
         [](ZuiNode* n) {
             static_cast<ZuxColorCorrect*>(n)->getRLGain()->set(1.4f);
             static_cast<ZuxColorCorrect*>(n)->getBGamma()->set(1.3f);
             static_cast<ZuxColorCorrect*>(n)->getAHAdd()->set(0.2f);
         }},
    };
    for (const Case& c : cases)
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.statement) + " at " + std::to_string(bytes) + " bytes");
            load(doc, std::string("G = Color(97, 33, 1);\n") + c.statement);
            ZuiLookup* n = nodeOf<ZuiLookup>(doc, "N");
            ASSERT_NE(n, nullptr);
            c.set(n);
            n->getIn()->connect(makeGen(workerGenParams(bytes))->getOut());
            expectSameOnOneAndEightWorkers(n->getOut(), ZuiIRect(0, 0, 97, 33), {33, 33, 3, 1},
                                           false, 15);
        }
}

} // namespace
