// The flipbook program's option words on a tree: the sequence, frame rate and switches as
// the tree's properties, the resamplers of -z and -zoom, the fit and monitor flag of
// -monitor, and a compare image given to the next explicit viewer only.
#include "orvv_words.h"

#include "ILfit.h"
#include "ILresampler.h"
#include "ILtree.h"
#include "ILviewer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a word on the tree with the words after it, as the command line does.
int buildWord(ILtree& tree, std::initializer_list<const char*> words) {
    std::vector<const char*> argv(words);
    LKfx* w = LKfx::find(argv[0], 0);
    if (!w) return -100;
    return w->build(&tree, argv.data());
}

std::string prop(ILproplist* p, const char* name) {
    const char* v = p->get(name);
    return v ? v : "(none)";
}

TEST(OrvvWords, PropertiesOperatorsAndViewers) {
    ASSERT_NE(orvvViewWord(), nullptr);
    EXPECT_STREQ(LKfx::find("f", 0)->name(), "fps");
    EXPECT_STREQ(LKfx::find("fu", 0)->name(), "fullscreen");
    EXPECT_EQ(LKfx::find("F", 0), nullptr);
    ILtree tree;
    tree.def("iseq", static_cast<const char*>(nullptr));
    EXPECT_EQ(buildWord(tree, {"t", "1-10"}), 0);
    EXPECT_EQ(buildWord(tree, {"fps", "30"}), 0);
    EXPECT_EQ(buildWord(tree, {"nofork"}), 0);
    EXPECT_EQ(buildWord(tree, {"fullscreen"}), 0);
    EXPECT_EQ(prop(&tree, "iseq"), "1-10");
    EXPECT_EQ(prop(&tree, "fps"), "30");
    EXPECT_EQ(prop(&tree, "NoFork"), "on");
    EXPECT_EQ(prop(&tree, "fullscreen"), "1");

    EXPECT_EQ(buildWord(tree, {"z", "2"}), 0);
    ILresampler* z = dynamic_cast<ILresampler*>(tree.chainend);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(prop(z, "XSize"), "w*(2)");
    EXPECT_EQ(prop(z, "YSize"), "h*(2)");
    tree.def("Filter", "gauss");
    EXPECT_EQ(buildWord(tree, {"zoom", "1", "3"}), 0);
    ILresampler* zoom = dynamic_cast<ILresampler*>(tree.chainend);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(prop(zoom, "XSize"), "w*(1)");
    EXPECT_EQ(prop(zoom, "YSize"), "h*(3)");
    EXPECT_EQ(prop(zoom, "XFilter"), "gauss");

    for (const char* mode : {"0", "1"}) {
        EXPECT_EQ(buildWord(tree, {"monitor", "720", "486", mode}), 0);
        ILfit* fit = dynamic_cast<ILfit*>(tree.chainend);
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(prop(fit, "XSize"), "720");
        EXPECT_EQ(prop(fit, "YFilter"), "impulse");
        EXPECT_EQ(ILviewer::monitorflag, mode[0] == '0' ? 1 : 0);
    }

    EXPECT_EQ(buildWord(tree, {"compare", "a.iff"}), 0);
    EXPECT_EQ(buildWord(tree, {"view"}), 0);
    ILviewer* first = dynamic_cast<ILviewer*>(tree.chainend);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(prop(first, "Compare"), "a.iff");
    EXPECT_EQ(buildWord(tree, {"view"}), 0);
    ILviewer* last = dynamic_cast<ILviewer*>(tree.chainend);
    ASSERT_NE(last, first);
    EXPECT_EQ(prop(last, "Compare"), "");
}

// The program's tree: its properties in their order with their first values, "t" = 0, and
// the tree as the default object of its scope.
TEST(OrvvWords, TheProgramsTree) {
    ILtree* tree = orvvNewTree();
    std::string props;
    for (ILprop* p = tree->first(); p; p = p->next)
        props += std::string(p->name) + "=" + (p->value ? p->value : "(none)") + " ";
    // After the tree's own optimizer level.
    EXPECT_EQ(props, "OptimizerLevel=2 Motion=0 Shutter_Open=0 Shutter_Close=1 InputFile=(none) OutputFile=(none) "
                     "SetFileOut=(none) iseq=(none) oseq=(none) PreviewFilter=box XPixelSize=1 "
                     "YPixelSize=1 ");
    float* t = tree->scope.ptr_f("t", -1, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t, 0.0f);
    EXPECT_EQ(tree->scope.object, static_cast<void*>(tree));
    delete tree;
}

} // namespace
