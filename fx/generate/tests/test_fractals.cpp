// Mandelbrot and Julia: the colours the creators read, escape counts and their colours,
// the view's edge cases, the colour list's editing, the identity, depths, one worker or
// eight, and the saved statements (also of a node reduced to one colour).
#include "ZuiMandelbrot.h"

#include "generate_kit.h"
#include "script_kit.h"

#include <string>
#include <vector>

extern "C" ZuiIPlug* Mandelbrot(int count, ...);
extern "C" ZuiIPlug* Julia(int count, ...);

namespace {

class FractalTest : public ScriptFxTest {
protected:
    static ZuiMandelbrot* nodeOf(ZuiIPlug* out) {
        return out ? dynamic_cast<ZuiMandelbrot*>(out->getOwner()) : nullptr;
    }
};

TEST_F(FractalTest, TheCreatorsColours) {
    ZuiMandelbrot* two = nodeOf(Mandelbrot(13, "8", "6", "4", "5", "0", "0", "0", "0.1", "0.2",
                                           "0.3", "0.4", "0.5", "0.6"));
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->colorCount(), 2);
    EXPECT_EQ(two->colorPlug(0, 0)->asFloat(), 0.1f);
    EXPECT_EQ(two->colorPlug(1, 2)->asFloat(), 0.6f);
    EXPECT_EQ(two->getCurrentColor()->asInt(), 1);
    for (int count : {14, 15})
        EXPECT_EQ(nodeOf(Mandelbrot(count, "8", "6", "4", "5", "0", "0", "0", "0.1", "0.2", "0.3",
                                    "0.4", "0.5", "0.6", "0.7", "0.8"))
                      ->colorCount(),
                  2);
    // Fewer texts: the message; a single colour's ten still make the node.
    MessageCapture m;
    ZuiMandelbrot* one = nodeOf(Mandelbrot(10, "8", "6", "1", "5", "0", "0", "0", "1", "0", "0"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->colorCount(), 1);
    EXPECT_EQ(Mandelbrot(9, "8", "6", "1", "5", "0", "0", "0", "1", "0"), nullptr);
    EXPECT_EQ(Julia(11, "8", "6", "1", "5", "0", "0", "0", "0", "0", "1", "0"), nullptr);
    EXPECT_EQ(m.text(), "Mandelbrot(): not enough arguments\nMandelbrot(): not enough arguments\n"
                        "Julia(): not enough arguments\n");
}

TEST_F(FractalTest, EscapeCountsPickTheColours) {
    // zoom 0: every point lies far out and escapes at the first step.
    ZuiIPlug* two = Mandelbrot(13, "4", "4", "4", "5", "0", "0", "0", "0", "0", "0", "1", "0", "0");
    EXPECT_EQ(rgbaAt(two, 0, 0), std::vector<double>({1, 0, 0, 1}));
    ZuiIPlug* three = Mandelbrot(16, "4", "4", "4", "5", "0", "0", "0", "0", "0", "0", "1", "0",
                                 "0", "0", "1", "0");
    // Count 1 (odd): colour 2.
    EXPECT_EQ(rgbaAt(three, 0, 0), std::vector<double>({0, 1, 0, 1}));
    // Julia counts from 0: colour 1.
    ZuiIPlug* julia = Julia(18, "4", "4", "4", "5", "0", "0", "0", "0", "0", "0", "0", "0", "1",
                            "0", "0", "0", "1", "0");
    EXPECT_EQ(rgbaAt(julia, 0, 0), std::vector<double>({1, 0, 0, 1}));
    // iterations 0 acts as 1, and an escape at the last count is inside: colour 0, alpha 0.
    for (const char* it : {"0", "1"}) {
        ZuiIPlug* inside = Mandelbrot(13, "4", "4", "4", it, "0", "0", "0", "0.5", "0.5", "0.5",
                                      "1", "0", "0");
        EXPECT_EQ(rgbaAt(inside, 2, 2), std::vector<double>({0.5, 0.5, 0.5, 0})) << it;
    }
    // The centre of the set never escapes; the corner (-2, -2) at once.
    ZuiIPlug* centre = Mandelbrot(13, "100", "100", "4", "50", "0", "0", "0.25", "0", "0", "0",
                                  "1", "1", "1");
    EXPECT_EQ(rgbaAt(centre, 50, 50)[3], 0.0);
    EXPECT_EQ(rgbaAt(centre, 0, 0)[3], 1.0);
}

TEST_F(FractalTest, DepthsAndTheOffsets) {
    // A component above 1: 65535 at 16 bits, unchanged in float.
    EXPECT_EQ(rgbaAt(Mandelbrot(13, "4", "4", "2", "5", "0", "0", "0", "0", "0", "0", "2", "0", "0"),
                    0, 0)[0],
              1.0);
    EXPECT_EQ(rgbaAt(Mandelbrot(13, "4", "4", "4", "5", "0", "0", "0", "0", "0", "0", "2", "0", "0"),
                    0, 0)[0],
              2.0);
    // 8-bit images take the offsets times the zoom: the same view at 16 bits differs.
    auto alphas = [](ZuiIPlug* out) {
        std::vector<double> a;
        const PulledFrame f = pullFrame(out);
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) a.push_back(f.at(x, y, 0));
        return a;
    };
    const std::vector<double> at8 = alphas(Mandelbrot(13, "40", "30", "1", "30", "10", "5", "0.5",
                                                      "0", "0", "0", "1", "1", "1"));
    const std::vector<double> at16 = alphas(Mandelbrot(13, "40", "30", "2", "30", "10", "5", "0.5",
                                                       "0", "0", "0", "1", "1", "1"));
    EXPECT_NE(at8, at16);
    EXPECT_EQ(alphas(Mandelbrot(13, "40", "30", "1", "30", "0", "0", "0.5", "0", "0", "0", "1",
                                "1", "1")),
              alphas(Mandelbrot(13, "40", "30", "2", "30", "0", "0", "0.5", "0", "0", "0", "1",
                                "1", "1")));
    for (const char* bytes : {"1", "2", "4"})
        expectSameOnOneAndEightWorkers(Mandelbrot(16, "37", "21", bytes, "40", "3", "-2", "0.7",
                                                  "0", "0", "0", "1", "0.5", "0", "0", "1", "1"),
                                       ZuiIRect(0, 0, 37, 21), {21, 3, 1}, false);
}

