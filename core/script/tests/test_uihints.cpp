// The UI-hint registry: the keys hints are stored under, replacement, the look-up of a node's
// and of a plug's hints, and the alias chain that a group's exposed plugs make.
#include "ZuiUIReg.h"
#include "graph_fixtures.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ZuiId I = ZuiPlug::IntType, S = ZuiPlug::StringType;
const ZuiName none;

TEST(UIHints, DefStoresUnderTheJoinedKey) {
    ZuiUIReg& reg = ZuiUIReg::instance();
    TestNode fileIn("FileIn");
    ZuiPlug* imageName = fileIn.add("imageName", S);

    EXPECT_EQ(ZuiUIReg::def(N("FileIn.imageName"), N("1"), N("browse")), N("FileIn.imageName"));
    EXPECT_EQ(reg.iref(N("FileIn.imageName.browse")), N("1"));
    EXPECT_EQ(ZuiUIReg::ref(imageName, N("browse")), N("1"));

    // An empty hint leaves the key as it is.
    ZuiUIReg::def(N("FileIn.imageName"), N("text"), none);
    EXPECT_EQ(reg.iref(N("FileIn.imageName")), N("text"));
    EXPECT_EQ(ZuiUIReg::ref(imageName, none), N("text"));

    // A node's hint: its class name and the hint name.
    ZuiUIReg::def(N("FileIn"), N("fileIn.icon"), N("icon"));
    EXPECT_EQ(ZuiUIReg::ref(&fileIn, N("icon")), N("fileIn.icon"));
    EXPECT_EQ(ZuiUIReg::ref(&fileIn, N("label")), none);
}

TEST(UIHints, NullKeysAndValuesStoreNothing) {
    ZuiUIReg& reg = ZuiUIReg::instance();
    unsigned entries = reg.nEntry();
    EXPECT_EQ(ZuiUIReg::def(none, N("v"), N("nullKey")), none);
    EXPECT_EQ(ZuiUIReg::def(N("NoValue.plug"), none, N("h")), N("NoValue.plug"));
    EXPECT_EQ(reg.nEntry(), entries);
    EXPECT_EQ(reg.iref(N("nullKey")), none);
    EXPECT_EQ(reg.iref(N("NoValue.plug.h")), none);

    // Nothing to ask about, or nothing stored: the null name.
    EXPECT_EQ(ZuiUIReg::ref(static_cast<const ZuiPlug*>(nullptr), N("h")), none);
    EXPECT_EQ(ZuiUIReg::ref(static_cast<const ZuiNode*>(nullptr), N("h")), none);
    TestNode n("NeverHinted");
    EXPECT_EQ(ZuiUIReg::ref(n.add("p", I), N("h")), none);
}

TEST(UIHints, ASecondDefReplacesTheValue) {
    ZuiUIReg& reg = ZuiUIReg::instance();
    unsigned entries = reg.nEntry();
    ZuiUIReg::def(N("Replaced.plug"), N("first"), N("label"));
    ZuiUIReg::def(N("Replaced.plug"), N("second"), N("label"));
    EXPECT_EQ(reg.nEntry(), entries + 1);
    EXPECT_EQ(reg.iref(N("Replaced.plug.label")), N("second"));
}

TEST(UIHints, ARegistryHoldsManyKeysAcrossItsBuckets) {
    ZuiUIReg reg;
    EXPECT_EQ(reg.iref(N("anything")), none);
    const int n = 3 * int(ZuiUIReg::nBucket) + 11; // every chain longer than one entry
    for (int i = 0; i < n; i++) reg.idef(ZuiName::sprintf("Node%d.plug", i), ZuiName::getString(i));
    for (int i = 0; i < n; i += 2)
        reg.idef(ZuiName::sprintf("Node%d.plug", i), ZuiName::getString(-i));
    EXPECT_EQ(reg.nEntry(), unsigned(n));
    for (int i = 0; i < n; i++)
        EXPECT_EQ(reg.iref(ZuiName::sprintf("Node%d.plug", i)), ZuiName::getString(i % 2 ? i : -i))
            << i;
    EXPECT_EQ(reg.iref(ZuiName::sprintf("Node%d.plug", n)), none);
}

