// The analysis graphs: Histogram's bars (bins, column groups, ignore, scaling, the frame
// outside the domain, channels asked, counting once) and PlotScanline's traces (row values,
// narrower and wider graphs, the plotted row at pixel units, rows outside the domain), their
// identities, failures and saved statements.
#include "ZuiHistogram.h"
#include "ZuiPlotScanline.h"

#include "script_kit.h"

#include <string>
#include <vector>

namespace {

class GraphTest : public ScriptFxTest {
protected:
    // A generator of explicit pixels given as (a, b, g, r) in the depth's own units.
    TestGen* graphGen(int w, int h, int bytes, const std::vector<std::vector<double>>& px,
                      ZuiIRect dod = ZuiIRect(), ZuiBPixel bg = ZuiBPixel()) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.dod = dod.width() > 0 ? dod : ZuiIRect(0, 0, w, h);
        g.bg = bg;
        for (const std::vector<double>& p : px) g.pixels.insert(g.pixels.end(), {p[0], p[1], p[2], p[3], 0});
        return makeGen(g);
    }
    ZuiHistogram* histogram(ZuiPlug* in, const char* w, const char* h, const char* ignore = "0",
                            const char* perChannel = "0") {
        return static_cast<ZuiHistogram*>(
            ZuiFx::create<ZuiHistogram>({in}, {w, h, ignore, perChannel})->getOwner());
    }
    ZuiPlotScanline* plot(ZuiPlug* in, const char* w, const char* h, const char* line) {
        return static_cast<ZuiPlotScanline*>(
            ZuiFx::create<ZuiPlotScanline>({in}, {w, h, line})->getOwner());
    }
};

// A graph pulled whole, in strips of `strip` rows: each pixel's channel lit (255) or not.
struct Graph {
    Puller* p = nullptr;
    bool complete = false;
    bool lit(int x, int y, int c) const { return p->at<uint8_t>(x, y, c) == 255; }
    bool written(int x, int y, int c) const { return p->at<uint8_t>(x, y, c) != Puller::guard; }
    // The rows of column x in which channel c is lit.
    int litRows(int x, int c) const {
        int n = 0;
        for (int y = p->roi.y1; y < p->roi.y2; y++) n += lit(x, y, c);
        return n;
    }
};

Graph pullGraph(ZuiIPlug* out, int mask = 15, int strip = 0) {
    Graph g;
    g.p = new Puller(out);
    g.p->begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()), mask);
    g.complete = g.p->pullAll(strip);
    return g;
}

// Opaque black, 2 x 2.
const std::vector<std::vector<double>> opaqueBlack = {{255, 0, 0, 0}};

TEST_F(GraphTest, HistogramOfOpaqueBlack) {
    TestGen* gen = graphGen(2, 2, 1, opaqueBlack);
    ZuiHistogram* h = histogram(gen->getOut(), "256", "100");
    ZuiIPlug* out = h->getOut();
    EXPECT_EQ(out->getWidth(), 256);
    EXPECT_EQ(out->getHeight(), 100);
    EXPECT_EQ(out->getBytes(), 1);
    EXPECT_EQ(out->getCacheId(), ZuiFx::makeIdentity("Histogram(%s,256,100,0,0)",
                                                     gen->getOut()->getCacheId().text()));
    // Pulled in strips of 7 rows: counted once.
    const Graph g = pullGraph(out, 15, 7);
    ASSERT_TRUE(g.complete);
    EXPECT_EQ(gen->strips, 1);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 256; x++) {
            for (int c = 1; c < 4; c++) ASSERT_EQ(g.lit(x, y, c), x <= 1) << x << "," << y << "," << c;
            ASSERT_EQ(g.lit(x, y, 0), x == 255) << x << "," << y;
        }

    // Dropping the lowest value removes the colour bars; the input is counted again.
    h->getIgnore()->set(1);
    const Graph i = pullGraph(out);
    ASSERT_TRUE(i.complete);
    EXPECT_EQ(gen->strips, 2);
    for (int x = 0; x < 256; x++) {
        for (int c = 1; c < 4; c++) EXPECT_EQ(i.litRows(x, c), 0) << x;
        EXPECT_EQ(i.litRows(x, 0), x == 255 ? 100 : 0) << x;
    }
}

TEST_F(GraphTest, HistogramScalesToTheTallestBarOfAllOrOfEachChannel) {
    // Red: four pixels at 0. Green: three at 0, one at 128.
    TestGen* gen = graphGen(2, 2, 1, {{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 128, 0}});
    ZuiHistogram* h = histogram(gen->getOut(), "256", "100");
    Graph all = pullGraph(h->getOut(), ZuiIBuf::RGB);
    EXPECT_EQ(all.litRows(0, 3), 100);
    EXPECT_EQ(all.litRows(0, 2), 75);
    h->getMaxPerChannel()->set(1);
    Graph each = pullGraph(h->getOut(), ZuiIBuf::RGB);
    EXPECT_EQ(each.litRows(0, 3), 100);
    EXPECT_EQ(each.litRows(0, 2), 100);
    EXPECT_EQ(gen->strips, 2);
}

