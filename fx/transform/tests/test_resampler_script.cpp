// The resampler in scripts: a script makes it through the installed start-up declaration of
// Resample, a saved script writes it under its class name, Resampler, and loading that text
// makes the same node again (same plugs, same identity, the same saved text); the kernel
// list function is found by scripts as well. The script's image comes from the kit's
// generator (KitGen, script_kit.h).
#include "ZuiFilterKernel.h"
#include "ZuiResampler.h"
#include "script_kit.h"

namespace {

class ResamplerScript : public ::testing::Test {
protected:
    void SetUp() override { doc = new ZuiScript; }
    void TearDown() override { delete doc; }

    void load(ZuiScript* d, const std::string& path) {
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }
    ZuiResampler* resamplerOf(ZuiScript* d, const char* name) {
        return dynamic_cast<ZuiResampler*>(d->getChild(ZuiName(name)));
    }

    TestDir tmp;
    ZuiScript* doc = nullptr;
};

TEST_F(ResamplerScript, SavedUnderItsClassNameAndLoadedBack) {
    const std::string original = tmp / "original.orv";
    writeFile(original,
              "Plate = KitGen(\"64\", \"48\", \"2\", \"15\", \"3\", \"0\", \"0\", \"64\", "
              "\"48\", \"0\", \"0\", \"0\", \"0\", \"0\");\n"
              "Half = Resample(Plate, \"width / 2\", \"24\", \"default\", \"gauss\", "
              "\"1.5\", \"1\", \"0\", \"0.25\", \"0\", \"0\", \"0\", \"0\", \"0\", \"1\", "
              "\"1\", \"0\", \"1\", \"0\");\n");
    MessageCapture m;
    load(doc, original);
    ZuiResampler* r = resamplerOf(doc, "Half");
    ASSERT_NE(r, nullptr) << m.text();
    EXPECT_EQ(r->className(), ZuiName("Resampler"));
    EXPECT_EQ(r->getOut()->getWidth(), 32);
    EXPECT_EQ(r->getYFilter()->asString(), ZuiName("gauss"));
    EXPECT_EQ(r->getMargin(1)->asFloat(), 0.25f);
    EXPECT_EQ(r->getClipDod()->asInt(), 1);
    const ZuiName id = r->getOut()->getCacheId();

    const std::string first = tmp / "first.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(first.c_str()), 1), 0) << m.text();
    const std::string text = readFile(first);
    // Every public plug in creator order, the size as its expression.
    ASSERT_NE(text.find("Half = Resampler(Plate, width / 2, 24, \"default\", \"gauss\", 1.5, \n"
                        "    1, 0, 0.25, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0);\n"),
              std::string::npos)
        << text;

    ZuiScript* again = new ZuiScript;
    load(again, first);
    ZuiResampler* r2 = resamplerOf(again, "Half");
    ASSERT_NE(r2, nullptr) << m.text();
    EXPECT_EQ(r2->getIn()->getLogicalInput()->getOwner(), again->getChild(ZuiName("Plate")));
    EXPECT_EQ(r2->getOut()->getWidth(), 32);
    EXPECT_EQ(r2->getOut()->getCacheId(), id) << "the same image";
    const std::string second = tmp / "second.orv";
    ASSERT_EQ(again->saveAs(ZuiName(second.c_str()), 1), 0);
    EXPECT_EQ(readFile(second), text);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

TEST_F(ResamplerScript, OmittedArgumentsTakeTheNodesDefaults) {
    const std::string path = tmp / "defaults.orv";
    writeFile(path, "Plate = KitGen(\"64\", \"48\", \"1\", \"15\", \"0\", \"0\", \"0\", \"64\", "
                    "\"48\", \"0\", \"0\", \"0\", \"0\", \"0\");\n"
                    "Same = Resample(Plate);\n"
                    "Wide = Resample(Plate, \"100\");\n");
    MessageCapture m;
    load(doc, path);
    ZuiResampler* same = resamplerOf(doc, "Same");
    ZuiResampler* wide = resamplerOf(doc, "Wide");
    ASSERT_NE(same, nullptr) << m.text();
    ASSERT_NE(wide, nullptr) << m.text();
    // Nothing to do: the input's own image.
    EXPECT_EQ(same->getOut()->getCacheId(),
              ZuiIPlug::cast(doc->getChild(ZuiName("Plate"))->getOutput())->getCacheId());
    EXPECT_EQ(same->getFilterType()->asInt(), 0);
    EXPECT_EQ(wide->getOut()->getWidth(), 100);
    EXPECT_EQ(wide->getOut()->getHeight(), 48);
    EXPECT_EQ(wide->getFilterType()->asInt(), 1);
    EXPECT_EQ(wide->xKernel()->getName(), ZuiName("mitchell"));
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

TEST_F(ResamplerScript, ScriptsFindTheKernelList) {
    const std::string path = tmp / "list.orv";
    writeFile(path, "curve string kernels = xfxFilterList();\n");
    MessageCapture m;
    load(doc, path);
    ZuiPlug* p = doc->getPlug("kernels");
    ASSERT_NE(p, nullptr) << m.text();
    EXPECT_EQ(p->asString(),
              ZuiName("default|box|dirac|gauss|impulse|lanczos|mitchell|quad|sinc|triangle"))
        << m.text();
}

} // namespace
