// TIFF through the file output: FileOut finds the TIFF writer by the file's suffix, and a
// frame written at 8-bit, 16-bit or float reads back pixel for pixel in the TIFF reader (FileIn
// does not ask the translators yet); oiiotool's flip, flop and quarter turns of the same file
// read back as Flip, Flop and Orient of the image.
#include "TestDir.h"
#include "ZuxTiffReader.h"
#include "ZuiFileOut.h"
#include "ZuiFlip.h"
#include "ZuiFlop.h"
#include "ZuiGlobals.h"
#include "ZuiOrient.h"
#include "ZuxImageWriter.h"
#include "capture.h"
#include "fileout_kit.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

template <class T> class TiffFiles : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        addBytesFunction(compiler);
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    // Writes the image of `image` to `path` through FileOut, as one frame of a render.
    void writeFrame(ZuiPlug* image, const std::string& path) {
        ZuiIPlug* out = FileOut(3, image, path.c_str(), "Auto");
        ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
        f->getSettings()->render()->set(1);
        out->getCacheId();
        Puller p(out);
        p.begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()));
        p.pullAll(16);
        // The render loop ends the pass on every node, the writer inside FileOut included.
        ASSERT_NE(f->getWriter(), nullptr);
        f->getWriter()->endExec();
        f->endExec();
        ZuiNode::getRoot()->removeChild(f);
        delete f;
    }
    // Reads `path` through the TIFF reader into a puller.
    Puller* readFrame(const std::string& path, int w = 37, int h = 29) {
        ZuxTiffReader* r = this->template make<ZuxTiffReader>();
        r->getImageName()->set(path.c_str());
        Puller* p = this->template make<Puller>(r->getOut());
        p->begin(ZuiIRect(0, 0, w, h), 15);
        EXPECT_TRUE(p->pullAll(5));
        return p;
    }
    TestDir dir;
};
TYPED_TEST_SUITE(TiffFiles, AllDepths);

TYPED_TEST(TiffFiles, WrittenAndReadBackThroughTheFileOperators) {
    typedef TypeParam T;
    GenParams g;
    g.width = 37;
    g.height = 29;
    g.bytes = Depth<T>::bytes;
    g.dod = ZuiIRect(0, 0, 37, 29);
    TestGen* gen = this->makeGen(g);
    MessageCapture messages;
    const std::string path = this->dir / "frame.tif";
    this->writeFrame(gen->getOut(), path);
    Puller* p = this->readFrame(path);
    EXPECT_EQ(p->in->getBytes(), g.bytes);
    EXPECT_TRUE(pixelsMatch<T>(*p, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));

    // oiiotool's flip, flop and quarter turns (clockwise as the picture is seen) of the file
    // read back as our Flip, Flop and Orient of the image (a quarter turn counter-clockwise).
    struct Mirror {
        const char* option;
        std::function<ZuiIPlug*(ZuiPlug*)> fn;
        bool turned;
    } mirrors[] = {{"--flip", Flip, false},
                   {"--flop", Flop, false},
                   {"--rotate270", [](ZuiPlug* in) { return Orient(in, "1", "0", "0"); }, true},
                   {"--rotate90", [](ZuiPlug* in) { return Orient(in, "-1", "0", "0"); }, true},
                   {"--rotate180", [](ZuiPlug* in) { return Orient(in, "2", "0", "0"); }, false}};
    // One run of oiiotool makes them all, each from the file read anew.
    std::string command = "oiiotool";
    for (const Mirror& m : mirrors)
        command += " --iconfig oiio:UnassociatedAlpha 1 " + path + " " + m.option + " -o " +
                   this->dir / (std::string(m.option + 2) + ".tif");
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const Mirror& m : mirrors) {
        const int w = m.turned ? 29 : 37, h = m.turned ? 37 : 29;
        const std::string theirs = this->dir / (std::string(m.option + 2) + ".tif");
        Puller* q = this->readFrame(theirs, w, h);
        Puller* ours = this->template make<Puller>(m.fn(gen->getOut()));
        ours->begin(ZuiIRect(0, 0, w, h), 15);
        ASSERT_TRUE(ours->pullAll(5));
        EXPECT_TRUE(pixelsMatch<T>(*q, 15, [&](int x, int y, int c) {
            return double(ours->at<T>(x, y, c)) / Depth<T>::full;
        })) << m.option;
    }
    EXPECT_EQ(messages.text(), "");
}

} // namespace
