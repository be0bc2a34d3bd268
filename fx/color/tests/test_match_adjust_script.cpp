// Range matching, HSV adjustment and video-legal limiting in scripts: made through the
// installed start-up declarations, saved (RangeMatch with its two images only, AdjustHSV with
// its fifteen parameters and no destination) and loaded back into nodes of the same
// identities and the same saved text; AdjustHSV's destinations setting its offsets, keyed at
// the document's time when animated.
#include "ZuiAdjustHSV.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiRangeMatch.h"
#include "ZuiVideoSafe.h"
#include "script_kit.h"

namespace {

class MatchAdjustScript : public ScriptFxTest {};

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
