// Animation curves: reading plug texts into keys (plain numbers and expressions), writing
// them back exactly, key edits, evaluation through the window of keys, and the texts that
// are no curves.
#include "ZuiCmplr.h"
#include "ZuiCurve.h"
#include "ZuiCurveText.h"
#include "ZuiNode.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

typedef ZuiPlug P;

class Curves : public ::testing::Test {
protected:
    Curves() : node(new ZuiNode) {
        ZuiCmplr::initialize();
        node->setName(ZuiName("N"), 1);
        // Curves of time read the node's time.
        node->addPlug(ZuiName("time"), P::FloatType, P::Input)->set(1.0f);
        plug = node->addPlug(ZuiName("f"), P::FloatType, P::Input);
    }
    ~Curves() override {
        delete curve;
        delete node;
    }
    ZuiCurve* make(const char* text) {
        if (text) plug->set(ZuiName(text));
        curve = new ZuiCurve(plug);
        return curve;
    }
    std::string text() { return plug->asExpr().text(); }
    std::string keys() {
        std::string s;
        for (ZuiCV* cv : curve->getCVs())
            s += ZuiCurveText::number(cv->val) + "@" + ZuiCurveText::number(cv->key) +
                 (cv->committed() ? "" : "t") + " ";
        return s;
    }

    ZuiNode* node;
    ZuiPlug* plug;
    ZuiCurve* curve = nullptr;
};

TEST_F(Curves, ATextIsReadAndWrittenBackInItsCanonicalForm) {
    struct {
        const char* in;
        const char* out;
        const char* keys;
        int cycle;
    } cases[] = {
        {"Linear(0,0.5@1,0.75@2)", "Linear(0,0.5@1,0.75@2)", "0.5@1 0.75@2 ", 0},
        {"LinearV( x , 4 , 1@1 , 2 @ 3 )", "LinearV( x ,4,1@1,2@3)", "1@1 2@3 ", 4},
        {"HermiteV(x,1,[0,50,50]@0,[100,50,50]@100)", "HermiteV(x,1,[0,50,50]@0,[100,50,50]@100)",
         "0@0 100@100 ", 1},
        // Keys that are expressions are run by the interpreter.
        {"Linear(1+1, (1+1)@2, 3@(2+2))", "Linear(2,2@2,3@4)", "2@2 3@4 ", 2},
        // Numbers keep every digit that the four decimals of a key hold.
        {"Step(0,1234.5678@12345.25,-0.0001@99999.9999)",
         "Step(0,1234.5678@12345.25,-0.0001@99999.9999)", "1234.5678@12345.25 -0.0001@99999.9999 ",
         0},
        {"JSpline(0,[3,9,9]@1,4@2)", "JSpline(0,3@1,4@2)", "3@1 4@2 ", 0},
    };
    for (const auto& c : cases) {
        make(c.in);
        EXPECT_EQ(keys(), c.keys) << c.in;
        EXPECT_EQ(text(), c.out) << c.in;
        EXPECT_EQ(curve->cycle(), c.cycle) << c.in;
        EXPECT_TRUE(curve->isCurve()) << c.in;
        delete curve;
        curve = nullptr;
    }
}

TEST_F(Curves, AFunctionOfXBecomesTheDefaultCurve) {
    plug->setFlag(P::XFunction, 1);
    make("x");
    EXPECT_EQ(text(), "JSplineV(x,1,0@0,1@1)");
    ASSERT_EQ(curve->getNbCVs(), 2);
    for (ZuiCV* cv : curve->getCVs()) EXPECT_TRUE(cv->autoTangents());
    EXPECT_TRUE(curve->vCurve());
    EXPECT_EQ(curve->type(), ZuiCurveType::dxCurve);
    // A function of x is evaluated through the curve's own variable.
    EXPECT_FLOAT_EQ(curve->evalCPlug(0.5f), 0.5f);
}

