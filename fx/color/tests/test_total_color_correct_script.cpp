// Colour replacement and the compound colour corrector in scripts: made through the installed
// start-up declarations (the replacement following its source unless given), saved with all
// their arguments (the corrector's curves as expressions of x) and loaded back into nodes of
// the same identities and the same saved text.
#include "ZuiColorReplace.h"
#include "ZuiTotalColorCorrect.h"
#include "script_kit.h"

namespace {

class TotalCcScript : public ScriptFxTest {};

TEST_F(TotalCcScript, SavedStatementsLoadBackToTheSameImages) {
    MessageCapture m;
    load(doc, "Plate = KitGen(\"16\", \"8\", \"2\", \"15\");\n"
              "R = ColorReplace(Plate, \"1\", \"0.5\", \"0.25\", \"0\", \"0.75\", \"gSource\", "
              "\"bSource\", \"0.1\", \"0.1\", \"0.5\", \"0.2\", \"0.5\", \"0.2\");\n"
              "S = ColorReplace(Plate, \"0\", \"0.5\");\n"
              "C = ColorCorrect(R, \"v1.01\", \"x*x\", \"x\", \"x\", \"x\", \"1.5\");\n"
              "D = ColorCorrect(Plate);\n");
    const char* names[] = {"Plate", "R", "S", "C", "D"};
    ZuiName ids[5];
    for (int i = 0; i < 5; i++) {
        ZuiIPlug* o = outOf(doc, names[i]);
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        ids[i] = o->getCacheId();
    }
    EXPECT_EQ(ids[2], ids[0]) << "the replacement follows the source";
    ZuiTotalColorCorrect* c = nodeOf<ZuiTotalColorCorrect>(doc, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->corrector()->curvePlug(3)->asExpr().text()), "x*x");
    EXPECT_EQ(c->corrector()->getPlug("rContrast")->asFloat(), 1.5f);
    // The declared defaults: a neutral corrector (its ids all null) inside the chain.
    ZuiTotalColorCorrect* d = nodeOf<ZuiTotalColorCorrect>(doc, "D");
    for (int ch = 0; ch < 4; ch++) EXPECT_TRUE(d->corrector()->defId(ch)->asString().isNull());

    const std::string text = save(doc);
    for (const char* statement :
         {"R=ColorReplace(Plate,1,0.5,0.25,0,0.75,gSource,bSource,0.1,0.1,0.5,0.2,0.5,0.2);",
          "S=ColorReplace(Plate,0,0.5,0,0,rSource,gSource,bSource,0,0,0,0,0,0);",
          "C=ColorCorrect(R,\"v1.01\",x*x,x,x,x,1.5,1,1,1,0.5,",
          ",0.5,0.5,\"GMAC\",0,0,0,0,0,0,0,0,0,0,0,0,0,\"rgbaz\",2,0);"})
        EXPECT_NE(squeezed(text).find(statement), std::string::npos) << statement << text;
    expectReloads(text, std::vector<const char*>(names, names + 5),
                  std::vector<ZuiName>(ids, ids + 5));
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
}

} // namespace
