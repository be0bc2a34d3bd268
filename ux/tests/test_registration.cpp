// The registration functions: what they store and register, through the installed start-up
// declarations as the interface's scripts call them and straight from C, and how the
// controls read their int hints.
#include "ux_kit.h"

#include "ZuiTogglePCtrl.h"
#include "ZuiUIReg.h"
#include "ZuxDef.h"
#include "ZuxFrame.h"
#include "ZuxInit.h"

namespace registration_test {

ZuiName hint(const char* key) {
    return ZuiUIReg::instance().iref(ZuiName(key));
}

// The toggles: the path, then one state text per state; an empty path registers nothing, an
// empty state text stores no hint.
TEST(Registration, ToggleHintsAndBuilders) {
    const unsigned hintsBefore = ZuiUIReg::instance().nEntry();
    const size_t buildersBefore = ZuiTweekReg::pctrlFuncs().size();
    EXPECT_EQ(ux_kit::runRegistrations("xuxDefToggle(\"RegNode.a\");\n"
                                       "xuxDefToggle(\"\", \"lost.zui\");\n"
                                       "xuxDefToggle(\"RegNode.b\", \"s0.zui\", \"s1.zui|s1f.zui\", \"\");\n"
                                       "xuxDefExprToggle(\"RegNode.c\", \"e0.zui\");\n"
                                       "xuxDefExprToggle(\"\");\n"),
              "");
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("RegNode.a")), &ZuiTogglePCtrl::buildPCtrl);
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("RegNode.b")), &ZuiTogglePCtrl::buildPCtrl);
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("RegNode.c")), &ZuiETogglePCtrl::buildPCtrl);
    EXPECT_EQ(ZuiTweekReg::findPCtrlFunc(ZuiName("")), nullptr);
    EXPECT_EQ(ZuiTweekReg::pctrlFuncs().size(), buildersBefore + 3);
    EXPECT_TRUE(hint("RegNode.a.toggleState_0").isNull());
    EXPECT_STREQ(hint("RegNode.b.toggleState_0").text(), "s0.zui");
    EXPECT_STREQ(hint("RegNode.b.toggleState_1").text(), "s1.zui|s1f.zui");
    EXPECT_TRUE(hint("RegNode.b.toggleState_2").isNull());
    EXPECT_STREQ(hint("RegNode.c.toggleState_0").text(), "e0.zui");
    EXPECT_EQ(ZuiUIReg::instance().nEntry(), hintsBefore + 3);

    // The dump names each builder.
    const std::string dump = ZuiTest::dumpTree(nullptr);
    EXPECT_NE(dump.find("\nRegNode.a ZuiTogglePCtrl::buildPCtrl\nRegNode.b "
                        "ZuiTogglePCtrl::buildPCtrl\nRegNode.c ZuiETogglePCtrl::buildPCtrl\n"),
              std::string::npos)
        << dump;
}

