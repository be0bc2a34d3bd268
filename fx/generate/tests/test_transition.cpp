// Transition and Append: the branch shown and the mix position over the cases of two clips'
// ranges, the output's range and identity, the mixers and their controls and warnings, the
// overlap sliding the second clip's inputs, clips read through one input, and the saved
// statements.
#include "ZuiColor.h"
#include "ZuiGlobals.h"
#include "ZuiMix.h"
#include "ZuiMixerType.h"
#include "ZuiTimeX.h"
#include "ZuiTransition.h"

#include "script_kit.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

class TransitionTest : public ScriptFxTest {
protected:
    // Two coloured clips, A red over [a1, a2) and B green over [b1, b2), and the statements
    // that follow.
    ZuiTransition* clips(float a1, float a2, float b1, float b2, const std::string& rest) {
        load(doc, "A = Color(8, 4, 1, 1, 0, 0, 1);\nIRetime(A, 0, " + num(a1) + ", " + num(a2) +
                      ", \"Black\", \"Black\");\n"
                      "B = Color(8, 4, 1, 0, 1, 0, 1);\nIRetime(B, 0, " + num(b1) + ", " + num(b2) +
                      ", \"Black\", \"Black\");\n" + rest);
        return transition("T");
    }
    ZuiTransition* transition(const char* name) {
        ZuiIPlug* out = outOf(doc, name);
        return out ? dynamic_cast<ZuiTransition*>(out->getOwner()) : nullptr;
    }
    static std::string num(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    // The branch and the mix position at time t, as a render's pass would find them.
    static int branchAt(ZuiTransition* t, float time) {
        t->getOut()->time()->set(time);
        t->getOut()->getCacheId();
        return t->getCurrentBranch()->asInt();
    }
    static float xAt(ZuiTransition* t, float time) {
        t->getOut()->time()->set(time);
        return t->getX()->asFloat();
    }
};

TEST_F(TransitionTest, OneClipOrNone) {
    load(doc, "A = Color(8, 4, 1, 1, 0, 0, 1);\nIRetime(A, 0, 1, 51, \"Black\", \"Black\");\n"
              "T1 = Transition(A, 0, 0, \"cut\");\nT2 = Transition(0, A, 0, \"cut\");\n"
              "T0 = Transition(0, 0, 0, \"cut\");\n");
    ZuiTransition* t1 = transition("T1");
    ZuiTransition* t2 = transition("T2");
    ZuiTransition* t0 = transition("T0");
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(branchAt(t1, 10), 0);
    EXPECT_EQ(xAt(t1, 10), 0.0f);
    EXPECT_EQ(t1->getOut()->getTimeRange(), ZuiTimeRange(1, 51));
    EXPECT_EQ(branchAt(t2, 10), 1);
    EXPECT_EQ(xAt(t2, 10), 100.0f);
    EXPECT_EQ(t2->getOut()->getTimeRange(), ZuiTimeRange(1, 51));
    EXPECT_EQ(branchAt(t0, 10), 0);
    EXPECT_EQ(t0->getOut()->getTimeRange(), ZuiTimeRange::nullTimeRange);
}

TEST_F(TransitionTest, BranchesAndPositionsOverTheCases) {
    struct Case {
        const char* what;
        float a1, a2, b1, b2;
        const char* mixer;
        float t;
        int branch;
        float x;
    };
    const Case cases[] = {
        {"cut, first clip", 1, 51, 41, 81, "cut", 40, 0, 0},
        {"cut, second clip", 1, 51, 41, 81, "cut", 41, 1, 100},
        {"cut, after the first", 1, 51, 41, 81, "cut", 60, 1, 100},
        {"dissolve, start", 1, 51, 41, 81, "dissolve", 41, 2, 0},
        {"dissolve, middle", 1, 51, 41, 81, "dissolve", 46, 2, 50},
        {"dissolve, end", 1, 51, 41, 81, "dissolve", 50, 2, 90},
        {"dissolve, first alone", 1, 51, 41, 81, "dissolve", 30, 0, 0},
        {"inside: in point", 1, 101, 41, 61, "dissolve", 41, 2, 0},
        {"inside: middle", 1, 101, 41, 61, "dissolve", 51, 2, 100},
        {"inside: out", 1, 101, 41, 61, "dissolve", 56, 2, 50},
        {"before both", 10, 20, 5, 15, "cut", 2, 1, 100},
        {"after both, equal outs", 10, 20, 5, 20, "cut", 30, 1, 0},
        {"after both", 10, 30, 5, 20, "cut", 40, 0, 0},
        {"in a gap", 1, 10, 20, 30, "cut", 15, 0, 0},
        {"touching, before", 1, 10, 10, 20, "dissolve", 9, 0, 0},
        {"touching, after", 1, 10, 10, 20, "dissolve", 10, 1, 100},
        // The first clip starting later: the reverse.
        {"touching, reversed, before", 10, 20, 1, 10, "dissolve", 9, 1, 100},
        {"touching, reversed, after", 10, 20, 1, 10, "dissolve", 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZuiTransition* t = clips(c.a1, c.a2, c.b1, c.b2,
                                 std::string("T = Transition(A, B, ") + num(c.a2 - c.b1) + ", \"" +
                                     c.mixer + "\");\n");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(branchAt(t, c.t), c.branch);
        EXPECT_NEAR(xAt(t, c.t), c.x, 1e-3);
        EXPECT_EQ(t->getOut()->getTimeRange(),
                  ZuiTimeRange(std::min(c.a1, c.b1), std::max(c.a2, c.b2)));
    }
}

TEST_F(TransitionTest, TheShownBranchIsTheImage) {
    ZuiTransition* t = clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"dissolve\", 0, 50, \"rgba\");\n"
                                              "M = Mix(A, B, 0, 50, \"rgba\");\n");
    ASSERT_NE(t, nullptr);
    // The controls of the dissolve, from the further arguments.
    std::vector<std::string> names;
    for (ZuiPlug* c : t->getControls()) names.push_back(c->getName().text());
    EXPECT_EQ(names, (std::vector<std::string>{"clipMode", "mixPercent", "channels"}));
    EXPECT_EQ(t->getPlug(ZuiName("mixPercent"))->asFloat(), 50.0f);
    EXPECT_EQ(t->getPlug(ZuiName("channels"))->asString(), ZuiName("rgba"));
    for (float time : {20.0f, 46.0f, 60.0f}) {
        SCOPED_TRACE(time);
        ZuiIPlug* want = time == 20 ? outOf(doc, "A") : time == 60 ? outOf(doc, "B") : outOf(doc, "M");
        Puller a(t->getOut()), b(want);
        a.begin(ZuiIRect(0, 0, 8, 4), 15, time);
        b.begin(ZuiIRect(0, 0, 8, 4), 15, time);
        // As a render's pass starts: the branch of the time is chosen.
        t->bgnExec();
        ASSERT_TRUE(a.pullAll());
        ASSERT_TRUE(b.pullAll());
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(t->getOut()->getCacheId(), want->getCacheId());
    }
}

// A macro mixer's group operator is built with its controls and shown inside both clips.
TEST_F(TransitionTest, AMacroMixerIsBuiltAndShown) {
    xfxDefMixer("blend", "image Blend(image a, image b, float mixPercent) "
                         "{ Mix(a, b, 0, mixPercent, \"rgba\") }\nBlend(Color(8, 4, 1), Color(8, 4, 1), 25);\n");
    MessageCapture m;
    ZuiTransition* t = clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"blend\");\n"
                                              "M = Mix(A, B, 0, 25, \"rgba\");\n");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getMixerNode(), nullptr);
    EXPECT_EQ(m.text(), "");
    std::vector<std::string> names;
    for (ZuiPlug* c : t->getControls()) names.push_back(c->getName().text());
    EXPECT_EQ(names, (std::vector<std::string>{"mixPercent"}));
    Puller a(t->getOut()), b(outOf(doc, "M"));
    a.begin(ZuiIRect(0, 0, 8, 4), 15, 46);
    b.begin(ZuiIRect(0, 0, 8, 4), 15, 46);
    t->bgnExec();
    EXPECT_EQ(t->getCurrentBranch()->asInt(), 2);
    ASSERT_TRUE(a.pullAll());
    ASSERT_TRUE(b.pullAll());
    EXPECT_EQ(a.color, b.color);
    delete new ZuiMixerType(ZuiName("transient"), ZuiMixerType::Unlisted);
}

