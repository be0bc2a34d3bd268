// Range matching, HSV adjustment and video-legal limiting in scripts: made through the
// installed start-up declarations, saved (RangeMatch with its two images only, AdjustHSV with
// its fifteen parameters and no destination) and loaded back into nodes of the same
// identities and the same saved text; RangeMatch rendered with its two images drawn from one
// node; AdjustHSV's destinations setting its offsets, keyed at the document's time when
// animated.
#include "ZuiAdjustHSV.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiMemOut.h"
#include "ZuiRangeMatch.h"
#include "ZuiVideoSafe.h"
#include "script_kit.h"

#include <regex>

namespace {

// The 8-bit frames of the RangeMatch tests: two copies of one pattern, P and Q.
const int frameW = 24, frameH = 16;
const char* const patterns = "P = KitGen(\"24\", \"16\", \"1\", \"15\", \"3\");\n"
                             "Q = KitGen(\"24\", \"16\", \"1\", \"15\", \"3\");\n";
// A third copy, made where it is used.
#define Q_COPY "KitGen(\"24\", \"16\", \"1\", \"15\", \"3\")"

class MatchAdjustScript : public ScriptFxTest {
protected:
    // A memory output on a document's image, written by the document's renders: an output
    // that works out what it asks of the image from its own description, as a file output.
    void renderTo(ZuiScript* d, ZuiIPlug* image) {
        frame.assign(size_t(frameW * frameH * 4), 0xEE);
        ZuiMemOut* out = new ZuiMemOut;
        out->setParent(d);
        out->getIn()->connect(image);
        out->getCMemPtr()->set(static_cast<void*>(frame.data()));
        out->getWidth()->set(frameW);
        out->getHeight()->set(frameH);
        out->getBytes()->set(1);
        out->getMask()->set(15);
        out->getSettings()->render()->set(1);
    }
    // A document of its own for a script.
    ZuiScript* newDoc(const std::string& text) {
        ZuiScript* d = new ZuiScript;
        docs.push_back(d);
        load(d, text);
        return d;
    }
    // The image R of a script, pulled on its own at a frame, with its messages kept apart.
    void pullApart(const std::string& text, float at, Puller*& p) {
        MessageCapture m;
        ZuiIPlug* r = outOf(newDoc(text), "R");
        ASSERT_NE(r, nullptr) << m.text();
        p = new Puller(r);
        pullers.push_back(p);
        p->begin(ZuiIRect(0, 0, frameW, frameH), 15, at);
        ASSERT_TRUE(p->pullAll());
    }
    // The channels of the rendered frame that differ from a puller's.
    int differing(const Puller& p) const {
        int n = 0;
        for (int y = 0; y < frameH; y++)
            for (int x = 0; x < frameW; x++)
                for (int c = 0; c < 4; c++)
                    n += frame[size_t((y * frameW + x) * 4 + c)] != p.at<uint8_t>(x, y, c);
        return n;
    }
    void TearDown() override {
        for (Puller* p : pullers) delete p;
        for (ZuiScript* d : docs) delete d;
        ScriptFxTest::TearDown();
    }