TEST_F(GraphTest, HistogramCountsTheFrameOutsideTheDomainAsTheBackground) {
    // The domain covers the left half: four black pixels inside, four of the background
    // (red full) outside.
    TestGen* gen = graphGen(4, 2, 1, opaqueBlack, ZuiIRect(0, 0, 2, 2),
                            ZuiBPixel(1, 0, 0, 1));
    const Graph g = pullGraph(histogram(gen->getOut(), "256", "100")->getOut(), ZuiIBuf::Red);
    EXPECT_EQ(g.litRows(0, 3), 100);
    EXPECT_EQ(g.litRows(255, 3), 100);
    EXPECT_EQ(g.litRows(128, 3), 0);
}

TEST_F(GraphTest, HistogramOfFloatsHoldsValuesToTheEndBins) {
    // One column per 16-bit bin: red 2 counts in the top bin, red -1 in bin 0.
    TestGen* gen = graphGen(2, 1, 4, {{1, 0, 0, 2}, {1, 0, 0, -1}});
    ZuiIPlug* out = histogram(gen->getOut(), "65536", "1")->getOut();
    // Graphs are 8-bit at every depth.
    EXPECT_EQ(out->getBytes(), 1);
    EXPECT_EQ(plot(graphGen(2, 1, 2, opaqueBlack)->getOut(), "4", "4", "0")->getOut()->getBytes(), 1);
    const Graph g = pullGraph(out, ZuiIBuf::Red);
    EXPECT_TRUE(g.lit(0, 0, 3));
    EXPECT_TRUE(g.lit(65535, 0, 3));
    int lit = 0;
    for (int x = 0; x < 65536; x++) lit += g.lit(x, 0, 3);
    EXPECT_EQ(lit, 3); // columns 0 and 1 show bin 0
}

TEST_F(GraphTest, HistogramDrawsOnlyTheChannelsAsked) {
    TestGen* gen = graphGen(2, 2, 1, opaqueBlack);
    const Graph g = pullGraph(histogram(gen->getOut(), "16", "4")->getOut(), ZuiIBuf::Red);
    EXPECT_EQ(gen->masks.back(), ZuiIBuf::Red);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++) {
            EXPECT_TRUE(g.written(x, y, 3));
            for (int c = 0; c < 3; c++) EXPECT_FALSE(g.written(x, y, c)) << x << "," << y << "," << c;
        }
    // A graph one column wide shows bin 0 alone.
    const Graph one = pullGraph(histogram(gen->getOut(), "1", "3")->getOut());
    EXPECT_EQ(one.litRows(0, 3), 3);
    EXPECT_EQ(one.litRows(0, 0), 0);
}

// An input without pixels counts nothing: the graph is drawn without bars, every pixel of
// the channels asked written (it was left as the memory held it).
TEST_F(GraphTest, HistogramOfAnEmptyImageHasNoBars) {
    TestGen* gen = graphGen(0, 0, 1, {});
    const Graph g = pullGraph(histogram(gen->getOut(), "16", "4")->getOut());
    ASSERT_TRUE(g.complete);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++)
            for (int c = 0; c < 4; c++) {
                EXPECT_TRUE(g.written(x, y, c)) << x << "," << y << "," << c;
                EXPECT_FALSE(g.lit(x, y, c)) << x << "," << y << "," << c;
            }
}

TEST_F(GraphTest, AFailedInputAnswersNullAndIsTriedAgain) {
    TestGen* gen = graphGen(2, 2, 1, opaqueBlack);
    gen->failFrom = 0;
    ZuiHistogram* h = histogram(gen->getOut(), "8", "4");
    ZuiPlotScanline* s = plot(gen->getOut(), "8", "4", "0");
    for (ZuiIPlug* out : {h->getOut(), s->getOut()}) {
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 8, 4));
        EXPECT_EQ(p.pull(0, 4), nullptr);
        EXPECT_NE(ZuiNode::getInterruptState(), 0);
    }
    gen->failFrom = -1;
    EXPECT_TRUE(pullGraph(h->getOut()).complete);
    EXPECT_TRUE(pullGraph(s->getOut()).complete);
}

// Red along the row: 0, 51, 102, 153, 204, 255 (levels), the other channels 0.
const std::vector<std::vector<double>> redRamp = {{0, 0, 0, 0},   {0, 0, 0, 51},  {0, 0, 0, 102},
                                                  {0, 0, 0, 153}, {0, 0, 0, 204}, {0, 0, 0, 255}};