// Setting texts not yet taken by a mixer's controls wait for the next mixer.
TEST_F(TransitionTest, PendingSettingsWaitForTheNextMixer) {
    MessageCapture m;
    ZuiTransition* t = clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"nosuch\", 1, 30, \"rgb\");\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getControls().getCount(), 0u);
    t->getMixerName()->set("dissolve");
    std::vector<std::string> names;
    for (ZuiPlug* c : t->getControls()) names.push_back(c->getName().text());
    EXPECT_EQ(names, (std::vector<std::string>{"clipMode", "mixPercent", "channels"}));
    EXPECT_EQ(t->getPlug(ZuiName("clipMode"))->asInt(), 1);
    EXPECT_EQ(t->getPlug(ZuiName("mixPercent"))->asFloat(), 30.0f);
    EXPECT_EQ(t->getPlug(ZuiName("channels"))->asString(), ZuiName("rgb"));
}

// With its own curve, the dissolve at the middle of the overlap is Mix at 50 percent.
TEST_F(TransitionTest, TheDissolveCurveCrossesFiftyInTheMiddle) {
    ZuiTransition* t = clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"dissolve\");\n"
                                              "M = Mix(A, B, 0, 50, \"rgba\");\n");
    ASSERT_NE(t, nullptr);
    Puller a(t->getOut()), b(outOf(doc, "M"));
    a.begin(ZuiIRect(0, 0, 8, 4), 15, 46);
    b.begin(ZuiIRect(0, 0, 8, 4), 15, 46);
    t->bgnExec();
    ASSERT_TRUE(a.pullAll());
    ASSERT_TRUE(b.pullAll());
    EXPECT_EQ(a.color, b.color);
}

