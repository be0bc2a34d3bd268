// The transition mixer registry: the list and find, the dissolve's node, macro mixers (what
// they yield, their messages, their lifetime) and the script functions.
#include "ZuiGrpFx.h"
#include "ZuiMixerType.h"

#include "script_kit.h"

#include <string>

namespace {

class MixerTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        dropMacros();
    }
    void TearDown() override {
        dropMacros();
        ScriptFxTest::TearDown();
    }
    // The first mixer destroyed deletes every macro mixer: a mixer made and destroyed here
    // leaves only the built-in one.
    static void dropMacros() { delete new ZuiMixerType(ZuiName("transient"), ZuiMixerType::Unlisted); }
};

TEST_F(MixerTest, ListAndFind) {
    EXPECT_STREQ(xfxMixerList(), "cut|dissolve");
    xfxDefMixer("wipe", "1;");
    xfxDefMixer("iris", "2;");
    EXPECT_STREQ(xfxMixerList(), "cut|dissolve|wipe|iris");
    ZuiMixerType* wipe = ZuiMixerType::find(ZuiName("wipe"));
    ASSERT_NE(wipe, nullptr);
    EXPECT_EQ(wipe->getName(), ZuiName("wipe"));
    EXPECT_EQ(wipe->getMacro(), ZuiName("1;"));
    EXPECT_EQ(wipe->getFlags(), unsigned(ZuiMixerType::Macro));
    // A second definition is listed again; find keeps the first.
    xfxDefMixer("wipe", "3;");
    EXPECT_STREQ(xfxMixerList(), "cut|dissolve|wipe|iris|wipe");
    EXPECT_EQ(ZuiMixerType::find(ZuiName("wipe")), wipe);
    // "cut" is no mixer; names are case-sensitive.
    EXPECT_EQ(ZuiMixerType::find(ZuiName("cut")), nullptr);
    EXPECT_EQ(ZuiMixerType::find(ZuiName("Dissolve")), nullptr);
    EXPECT_NE(ZuiMixerType::find(ZuiName("dissolve")), nullptr);
}

TEST_F(MixerTest, TheDissolveMakesAMixFollowingTheProgress) {
    ZuiNode* n = ZuiMixerType::find(ZuiName("dissolve"))->instantiate(top);
    ASSERT_NE(n, nullptr);
    n->setParent(top);
    EXPECT_EQ(n->className(), ZuiName("Dissolve"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Dissolve")), ZuiName("Mix"));
    EXPECT_NE(dynamic_cast<ZuiMix*>(n), nullptr);
    ZuiPlug* p = n->getPlug(ZuiName(ZuiMixerType::mixPercentNm));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n->getPlug(ZuiName("percent")), nullptr);
    EXPECT_STREQ(p->asExpr().text(), "HermiteV(x,1,[0,50,50]@0,[100,50,50]@100)");
}

TEST_F(MixerTest, MacroMixersYieldTheirFirstGroupOperator) {
    MessageCapture m;
    xfxDefMixer("groups", "image Half(image a) { a }\n"
                          "Half(KitGen(\"4\", \"4\", \"1\", \"15\"));\n"
                          "Half(KitGen(\"4\", \"4\", \"1\", \"15\"));\n");
    xfxDefMixer("plain", "KitGen(\"4\", \"4\", \"1\", \"15\");");
    xfxDefMixer("empty", "");
    const int before = top->getNbChildren();
    ZuiNode* g = ZuiMixerType::find(ZuiName("groups"))->instantiate(top);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(dynamic_cast<ZuiGrpFx*>(g), nullptr);
    // Everything was made under the parent; of the two groups the first is the mixer's node.
    std::vector<ZuiNode*> groups;
    for (int i = before; i < top->getNbChildren(); i++)
        if (dynamic_cast<ZuiGrpFx*>(top->getNthChild(i))) groups.push_back(top->getNthChild(i));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], g);
    const int made = top->getNbChildren();
    EXPECT_EQ(ZuiMixerType::find(ZuiName("plain"))->instantiate(top), nullptr);
    EXPECT_EQ(top->getNbChildren(), made + 1);
    EXPECT_EQ(ZuiMixerType::find(ZuiName("empty"))->instantiate(top), nullptr);
    EXPECT_EQ(m.text(), "");

    // Errors in the text are reported under the mixer's source name.
    xfxDefMixer("broken", "nosuchfunction(1);");
    EXPECT_EQ(ZuiMixerType::find(ZuiName("broken"))->instantiate(top), nullptr);
    EXPECT_NE(m.text().find("MixerInstantiation"), std::string::npos) << m.text();
}

TEST_F(MixerTest, MacroMixersAreDeletedOnceWhenTheFirstMixerGoes) {
    xfxDefMixer("a", "1;");
    xfxDefMixer("b", "2;");
    EXPECT_EQ(ZuiMixerType::macroCount(), 2);
    dropMacros();
    EXPECT_EQ(ZuiMixerType::macroCount(), 0);
    EXPECT_STREQ(xfxMixerList(), "cut|dissolve");
    // The built-in mixer stays registered.
    EXPECT_NE(ZuiMixerType::find(ZuiName("dissolve")), nullptr);
}

TEST_F(MixerTest, ScriptsCallBothFunctions) {
    MessageCapture m;
    load(doc, "xfxDefMixer(\"scripted\", \"1;\");\nxfxMixerList();\n");
    EXPECT_EQ(m.text(), "");
    EXPECT_NE(ZuiMixerType::find(ZuiName("scripted")), nullptr);
    EXPECT_STREQ(xfxMixerList(), "cut|dissolve|scripted");
}

} // namespace
