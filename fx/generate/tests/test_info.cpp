// Info: the description it prints of each new image (file name, channels, size, depth,
// depth channel, format, codec, frame range), when it prints, and the image it passes on.
#include "ZuiFxInfo.h"

#include "ZuiBData.h"
#include "ZuiTimeRange.h"
#include "script_kit.h"

#include <cstring>
#include <string>

namespace {

// A generator whose images carry file attachments and a frame range, as a file input's do.
class AttachedGen : public TestGen {
public:
    void attach(const char* file, const char* format, const char* codec) {
        for (auto [name, text] : {std::pair{ZuiBData::imageName, file},
                                  std::pair{ZuiBData::formatName, format},
                                  std::pair{ZuiBData::codecName, codec}})
            data.set(name, 2, text, text ? std::strlen(text) + 1 : 0);
        attached = true;
        getOut()->bData()->unset();
        seed->set(seed->asInt() + 1); // another image
    }
    void setRange(float a, float b) {
        range = ZuiTimeRange(a, b);
        getOut()->timeRange()->unset();
    }
    int eval(ZuiPlug* p) override {
        if (p == getOut()->bData()) {
            p->set(attached ? static_cast<void*>(&data) : nullptr);
            return ZuiFx::eval(p);
        }
        if (p == getOut()->timeRange()) {
            p->set(static_cast<void*>(&range));
            return ZuiFx::eval(p);
        }
        return TestGen::eval(p);
    }
    ZuiBData data;
    // Open at both ends until set.
    ZuiTimeRange range;
    bool attached = false;
};

class InfoTest : public ScriptFxTest {
protected:
    AttachedGen* source(int w, int h, int bytes, int active) {
        AttachedGen* g = new AttachedGen;
        g->setParent(ZuiNode::getRoot());
        GenParams p;
        p.width = w;
        p.height = h;
        p.bytes = bytes;
        p.active = active;
        p.dod = ZuiIRect(0, 0, w, h);
        g->configure(p);
        return g;
    }
    ZuiFxInfo* info(ZuiPlug* in, int render = 1) {
        ZuiFxInfo* n = static_cast<ZuiFxInfo*>(ZuiFx::create<ZuiFxInfo>({in})->getOwner());
        n->getSettings()->render()->set(render);
        return n;
    }
    // What a consumer wanting the image at `frame` makes the node print.
    static std::string printedBy(ZuiFxInfo* n, float frame = 1) {
        MessageCapture m;
        ZuiIPlug* out = n->getOut();
        out->time()->set(frame);
        out->enable()->set(1);
        out->getCacheId();
        return m.text();
    }
    static std::string described(const std::string& node, const std::string& file,
                                 const char* type, const char* size, const char* depth,
                                 const char* z, const char* format) {
        return "info:     Node: " + node + "\ninfo: FileName: " + file + "\ninfo:     Type: " +
               type + "\ninfo:     Size: " + size + "\ninfo:    Depth: " + depth +
               "\ninfo: Z-Buffer: " + z + "\ninfo:   Format: " + format + "\n";
    }
};

TEST_F(InfoTest, DescribesACineonFrame) {
    AttachedGen* gen = source(720, 486, 2, ZuiIBuf::RGBA);
    gen->attach("/shots/plate.0001.cin", "Cineon", "none");
    gen->setRange(1, 51);
    ZuiFxInfo* n = info(gen->getOut());
    const std::string node = gen->getName(1).text();
    EXPECT_EQ(printedBy(n), described(node, "/shots/plate.0001.cin", "RGBA", "720x486",
                                      "16 bits (10 bits on disk)", "none", "Cineon") +
                                "info:    Codec: none\ninfo: Duration: 1-50\n");
    // The image passes unchanged, under its input's identity; the same one prints once.
    EXPECT_EQ(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_EQ(printedBy(n), "");
    Puller p(n->getOut());
    p.begin(ZuiIRect(0, 0, 4, 3));
    ASSERT_TRUE(p.pullAll());
    EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, [](int x, int y, int c) {
        GenParams g;
        g.width = 720;
        g.height = 486;
        g.bytes = 2;
        g.dod = ZuiIRect(0, 0, 720, 486);
        g.seed = 1;
        return genValue(g, x, y, c);
    }));
}

TEST_F(InfoTest, ChannelsDepthsFormatsAndRanges) {
    struct Case {
        int active, bytes;
        const char *format, *type, *depth, *z;
    };
    const Case cases[] = {
        {ZuiIBuf::Green, 1, "Targa", "BW", "8 bits", "none"},
        {ZuiIBuf::Green | ZuiIBuf::Alpha, 2, "Targa", "BWA", "16 bits", "none"},
        {ZuiIBuf::RGB | ZuiIBuf::Depth, 4, "TIFF", "RGB", "32 bits", "32 bits"},
        {ZuiIBuf::Alpha, 1, nullptr, "A", "8 bits", "none"},
        {0, 1, nullptr, "Black", "8 bits", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AttachedGen* gen = source(8, 6, c.bytes, c.active);
        if (c.format) gen->attach("a.img", c.format, nullptr);
        const std::string node = gen->getName(1).text();
        // No attachments: an empty file name and the native stream's format. An open range:
        // no duration.
        EXPECT_EQ(printedBy(info(gen->getOut())),
                  described(node, c.format ? "a.img" : "", c.type, "8x6", c.depth, c.z,
                            c.format ? c.format : "Orvik"));
    }
}

TEST_F(InfoTest, PrintsNothingWhenNotRenderingOrNotWanted) {
    AttachedGen* gen = source(8, 6, 1, ZuiIBuf::RGBA);
    EXPECT_EQ(printedBy(info(gen->getOut(), 0)), "");
    ZuiFxInfo* n = info(gen->getOut());
    MessageCapture m;
    n->getOut()->enable()->set(0);
    n->getOut()->getCacheId();
    EXPECT_EQ(m.text(), "");
}

TEST_F(InfoTest, ScriptFunctionAndSavedStatement) {
    load(doc, "P = KitGen(\"6\", \"4\", \"1\", \"15\");\nI = Info(P);\n");
    ZuiFxInfo* n = nodeOf<ZuiFxInfo>(doc, "I");
    ASSERT_NE(n, nullptr);
    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("I=Info(P);"), std::string::npos) << saved;
    expectReloads(saved, {"I"}, {outOf(doc, "P")->getCacheId()});
}

} // namespace