// An inner operator's plug exposed on its group by an alias, and the hints that the look-up
// finds in turn: under the inner class, under the group's class, under the plug name alone.
TEST(UIHints, AnAliasIsLookedUpInnerFirstThenItsGroupThenByName) {
    TestNode group("HintGroup");
    TestNode inner("HintInner");
    ZuiPlug* size = inner.add("hintSize", I);
    ZuiPlug* alias = group.add("exposedSize", I);
    ASSERT_EQ(alias->connect(size), 0);
    alias->setFlag(ZuiPlug::Forward | ZuiPlug::Control, 1);

    EXPECT_EQ(ZuiUIReg::ref(alias, N("widget")), none);
    ZuiUIReg::def(N("hintSize"), N("by name"), N("widget"));
    EXPECT_EQ(ZuiUIReg::ref(alias, N("widget")), N("by name"));
    // The group's class with the inner plug's name, not the alias's own name.
    ZuiUIReg::def(N("HintGroup.exposedSize"), N("alias name"), N("widget"));
    EXPECT_EQ(ZuiUIReg::ref(alias, N("widget")), N("by name"));
    ZuiUIReg::def(N("HintGroup.hintSize"), N("group"), N("widget"));
    EXPECT_EQ(ZuiUIReg::ref(alias, N("widget")), N("group"));
    ZuiUIReg::def(N("HintInner.hintSize"), N("inner"), N("widget"));
    EXPECT_EQ(ZuiUIReg::ref(alias, N("widget")), N("inner"));
    EXPECT_EQ(ZuiUIReg::ref(size, N("widget")), N("inner"));

    // A plug of another class that is no alias finds only the hint by name.
    TestNode other("HintOther");
    ZuiPlug* plain = other.add("hintSize", I);
    EXPECT_EQ(ZuiUIReg::ref(plain, N("widget")), N("by name"));
    // Nor does one carrying the alias flag with nothing behind it.
    plain->setFlag(ZuiPlug::Forward, 1);
    EXPECT_EQ(ZuiUIReg::ref(plain, N("widget")), N("by name"));
}

// Which alias of a two-step chain (outer -> middle -> inner plug) lends its class: the first
// one that is not a control, else the last one before the inner plug.
TEST(UIHints, TheAliasAskedIsTheFirstThatIsNotAControl) {
    ZuiUIReg::def(N("ChainOuter.chainPlug"), N("outer"), N("h"));
    ZuiUIReg::def(N("ChainMiddle.chainPlug"), N("middle"), N("h"));
    const unsigned F = ZuiPlug::Forward, C = ZuiPlug::Control;
    struct Case {
        unsigned outer, middle;
        const char* expected;
    } cases[] = {
        {F | C, F | C, "middle"},
        {F, F | C, "outer"},
        {F | C, F, "middle"},
        {F, F, "outer"},
        // The outer plug is no alias: it is the plug looked up.
        {0, F | C, none.text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outer) + "/" + std::to_string(c.middle));
        TestNode outerNode("ChainOuter"), middleNode("ChainMiddle"), innerNode("ChainInner");
        ZuiPlug* inner = innerNode.add("chainPlug", I);
        ZuiPlug* middle = middleNode.add("middlePlug", I);
        ZuiPlug* outer = outerNode.add("outerPlug", I);
        ASSERT_EQ(middle->connect(inner), 0);
        ASSERT_EQ(outer->connect(middle), 0);
        if (c.middle) middle->setFlag(c.middle, 1);
        if (c.outer) outer->setFlag(c.outer, 1);
        EXPECT_EQ(ZuiUIReg::ref(outer, N("h")), N(c.expected));
    }
}

} // namespace
