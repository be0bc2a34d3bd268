// The paint node in scripts: its saved statement, the QuickPaint command for every stored
// layout with its argument counts and messages, and exact round trips of strokes, identities
// and pixels.
#include "paint_kit.h"

#include "ZuiCurveManager.h"
#include "ZuiDigits.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared ground for the script tests. The helpers build the script a test loads, get from a
// QuickPaint result back to its node, and produce the stroke texts that older and current
// statements carry, so a test can call QuickPaint directly without a saved file at hand.
class PaintScript : public PaintKitTest {
protected:
    // The extra arguments are pasted right behind B, so a non-empty text has to begin with its own
    // comma: ", \"v1.10\"" gives QuickPaint(A, B, "v1.10"). An empty text leaves the two inputs
    // alone.
    std::string script(const std::string& args) {
        return "A = KitGen(\"40\", \"30\", \"2\", \"15\", \"1\");\n"
               "B = KitGen(\"40\", \"30\", \"2\", \"15\", \"2\");\n"
               "P = QuickPaint(A, B" + args + ");\n";
    }
    // QuickPaint hands back an output plug, and the node is that plug's owner. The cast is
    // unchecked, so this is for results of QuickPaint and not for the plugs of generators.
    static ZuiRetoucher* of(ZuiIPlug* out) { return static_cast<ZuiRetoucher*>(out->getOwner()); }
    // Tests call this after QuickPaint has read strokes or given up on one: a plug named "temp"
    // must not stay on the node in either case.
    static bool hasTemp(ZuiRetoucher* n) { return n->getPlug("temp") != nullptr; }
    // Counts instead of looking a plug up, because two strokes can each put a plug of the same
    // name on the node and getPlug answers with a single one.
    static int countPlugs(ZuiRetoucher* n, const char* name) {
        int k = 0;
        for (ZuiPlug* p : n->getPlugs()) k += p->getName() == ZuiName(name);
        return k;
    }
    // A compressed stroke text of the "v1.01" word layout: width and height 20, one point.
    static std::string v101Text() {
        // The 22 floats are written with the most significant byte first, whatever the byte order
        // of the machine, which makes 88 bytes.
        std::vector<uint8_t> b;
        for (float f : {0.0f, 20.0f, 20.0f, -3.0f, -4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 15.0f,
                        1.0f, 0.0f, 1.0f, 3.0f, 1.0f, 0.0f, 3.0f, 10.0f, 20.0f, 0.5f}) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            for (int k = 24; k >= 0; k -= 8) b.push_back(uint8_t(w >> k));
        }
        // The length goes along as the bit pattern of a float, not as an integer: for 88 bytes h
        // holds the bits of 88.0f.
        const float n = float(b.size());
        uint32_t h;
        std::memcpy(&h, &n, 4);
        std::string t;
        ZuiDigits::deflateToText(h, b.data(), b.size(), t);
        return t;
    }
    // A compressed text of a paint stroke with one point, with the given format marker.
    std::string strokeText(float marker, int compressed = 1) {
        // A throwaway node is needed because compressStroke takes its format from the node's
        // compressSave and version plugs, so both are set before the stroke is made. The returned
        // text is released with free, and a null result becomes an empty string.
        ZuiRetoucher* helper = new ZuiRetoucher;
        helper->compressSave->set(compressed);
        // The marker is just compared with 0.1f and does not travel further: any other value, such
        // as the -1.0f the tests pass, selects the "v1.02" form. Exact comparison works because
        // callers pass the same float literal.
        if (marker != 0.1f) helper->version->set("v1.02");
        ZuiRStroke s(helper, nullptr);
        s.mask = 15;
        s.initializeTool();
        s.addPointValues(0, 1, 10, 20, 0.5f, 0, 0, 0);
        char* t = helper->compressStroke(&s);
        std::string text = t ? t : "";
        std::free(t);
        delete helper;
        return text;
    }
};

const char* const v110Settings[] = {"0.5", "0.25", "0.75", "1", "0", "7", "12", "2",
                                    "0.5", "90", "1", "x*x", "0.3"};

