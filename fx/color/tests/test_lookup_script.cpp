// The lookups in scripts: made through the installed start-up declarations with their
// defaults, a folded chain written as statements, saved, and loaded back into nodes of the
// same identities and the same saved text; lookupFofx called from an expression.
#include "ZuiArithmetic.h"
#include "script_kit.h"

namespace {

class LookupScript : public ScriptFxTest {};

TEST_F(LookupScript, SavedStatementsLoadBackToTheSameImages) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"40\", \"30\", \"2\", \"15\");\n"
              "A = Add(Plate, \"0.25\");\n"
              "M = Mult(A, \"2\", \"1\", \"0.5\");\n"
              "B = Brightness(M, \"1.5\");\n"
              "F = Fade(B, \"0.75\");\n"
              "G = Gamma(F, \"2\");\n"
              "I = Invert(G, \"rgb\");\n"
              "N = Mult(Plate);\n");
    const char* names[] = {"Plate", "A", "M", "B", "F", "G", "I", "N"};
    ZuiName ids[8];
    for (int i = 0; i < 8; i++) {
        ZuiFx* n = nodeOf<ZuiFx>(doc, names[i]);
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        ids[i] = n->getOut()->getCacheId();
    }
    ZuiLookup* last = nodeOf<ZuiLookup>(doc, "I");
    EXPECT_EQ(last->lookupId(3)->asString(),
              ZuiName("Add0.25:Mult2:Brightness1.5:Fade0.75:Gamma0.5:InvertRGB"));
    EXPECT_EQ(last->lookupId(1)->asString(), ZuiName("Mult0.5:Brightness1.5:Fade0.75:InvertRGB"));
    EXPECT_EQ(ids[7], ids[0]) << "Mult's defaults change nothing";

    const std::string text = save(doc);
    for (const char* statement :
         {"A = Add(Plate, 0.25, 0, 0, 0, 0);\n", "M = Mult(A, 2, 1, 0.5, 1, 1);\n",
          "B = Brightness(M, 1.5);\n", "F = Fade(B, 0.75);\n", "G = Gamma(F, 2, 1, 1, 1);\n",
          "I = Invert(G, \"rgb\");\n"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;

    expectReloads(text, std::vector<const char*>(names, names + 8),
                  std::vector<ZuiName>(ids, ids + 8));
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

TEST_F(LookupScript, LookupFofxFromAnExpression) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"8\", \"8\", \"1\", \"15\");\n"
              "M = Mult(Plate, \"2\");\n");
    ZuiMult* mult = nodeOf<ZuiMult>(doc, "M");
    ASSERT_NE(mult, nullptr) << m.text();
    // Another node's plug reads the curve through the handle its text carries.
    ZuiAdd* add = new ZuiAdd;
    add->setParent(doc);
    const std::string expr = "lookupFofx(" + std::to_string(mult->getHandle()) + ", 0.25, 3)";
    add->valuePlug(3)->set(expr.c_str());
    EXPECT_EQ(add->valuePlug(3)->asFloat(), 0.5f) << m.text();
    mult->valuePlug(3)->set(4.0f);
    EXPECT_EQ(lookupFofx(mult->getHandle(), 0.25f, 3), 1.0f);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
}

} // namespace
