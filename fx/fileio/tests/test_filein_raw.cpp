// FileIn reading Cineon and DPX files: the reader found by suffix, by format name and by the
// file's header, the Cineon reader's `flavor` shown as a FileIn control, and the pixels.
#include "TestDir.h"
#include "ZuiFileIn.h"
#include "ZuiGlobals.h"
#include "ZuxCineonReader.h"
#include "ZuxDpxReader.h"
#include "capture.h"
#include "cineon_files.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

using namespace cinfiles;

namespace {

class FileInRaw : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    ZuiFileIn* fileIn(const std::string& name, const char* format = "Auto") {
        ZuiPlug* out = FileIn(4, name.c_str(), format, "0", "0");
        return out ? dynamic_cast<ZuiFileIn*>(out->getOwner()) : nullptr;
    }
    TestDir dir;
};

// Pulls the whole image through FileIn; true when red, green and blue are those of a w x h
// three-channel file stored top line first.
::testing::AssertionResult rgbFromFile(Puller& p, int w, int h) {
    p.begin(ZuiIRect(0, 0, w, h), 14, 1);
    if (!p.pullAll()) return ::testing::AssertionFailure() << "a strip failed";
    if (p.bytes != 2) return ::testing::AssertionFailure() << "bytes " << p.bytes;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 1; c < 4; c++)
                if (p.at<uint16_t>(x, y, c) != widened(sample(h - 1 - y, x, 3 - c)))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(FileInRaw, CineonBySuffixWithItsFlavorAsAControl) {
    CineonLayout s;
    s.width = 6;
    s.height = 4;
    writeFile(dir / "plate.cin", cineonFile(s));
    ZuiFileIn* n = fileIn(dir / "plate.cin");
    ASSERT_NE(n, nullptr);
    ZuiIPlug* out = n->getPublicOut();
    MessageCapture m;
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 6, 4), 14, 1);
    EXPECT_EQ(out->getWidth(), 6);
    EXPECT_EQ(out->getHeight(), 4);
    ASSERT_NE(dynamic_cast<ZuxCineonReader*>(n->getReader()), nullptr);
    EXPECT_TRUE(rgbFromFile(p, 6, 4));
    ZuiPlug* flavor = n->getPlug(ZuiName("flavor"));
    ASSERT_NE(flavor, nullptr);
    EXPECT_EQ(flavor->asString(), ZuiName("Standard"));
    // The control reaches the reader: a four-channel file in 40 bits per pixel.
    s.channels = 4;
    s.packing = 0;
    writeFile(dir / "plate.cin", cineonHeader(s) + packCineon(6, 4, 4, 0));
    flavor->set("Matador / Illusion");
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_TRUE(rgbFromFile(p, 6, 4));
    EXPECT_EQ(m.text(), "");
}

TEST_F(FileInRaw, DpxBySuffixFormatNameAndHeader) {
    DpxLayout s;
    s.width = 5;
    s.height = 3;
    s.big = false;
    writeFile(dir / "a.dpx", dpxFile(s));
    writeFile(dir / "a.frame", dpxFile(s));
    MessageCapture m;
    const struct {
        std::string file;
        const char* format;
    } cases[] = {{dir / "a.dpx", "Auto"}, {dir / "a.frame", "Auto"}, {dir / "a.frame", "Dpx"}};
    for (const auto& c : cases) {
        ZuiFileIn* n = fileIn(c.file, c.format);
        ZuiIPlug* out = n->getPublicOut();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 5, 3), 14, 1);
        EXPECT_EQ(out->getWidth(), 5) << c.file << " " << c.format;
        EXPECT_NE(dynamic_cast<ZuxDpxReader*>(n->getReader()), nullptr) << c.file;
        EXPECT_TRUE(rgbFromFile(p, 5, 3)) << c.file << " " << c.format;
        EXPECT_EQ(n->getPlug(ZuiName("flavor")), nullptr);
    }
    EXPECT_EQ(m.text(), "");
}