// The node is loaded with red 1 and then changed to red 0.5 and version "v1.02". The statement
// must show the new red but the current version, and the save also moves the version plug itself
// to "v1.10".
TEST_F(PaintScript, SavedStatementAndItsFlags) {
    load(doc, script(", \"v1.10\", 1, 1, 1, 1, 1, 20, 30, 1, 1, 100, 0, x, 0.2, 1"));
    ZuiRetoucher* n = nodeOf<ZuiRetoucher>(doc, "P");
    ASSERT_NE(n, nullptr);
    n->red->set(0.5f);
    n->version->set("v1.02");
    // Taken after the two changes and right before the save, so a difference found later comes
    // from saving. The flags are compared by position, which is why the plug count is asserted
    // first.
    std::vector<unsigned> flags;
    for (ZuiPlug* p : n->getPlugs()) flags.push_back(p->getFlags());
    const std::string text = save(doc);
    EXPECT_NE(squeezed(text).find("P=QuickPaint(A,B,\"v1.10\",0.5,1,1,1,1,20,30,1,1,100,0,x,0.2,1);"),
              std::string::npos)
        << text;
    EXPECT_STREQ(n->version->asString().text(), "v1.10");
    ASSERT_EQ(size_t(n->getNbPlugs()), flags.size()) << "the same plugs after a save";
    for (int i = 0; i < n->getNbPlugs(); i++)
        EXPECT_EQ(n->getNthPlug(i)->getFlags(), flags[size_t(i)]) << n->getNthPlug(i)->getName().text();
}

// A setting connected to a plug of another node: the saved statement writes what that plug
// holds for the settings it sources (the colour, brush, pressure and compression settings),
// and the connection itself for pFrame and groupWeight.
TEST_F(PaintScript, ConnectedSettingsAreSavedAsTheirSource) {
    load(doc, script(", \"v1.10\", 1, 1, 1, 1, 1, 20, 30, 1, 1, 100, 0, x, 0.2, 1"));
    ZuiRetoucher* n = nodeOf<ZuiRetoucher>(doc, "P");
    ZuiNode* a = nodeOf<ZuiNode>(doc, "A");
    ASSERT_NE(n, nullptr);
    ASSERT_NE(a, nullptr);
    // One source of each type, so that an integer setting is connected to an integer plug and the
    // rest to a float. Both hold 3, which gives the same written text "3" for either type.
    ZuiPlug* level = a->addPlug(ZuiName("level"), ZuiPlug::FloatType, ZuiPlug::Input, 0);
    ZuiPlug* count = a->addPlug(ZuiName("count"), ZuiPlug::IntType, ZuiPlug::Input, 0);
    level->set(3);
    count->set(3);
    const std::vector<ZuiPlug*> settings = n->savedSettings();
    for (ZuiPlug* p : settings) p->connect(p->getType() == ZuiPlug::IntType ? count : level);
    const std::string text = squeezed(save(doc));
    const size_t at = text.find("P=QuickPaint(A,B,\"v1.10\",");
    ASSERT_NE(at, std::string::npos) << text;
    std::string args = text.substr(at, text.find(");", at) - at);
    std::vector<std::string> written;
    // The 9 skips the text ,"v1.10", itself. The condition includes from == size, and the last
    // argument has no comma behind it: there comma becomes the text's length, the rest is taken,
    // and from moves one past the end and stops the loop.
    for (size_t from = args.find(",\"v1.10\",") + 9; from <= args.size();) {
        const size_t comma = std::min(args.find(',', from), args.size());
        written.push_back(args.substr(from, comma - from));
        from = comma + 1;
    }
    ASSERT_EQ(written.size(), settings.size()) << text;
    for (size_t i = 0; i < settings.size(); i++) {
        const std::string name = settings[i]->getName().text();
        const bool connection = name == "pFrame" || name == "groupWeight";
        // For pFrame and groupWeight the check is just that the text differs from "3"; how the
        // connection is spelled is left open. For the other settings the text has to be exactly
        // the source's value.
        EXPECT_EQ(written[i] == "3", !connection) << name << ": " << written[i];
    }
}

