// The plug-in object: loading the library lists it under one blank and declares its nine
// script functions in the global scope with their arguments.
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiType.h"
#include "ZuxPlugin.h"
#include "capture.h"
#include "script_kit.h"

namespace {

TEST(RotoPlugin, ListedUnderOneBlankWithItsNineFunctions) {
    int named = 0;
    for (const ZuxPlugin* p : ZuxPlugin::getPlugins()) named += p->getName() == ZuiName(" ");
    EXPECT_EQ(named, 1);
    struct Case {
        const char* name;
        int nArgs;
        bool counted;
    } cases[] = {{"registerGBFunc", 1, false}, {"registerXYFunc", 1, false},
                 {"RotoShape", 15, true},      {"ColorMatch", 43, false},
                 {"AddMix", 6, false},         {"HueCurves", 10, false},
                 {"CHue", 10, false},          {"HueKey", 13, false},
                 {"CCorrect", 67, false}};
    for (const Case& c : cases) {
        ZuiSymbol* s = ZuiScope::getGlobal()->find(ZuiName(c.name), ZuiScope::Functions, 1, nullptr);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->type.getNbArg(), c.nArgs) << c.name;
        EXPECT_EQ(s->type.isCntArg() != 0, c.counted) << c.name;
    }
}

class RotoPluginScript : public ScriptFxTest {};

// A fourteenth argument of HueKey is one too many: the trailing comma of its declaration adds
// none. RotoShape takes any number of further texts.
TEST_F(RotoPluginScript, ArgumentCounts) {
    MessageCapture m;
    load(doc, "x = HueKey(0, 0, 0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1, 1, 1, 0, 0);\n");
    EXPECT_NE(m.text().find("too many arguments for function HueKey"), std::string::npos)
        << m.text();
}

} // namespace