TEST_F(Curves, TextsThatAreNoCurvesStayExpressions) {
    for (const char* t : {"time*2", "Linear(0,1@1)*2", "LinearFoo(3)", "Stepper + 1"}) {
        make(t);
        EXPECT_TRUE(curve->expression()) << t;
        EXPECT_FALSE(curve->isCurve()) << t;
        EXPECT_EQ(curve->addCV(10, 1, 1), nullptr) << t;
        EXPECT_EQ(text(), t) << "the plug keeps its text";
        delete curve;
        curve = nullptr;
    }
}

// A number given as text is held as an expression until a value replaces it; the value
// written as text is the same number, yet the curve takes keys from then on; the text written
// back over the value is an expression again, which the curve does not edit.
TEST_F(Curves, AValueReplacingANumberExpressionTakesKeys) {
    make("160");
    EXPECT_TRUE(plug->isExpression());
    EXPECT_TRUE(curve->expression());
    plug->set(160.0f);
    EXPECT_EQ(text(), "160");
    EXPECT_EQ(curve->getCVs().getCount(), 0u);
    EXPECT_FALSE(curve->expression());
    plug->set(ZuiName("160"));
    EXPECT_TRUE(plug->isExpression());
    EXPECT_EQ(curve->getCVs().getCount(), 0u);
    EXPECT_TRUE(curve->expression());
    plug->set(160.0f);
    EXPECT_EQ(curve->getCVs().getCount(), 0u);
    EXPECT_FALSE(curve->expression());
    unsigned index = 0;
    ASSERT_NE(curve->addCV(2, 160.5, 0, 1, ZuiCurveType::dCurve, index, 1, 1), nullptr);
    EXPECT_EQ(text(), "Hermite(0,[160.5,0,0]@2)");
}

TEST_F(Curves, KeysOfAnotherShapeThanTheTypeAreRefused) {
    MessageCapture m;
    make("Hermite(0,5@10)");
    EXPECT_EQ(curve->getNbCVs(), 0);
    EXPECT_EQ(text(), "Hermite(0,5@10)");
    EXPECT_NE(m.text().find("N.f: the keys of the Hermite curve cannot be read"), std::string::npos)
        << m.text();
    EXPECT_EQ(curve->setSource(plug, ZuiName("Hermite"), 0), 0) << "unchanged";
    plug->set(ZuiName("Linear(0,1@1,)"));
    EXPECT_EQ(curve->setSource(plug, ZuiName("Hermite"), 0), -1);
}

TEST_F(Curves, AKeyOnAConstantPlugMakesAHermiteCurve) {
    plug->set(5.0f);
    make(nullptr);
    EXPECT_FALSE(curve->isCurve());
    EXPECT_EQ(curve->curveVal(), 5.0f);
    ZuiCV* cv = curve->addCV(10, 5, 1);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(text(), "Hermite(0,[5,0,0]@10)");
    EXPECT_EQ(curve->type(), ZuiCurveType::dCurve);
    EXPECT_FLOAT_EQ(plug->asFloat(), 5.0f);
    // Removing the last key writes the value back as a number.
    curve->removeCV(cv, 1);
    EXPECT_FALSE(curve->isCurve());
    EXPECT_EQ(text(), "5");
}

TEST_F(Curves, KeyEdits) {
    make("Linear(0,0@0,10@10,20@20)");
    // Finding a key rounds the frame to four decimals.
    EXPECT_NE(curve->getCV(10.00004), nullptr);
    EXPECT_EQ(curve->getCV(10.001), nullptr);
    // A moved key stops at its neighbour.
    ZuiCV* middle = curve->getCV(10);
    curve->setCV(middle, 25, 7, 1);
    EXPECT_EQ(middle->key, 20);
    EXPECT_EQ(text(), "Linear(0,0@0,7@20,20@20)");
    curve->setCV(middle, 12.5, 7, 1);
    EXPECT_EQ(text(), "Linear(0,0@0,7@12.5,20@20)");
    // Adding at an existing frame replaces that key's value; elsewhere it inserts.
    unsigned index = 0;
    curve->addCV(12.5, 8, 0, 1, curve->type(), index, 1, 1);
    EXPECT_EQ(index, 1u);
    curve->addCV(15, 9, 1);
    EXPECT_EQ(text(), "Linear(0,0@0,8@12.5,9@15,20@20)");
    EXPECT_FLOAT_EQ(plug->asFloat(15.0f), 9.0f);
    curve->shiftCurve(2.5);
    EXPECT_EQ(text(), "Linear(0,0@2.5,8@15,9@17.5,20@22.5)");
}