// Runs once with compressed and once with plain stroke text. The strokes are compared member by
// member first, so a lost value is reported by name before it shows up as a changed pixel or cache
// identity.
TEST_F(PaintScript, ExactRoundTrips) {
    for (int compressed : {1, 0}) {
        SCOPED_TRACE(compressed);
        ZuiScript* d = new ZuiScript;
        load(d, script(", \"v1.10\""));
        ZuiRetoucher* n = nodeOf<ZuiRetoucher>(d, "P");
        ASSERT_NE(n, nullptr);
        n->compressSave->set(compressed);
        n->pOut()->time()->set(1.0f);
        // Every tool, keyed and interpolated strokes, a reveal over In2, own plugs holding an
        // expression and a curve.
        for (int tool = 1; tool <= 5; tool++) {
            ZuiRStroke* s = addPaintStroke(n, {5.0f * tool, 5, 1, 5.0f * tool + 3.25f, 9.5f, 0.5f}, 5.0f + tool,
                                           tool, tool == 3 ? 8 : 15, 1, tool % 2);
            // Gives the stroke a second key. Flag 4 on tool 2 is the one that makes isInterpolated
            // answer 1, so the saved text has to carry key flags as well as times and values.
            s->addTime(3, tool == 2 ? 4 : 0);
        }
        n->getStroke(0)->makeOwnPlug(ZuiRStroke::Opacity)->set(ZuiName("script.time/4"));
        n->getStroke(1)->makeOwnPlug(ZuiRStroke::InPt)->set(ZuiName("Linear(0,0@1,50@5)"));
        // Stroke 4 is tool 5, for which initializeTool keeps the offsets; for tools 2 to 4 it
        // clears them, so the value would not be a fair test there.
        n->getStroke(4)->xOff = -7.5f;
        const std::string text = save(d);
        ASSERT_FALSE(text.empty());
        std::vector<ZuiName> ids;
        std::vector<PulledFrame> frames;
        // Frame 3 is the time of the added key, with one frame before it and one after it. The
        // cache identity is read directly after the frame is painted, since the next time in the
        // loop gives the node a new state.
        for (float t : {1.0f, 3.0f, 4.0f}) {
            frames.push_back(paintedAt(n, t));
            ids.push_back(n->getOut()->getCacheId());
        }

        // The saved text is loaded into a second script while the first stays alive, because the
        // strokes of both are compared side by side below.
        ZuiScript* again = new ZuiScript;
        MessageCapture m;
        load(again, text);
        ZuiRetoucher* r = nodeOf<ZuiRetoucher>(again, "P");
        ASSERT_NE(r, nullptr) << m.text();
        ASSERT_EQ(r->numStrokes(), n->numStrokes());
        EXPECT_EQ(r->revealCount, 1);
        for (int i = 0; i < n->numStrokes(); i++) {
            ZuiRStroke* a = n->getStroke(i);
            ZuiRStroke* b = r->getStroke(i);
            EXPECT_EQ(b->tool, a->tool);
            EXPECT_EQ(b->mask, a->mask);
            EXPECT_EQ(b->size, a->size);
            EXPECT_EQ(b->xOff, a->xOff);
            ASSERT_EQ(b->numTimes(), a->numTimes());
            for (int k = 0; k < a->numTimes(); k++) {
                EXPECT_EQ(b->getKey(k)->time, a->getKey(k)->time);
                EXPECT_EQ(b->getKey(k)->flag, a->getKey(k)->flag);
                ASSERT_EQ(b->getKey(k)->values.getCount(), a->getKey(k)->values.getCount());
                // Compressed text must give back the very same floats. Plain text may be off by
                // 0.005, half of the last place when a value is written with two decimals.
                for (unsigned j = 0; j < a->getKey(k)->values.getCount(); j++)
                    EXPECT_NEAR(b->getKey(k)->values[j], a->getKey(k)->values[j], compressed ? 0 : 0.005);
            }
            for (int p = 0; p < ZuiRStroke::ParamCount; p++) {
                ZuiPlug* ao = a->ownPlug(ZuiRStroke::Param(p));
                ZuiPlug* bo = b->ownPlug(ZuiRStroke::Param(p));
                // Both strokes must have the plug or both must lack it; stopping here also keeps
                // the comparison below from going through a null bo.
                ASSERT_EQ(ao == nullptr, bo == nullptr) << i << " " << p;
                if (ao) {
                    EXPECT_EQ(ao->asExpr(), bo->asExpr());
                }
            }
        }
        int k = 0;
        for (float t : {1.0f, 3.0f, 4.0f}) {
            const PulledFrame f = paintedAt(r, t);
            // Identities and pixels are compared for compressed text alone: a coordinate rounded
            // in plain text is enough to change the content hash, though the strokes still agree
            // within the tolerance above.
            if (compressed) {
                EXPECT_EQ(r->getOut()->getCacheId(), ids[size_t(k)]) << t;
                EXPECT_EQ(f.v, frames[size_t(k)].v) << t;
            }
            k++;
        }
        // This holds for plain text too, even where values were rounded: rounding an already
        // rounded value changes nothing, so a second save must not drift.
        EXPECT_EQ(save(again), text) << "saved again byte for byte";
        // Leaving out the first letter lets the search catch both "Error" and "error".
        EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
        delete again;
        delete d;
    }
}