TEST_F(TransitionTest, MixersTheirWarningsAndControls) {
    MessageCapture m;
    ZuiTransition* t = clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"nosuch\");\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(m.text(), "warning: nosuch:  invalid mixer.\n");
    EXPECT_EQ(t->getMixerNode(), nullptr);
    // A macro mixer that makes nothing, one without inputs and percentage.
    xfxDefMixer("nothing", "1;");
    xfxDefMixer("bare", "image Bare() { KitGen(\"8\", \"4\", \"1\", \"15\") } Bare();");
    t->getMixerName()->set("nothing");
    EXPECT_EQ(m.text(), "warning: nosuch:  invalid mixer.\n"
                        "warning: nothing:  could not instantiate mixer.\n");
    t->getMixerName()->set("bare");
    ASSERT_NE(t->getMixerNode(), nullptr);
    EXPECT_NE(m.text().find("warning: bare:  mixer does not have a mixPercent parameter\n"
                            "warning: bare:  mixer does not have two inputs and an output\n"),
              std::string::npos)
        << m.text();

    // A new mixer replaces the controls; the same name again keeps the mixer and its controls.
    t->getMixerName()->set("dissolve");
    ZuiNode* dissolve = t->getMixerNode();
    ASSERT_NE(dissolve, nullptr);
    EXPECT_EQ(t->getControls().getCount(), 3u);
    t->getMixerType()->unset();
    t->getMixerType()->asVoid();
    t->getMixerName()->set("dissolve");
    EXPECT_EQ(t->getMixerNode(), dissolve);
    EXPECT_EQ(t->getControls().getCount(), 3u);
    t->getMixerName()->set("cut");
    EXPECT_EQ(t->getMixerNode(), nullptr);
    EXPECT_EQ(t->getControls().getCount(), 0u);
    delete new ZuiMixerType(ZuiName("transient"), ZuiMixerType::Unlisted);
}