TEST_F(Curves, RereadingAnUnchangedTextKeepsTheKeys) {
    make("Linear(0,1@1,2@2)");
    curve->addCV(3, 3, 0);
    EXPECT_EQ(keys(), "1@1 2@2 3@3t ");
    ZuiCV* first = curve->getNthCV(0);
    EXPECT_EQ(curve->setSource(plug, ZuiName("Hermite"), 0), 0);
    EXPECT_EQ(curve->getNthCV(0), first);
    // A text changed from outside is read at the next access, temporary bits kept by place.
    plug->set(ZuiName("Linear(0,1@1,2@2,4@3)"));
    EXPECT_EQ(keys(), "1@1 2@2 4@3t ");
    curve->removeUncommittedCVs();
    EXPECT_EQ(text(), "Linear(0,1@1,2@2)");
}

TEST_F(Curves, SeveralKeysAtOneFrameKeepTheirValues) {
    make("Linear(0,0@0,1@10,2@10,3@10,4@20)");
    EXPECT_EQ(keys(), "0@0 1@10 2@10 3@10 4@20 ");
    EXPECT_EQ(text(), "Linear(0,0@0,1@10,2@10,3@10,4@20)");
}

TEST_F(Curves, EvaluationThroughTheWindowFollowsTheText) {
    // Seven keys, more than any window: the curve node hands the interpolator a window,
    // the plug's text passes every key; both give the same values, cycles included.
    const char* texts[] = {"JSpline(%d,0@0,3@1,1@4,5@6,2@9,2@11,8@15)",
                           ("Hermite(%d,[0,10,10]@0,[3,0,0]@1,[1,-20,20]@4,[5,0,0]@6,[2,0,0]@9,"
                            "[2,50,50]@11,[8,0,0]@15)"),
                           "Linear(%d,0@0,3@1,1@4,5@6,2@9,2@11,8@15)",
                           "Step(%d,0@0,3@1,1@4,5@6,2@9,2@11,8@15)"};
    for (const char* t : texts) {
        for (int cycle : {0, 1, 2, 3, 4}) {
            char buf[256];
            snprintf(buf, sizeof buf, t, cycle);
            make(buf);
            for (float f : {-20.5f, -3.0f, 0.0f, 0.5f, 2.0f, 5.0f, 7.5f, 10.0f, 13.0f, 15.0f, 17.0f,
                            40.25f}) {
                EXPECT_NEAR(curve->evalCPlug(f), plug->asFloat(f), 1e-3f) << buf << " at " << f;
            }
            delete curve;
            curve = nullptr;
        }
    }
    make("Linear(0,2@1,4@3)");
    EXPECT_EQ(curve->evalCPlug(-99999.0f), 2.0f) << "no frame: frame 1";
}

TEST_F(Curves, RedefiningTheTypeOfALiveCurve) {
    make("Linear(0,0@0,10@10)");
    const ZuiCurveType* type = curve->type();
    DefCurveType("Linear", 2, 4);
    EXPECT_EQ(curve->type(), type);
    EXPECT_EQ(curve->type()->window, 4);
    curve->addCV(20, 0, 1);
    EXPECT_EQ(text(), "Linear(0,0@0,10@10,0@20)");
    DefCurveType("Linear", 2, 3);
}

TEST_F(Curves, CommittingAndCopying) {
    make("Linear(3,1@1,2@2)");
    curve->addCV(4, 4, 0);
    curve->addCV(5, 5, 0);
    curve->commitCV(4.0);
    curve->removeUncommittedCVs();
    EXPECT_EQ(text(), "Linear(3,1@1,2@2,4@4)") << "the committed key stays";
    // A copy has the keys, texts and handle of its own.
    ZuiCurve copy(*curve);
    EXPECT_EQ(copy.getNbCVs(), 3);
    EXPECT_NE(copy.getNthCV(0), curve->getNthCV(0));
    EXPECT_EQ(copy.getNthCV(2)->key, 4);
    EXPECT_EQ(copy.cycle(), 3);
    EXPECT_EQ(copy.curveSrc(), curve->curveSrc());
    EXPECT_NE(copy.handle(), curve->handle());
    EXPECT_EQ(ZuiCurve::fromHandle(copy.handle()), &copy);
}