// What each registration stores (ints as decimal text, an empty text nothing) and where it
// registers its builder; the load-time keys are there before any script runs.
TEST(Registration, HintsOfEveryControl) {
    EXPECT_EQ(ux_kit::runRegistrations(
                  "xuxDefBrowseCtrl(\"RegNode.file\", 12);\n"
                  "xuxDefButtonCtrl(\"RegNode.go\", 1, 0, \"\");\n"
                  "xuxDefButtonCtrl(\"RegNode.icon\", 0, 1, \"a.zui|b.zui\");\n"
                  "xuxDefMultiChoice(\"RegNode.menu\", \"a|b\", 1);\n"
                  "xuxDefNodeNameCtrl(\"RegNode.input\");\n"
                  "xuxDefRadioBtnCtrl(\"RegNode.five\", 1, 0, 1, \"0|Off\");\n"
                  "xuxDefRadioBtnOCtrl(\"RegNode.eight\", 0, 1, 0, \"0|a\", \"1|b\", \"2|c\", \"3|d\");\n"
                  "xuxDefTextCtrl(\"RegNode.note\", 0);\n"
                  "xuxDefTextCtrl(\"\", 1);\n"
                  "xuxDefTrackCtrl(\"\");\n"
                  "registerCurveFunc(\"regCurves\");\n"
                  "registerCurveFuncVisible(\"regShown\");\n"),
              "");
    const struct {
        const char* key;
        const char* value; // null: no hint
    } hints[] = {
        {"RegNode.file.browse", "12"},       {"RegNode.go.buttonLabel", "1"},
        {"RegNode.go.buttonalign", "0"},     {"RegNode.go.buttonIcons", nullptr},
        {"RegNode.icon.buttonIcons", "a.zui|b.zui"},
        {"RegNode.menu.multiChoice", "a|b"}, {"RegNode.menu.closeOnSelect", "1"},
        {"RegNode.five.useIcons", "1"},      {"RegNode.five.useLabel", "0"},
        {"RegNode.five.animatable", "1"},    {"RegNode.five.radioButton_0", "0|Off"},
        {"RegNode.five.radioButton_1", nullptr},
        {"RegNode.eight.radioButton_0", "0|a"}, {"RegNode.eight.radioButton_3", "3|d"},
        {"RegNode.eight.radioButton_4", nullptr}, {"RegNode.note.textAlign", "0"},
        {"textAlign", nullptr},
    };
    for (const auto& h : hints) {
        SCOPED_TRACE(h.key);
        if (h.value)
            EXPECT_STREQ(hint(h.key).text(), h.value);
        else
            EXPECT_TRUE(hint(h.key).isNull());
    }
    const std::string dump = ZuiTest::withoutOverlayFactories(ZuiTest::dumpTree(nullptr));
    const std::string pctrls = dump.substr(dump.find("[pctrls]"));
    EXPECT_EQ(pctrls,
              "[pctrls]\n"
              "\"\" ZuiTrackPCtrl::buildPCtrl\n"
              "Constraint.type ZuiConstraintTypePCtrl::buildPCtrl\n"
              "InputPCtrl ZuiNodeNamePCtrl::buildPCtrl\n"
              "RegNode.eight ZuiRadioPCtrl::buildBOPCtrl\n"
              "RegNode.file ZuiBrowsePCtrl::buildPCtrl\n"
              "RegNode.five ZuiRadioPCtrl::buildPCtrl\n"
              "RegNode.go ZuiButtonPCtrl::buildPCtrl\n"
              "RegNode.icon ZuiButtonPCtrl::buildPCtrl\n"
              "RegNode.input ZuiNodeNamePCtrl::buildPCtrl\n"
              "RegNode.menu ZuiDropMenuPCtrl::buildPCtrl\n"
              "RegNode.note ZuiTextPCtrl::buildPCtrl\n"
              "track ZuiTrackPCtrl::buildPCtrl\n"
              "[groups]\n"
              "curve builder=ZuiCurveCtrl::build\n"
              "regCurves builder=ZuiCurveCtrl::build\n"
              "regShown builder=ZuiCurveCtrl::buildVisible\n"
              "[overlays]\n");
}

// Called from C with fewer arguments than its fixed part, a registration is ignored with a warning
// and reads nothing past its count.
TEST(Registration, TooFewArgumentsAreIgnored) {
    const size_t buildersBefore = ZuiTweekReg::pctrlFuncs().size();
    MessageCapture messages;
    xuxDefToggle(0);
    xuxDefExprToggle(-1);
    xuxDefRadioBtnCtrl(4, "RegNode.short", 0, 1, 0);
    xuxDefRadioBtnOCtrl(0);
    EXPECT_EQ(messages.text(),
              "warning: xuxDefToggle: 0 arguments, a path at least is needed: nothing registered\n"
              "warning: xuxDefExprToggle: -1 arguments, a path at least is needed: nothing registered\n"
              "warning: xuxDefRadioBtnCtrl: 4 arguments, 5 at least are needed: nothing registered\n"
              "warning: xuxDefRadioBtnOCtrl: 0 arguments, 5 at least are needed: nothing registered\n");
    EXPECT_TRUE(hint("RegNode.short.useLabel").isNull());
    EXPECT_EQ(ZuiTweekReg::pctrlFuncs().size(), buildersBefore);
}

// initUX answers 0 and changes nothing.
TEST(Registration, InitUXChangesNothing) {
    const std::vector<std::string> builders = ZuiTweekReg::pctrlFuncs();
    const unsigned hints = ZuiUIReg::instance().nEntry();
    int status = -1;
    EXPECT_EQ(ux_kit::runRegistrations("initUX();\n", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(initUX(), 0);
    EXPECT_EQ(ZuiTweekReg::pctrlFuncs(), builders);
    EXPECT_EQ(ZuiUIReg::instance().nEntry(), hints);
}

// Int hints are read with "%i" (hexadecimal and octal too) or "%d"; a missing or unparsable
// hint leaves the default.
TEST(Registration, IntHints) {
    UxNode n;
    ZuiPlug* p = n.plug("p", ZuiPlug::IntType);
    const struct {
        const char* text; // null: no hint
        const char* format;
        int expected;
    } cases[] = {
        {"0x10", "%i", 16}, {"010", "%i", 8},  {"12", "%i", 12}, {"-3", "%i", -3},
        {"abc", "%i", 10},  {nullptr, "%i", 10}, {"0x1", "%i", 1}, {"0x1", "%d", 0},
        {"010", "%d", 10},  {"abc", "%d", 10},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " " + c.format);
        const ZuiName name = ZuiName::sprintf("intHint%d", i++);
        if (c.text) ZuiUIReg::def(ZuiName("UxNode.p"), ZuiName(c.text), name);
        EXPECT_EQ(ZuxFrame::hintInt(p, name, 10, c.format), c.expected);
    }
}

} // namespace registration_test