// The texts after the mixer's name are the controls of the mixer built, which no row of
// Transition's own table states (its declaration ends in "...."): the dissolve's are the
// texts of Mix's form, in order, its percentage under the name "mixPercent". Each text
// reaches the control of its row's name and the mixer's plug behind it; a text not given
// leaves the row's default.
TEST_F(TransitionTest, TextsReachTheDissolvesControlsInTheOrderOfItsTable) {
    const auto* mix = static_cast<const ZuiCreatorForm*>(dlsym(RTLD_DEFAULT, "zuiFormMix"));
    ASSERT_NE(mix, nullptr);
    ASSERT_NE(mix->rows, nullptr);
    std::vector<const ZuiPlugSpec*> rows;
    for (const ZuiPlugSpec* r = mix->rows; r->id; r++)
        if (r->type != ZuiPlugSpec::Image) rows.push_back(r);
    ASSERT_GE(rows.size(), 3u);
    auto textOf = [](ZuiPlug* p) {
        const ZuiName s = p->getType() == ZuiPlug::StringType ? p->asString() : p->asExpr();
        return std::string(s.isNull() ? "" : s.text());
    };
    // Every text given; then all but the last, which keeps its default.
    for (size_t given : {rows.size(), rows.size() - 1}) {
        SCOPED_TRACE(std::to_string(given) + " texts");
        std::string call = "T = Transition(A, B, 10, \"dissolve\"";
        std::vector<std::string> marks;
        for (size_t i = 0; i < given; i++) {
            marks.push_back(rows[i]->type == ZuiPlugSpec::String ? "rgb" : std::to_string(i + 1));
            call += ", \"" + marks.back() + "\"";
        }
        // A document of its own for each call.
        delete doc;
        doc = new ZuiScript;
        MessageCapture m;
        ZuiTransition* t = clips(1, 51, 41, 81, call + ");\n");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(m.text(), "");
        ASSERT_NE(t->getMixerNode(), nullptr);
        EXPECT_EQ(t->getControls().getCount(), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            const std::string name = std::string(rows[i]->name) == "percent"
                                         ? std::string(ZuiMixerType::mixPercentNm)
                                         : std::string(rows[i]->name);
            ZuiPlug* control = i < t->getControls().getCount() ? t->getControls()[unsigned(i)]
                                                                : nullptr;
            ZuiPlug* inner = t->getMixerNode()->getPlug(ZuiName(name.c_str()));
            ASSERT_NE(control, nullptr) << name;
            ASSERT_NE(inner, nullptr) << name;
            EXPECT_EQ(control->getName(), ZuiName(name.c_str())) << "control " << i;
            if (i < given) {
                EXPECT_EQ(textOf(control), marks[i]) << name;
                EXPECT_EQ(textOf(inner), marks[i]) << name;
            } else if (rows[i]->value) {
                EXPECT_EQ(textOf(inner), rows[i]->value) << name;
            }
        }
    }
}

TEST_F(TransitionTest, EditingTheOverlapSlidesTheSecondClip) {
    ZuiTransition* t = clips(1, 51, 1, 41, "T = Transition(A, B, 0, \"cut\");\n");
    ASSERT_NE(t, nullptr);
    ZuiColor* b = nodeOf<ZuiColor>(doc, "B");
    t->getOut()->getTimeRange();
    t->getOverlap()->set(10);
    EXPECT_EQ(t->getOut()->getTimeRange(), ZuiTimeRange(1, 81));
    EXPECT_EQ(b->getInPoint()->asFloat(), 41.0f);
    EXPECT_EQ(b->getOutPoint()->asFloat(), 81.0f);
    EXPECT_EQ(t->getHIn2()->getTimeRange(), ZuiTimeRange(41, 81));

    // Through a time remap: the clip it reads is slid.
    ZuiTransition* remapped = clips(1, 51, 1, 41, "R = TimeX(B, time, inPoint, outPoint);\n"
                                                  "T = Transition(A, R, 0, \"cut\");\n");
    ZuiColor* b1 = nodeOf<ZuiColor>(doc, "B");
    remapped->getOut()->getTimeRange();
    remapped->getOverlap()->set(5);
    EXPECT_EQ(remapped->getOut()->getTimeRange(), ZuiTimeRange(1, 86));
    EXPECT_EQ(b1->getInPoint()->asFloat(), 46.0f);

    // An open first clip moves nothing.
    ZuiTransition* open = clips(1, 51, 1, 41, "C = Color(8, 4, 1, 0, 0, 1, 1);\n"
                                              "T = Transition(C, B, 0, \"cut\");\n");
    ZuiColor* b2 = nodeOf<ZuiColor>(doc, "B");
    open->getOut()->getTimeRange();
    open->getOverlap()->set(10);
    open->getOut()->getTimeRange();
    EXPECT_EQ(b2->getInPoint()->asFloat(), 1.0f);
}

// The slide shifts the second clip's animation curves with it while gui._shiftCurves is on.
TEST_F(TransitionTest, TheSlideShiftsCurvesWhenAsked) {
    ZuiPlug* shifting = ZuiGlobals::ref(ZuiName("gui._shiftCurves"), ZuiPlug::IntType, 1);
    const int before = shifting->asInt();
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        shifting->set(on);
        load(doc, "A = Color(8, 4, 1, 1, 0, 0, 1);\nIRetime(A, 0, 1, 51, \"Black\", \"Black\");\n"
                  "B = Color(8, 4, 1, 0, Linear(0,0@1,1@41), 0, 1);\n"
                  "IRetime(B, 0, 1, 41, \"Black\", \"Black\");\n"
                  "T = Transition(A, B, 0, \"cut\");\n");
        ZuiTransition* t = transition("T");
        ASSERT_NE(t, nullptr);
        t->getOut()->getTimeRange();
        t->getOverlap()->set(10);
        EXPECT_EQ(t->getOut()->getTimeRange(), ZuiTimeRange(1, 81));
        EXPECT_STREQ(nodeOf<ZuiColor>(doc, "B")->getGreen()->asExpr().text(),
                     on ? "Linear(0,0@41,1@81)" : "Linear(0,0@1,1@41)");
    }
    shifting->set(before);
}

