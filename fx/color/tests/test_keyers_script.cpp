// ChromaKey, SpillSuppress and BSRemove in scripts: made through the installed start-up
// declarations (with their defaults when arguments are omitted, and expressions as
// arguments), saved as statements that load back into nodes of the same identity and the
// same saved text. The script's image comes from the kit's generator (KitGen, script_kit.h).
#include "ZuiBSRemove.h"
#include "ZuiChromaKey.h"
#include "ZuiSpillSuppress.h"
#include "script_kit.h"

#include <vector>

namespace {

class KeyersScript : public ScriptFxTest {};

TEST_F(KeyersScript, MadeSavedAndLoadedBackToTheSameImages) {
    // The capture has to exist before the script loads, so that anything load reports is in
    // m.text() when a name below turns out to have no output.
    MessageCapture m;
    load(doc, "Plate = KitGen(\"16\", \"8\", \"2\", \"15\");\n"
              "Key = ChromaKey(Plate, \"0.6\", \"0.1\", \"0.05\", \"0.25\", \"0.5\", \"0.5\",\n"
              "    \"0.1\", \"0.5\", \"0.5\", \"width / 32\", \"0.1\", \"0.75\", \"1\", \"2\");\n"
              "KeyDefault = ChromaKey(Plate);\n"
              "Spill = SpillSuppress(Plate, \"0.9\", \"1.1\", \"1\", \"1\");\n"
              "SpillDefault = SpillSuppress(Plate);\n"
              "Remove = BSRemove(Plate, \"0.5\");\n"
              "RemoveExpr = BSRemove(Spill, \"height / 16\", \"0.75\");\n");
    // The order matters: ids is filled in this order, the checks below pick entries by position (0
    // is Plate, 3 is Spill), and expectReloads gets both lists together.
    const char* names[] = {"Plate",        "Key",    "KeyDefault", "Spill",
                           "SpillDefault", "Remove", "RemoveExpr"};
    const int n = int(sizeof names / sizeof names[0]);
    std::vector<ZuiName> ids(n);
    for (int i = 0; i < n; i++) {
        ZuiIPlug* o = outOf(doc, names[i]);
        // An assertion and not an expectation, because the next line dereferences the output.
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        ids[i] = o->getCacheId();
    }
    // The ids hold their input as its unexpanded atom text, so Plate's is spliced into the
    // expected strings as it stands.
    const std::string plate = ids[0].text();
    // Values appear as single-precision floats with up to ten significant digits, so 0.6 reads
    // 0.6000000238. Expressions appear as their results: width / 32 on the 16-pixel-wide plate is
    // the 0.5 after the second 0.5.
    EXPECT_EQ(ZuiName::fromAtom(ids[1]).text(),
              "ChromaKey(" + plate +
                  ",0.6000000238,0.1000000015,0.05000000075,0.25,0.5,0.5,0.1000000015,0.5,0.5,"
                  "0.5,0.1000000015,0.75,1,2)");
    // Only the image was given, so every number here is a declared default.
    EXPECT_EQ(ZuiName::fromAtom(ids[2]).text(),
              "ChromaKey(" + plate +
                  ",0.6700000167,0.07999999821,0.07999999821,0.5,0.6999999881,0.3000000119,"
                  "0.200000003,0.5,0.6000000238,0.400000006,0.200000003,0.5,0,0)");
    EXPECT_EQ(ZuiName::fromAtom(ids[3]).text(),
              "SpillSuppress(" + plate + ",0.8999999762,1.100000024,1,1,0)");
    EXPECT_EQ(ZuiName::fromAtom(ids[4]).text(), "SpillSuppress(" + plate + ",1,1,0,0,0)");
    EXPECT_EQ(ZuiName::fromAtom(ids[5]).text(), "BSRemove(" + plate + ",0.5,1)");
    // The input is Spill, so its atom takes the plate's place; height / 16 on 8 rows gives 0.5.
    EXPECT_EQ(ZuiName::fromAtom(ids[6]).text(),
              "BSRemove(" + std::string(ids[3].text()) + ",0.5,0.75)");
    ZuiSpillSuppress* spill = nodeOf<ZuiSpillSuppress>(doc, "Spill");
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(spill->getGGain()->getName(), ZuiName("bGain")) << "a green screen";
    EXPECT_NE(nodeOf<ZuiChromaKey>(doc, "Key"), nullptr);
    EXPECT_NE(nodeOf<ZuiBSRemove>(doc, "Remove"), nullptr);

    // The statements, whatever the saver's line breaks.
    const std::string text = save(doc);
    // Unlike the ids, the saved text keeps expressions unevaluated and numbers in short form, and
    // it writes out omitted arguments, such as the 1 that ends Remove. Both sides are squeezed
    // before the search.
    for (const char* statement :
         {"Key = ChromaKey(Plate, 0.6, 0.1, 0.05, 0.25, 0.5, 0.5, 0.1, 0.5, 0.5, width / 32, "
          "0.1, 0.75, 1, 2);\n",
          "Spill = SpillSuppress(Plate, 0.9, 1.1, 1, 1);\n",
          "SpillDefault = SpillSuppress(Plate, 1, 1, 0, 0);\n",
          "Remove = BSRemove(Plate, 0.5, 1);\n",
          "RemoveExpr = BSRemove(Spill, height / 16, 0.75);\n"})
        EXPECT_NE(squeezed(text).find(squeezed(statement)), std::string::npos) << statement << text;

    expectReloads(text, std::vector<const char*>(names, names + n), ids);
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