TEST_F(Curves, ObserversHearOfEdits) {
    struct Recorder : ZuiLinkedCurve {
        std::string seen;
        void curveChanged() override { seen += "changed "; }
        void cvAdded(ZuiCV*, int i) override { seen += "added" + std::to_string(i) + " "; }
        void cvRemoved(int i) override { seen += "removed" + std::to_string(i) + " "; }
        void curveDestroyed() override { seen += "destroyed "; }
    } r;
    struct KeyRecorder : ZuiLinkedCV {
        std::string seen;
        void keyChanged(ZuiCV*) override { seen += "key "; }
        void valueChanged(ZuiCV*) override { seen += "value "; }
        void cvDestroyed(ZuiCV*) override { seen += "destroyed "; }
    } k;
    make("Linear(0,1@1)");
    curve->registerLinkedCurve(&r);
    ZuiCV* first = curve->getNthCV(0);
    first->registerLinkedCV(&k);
    curve->setCV(first, 2, 3, 0);
    curve->setCV(first, 2, 4, 0);
    curve->removeCV(first, 0);
    EXPECT_EQ(k.seen, "key value value destroyed ");
    r.seen.clear();
    curve->addCV(1, 1, 1);
    bool called = false;
    curve->registerCurveDestructorCB([](void* d) { *static_cast<bool*>(d) = true; }, &called);
    curve->addCV(0, 0, 1);
    curve->removeCV(curve->getNthCV(1), 1);
    delete curve;
    curve = nullptr;
    EXPECT_EQ(r.seen, "added0 changed added0 changed removed1 changed destroyed ");
    EXPECT_TRUE(called);
}

// Curve texts made at random, with numbers, expressions and stray pieces in their keys:
// reading never fails unsafely, and whatever the curve writes reads back as the same text.
TEST_F(Curves, ArbitraryTextsReadBackAsTheyAreWritten) {
    const char* heads[] = {"Linear(",  "Hermite(", "HermiteV(x,", "JSplineV(x,",
                           "NSpline(", "Step(",    "CSpline ("};
    const char* numbers[] = {"1",    "-2.5", "1e9", "0.0001", "12345.25", "3e-5", "1+1",
                             "time", "inf",  "",    "0x1",    "-100",     "7",    "(2)"};
    const char* stray[] = {",", "@", "[", "]", "(", ")", "\"", "@@", " "};
    std::mt19937 random(20261213);
    auto pick = [&random](const char* const* list, size_t n) {
        return std::string(list[random() % n]);
    };
    const size_t nNumbers = sizeof numbers / sizeof numbers[0];
    MessageCapture m;
    int reread = 0;
    for (int n = 0; n < 400; n++) {
        std::string text = pick(heads, sizeof heads / sizeof heads[0]);
        text += pick(numbers, 3);
        for (int k = int(random() % 6); k > 0; k--) {
            text += ",";
            if (random() % 2)
                text += "[" + pick(numbers, nNumbers) + "," + pick(numbers, nNumbers) + "," +
                        pick(numbers, nNumbers) + "]";
            else
                text += pick(numbers, nNumbers);
            text += "@" + pick(numbers, nNumbers);
            if (random() % 8 == 0) text += pick(stray, sizeof stray / sizeof stray[0]);
        }
        text += random() % 10 ? ")" : ")+1";
        make(text.c_str());
        std::string written = this->text();
        bool keyed = curve->isCurve() && curve->getNbCVs() > 0;
        delete curve;
        curve = nullptr;
        if (!keyed) continue;
        reread++;
        make(written.c_str());
        EXPECT_EQ(this->text(), written) << "from " << text;
        delete curve;
        curve = nullptr;
    }
    EXPECT_GT(reread, 20) << "texts that made keys";
}

} // namespace