// While the sources stay, a change of the clips' ranges rewrites the overlap as measured:
// the first clip's out point less the second's in point, saturated in the integer plug.
TEST_F(TransitionTest, TheOverlapFollowsTheRangesItMeasures) {
    ZuiTransition* t = clips(1, 51, 41, 81, "X = TimeX(A, time, 1, 51);\n"
                                              "T = Transition(X, B, 10, \"cut\");\n");
    ASSERT_NE(t, nullptr);
    t->getOut()->getTimeRange();
    ZuiPlug* end = nodeOf<ZuiTimeX>(doc, "X")->getNewOutPoint();
    struct Case {
        const char* end;
        int overlap;
    } cases[] = {{"61", 20}, {"31", -10}, {"1e30", INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        end->set(c.end);
        t->getOut()->getTimeRange();
        EXPECT_EQ(t->getOverlap()->asInt(), c.overlap);
    }
}

// Clips that read one input through nodes of their own: the input sets its range while the
// first clip's range is being evaluated, and the change reaches the transition from within
// that evaluation. The transition's branch, range and identity are evaluated without entering
// that evaluation again, and the overlap is measured at the next evaluation.
TEST_F(TransitionTest, ClipsReadingOneInputThroughNodesOfTheirOwn) {
    MessageCapture m;
    load(doc, "A = Color(8, 4, 1, 1, 0, 0, 1);\nIRetime(A, 0, 1, 51, \"Black\", \"Black\");\n"
              "T = Transition(Blur(A, 2), Flop(A), 0, \"cut\");\n");
    ZuiTransition* t = transition("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(branchAt(t, 10), 0);
    EXPECT_EQ(t->getOut()->getTimeRange(), ZuiTimeRange(1, 51));
    EXPECT_EQ(t->getOverlap()->asInt(), 50);
    nodeOf<ZuiColor>(doc, "A")->getOutPoint()->set(61);
    EXPECT_EQ(branchAt(t, 55), 0);
    EXPECT_EQ(t->getOut()->getTimeRange(), ZuiTimeRange(1, 61));
    EXPECT_EQ(t->getOverlap()->asInt(), 60);
    EXPECT_EQ(m.text(), "");
}

TEST_F(TransitionTest, ClipsOfOneInputAreNotSlid) {
    MessageCapture m;
    load(doc, "A = Color(8, 4, 1, 1, 0, 0, 1);\nIRetime(A, 0, 1, 51, \"Black\", \"Black\");\n"
              "T = Transition(A, A, 0, \"cut\");\n");
    ZuiTransition* t = transition("T");
    ASSERT_NE(t, nullptr);
    t->getOut()->getTimeRange();
    t->getOverlap()->set(10);
    t->getOut()->getTimeRange();
    EXPECT_EQ(m.text(), std::string(t->getHIn1()->timeRange()->getFullName().text()) +
                            " is dependent on " + t->getHIn2()->timeRange()->getFullName().text() +
                            ".\n");
    EXPECT_EQ(nodeOf<ZuiColor>(doc, "A")->getInPoint()->asFloat(), 1.0f);
    EXPECT_EQ(t->getIn2()->getLogicalInput(), nullptr);
}

TEST_F(TransitionTest, AppendPutsTheSecondClipAfterTheFirst) {
    ZuiTransition* t = clips(1, 51, 1, 31, "T = Append(A, B);\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getOut()->getTimeRange(), ZuiTimeRange(1, 81));
    EXPECT_EQ(t->getHIn2()->getTimeRange(), ZuiTimeRange(51, 81));
    EXPECT_EQ(branchAt(t, 50), 0);
    EXPECT_EQ(branchAt(t, 51), 1);
}

TEST_F(TransitionTest, SavedTransitionsReloadInPlace) {
    clips(1, 51, 41, 81, "T = Transition(A, B, 10, \"dissolve\", 0, 50, \"rgba\");\n"
                         "U = Append(A, B);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("T=Transition(A,B,10,\"dissolve\",0,50,\"rgba\");"),
              std::string::npos)
        << saved;
    MessageCapture m;
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    EXPECT_EQ(save(again), saved);
    ZuiIPlug* t = outOf(again, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTimeRange(), outOf(doc, "T")->getTimeRange());
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
    delete again;
}

} // namespace
