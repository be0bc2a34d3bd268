// The expression lookups through the script compiler: each text's definition id and pixels
// at every depth, slider values in the ids, shared tables, hue wrapping, the HSV and HLS
// plug names, the threading rule, over-long texts, and the saved statements loaded back.
#include "ZuiExprLookup.h"
#include "script_kit.h"

#include <cmath>
#include <string>

namespace {

// Each test loads script text into a document, fetches nodes by name, and compares their ids and
// pulled pixels with the plate they read. Ids are asked for before any state that depends on them,
// such as curves called directly or the threading answer. Channels are indexed 3 to 0 as red,
// green, blue, alpha, while the commands take their texts in the opposite order of index, red
// first. For HSV and HLS index 3 is the hue.
class ExprLookupScript : public ScriptFxTest {
protected:
    // A 6x4 plate of the kit's pattern at a depth, and the document's node of a name.
    void loadPlate(int bytes, const std::string& more) {
        // The plate's statement comes first, so the statements in more can name Plate as their
        // input.
        load(doc,
             "Plate = KitGen(\"6\", \"4\", \"" + std::to_string(bytes) + "\", \"15\");\n" + more);
    }
    ZuiExprLookup* lookupOf(const char* name) { return nodeOf<ZuiExprLookup>(doc, name); }
    // A new document in place of the test's.
    void renew() {
        // Node and plug pointers taken from the old document must not be used after this; fetch
        // them again by name.
        delete doc;
        doc = new ZuiScript;
    }
};

// Each row: the four texts, the red and green ids expected (red's "" for none) and the
// expected red as a function of the input's red.
struct ExprRow {
    // In the order of the command's arguments: texts[0] is red, which the node holds at index 3.
    const char* texts[4];
    const char* redId;
    const char* greenId;
    double (*red)(double);
    double (*green)(double);
    // True when no channel changes anything, so the output must carry the plate's own cache id.
    bool keepsIdentity;
};

TEST_F(ExprLookupScript, TextsGiveIdsAndCurvesAtEveryDepth) {
    // Captures nothing, so it converts to the plain function pointers ExprRow holds.
    auto same = [](double v) { return v; };
    const ExprRow rows[] = {
        {{"1-x", "x", "x", "x"}, "Lookup1-x", "", [](double r) { return 1 - r; }, same, false},
        {{"x", "x", "x", "x"}, "", "", same, same, true},
        {{"JSplineV(x,1,0@0,1@1)", "JSplineV(x,1,0@0,1@1)", "x", "JSplineV(x,1,0@0,1@1)"},
         "",
         "",
         same,
         same,
         true},
        // gain: a slider of the node, declared with the statement.
        {{"x*gain", "x*x", "x", "x"},
         "Lookupx*gain@2",
         "Lookupx*x",
         [](double r) { return 2 * r; },
         [](double g) { return g * g; },
         false},
        // In error: the channel is left alone.
        {{"x+", "x", "x", "x"}, "", "", same, same, true},
        {{"nosuchname*x", "x", "x", "x"}, "", "", same, same, true},
    };
    for (int bytes : {1, 2, 4}) {
        for (const ExprRow& row : rows) {
            SCOPED_TRACE(std::string(row.texts[0]) + " at " + std::to_string(bytes) + " bytes");
            // Every row declares Plate and L again, so each one starts from an empty document.
            renew();
            MessageCapture m;
            // Every row declares the gain slider but only one text reads it: "Lookup1-x" without
            // "@2" shows that an unused slider stays out of the id.
            loadPlate(bytes, std::string("L = Lookup(Plate, \"") + row.texts[0] + "\", \"" +
                                 row.texts[1] + "\", \"" + row.texts[2] + "\", \"" + row.texts[3] +
                                 "\", float gain = 2);\n");
            ZuiExprLookup* l = lookupOf("L");
            ASSERT_NE(l, nullptr) << m.text();
            ZuiIPlug* plate = outOf(doc, "Plate");
            const ZuiName id = l->getOut()->getCacheId();
            EXPECT_EQ(std::string(l->defId(3)->asString().text()), row.redId);
            EXPECT_EQ(std::string(l->defId(2)->asString().text()), row.greenId);
            // Blue and alpha are x, or a spline equal to x, in every row, so they never get an id.
            EXPECT_TRUE(l->defId(1)->asString().isNull());
            EXPECT_TRUE(l->defId(0)->asString().isNull());
            EXPECT_EQ(id == plate->getCacheId(), row.keepsIdentity);
            const PulledFrame in = pullFrame(plate), out = pullFrame(l->getOut());
            ASSERT_EQ(out.v.size(), in.v.size());
            for (int y = 0; y < in.height; y++)
                for (int x = 0; x < in.width; x++) {
                    const double r = in.at(x, y, 3), g = in.at(x, y, 2);
                    // storedAt brings the expected value to what the plate's depth can hold, so
                    // red can be compared exactly; green is allowed a small difference.
                    EXPECT_DOUBLE_EQ(out.at(x, y, 3), storedAt(bytes, row.red(r)));
                    EXPECT_NEAR(out.at(x, y, 2), storedAt(bytes, row.green(g)), 1e-6);
                    EXPECT_EQ(out.at(x, y, 1), in.at(x, y, 1));
                    EXPECT_EQ(out.at(x, y, 0), in.at(x, y, 0));
                }
        }
    }
}

TEST_F(ExprLookupScript, SliderValuesMakeIdsAndEqualIdsShareTables) {
    MessageCapture m;
    loadPlate(1, "A = Lookup(Plate, \"x*gain\", \"x\", \"x\", \"x\", float gain = 2);\n"
                 "B = Lookup(Plate, \"x*gain\", \"x\", \"x\", \"x\", float gain = 2);\n");
    ZuiExprLookup *a = lookupOf("A"), *b = lookupOf("B");
    ASSERT_TRUE(a && b) << m.text();
    pullFrame(a->getOut());
    pullFrame(b->getOut());
    // The table's id is the definition's id, slider value included, with "RGB" added.
    EXPECT_EQ(a->lookupId(3)->asString(), ZuiName("Lookupx*gain@2RGB"));
    ASSERT_NE(a->getEntry(3), nullptr);
    EXPECT_EQ(a->getEntry(3), b->getEntry(3));
    // One reference for each of the two nodes, once both have pulled a frame.
    EXPECT_EQ(a->getEntry(3)->getRefCount(), 2);

    const ZuiName before = a->getOut()->getCacheId();
    ZuiPlug* gain = a->getPlug(ZuiName("gain"));
    ASSERT_NE(gain, nullptr);
    gain->set(0.5f);
    // The id's text follows the slider at once, with no reload and no pull in between.
    EXPECT_EQ(a->defId(3)->asString(), ZuiName("Lookupx*gain@0.5"));
    EXPECT_NE(a->getOut()->getCacheId(), before);
    // This pull moves A to a table for 0.5 and gives up its share of the old one, which is why B's
    // count falls from 2 to 1 below.
    const PulledFrame in = pullFrame(outOf(doc, "Plate")), out = pullFrame(a->getOut());
    for (int x = 0; x < in.width; x++)
        EXPECT_DOUBLE_EQ(out.at(x, 1, 3), storedAt(1, in.at(x, 1, 3) * 0.5));
    // B keeps its own slider's table.
    EXPECT_NE(a->getEntry(3), b->getEntry(3));
    EXPECT_EQ(b->getEntry(3)->getRefCount(), 1);
}

TEST_F(ExprLookupScript, HueWrapsAndHlsLightnessHalves) {
    MessageCapture m;
    loadPlate(4, "H = LookupHSV(Plate, \"x+0.5\");\n"
                 "L = LookupHLS(Plate, \"x\", \"x*0.5\");\n");
    ZuiExprLookup *hsv = lookupOf("H"), *hls = lookupOf("L");
    ASSERT_TRUE(hsv && hls) << m.text();
    // The result is unused: the id is asked for because fofx is called below before any frame has
    // been pulled.
    hsv->defId(3)->asString();
    // Whole turns removed: results 1.25, -0.25, 1 and -1.
    const struct {
        float in, out;
    } wraps[] = {{0.75f, 0.25f}, {-0.75f, 0.75f}, {0.5f, 0.0f}, {-1.5f, 1.0f}, {0.25f, 0.75f}};
    // The whole part is dropped and a negative result gains 1: -0.75 + 0.5 = -0.25 gives 0.75. A
    // result of exactly 1 gives 0, but -1 gives 1, not 0.
    for (const auto& w : wraps) EXPECT_FLOAT_EQ(hsv->fofx(w.in, 3), w.out) << w.in;
    // Saturation and value are not hues.
    EXPECT_FLOAT_EQ(hsv->fofx(0.75f, 2), 0.75f);

    const PulledFrame in = pullFrame(outOf(doc, "Plate"));
    const PulledFrame h = pullFrame(hsv->getOut()), l = pullFrame(hls->getOut());
    for (int y = 0; y < in.height; y++)
        for (int x = 0; x < in.width; x++) {
            float src[4], hs[4], ls[4];
            for (int c = 0; c < 4; c++) {
                src[c] = float(in.at(x, y, c));
                hs[c] = float(h.at(x, y, c));
                ls[c] = float(l.at(x, y, c));
            }
            float srcHsv[4], srcHls[4];
            ZuiIBuf::rgbToHsv(src, srcHsv, 1);
            // Converted in place: from here hs holds hue at 3 and saturation at 2, no longer
            // colour.
            ZuiIBuf::rgbToHsv(hs, hs, 1);
            ZuiIBuf::rgbToHls(src, srcHls, 1, 0.3f, 0.59f, 0.11f);
            ZuiIBuf::rgbToHls(ls, ls, 1, 0.3f, 0.59f, 0.11f);
            // A pixel close to grey has no steady hue, so only its lightness is checked.
            if (srcHsv[2] > 0.01f) {
                // The source hue is not negative, so dropping the whole part is enough: 0.7
                // becomes 1.2, then 0.2.
                const float turned = srcHsv[3] + 0.5f;
                EXPECT_NEAR(hs[3], turned - std::trunc(turned), 1e-4) << x << "," << y;
            }
            EXPECT_NEAR(ls[2], srcHls[2] * 0.5f, 1e-4) << x << "," << y;
        }
}

TEST_F(ExprLookupScript, CommandsNameThePlugsOfTheirSpace) {
    MessageCapture m;
    loadPlate(1, "H = LookupHSV(Plate);\n"
                 "L = LookupHLS(Plate);\n"
                 "R = Lookup(Plate);\n");
    const struct {
        const char* node;
        // By channel index, 0 to 3, so the hue's plug comes last although its text is the first
        // argument.
        const char* names[4];
    } rows[] = {{"H", {"aExpr", "vExpr", "sExpr", "hExpr"}},
                {"L", {"aExpr", "sExpr", "lExpr", "hExpr"}},
                {"R", {"aExpr", "bExpr", "gExpr", "rExpr"}}};
    for (const auto& row : rows) {
        ZuiExprLookup* n = lookupOf(row.node);
        ASSERT_NE(n, nullptr) << m.text();
        // With no texts given, each command passes its input through under the same id.
        EXPECT_EQ(n->getOut()->getCacheId(), outOf(doc, "Plate")->getCacheId()) << row.node;
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(std::string(n->exprPlug(c)->getName().text()), row.names[c]) << row.node;
        // A node made again by its class keeps the plain names, and no expression.
        ZuiExprLookup* again = dynamic_cast<ZuiExprLookup*>(n->instantiate());
        ASSERT_NE(again, nullptr);
        again->setParent(top);
        EXPECT_EQ(again->className(), n->className());
        for (int c = 0; c < 4; c++) {
            // Takes one letter by index, so c = 3 gives "rExpr" even for a node of the HSV or HLS
            // class.
            EXPECT_EQ(std::string(again->exprPlug(c)->getName().text()),
                      std::string(1, "abgr"[c]) + "Expr");
            EXPECT_FALSE(again->exprPlug(c)->isDefined());
        }
    }
}

TEST_F(ExprLookupScript, FloatImagesRunOnOneThread) {
    MessageCapture m;
    for (int bytes : {1, 2, 4}) {
        renew();
        loadPlate(bytes, "L = Lookup(Plate, \"x*x\");\n");
        ZuiExprLookup* l = lookupOf("L");
        ASSERT_NE(l, nullptr) << m.text();
        // Before the output has been evaluated the answer is false at every depth; getCacheId
        // below is what lets the 8-bit and 16-bit nodes turn threaded.
        EXPECT_FALSE(l->isThreaded());
        l->getOut()->getCacheId();
        EXPECT_EQ(l->isThreaded(), bytes != 4) << bytes;
    }
}

TEST_F(ExprLookupScript, OverLongTextsGiveDistinctIds) {
    MessageCapture m;
    const std::string comment(260000, 'c');
    // The texts differ only in the letter after 260000 equal ones, so an id made from a cut-off
    // beginning would be the same for both.
    const std::string a = "1-x /*" + comment + "a*/", b = "1-x /*" + comment + "b*/";
    ZuiIPlug* plate = KitGen("6", "4", "1", "15", "", "", "", "", "", "", "", "", "", "");
    ZuiIPlug* la = Lookup(plate, a.c_str(), "x", "x", "x");
    ZuiIPlug* lb = Lookup(plate, b.c_str(), "x", "x", "x");
    const ZuiName ia = la->getCacheId(), ib = lb->getCacheId();
    EXPECT_NE(ia, ib);
    EXPECT_NE(ia, plate->getCacheId());
    const PulledFrame in = pullFrame(plate), out = pullFrame(la);
    // The long comment has no effect on the curve, which is still 1-x.
    EXPECT_DOUBLE_EQ(out.at(2, 1, 3), 1 - in.at(2, 1, 3));
    // Matches both "Error" and "error".
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text().substr(0, 300);
}

TEST_F(ExprLookupScript, SavedStatementsLoadBackToTheSameImages) {
    MessageCapture m;
    // The lookups are chained and A reads a slider, so a text or slider value lost in saving would
    // alter the ids compared after reloading.
    loadPlate(2, "A = Lookup(Plate, \"1-x\", \"x*gain\", \"x\", \"x*0.5\", float gain = 2);\n"
                 "H = LookupHSV(A, \"x+0.5\", \"x\", \"x*0.5\");\n"
                 "L = LookupHLS(H, \"x\", \"x*0.5\");\n");
    const char* names[] = {"Plate", "A", "H", "L"};
    // Filled in the order of names; expectReloads takes the two lists side by side.
    std::vector<ZuiName> ids;
    for (const char* n : names) {
        ZuiIPlug* o = outOf(doc, n);
        ASSERT_NE(o, nullptr) << n << ": " << m.text();
        ids.push_back(o->getCacheId());
    }
    const std::string text = save(doc);
    // Each statement must name its input node, which keeps the chain in the saved text.
    for (const char* statement : {"A = Lookup(Plate, ", "H = LookupHSV(A, ", "L = LookupHLS(H, "})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;
    expectReloads(text, std::vector<const char*>(names, names + 4), ids);
}

} // namespace