TEST_F(FractalTest, EditingTheColours) {
    ZuiMandelbrot* n = nodeOf(Mandelbrot(16, "8", "6", "1", "5", "0", "0", "1", "0", "0", "0",
                                         "1", "0", "0", "0", "1", "0"));
    ASSERT_NE(n, nullptr);
    n->getCurrentColor()->set(7);
    EXPECT_EQ(n->getCurrentColor()->asInt(), 2);
    EXPECT_EQ(n->getGreen()->asFloat(), 1.0f);
    n->getCurrentColor()->set(-1);
    EXPECT_EQ(n->getCurrentColor()->asInt(), 0);
    // The editing plugs write the current colour.
    n->getRed()->set(0.25f);
    EXPECT_EQ(n->colorPlug(0, 0)->asFloat(), 0.25f);
    // Append white, current.
    n->getAddColor()->set(1);
    EXPECT_EQ(n->colorCount(), 4);
    EXPECT_EQ(n->getCurrentColor()->asInt(), 3);
    EXPECT_EQ(n->getAddColor()->asInt(), 0);
    EXPECT_EQ(n->colorPlug(3, 1)->asFloat(), 1.0f);
    // Delete the current one: the one before it becomes current.
    n->getDeleteColor()->set(1);
    EXPECT_EQ(n->colorCount(), 3);
    EXPECT_EQ(n->getCurrentColor()->asInt(), 2);
    EXPECT_EQ(n->getDeleteColor()->asInt(), 0);
    // The identity ends with every colour as %f.
    const std::string id = n->getOut()->getCacheId().expand().text();
    EXPECT_NE(id.find(",0.250000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,"
                      "0.000000)"),
              std::string::npos)
        << id;
    // With one colour left, nothing is deleted and the trigger keeps its value.
    n->getDeleteColor()->set(1);
    n->getDeleteColor()->set(1);
    ZuiMandelbrot* single = nodeOf(Mandelbrot(10, "8", "6", "1", "5", "0", "0", "1", "1", "0", "0"));
    single->getDeleteColor()->set(1);
    EXPECT_EQ(single->colorCount(), 1);
    EXPECT_EQ(single->getDeleteColor()->asInt(), 1);
}

TEST_F(FractalTest, SavedStatementsKeepEveryColour) {
    MessageCapture m;
    load(doc, "M = Mandelbrot(8, 6, 2, 30, 1, 2, 0.5, 0, 0, 0, 1, 0.5, 0, 0, 0, 1);\n"
              "J = Julia(8, 6, 1, 30, 0, 0, 1, -0.8, 0.156, 0, 0, 0, 1, 1, 1);\n"
              "S = Mandelbrot(8, 6, 1, 30, 0, 0, 1, 1, 0, 0);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("M=Mandelbrot(8,6,2,30,1,2,0.5,0,0,0,1,0.5,0,0,0,1);"),
              std::string::npos)
        << saved;
    EXPECT_NE(squeezed(saved).find("J=Julia(8,6,1,30,0,0,1,-0.8,0.156,0,0,0,1,1,1);"),
              std::string::npos)
        << saved;
    // The single colour's statement loads with the message, the node kept.
    EXPECT_NE(squeezed(saved).find("S=Mandelbrot(8,6,1,30,0,0,1,1,0,0);"), std::string::npos);
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    for (const char* name : {"M", "J", "S"}) {
        ZuiIPlug* o = outOf(again, name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->getCacheId(), outOf(doc, name)->getCacheId()) << name;
    }
    ZuiMandelbrot* mm = nodeOf(outOf(again, "M"));
    EXPECT_EQ(mm->getCurrentColor()->asInt(), mm->colorCount() - 1);
    EXPECT_EQ(save(again), saved);
    delete again;
}

} // namespace
