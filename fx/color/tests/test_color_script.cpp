// Bytes and Conform in scripts: made through the installed start-up declarations, with their
// defaults when arguments are omitted, saved as statements that load back into nodes of the
// same identity and the same saved text. The script's image comes from the kit's generator
// (KitGen, script_kit.h).
#include "ZuiBytes.h"
#include "ZuiConform.h"
#include "script_kit.h"

namespace {

// Gives each test a fresh script document and a temporary directory. A test writes statements to a
// file, load turns them into nodes, and outOf fetches a node's output image by name so that its
// identity can be compared across saves.
class ColorScript : public ::testing::Test {
protected:
    void SetUp() override { doc = new ZuiScript; }
    void TearDown() override { delete doc; }

    // Neither step's result is checked here; a statement that made no node shows up as a null from
    // outOf.
    void load(ZuiScript* d, const std::string& path) {
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }
    ZuiIPlug* outOf(ZuiScript* d, const char* name) {
        ZuiNode* n = d->getChild(ZuiName(name));
        return n ? ZuiIPlug::cast(n->getOutput()) : nullptr;
    }

    TestDir tmp;
    ZuiScript* doc = nullptr;
};

TEST_F(ColorScript, SavedStatementsLoadBackToTheSameImages) {
    const std::string original = tmp / "original.orv";
    writeFile(original, "Plate = KitGen(\"40\", \"30\", \"4\", \"14\");\n"
                        "Eight = Bytes(Plate, \"0\");\n"
                        "Same = Bytes(Plate);\n"
                        "Deep = Bytes(Eight, \"bytes * 2\");\n"
                        "Fit = Conform(Plate, \"width / 2\", \"20\", \"1\", \"rgba\");\n"
                        "Kept = Conform(Eight);\n");
    // Set up before the load so that messages from compiling the statements can be printed by the
    // assertions below.
    MessageCapture m;
    load(doc, original);
    const char* names[] = {"Plate", "Eight", "Same", "Deep", "Fit", "Kept"};
    // Same order as names: 0 is Plate, 1 Eight, 2 Same, 4 Fit, 5 Kept.
    ZuiName ids[6];
    for (int i = 0; i < 6; i++) {
        ZuiIPlug* o = outOf(doc, names[i]);
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        ids[i] = o->getCacheId();
    }
    const std::string plate = ids[0].text();
    ZuiBytes* eight = dynamic_cast<ZuiBytes*>(doc->getChild(ZuiName("Eight")));
    ZuiConform* fit = dynamic_cast<ZuiConform*>(doc->getChild(ZuiName("Fit")));
    ASSERT_NE(eight, nullptr);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(eight->className(), ZuiName("Bytes"));
    EXPECT_EQ(fit->className(), ZuiName("Conform"));
    EXPECT_EQ(fit->getOutActive()->asString(), ZuiName("rgba"));
    // A requested depth of 0 gives one byte, and the identity below records that 1, not the 0.
    EXPECT_EQ(outOf(doc, "Eight")->getBytes(), 1);
    EXPECT_EQ(ids[2], ids[0]) << "the default keeps the depth";
    // Here bytes is the depth of the input Eight, so 1 * 2 gives 2.
    EXPECT_EQ(outOf(doc, "Deep")->getBytes(), 2);
    EXPECT_EQ(ZuiName::fromAtom(ids[1]).text(), "Bytes(" + plate + ",1)");
    // Identities hold evaluated values: the plate is 40 wide, so width / 2 becomes 20.
    EXPECT_EQ(ZuiName::fromAtom(ids[4]).text(), "Conform(" + plate + ",20,20,1,\"rgba\")");
    EXPECT_EQ(ids[5], ids[1]) << "a conform with its defaults changes nothing";

    const std::string first = tmp / "first.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(first.c_str()), 1), 0) << m.text();
    const std::string text = readFile(first);
    // Saved text keeps the expressions, not their results, and writes omitted arguments out as
    // their defaults.
    for (const char* statement : {"Eight = Bytes(Plate, 0);\n", "Same = Bytes(Plate, bytes);\n",
                                  "Deep = Bytes(Eight, bytes * 2);\n",
                                  "Fit = Conform(Plate, width / 2, 20, 1, \"rgba\");\n",
                                  "Kept = Conform(Eight, width, height, bytes, \"\");\n"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;

    ZuiScript* again = new ZuiScript;
    load(again, first);
    for (int i = 0; i < 6; i++) {
        ZuiIPlug* o = outOf(again, names[i]);
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        EXPECT_EQ(o->getCacheId(), ids[i]) << names[i];
    }
    // Compared with the first save, not the original, whose quoted and omitted arguments are
    // written differently.
    const std::string second = tmp / "second.orv";
    ASSERT_EQ(again->saveAs(ZuiName(second.c_str()), 1), 0);
    EXPECT_EQ(readFile(second), text);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

} // namespace