TEST_F(GraphTest, PlotLightsTheRowOfEachValue) {
    TestGen* gen = graphGen(6, 1, 1, redRamp);
    ZuiPlotScanline* s = plot(gen->getOut(), "6", "11", "0");
    EXPECT_EQ(s->getOut()->getCacheId(), ZuiFx::makeIdentity("PlotScanline(%s,6,11,0)",
                                                             gen->getOut()->getCacheId().text()));
    const Graph g = pullGraph(s->getOut(), 15, 4);
    ASSERT_TRUE(g.complete);
    EXPECT_EQ(gen->strips, 1);
    for (int x = 0; x < 6; x++)
        for (int y = 0; y < 11; y++) {
            EXPECT_EQ(g.lit(x, y, 3), y == 2 * x) << x << "," << y;
            EXPECT_EQ(g.lit(x, y, 2), y == 0) << x << "," << y;
        }
}

TEST_F(GraphTest, PlotNarrowerAveragesAndWiderRepeats) {
    TestGen* gen = graphGen(6, 1, 1, redRamp);
    struct Case {
        const char* width;
        std::vector<int> rows; // the lit row of red in each column, -1 for none
        const char* height;
    };
    const Case cases[] = {
        // Column 0 shows sample 0, column 1 the mean of 0..2, column 2 of 3..5.
        {"3", {0, 20, 80}, "101"},
        // The nearest sample, halves up.
        {"11", {0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10}, "11"},
        // One column shows sample 0.
        {"1", {0}, "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Graph g = pullGraph(plot(gen->getOut(), c.width, c.height, "0")->getOut(), ZuiIBuf::Red);
        for (size_t x = 0; x < c.rows.size(); x++)
            for (int y = 0; y < g.p->roi.y2; y++) EXPECT_EQ(g.lit(int(x), y, 3), y == c.rows[x]) << x << "," << y;
    }

    // Floats above 1 light nothing, below 0 row 0.
    TestGen* f = graphGen(2, 1, 4, {{1, 0, 0, 1.5}, {1, 0, 0, -0.5}});
    const Graph g = pullGraph(plot(f->getOut(), "2", "5", "0")->getOut(), ZuiIBuf::Red);
    for (int y = 0; y < 5; y++) {
        EXPECT_FALSE(g.lit(0, y, 3));
        EXPECT_EQ(g.lit(1, y, 3), y == 0);
    }
}

TEST_F(GraphTest, PlotRowAtPixelUnitsOutsideTheDomainAndChannelsAsked) {
    // Row y holds red y * 10 levels.
    std::vector<std::vector<double>> rows;
    for (int y = 0; y < 20; y++) rows.push_back({0, 0, 0, double(y * 10)});
    GenParams g;
    TestGen* gen = graphGen(1, 20, 1, rows);
    ZuiPlotScanline* s = plot(gen->getOut(), "2", "512", "11");
    s->getSettings()->xPixelUnit()->set(0.5f);
    s->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(s->getOut()->getCacheId(), ZuiFx::makeIdentity("PlotScanline(%s,1,256,6)",
                                                             gen->getOut()->getCacheId().text()));
    const Graph p = pullGraph(s->getOut(), ZuiIBuf::Red);
    ASSERT_FALSE(gen->requests.empty());
    EXPECT_EQ(gen->requests.back(), std::make_pair(6, 1));
    EXPECT_EQ(gen->masks.back(), ZuiIBuf::Red);
    // Red 60 of 255 at 255 rows: row 60.
    EXPECT_TRUE(p.lit(0, 60, 3));
    EXPECT_FALSE(p.written(0, 60, 2));

    // A line below the domain plots the zero background: row 0.
    TestGen* high = graphGen(3, 10, 1, redRamp, ZuiIRect(0, 5, 3, 10));
    const Graph b = pullGraph(plot(high->getOut(), "3", "4", "2")->getOut());
    for (int x = 0; x < 3; x++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(b.litRows(x, c), 1) << x << "," << c;
    EXPECT_TRUE(b.lit(1, 0, 3));
}

TEST_F(GraphTest, SavedStatementsReload) {
    load(doc, "P = KitGen(\"6\", \"4\", \"1\", \"15\");\n"
              "H = Histogram(P, 256, 100, 0, 1);\n"
              "G = Histogram(P, 64, 32);\n"
              "S = PlotScanline(P, 6, 11, 2);\n");
    ZuiHistogram* h = nodeOf<ZuiHistogram>(doc, "H");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getMaxPerChannel()->asInt(), 1);
    EXPECT_EQ(nodeOf<ZuiHistogram>(doc, "G")->getMaxPerChannel()->asInt(), 0);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("H=Histogram(P,256,100,0,1);"), std::string::npos) << saved;
    EXPECT_NE(squeezed(saved).find("S=PlotScanline(P,6,11,2);"), std::string::npos) << saved;
    expectReloads(saved, {"H", "G", "S"},
                  {outOf(doc, "H")->getCacheId(), outOf(doc, "G")->getCacheId(),
                   outOf(doc, "S")->getCacheId()});
}

} // namespace
