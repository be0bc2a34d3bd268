// The range, threshold, contrast and film log lookups in scripts: made through the installed start-up
// declarations with their defaults, saved, and loaded back into nodes of the same identities
// and the same saved text.
#include "ZuiFilmLog.h"
#include "ZuiRange.h"
#include "script_kit.h"

namespace {

// Both tests run a script, note each node's cache id, save the document and compare the reloaded
// nodes with the noted ids. The first leaves the reload to expectReloads; the second does it by
// hand, and also reads a reloaded node's parameters and saves a second time.
class RangeScript : public ScriptFxTest {};

TEST_F(RangeScript, SavedStatementsLoadBackToTheSameImages) {
    MessageCapture m;
    // C to K form a chain, each taking the node before it, so K's lookup gathers the whole series;
    // N hangs directly off Plate.
    load(doc, "Plate = KitGen(\"40\", \"30\", \"2\", \"15\");\n"
              "C = Clamp(Plate, \"0.8\", \"0.1\", \"0\", \"0\", \"0.2\");\n"
              "P = Compress(C, \"0.25\", \"0\", \"0\", \"0\", \"0.5\");\n"
              "E = Expand(P, \"0.5\", \"0\", \"0\", \"0\", \"0.5\");\n"
              "S = Solarize(E, \"0.5\", \"1\");\n"
              "T = Threshold(S, \"0.5\", \"0\", \"0\", \"0\", \"0.25\", \"0.5\");\n"
              "K = ContrastRGB(T, \"2\", \"-1\", \"1\", \"1\", \"0.4\");\n"
              "N = ContrastRGB(Plate, \"1\", \"1\", \"1\", \"1\");\n");
    const char* names[] = {"Plate", "C", "P", "E", "S", "T", "K", "N"};
    ZuiName ids[8];
    for (int i = 0; i < 8; i++) {
        ZuiFx* n = nodeOf<ZuiFx>(doc, names[i]);
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        ids[i] = n->getOut()->getCacheId();
    }
    // The joined id runs from the first lookup to the last. Index 3 picks one value from each
    // group: Clamp's 0.8 and 0.2 appear, while the 0.1 beside 0.8 does not.
    EXPECT_EQ(nodeOf<ZuiLookup>(doc, "K")->lookupId(3)->asString(),
              ZuiName("Clamp(0.8,0.2):Compress(0.25,0.5):Expand(0.5,0.5):Solarize(0.5,1):"
                      "Threshold(0.5,0.25,0.5):ContrastRGB2,0.4,0RGB"));
    EXPECT_EQ(ids[7], ids[0]) << "a contrast of 1 changes nothing";

    const std::string text = save(doc);
    // Arguments the script left out are saved with their defaults: Clamp was given five values and
    // gains 1, 1, 1. The match is exact, so the line wrap before K's last 0 counts too.
    for (const char* statement :
         {"C = Clamp(Plate, 0.8, 0.1, 0, 0, 0.2, 1, 1, 1);\n",
          "P = Compress(C, 0.25, 0, 0, 0, 0.5, 1, 1, 1);\n",
          "E = Expand(P, 0.5, 0, 0, 0, 0.5, 1, 1, 1);\n", "S = Solarize(E, 0.5, 1);\n",
          "T = Threshold(S, 0.5, 0, 0, 0, 0.25, 0.5);\n",
          "K = ContrastRGB(T, 2, -1, 1, 1, 0.4, 0.5, 0.5, 0.5, 0, 0, 0, \n    0);\n"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;

    expectReloads(text, std::vector<const char*>(names, names + 8),
                  std::vector<ZuiName>(ids, ids + 8));
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

// A saved LogC holds one black, white, gamma and soft clip and loads back through LogC; the
// other film log commands save all their values.
TEST_F(RangeScript, FilmLogStatementsLoadBack) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"40\", \"30\", \"2\", \"15\");\n"
              "L = LogC(Plate, \"1\", \"2\", \"3\", \"95\", \"680\", \"0.5\", \"1.5\", \"20\");\n"
              "D = DelogC(L, \"0\", \"0\", \"0\", \"95\", \"680\", \"0.5\", \"1.5\", \"20\");\n"
              "R = LogRGB(D, \"0\", \"0\", \"0\", \"80\");\n"
              "B = DelogRGB(R);\n");
    const char* names[] = {"L", "D", "R", "B"};
    ZuiName ids[4];
    for (int i = 0; i < 4; i++) {
        ZuiFx* n = nodeOf<ZuiFx>(doc, names[i]);
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        ids[i] = n->getOut()->getCacheId();
    }
    const std::string text = save(doc);
    // R was given only 80 in its fourth place, and the two values after it are saved as 90, so
    // they keep their defaults instead of following the 80.
    for (const char* statement :
         {"L = LogC(Plate, 1, 2, 3, 95, 680, 0.5, 1.5, 20);\n",
          "D = DelogC(L, 0, 0, 0, 95, 680, 0.5, 1.5, 20);\n",
          "R = LogRGB(D, 0, 0, 0, 80, 90, 90, 685, 685, 685, 0.6, 0.6, 0.6, \n    1, 1, 1, 0, 0, 0);"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;
    ZuiScript* again = new ZuiScript;
    const std::string path = tmp / "again.orv";
    writeFile(path, text);
    again->loadScript(ZuiName(path.c_str()), 0);
    again->buildBody();
    for (int i = 0; i < 4; i++) {
        ZuiFx* n = nodeOf<ZuiFx>(again, names[i]);
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        EXPECT_EQ(n->getOut()->getCacheId(), ids[i]) << names[i];
    }
    ZuiLogC* l = nodeOf<ZuiLogC>(again, "L");
    ASSERT_NE(l, nullptr);
    // The statement holds 680 once, so the load has to spread it to indexes 1 and 2 as well.
    for (int c = 1; c < 3; c++) EXPECT_EQ(l->paramPlug(2, c)->asFloat(), 680.0f);
    // Comparing the whole text also covers Plate and B, whose statements are not in the list
    // above.
    EXPECT_EQ(save(again), text);
    delete again;
    // Checked last, so that messages from both loads and both saves are included.
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

} // namespace
