// Checker: the board's cells and sizes at every depth and pixel unit, narrow last cells,
// cells that round to nothing, requests beyond the board, one worker or eight, and the
// saved statement.
#include "ZuiChecker.h"
#include "ZuiResize.h"

#include "script_kit.h"

#include <string>

namespace {

class CheckerTest : public ScriptFxTest {
protected:
    ZuiChecker* checker(const char* w, const char* h, const char* bytes, const char* xs,
                        const char* ys) {
        return static_cast<ZuiChecker*>(
            ZuiFx::create<ZuiChecker>({}, {w, h, bytes, xs, ys})->getOwner());
    }
    // Whether pixel (x, y) of an image is white (all four channels full) or black (all 0);
    // -1 for anything else.
    static int cell(ZuiIPlug* out, int x, int y) {
        Puller p(out);
        p.begin(ZuiIRect(x, y, x + 1, y + 1));
        if (!p.pullAll()) return -1;
        int white = 0, black = 0;
        (void)zuiWithChannel(out->getBytes(), [&](auto tag) {
            typedef decltype(tag) T;
            for (int c = 0; c < 4; c++) {
                const T v = p.at<T>(x, y, c);
                white += v == ZuiChannel<T>::fromUnit(1.0f);
                black += v == T(0);
            }
        });
        return white == 4 ? 1 : black == 4 ? 0 : -1;
    }
};

TEST_F(CheckerTest, CellsAtEveryDepth) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string(bytes) + " bytes");
        ZuiChecker* c = checker("640", "480", bytes, "64", "48");
        ZuiIPlug* out = c->getOutput() ? ZuiIPlug::cast(c->getOutput()) : nullptr;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(c->getResOut()->getWidth(), 640);
        EXPECT_EQ(c->getResOut()->getHeight(), 480);
        EXPECT_EQ(c->getResize()->getXSize()->asFloat(), 640.0f);
        EXPECT_EQ(out->getWidth(), 640);
        EXPECT_EQ(out->getActive(), ZuiIBuf::Green | ZuiIBuf::Alpha);
        EXPECT_EQ(c->getResOut()->getCacheId(),
                  ZuiFx::makeIdentity("Checker(640,480,%s,64,48)", bytes));
        // At full resolution the Resize changes nothing: the image is the board's.
        EXPECT_EQ(out->getCacheId(), c->getResOut()->getCacheId());
        EXPECT_EQ(cell(out, 0, 0), 1);
        EXPECT_EQ(cell(out, 64, 0), 0);
        EXPECT_EQ(cell(out, 0, 48), 0);
        EXPECT_EQ(cell(out, 64, 48), 1);
        // The tenth column of the tenth row of cells: white again.
        EXPECT_EQ(cell(out, 639, 479), 1);
    }
}

TEST_F(CheckerTest, SizesAndCells) {
    // Half resolution: the exact output size, cells rounded, the board a little wider.
    ZuiChecker* half = checker("720", "486", "1", "25", "25");
    half->getSettings()->xPixelUnit()->set(0.5f);
    half->getSettings()->yPixelUnit()->set(0.5f);
    EXPECT_EQ(half->getResize()->getXSize()->asFloat(), 360.0f);
    EXPECT_EQ(half->getResOut()->getWidth(), 375);
    EXPECT_EQ(half->cellWidth(), 13);
    // Negative cells act as positive, 0 as 1.
    EXPECT_EQ(checker("64", "48", "1", "-8", "8")->getResOut()->getCacheId(),
              checker("64", "48", "1", "8", "8")->getResOut()->getCacheId());
    EXPECT_EQ(checker("64", "48", "1", "0", "0")->getResOut()->getCacheId(),
              checker("64", "48", "1", "1", "1")->getResOut()->getCacheId());
    // A cell that rounds to nothing draws one-pixel cells.
    ZuiChecker* tiny = checker("64", "48", "1", "1", "1");
    tiny->getSettings()->xPixelUnit()->set(0.25f);
    tiny->getSettings()->yPixelUnit()->set(0.25f);
    tiny->getResOut()->getCacheId();
    EXPECT_EQ(tiny->cellWidth(), 1);
    EXPECT_EQ(cell(tiny->getResOut(), 1, 0), 0);
    // A width that is no multiple of the cell ends with a narrower cell of its index's colour.
    ZuiChecker* narrow = checker("100", "10", "2", "30", "10");
    ZuiIPlug* board = narrow->getResOut();
    for (int x : {0, 29, 60, 89}) EXPECT_EQ(cell(board, x, 0), 1) << x;
    for (int x : {30, 59, 90, 99}) EXPECT_EQ(cell(board, x, 0), 0) << x;
    // Beyond the board: the background.
    Puller p(board);
    p.begin(ZuiIRect(95, 0, 104, 1));
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(p.at<uint16_t>(102, 0, 0), 0);
}

TEST_F(CheckerTest, WorkersAndTheSavedStatement) {
    for (const char* bytes : {"1", "2", "4"})
        expectSameOnOneAndEightWorkers(checker("97", "33", bytes, "7", "5")->getResOut(),
                                       ZuiIRect(0, 0, 97, 33), {33, 3, 1}, false);
    load(doc, "C = Checker(64, 48, 2, 8, 6);\n");
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("C=Checker(64,48,2,8,6);"), std::string::npos) << saved;
    expectReloads(saved, {"C"}, {outOf(doc, "C")->getCacheId()});
}

} // namespace