    std::vector<uint8_t> frame;
    std::vector<ZuiScript*> docs;
    std::vector<Puller*> pullers;
};

// The number of matches of a pattern in a text.
int countOf(const std::string& text, const char* pattern) {
    const std::regex re(pattern);
    return int(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// RangeMatch reads its Background while its output is described, before the nodes after it
// have said what they will ask of its Foreground. A render then writes the image that
// RangeMatch makes of copies of its images, each pulled on its own, and reports the ranges
// once and nothing else: when both images are one node, when they share the node they are
// made from (the fan-out above would ask the Foreground), when they are apart but the
// Foreground's image cache decides before the Background's, when the lookup after
// RangeMatch folds it in, and when the matched image goes over its own reference.
TEST_F(MatchAdjustScript, ImagesSharingANodeRenderAsCopiesOfItWould) {
    const struct {
        const char* shared;
        const char* copies;
    } cases[] = {
        {"RangeMatch(P, P)", "RangeMatch(P, Q)"},
        {"RangeMatch(P, Blur(P, 2))", "RangeMatch(P, Blur(Q, 2))"},
        {"RangeMatch(Blur(P, 2), P)", "RangeMatch(Blur(P, 2), Q)"},
        {"RangeMatch(Blur(P, 1), Blur(Q, 2))", "RangeMatch(Blur(P, 1), Blur(Q, 2))"},
        {"Gamma(RangeMatch(P, Blur(P, 2)), 2)", "Gamma(RangeMatch(P, Blur(Q, 2)), 2)"},
        // The matched image over its own reference, as a composite uses it: the reference's
        // other consumer waits for RangeMatch's description.
        {"Over(RangeMatch(P, Q), Q)", "Over(RangeMatch(P, " Q_COPY "), Q)"},
        {"Over(RangeMatch(P, Blur(Q, 1)), Flop(Q))",
         "Over(RangeMatch(P, Blur(" Q_COPY ", 1)), Flop(Q))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        Puller* copies = nullptr;
        pullApart(std::string(patterns) + "R = " + c.copies + ";\n", 1, copies);
        ASSERT_NE(copies, nullptr);
        MessageCapture m;
        ZuiScript* d = newDoc(std::string(patterns) + "R = " + c.shared + ";\n");
        ASSERT_NE(outOf(d, "R"), nullptr) << m.text();
        renderTo(d, outOf(d, "R"));
        EXPECT_EQ(d->execute(1), 0);
        EXPECT_EQ(countOf(m.text(), "(^|\\n)Mins "), 1) << m.text();
        EXPECT_EQ(countOf(m.text(), "(^|\\n)Maxs "), 1) << m.text();
        EXPECT_EQ(countOf(m.text(), "\\n"), 2) << m.text();
        EXPECT_EQ(differing(*copies), 0);
        ZuiNode::clearInterrupt();
    }
}

// A reference frame that follows the time is read again at each frame, and in each field pass,
// while the new frame's or field's change is still pending (the render clears it once its
// outputs are described): the reading goes on all the same, each frame as its image pulled on
// its own.
TEST_F(MatchAdjustScript, AReferenceFollowingTheTimeIsReadAtEveryFrameAndField) {
    const std::string text =
        std::string(patterns) +
        "R = RangeMatch(P, Blur(Q, 1), \"1\", \"1\", \"1\", \"0\", \"time\");\n";
    for (int fields : {0, 1}) {
        SCOPED_TRACE(fields ? "fields" : "frames");
        MessageCapture m;
        ZuiScript* d = newDoc(text);
        ASSERT_NE(outOf(d, "R"), nullptr) << m.text();
        d->setPlug(ZuiName("fieldRendering"), fields);
        renderTo(d, outOf(d, "R"));
        for (int f = 1; f <= 3; f++) {
            SCOPED_TRACE(f);
            EXPECT_EQ(d->execute(float(f)), 0);
            Puller* alone = nullptr;
            pullApart(text, float(f), alone);
            ASSERT_NE(alone, nullptr);
            EXPECT_EQ(differing(*alone), 0);
        }
        EXPECT_EQ(countOf(m.text(), "(^|\\n)Mins "), fields ? 6 : 3) << m.text();
        EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
        ZuiNode::clearInterrupt();
    }
}

TEST_F(MatchAdjustScript, SavedStatementsLoadBackToTheSameImages) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"40\", \"30\", \"2\", \"15\");\n"
              "Ref = KitGen(\"20\", \"10\", \"1\", \"15\", \"3\");\n"
              "R = RangeMatch(Plate, Ref);\n"
              "H = AdjustHSV(R, \"0.1\", \"0.25\", \"0.05\", \"0.1\", \"1\", \"0.5\", \"-0.1\");\n"
              "V = VideoSafe(H, \"1\", \"1\", \"90\", \"95\", \"2.2\");\n");
    const char* names[] = {"Plate", "Ref", "R", "H", "V"};
    ZuiName ids[5];
    for (int i = 0; i < 5; i++) {
        ZuiFx* n = nodeOf<ZuiFx>(doc, names[i]);
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        ids[i] = n->getOut()->getCacheId();
    }
    ZuiRangeMatch* r = nodeOf<ZuiRangeMatch>(doc, "R");
    const char* defaults[] = {"1", "1", "1", "0", "1", "0"};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(std::string(r->parameter(k)->asExpr().text()), defaults[k]) << k;

    const std::string text = save(doc);
    for (const char* statement :
         {"R = RangeMatch(Plate, Ref);\n",
          "H = AdjustHSV(R, 0.1, 0.25, 0.05, 0.1, 1, 0.5, -0.1, 0, 0, 0, 0, 0, 0, 0, 0);\n",
          "V = VideoSafe(H, 1, 1, 90, 95, 2.2);\n"})
        EXPECT_NE(squeezed(text).find(squeezed(statement)), std::string::npos) << statement << text;
    EXPECT_EQ(text.find("dest"), std::string::npos) << text;
    expectReloads(text, std::vector<const char*>(names, names + 5),
                  std::vector<ZuiName>(ids, ids + 5));
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

TEST_F(MatchAdjustScript, DestinationsSetTheOffsets) {
    MessageCapture m;
    load(doc,
         "Plate = KitGen(\"8\", \"8\", \"1\", \"15\");\n"
         "H = AdjustHSV(Plate, \"0\", \"0\", \"0\", \"0\", \"0\", \"0.5\", \"0.1\", \"0.2\");\n");
    ZuiAdjustHSV* n = nodeOf<ZuiAdjustHSV>(doc, "H");
    ASSERT_NE(n, nullptr) << m.text();
    ZuiPlug* destSat = n->componentPlug(2, 1);
    ZuiPlug* satOffset = n->componentPlug(2, 2);
    EXPECT_FLOAT_EQ(destSat->asFloat(), 0.6f) << "source + offset";
    destSat->set(0.8f);
    EXPECT_FLOAT_EQ(satOffset->asFloat(), 0.3f);
    EXPECT_FLOAT_EQ(destSat->asFloat(), 0.8f);
    EXPECT_NEAR(lookupFofx(n->getHandle(), 0.5f, 2), 0.8f, 1e-6f) << "the curve follows";
    // Hue and value likewise.
    n->componentPlug(3, 0)->set(0.25f);
    n->componentPlug(3, 1)->set(0.5f);
    EXPECT_FLOAT_EQ(n->componentPlug(3, 2)->asFloat(), 0.25f);
    n->componentPlug(1, 1)->set(-0.5f);
    EXPECT_FLOAT_EQ(n->componentPlug(1, 2)->asFloat(), -0.5f);

    // An animated offset gets a key at the document's time.
    doc->getPlug("time")->set(5.0f);
    satOffset->set(ZuiName("Linear(0,0@0,0.1@10)"));
    EXPECT_FLOAT_EQ(destSat->asFloat(), 0.55f);
    ZuiCurve* curve = ZuiCurveManager::getCurve(satOffset, 0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->getCVs().getCount(), 2u);
    destSat->set(0.9f);
    EXPECT_EQ(curve->getCVs().getCount(), 3u);
    EXPECT_FLOAT_EQ(satOffset->asFloat(5.0f), 0.4f);
    EXPECT_FLOAT_EQ(satOffset->asFloat(10.0f), 0.1f) << "the other keys stay";
    EXPECT_FLOAT_EQ(destSat->asFloat(), 0.9f);
    // A destination is never animated: a key on it sets its value.
    EXPECT_EQ(destSat->setKey(7.0f, 0.75), 0);
    EXPECT_FALSE(destSat->isExpression());
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

} // namespace
