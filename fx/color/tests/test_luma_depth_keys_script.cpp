// LumaKey, DepthKey and DepthSlice in scripts: made through the installed start-up
// declarations (with their defaults when arguments are omitted, and expressions as
// arguments), saved as statements that load back into nodes of the same identity and the
// same saved text. The script's image, with depth, comes from the kit's generator (KitGen).
#include "ZuiDepthKey.h"
#include "ZuiDepthSlice.h"
#include "ZuiLumaKey.h"
#include "script_kit.h"

#include <vector>

namespace {

class LumaDepthKeysScript : public ScriptFxTest {};

TEST_F(LumaDepthKeysScript, MadeSavedAndLoadedBackToTheSameImages) {
    MessageCapture m;
    // Only Plate, Luma, Depth and Slice get literal arguments in full or nearly so. The Default
    // nodes leave out everything after the input, and the Expr nodes read the size of their input,
    // 16 by 8 here, so width / 64 gives 0.25 and height gives 8.
    load(doc, "Plate = KitGen(\"16\", \"8\", \"2\", \"31\");\n"
              "Luma = LumaKey(Plate, \"0.2\", \"0.8\", \"0\", \"0\", \"0\");\n"
              "LumaDefault = LumaKey(Plate);\n"
              "LumaExpr = LumaKey(Plate, \"width / 64\", \"0.75\", \"0.5\", \"0.5\", \"1\");\n"
              "Depth = DepthKey(Plate, \"10\", \"20\", \"0\", \"0\", \"0\");\n"
              "DepthDefault = DepthKey(Plate);\n"
              "Slice = DepthSlice(Plate, \"10\", \"-1\", \"1\", \"0\", \"0\", \"0\");\n"
              "SliceDefault = DepthSlice(Plate);\n"
              "SliceExpr = DepthSlice(Depth, \"height\", \"2\", \"4\", \"1\", \"1\", \"1\");\n");
    // The order matters: ids and want are matched to these names by index, and the SliceExpr check
    // below uses 4 for Depth and 8 for SliceExpr.
    const char* names[] = {"Plate", "Luma",  "LumaDefault",  "LumaExpr", "Depth",
                           "DepthDefault", "Slice", "SliceDefault", "SliceExpr"};
    const int n = int(sizeof names / sizeof names[0]);
    std::vector<ZuiName> ids(n);
    for (int i = 0; i < n; i++) {
        ZuiIPlug* o = outOf(doc, names[i]);
        // Stops the test before a null plug is dereferenced, and prints the messages captured
        // during the load.
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        ids[i] = o->getCacheId();
    }
    const std::string plate = ids[0].text();
    // Identities hold evaluated values, so 0.2 shows its float rounding and Slice's offsets -1 and
    // 1 around 10 become 9 and 11. The null entries are Plate, which is the input itself, and
    // SliceExpr, whose input is Depth.
    const char* const want[] = {
        nullptr,
        "LumaKey(%s,0.200000003,0.8000000119,0,0,0)",
        "LumaKey(%s,0,1,0,1,0)",
        "LumaKey(%s,0.25,0.75,0.5,0.5,1)",
        "DepthKey(%s,10,20,0,0,0)",
        "DepthKey(%s,0,1,0,1,0)",
        "DepthSlice(%s,10,9,11,0,0,0)",
        "DepthSlice(%s,0,0,0,0,0,0)",
        nullptr,
    };
    // Skips both null entries, since a std::string cannot be built from a null pointer.
    for (int i = 1; i < n - 1; i++) {
        std::string w = want[i];
        w.replace(w.find("%s"), 2, plate);
        EXPECT_EQ(ZuiName::fromAtom(ids[i]).text(), w) << names[i];
    }
    // With height 8, the offsets 2 and 4 give 10 and 12.
    EXPECT_EQ(ZuiName::fromAtom(ids[8]).text(),
              "DepthSlice(" + std::string(ids[4].text()) + ",8,10,12,1,1,1)");
    EXPECT_NE(nodeOf<ZuiLumaKey>(doc, "Luma"), nullptr);
    EXPECT_NE(nodeOf<ZuiDepthKey>(doc, "Depth"), nullptr);
    EXPECT_NE(nodeOf<ZuiDepthSlice>(doc, "Slice"), nullptr);

    const std::string text = save(doc);
    // Unlike the identities, saved statements keep expressions and offsets as written, and spell
    // out omitted arguments with their defaults.
    for (const char* statement :
         {"Luma = LumaKey(Plate, 0.2, 0.8, 0, 0, 0);\n",
          "LumaDefault = LumaKey(Plate, 0, 1, 0, 1, 0);\n",
          "LumaExpr = LumaKey(Plate, width / 64, 0.75, 0.5, 0.5, 1);\n",
          "Depth = DepthKey(Plate, 10, 20, 0, 0, 0);\n",
          "Slice = DepthSlice(Plate, 10, -1, 1, 0, 0, 0);\n",
          "SliceExpr = DepthSlice(Depth, height, 2, 4, 1, 1, 1);\n"})
        EXPECT_NE(squeezed(text).find(squeezed(statement)), std::string::npos) << statement << text;

    expectReloads(text, std::vector<const char*>(names, names + n), ids);
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