// Plain text is asked for, but with 101 strokes the save switches to compressed text and leaves
// compressSave at 1 on the node. The second half shows that a stroke's stored text is used again.
TEST_F(PaintScript, ManyStrokesAreSavedCompressedAndTheCacheServesASecondSave) {
    load(doc, script(", \"v1.10\""));
    ZuiRetoucher* n = nodeOf<ZuiRetoucher>(doc, "P");
    n->compressSave->set(0);
    for (int i = 0; i < 101; i++) addPaintStroke(n, {float(i % 40), 5, 1});
    const std::string text = save(doc);
    EXPECT_EQ(n->compressSave->asInt(), 1);
    EXPECT_EQ(text.find("_QP"), std::string::npos);
    EXPECT_EQ(text.find("0.10 1 15"), std::string::npos) << "no plain stroke text";
    // Plants a recognisable text in the stroke's cache. If the next save compressed the stroke
    // anew, this text would be missing from the result. Nothing is painted in between, because a
    // full genHash pass empties the stored text.
    n->getStroke(0)->setHashName(ZuiName("CachedText"));
    EXPECT_NE(save(doc).find("\"CachedText\""), std::string::npos) << "the cached text is written";
}

// The first argument of QuickPaint counts those behind it: the two inputs, the version, the
// settings and the strokes. A count of 17 for "v1.10" is thus 2 + 1 + 14. The layouts are told
// apart by these counts, so a wrong one must give a message and not shifted values.
TEST_F(PaintScript, ArgumentCountsOfEachLayout) {
    TestGen* g = flatGen(20, 20, 2, 0);
    ZuiPlug* in = g->getOut();
    const std::string stroke = strokeText(0.1f), older = strokeText(-1.0f);
    const std::string plain = strokeText(0.1f, 0);
    {
        MessageCapture m;
        ZuiRetoucher* n = of(QuickPaint(2, in, in));
        EXPECT_EQ(m.text(), "error: QuickPaint - corrupted input data\n");
        // The inputs are connected even though the rest of the statement is rejected.
        EXPECT_EQ(n->in1->getInput() != nullptr, true);
        MessageCapture m1;
        ZuiRetoucher* one = of(QuickPaint(1, in));
        EXPECT_EQ(m1.text(), "error: QuickPaint - corrupted input data\n");
        EXPECT_EQ(one->numStrokes(), 0);
        MessageCapture m3;
        ZuiRetoucher* three = of(QuickPaint(3, in, in, "v1.02"));
        EXPECT_EQ(m3.text(), "");
        // A version with nothing behind it is not applied: the node stays at "v1.10" although
        // "v1.02" was passed, and no message is given.
        EXPECT_STREQ(three->version->asString().text(), "v1.10") << "defaults";
    }
    // "v1.10": 14 settings exactly; 13 are too few.
    {
        ZuiRetoucher* n = of(QuickPaint(17, in, in, "v1.10", "0.5", "0.25", "0.75", "1", "0", "7",
                                        "12", "2", "0.5", "90", "1", "x*x", "0.3", "1"));
        EXPECT_EQ(n->numStrokes(), 0);
        EXPECT_EQ(n->red->asFloat(), 0.5f);
        EXPECT_EQ(n->opacity->asFloat(), 0.5f);
        EXPECT_STREQ(n->pressureCurve->asExpr().text(), "x*x");
        EXPECT_EQ(n->strokeIndex->asInt(), 0);
        MessageCapture m;
        ZuiRetoucher* d = of(QuickPaint(16, in, in, "v1.10", "0.5", "0.25", "0.75", "1", "0", "7",
                                        "12", "2", "0.5", "90", "1", "x*x", "0.3"));
        EXPECT_EQ(m.text(), "error: QuickPaint - wrong number of plugs for version v1.10\n");
        // On a wrong count no setting is taken over, not even the leading ones that would fit: red
        // keeps its default 1 instead of becoming 0.5.
        EXPECT_EQ(d->red->asFloat(), 1);
        // The same 13 after "v1.02" are its settings: opacity stays 1.
        ZuiRetoucher* v2 = of(QuickPaint(16, in, in, "v1.02", "0.5", "0.25", "0.75", "1", "0", "7",
                                         "12", "2", "90", "1", "x*x", "0.3", "1"));
        EXPECT_EQ(v2->opacity->asFloat(), 1);
        // The ninth text is maxPressure here, while "v1.10" has opacity in that place. Reading
        // this statement by the newer order would put 90 into opacity.
        EXPECT_EQ(v2->maxPressure->asFloat(), 90);
        EXPECT_STREQ(v2->version->asString().text(), "v1.02");
    }
    // "v1.02" strokes take ten values unless compressSave is 1 (2 takes them too).
    for (const char* cs : {"0", "1", "2"}) {
        SCOPED_TRACE(cs);
        // With compressSave 1 a stroke is its text alone, so the count is 3 + 13 + 1 = 17.
        // Otherwise ten values follow the text and the count is 3 + 13 + 11 = 27.
        const bool values = std::string(cs) != "1";
        // Plain texts of data before "v1.10" are in the older text layout.
        const std::string oldPlain = "25 2 -10 -20 1 0.5 0.25 0.75 1 1 4 1 0 x 3;;1.00,0;1.00;2.00;3.00;";
        const std::string text = older;
        // With compressSave 2 the text is decoded as compressed.
        ZuiRetoucher* n = values
            ? of(QuickPaint(27, in, in, "v1.02", "1", "1", "1", "1", "0", "20", "30", "1", "100", "0",
                            "x", "0.2", cs, std::string(std::string(cs) == "2" ? older : oldPlain).c_str(),
                            "5", "60", "11", "2", "0.5", "1.9", "0.1", "0.2", "0.3", "0.4"))
            : of(QuickPaint(17, in, in, "v1.02", "1", "1", "1", "1", "0", "20", "30", "1", "100", "0",
                            "x", "0.2", cs, text.c_str()));
        ASSERT_EQ(n->numStrokes(), 1);
        if (values) {
            ZuiRStroke* s = n->getStroke(0);
            EXPECT_EQ(s->inPt, 5);
            EXPECT_EQ(s->size, 11);
            EXPECT_EQ(s->spray, 1) << "1.9 stores 1";
            EXPECT_EQ(s->alpha, 0.4f);
        }
        EXPECT_FALSE(hasTemp(n));
    }
    // "v1.01": 13, 24, 21, 22 and 57 arguments after the version.
    const std::string v101 = v101Text();
    // One argument count and what it must lead to. The member after leaves out the inputs and the
    // version, so the count passed to QuickPaint is after + 3. The member pFrame tells whether the
    // settings include that one, making them 13 instead of 12.
    struct Row {
        int after;
        int strokes;
        bool message;
        bool pFrame;
    };
    // 24 is 13 settings and one stroke of 11 arguments; 21 is 12 settings and one of 9. 57 fits
    // both 13 + 4 * 11 and 12 + 5 * 9, and the four strokes expected show that the first reading
    // wins. 22 leaves 10 arguments after 12 settings, or 9 after 13, and must be reported.
    for (const Row& r : {Row{13, 0, false, true}, Row{24, 1, false, true}, Row{21, 1, false, false},
                         Row{22, 0, true, false}, Row{57, 4, false, true}}) {
        SCOPED_TRACE(r.after);
        std::vector<std::string> a = {"0.5", "0.5", "0.5", "1"};
        if (r.pFrame) a.push_back("2");
        for (const char* v : {"20", "30", "1", "100", "0", "x", "0.2", "1"}) a.push_back(v);
        while (int(a.size()) < r.after) {
            // Picks the group size from what is left after the settings: 57 - 13 = 44 divides by
            // 11, while 21 - 12 = 9 does not and gives groups of 9. In a group of 9, positions 3
            // and 4 are the size 20 and the height 40.
            const int strokeArgs = (r.after - (r.pFrame ? 13 : 12)) % 11 == 0 ? 11 : 9;
            a.push_back(v101);
            for (int k = 1; k < strokeArgs; k++) a.push_back(k == 3 && strokeArgs == 9 ? "20" : k == 4 && strokeArgs == 9 ? "40" : "1");
        }
        // The loop appends whole groups and may run past the wanted count, so this can only
        // shorten the list. For 22 it grows to 12 + 9 + 9 = 30 and is cut back.
        a.resize(size_t(r.after), "1");
        // These pointers lead into the strings of a, which must not change from here on. The list
        // is filled up with nulls because the call below names 57 arguments for every row, and its
        // first argument says how many of them count.
        std::vector<const char*> p;
        for (const std::string& s : a) p.push_back(s.c_str());
        while (p.size() < 57) p.push_back(nullptr);
        MessageCapture m;
        ZuiRetoucher* n = of(QuickPaint(3 + r.after, in, in, "v1.01", p[0], p[1], p[2], p[3], p[4], p[5],
                                        p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14],
                                        p[15], p[16], p[17], p[18], p[19], p[20], p[21], p[22], p[23],
                                        p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32],
                                        p[33], p[34], p[35], p[36], p[37], p[38], p[39], p[40], p[41],
                                        p[42], p[43], p[44], p[45], p[46], p[47], p[48], p[49], p[50],
                                        p[51], p[52], p[53], p[54], p[55], p[56]));
        EXPECT_EQ(n->numStrokes(), r.strokes);
        EXPECT_EQ(m.text(), r.message ? "error: QuickPaint - wrong number of plugs per stroke.\n" : "");
        // Without pFrame the fifth text is "20" and belongs to the next setting. The default 1
        // shows that it was not mistaken for pFrame.
        EXPECT_EQ(n->pFrame->asInt(), r.pFrame ? 2 : 1);
        if (r.after == 21) {
            EXPECT_EQ(n->getStroke(0)->size, 20);
            EXPECT_EQ(n->getStroke(0)->aspect, 2) << "height 40 over size 20";
            // The quotient is stored as a plain number, so no plug is made for it.
            EXPECT_EQ(n->getStroke(0)->ownPlug(ZuiRStroke::Aspect), nullptr);
        }
        EXPECT_FALSE(hasTemp(n));
    }
    // A nine-argument stroke of size 0 keeps aspect 1.
    ZuiRetoucher* zero = of(QuickPaint(24, in, in, "v1.01", "1", "1", "1", "1", "20", "30", "1", "100",
                                       "0", "x", "0.2", "1", v101.c_str(), "0", "100", "0", "40", "1",
                                       "1", "1", "1"));
    ASSERT_EQ(zero->numStrokes(), 1);
    EXPECT_EQ(zero->getStroke(0)->aspect, 1);
}

// Each layout a script may hold reads its settings in its own order: a distinct text per
// setting reaches the plug of that name, and every other setting keeps its default. The
// older layouts are fixed; a setting added to the node must leave them as they are.
TEST_F(PaintScript, EachLayoutReadsItsSettingsInItsOrder) {
    const std::vector<std::string> v102 = {"red",           "green",         "blue",
                                           "alpha",         "pFrame",        "snapshotInterval",
                                           "brushSize",     "aspectRatio",   "maxPressure",
                                           "constPressure", "pressureCurve", "groupWeight",
                                           "compressSave"};
    // Both lists are copied from v102 before being edited. The positions count on its order: 8
    // puts opacity between aspectRatio and maxPressure, and 4 is pFrame. That gives 14 and 12
    // names.
    std::vector<std::string> v110 = v102, v101 = v102;
    v110.insert(v110.begin() + 8, "opacity");
    v101.erase(v101.begin() + 4);
    struct Layout {
        const char* version;
        std::vector<std::string> settings;
        std::string after; // texts after the settings
        int strokes;
    };
    // Without pFrame, "v1.01" needs a stroke after its settings to tell.
    const std::string v101Stroke =
        ", \"" + v101Text() + "\", \"0\", \"100\", \"20\", \"40\", \"1\", \"1\", \"1\", \"1\"";
    // The versionless layout needs one more text behind its ten settings, since with none
    // QuickPaint reports an unknown version. That single text is not read as a stroke, so 0
    // strokes are still expected.
    const Layout layouts[] = {
        {"v1.10", v110, "", 0},
        {"v1.02", v102, "", 0},
        {"v1.01", v102, "", 0},
        {"v1.01", v101, v101Stroke, 1},
        {"none",
         {"green", "blue", "alpha", "snapshotInterval", "brushSize", "aspectRatio", "maxPressure",
          "groupWeight", "moveExpr", "compressSave"},
         ", \"0\"",
         0},
    };
    // Defaults are asked from an untouched node instead of being listed here, so changing a
    // default does not break this test.
    std::unique_ptr<ZuiRetoucher> fresh(new ZuiRetoucher);
    // Checked for every layout, including names the layout lacks; moveExpr is added because the
    // versionless layout alone sets it.
    std::vector<std::string> all = v110;
    all.push_back("moveExpr");
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::string(l.version) + ", " + std::to_string(l.settings.size()));
        std::string args = ", \"" + std::string(l.version) + "\"";
        // Texts count up from 2, so none equals the default 1 of settings such as red and pFrame.
        // In "v1.10" opacity gets "10" and maxPressure "11"; in "v1.02" maxPressure gets "10" and
        // opacity must keep its default.
        for (size_t i = 0; i < l.settings.size(); i++)
            args += ", \"" + std::to_string(i + 2) + "\"";
        MessageCapture m;
        ZuiScript* s = new ZuiScript;
        load(s, script(args + l.after));
        EXPECT_EQ(m.text(), "");
        ZuiRetoucher* n = nodeOf<ZuiRetoucher>(s, "P");
        ASSERT_NE(n, nullptr);
        for (const std::string& name : all) {
            const auto at = std::find(l.settings.begin(), l.settings.end(), name);
            ZuiPlug* p = n->getPlug(ZuiName(name.c_str()));
            ASSERT_NE(p, nullptr) << name;
            const std::string expected =
                at != l.settings.end() ? std::to_string(at - l.settings.begin() + 2)
                                       : fresh->getPlug(ZuiName(name.c_str()))->asExpr().text();
            // Compares the expression text and not a number, which treats pressureCurve and
            // moveExpr like the numeric settings.
            EXPECT_EQ(p->asExpr().text(), expected) << name;
        }
        EXPECT_EQ(n->numStrokes(), l.strokes);
        delete s;
    }
}

TEST_F(PaintScript, VersionlessDataAndFailures) {
    TestGen* g = flatGen(20, 20, 2, 0);
    ZuiPlug* in = g->getOut();
    const std::string current = strokeText(0.1f), older = strokeText(-1.0f);
    // Ten settings in the versionless order, which begins with green. Red has no place in it and
    // keeps its default.
    const char* s10[] = {"0.5", "0.5", "1", "20", "30", "1", "100", "0.2", "exp(-script.time)", "1"};
    {
        MessageCapture m;
        ZuiRetoucher* n = of(QuickPaint(13, in, in, "none", s10[0], s10[1], s10[2], s10[3], s10[4],
                                        s10[5], s10[6], s10[7], s10[8], s10[9]));
        EXPECT_EQ(m.text(), "error: QuickPaint - unkown paint version\n");
        EXPECT_STREQ(n->version->asString().text(), "none");
    }
    ZuiRetoucher* n = of(QuickPaint(14, in, in, "none", s10[0], s10[1], s10[2], s10[3], s10[4], s10[5],
                                    s10[6], s10[7], s10[8], s10[9], current.c_str()));
    // The leading "0.5" went to green. Having settings and one more argument is enough for the
    // data to be accepted, and the node then moves on to "v1.10".
    EXPECT_EQ(n->red->asFloat(), 1);
    EXPECT_STREQ(n->version->asString().text(), "v1.10");
    EXPECT_EQ(n->numStrokes(), 0) << "a single argument left is not read";
    // Of two older texts the first becomes a stroke and the second is then the lone argument that
    // is left, so one stroke is expected and not two.
    ZuiRetoucher* two = of(QuickPaint(15, in, in, "none", s10[0], s10[1], s10[2], s10[3], s10[4],
                                      s10[5], s10[6], s10[7], s10[8], s10[9], older.c_str(),
                                      older.c_str()));
    EXPECT_EQ(two->numStrokes(), 1);
    // A text in the current format is followed by its start and end points, so this stroke uses
    // three arguments: 3 + 10 + 3 = 16.
    ZuiRetoucher* marked = of(QuickPaint(16, in, in, "none", s10[0], s10[1], s10[2], s10[3], s10[4],
                                         s10[5], s10[6], s10[7], s10[8], s10[9], current.c_str(),
                                         "Linear(0,10@1,20@9)", "80"));
    ASSERT_EQ(marked->numStrokes(), 1);
    ZuiRStroke* s = marked->getStroke(0);
    ASSERT_NE(s->ownPlug(ZuiRStroke::InPt), nullptr) << "a curve value makes an own plug";
    // A found index means that the plug depends on the script's time, so the curve is followed
    // from frame to frame and not frozen at the value it had on reading.
    EXPECT_GE(s->ownPlug(ZuiRStroke::InPt)->getDependencies().index(ZuiRetoucher::scriptTime()), 0);
    EXPECT_EQ(s->outPt, 80);
    // A stroke that fails is skipped here.
    MessageCapture m;
    ZuiRetoucher* skip = of(QuickPaint(15, in, in, "none", s10[0], s10[1], s10[2], s10[3], s10[4],
                                       s10[5], s10[6], s10[7], s10[8], s10[9], "bad", older.c_str()));
    EXPECT_EQ(skip->numStrokes(), 0) << "the second is the single argument left";
    EXPECT_FALSE(hasTemp(skip));

    // "v1.10": two strokes whose start points are curves make two plugs "startPoint"; a
    // stroke that fails ends the reading; a group cut short is reported.
    const std::string plain = strokeText(0.1f, 0);
    // compressSave, the last setting, is "0" to match the plain stroke text used below.
    const char* set0[] = {"1", "1", "1", "1", "1", "20", "30", "1", "1", "100", "0", "x", "0.2", "0"};
    std::vector<const char*> a(set0, set0 + 14);
    // A "v1.10" stroke given with values is its text and twelve more arguments, 13 in all. Two of
    // them after 14 settings fill the list up to 40.
    for (int k = 0; k < 2; k++) {
        a.push_back(plain.c_str());
        for (const char* v : {"Linear(0,0@1,9@9)", "100", "30", "1", "1", "1", "1", "1", "1", "1",
                              "-50", "-50"})
            a.push_back(v);
    }
    a.push_back("bad stroke text of some length");
    // A good text behind the bad one: the count staying at 2 shows that reading stops at the
    // failure, where versionless data would go on to the next argument.
    a.push_back(plain.c_str());
    while (a.size() < 44) a.push_back("1");
    MessageCapture mv;
    ZuiRetoucher* v = of(QuickPaint(3 + 44, in, in, "v1.10", a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                    a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16],
                                    a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26],
                                    a[27], a[28], a[29], a[30], a[31], a[32], a[33], a[34], a[35], a[36],
                                    a[37], a[38], a[39], a[40], a[41], a[42], a[43]));
    EXPECT_EQ(v->numStrokes(), 2);
    EXPECT_EQ(countPlugs(v, "startPoint"), 2);
    EXPECT_FALSE(hasTemp(v));
    MessageCapture mc;
    // 20 arguments are the 14 settings and 6 of the 13 a stroke needs. The group is refused as a
    // whole, so no stroke is left half filled.
    ZuiRetoucher* cut = of(QuickPaint(3 + 20, in, in, "v1.10", a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                      a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16],
                                      a[17], a[18], a[19]));
    EXPECT_EQ(mc.text(), "error: QuickPaint - wrong number of plugs per stroke.\n");
    EXPECT_EQ(cut->numStrokes(), 0);
}

} // namespace
