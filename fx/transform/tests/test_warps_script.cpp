// The warp operators from scripts: the script functions as the start-up code declares them
// (defaults, expressions as arguments), and saved statements that load back to the same
// nodes and identities.
#include "ZuiPinCushion.h"
#include "ZuiRBlur.h"
#include "ZuiRandomize.h"
#include "ZuiTurbulate.h"
#include "ZuiTwirl.h"
#include "script_kit.h"

namespace {

class WarpsScriptTest : public ScriptFxTest {};

TEST_F(WarpsScriptTest, SavedStatementsLoadBack) {
    MessageCapture m;
    load(doc, "A = KitGen(\"64\", \"48\", \"2\", \"31\");\n"
              "P = PinCushion(A, \"2\", \"0.5\", \"-0.25\");\n"
              "R = RBlur(P, \"width/2\", \"20\", \"3\", \"30\", \"1.5\", \"2\", \"0.25\", \"0.5\", "
              "\"1\", \"9\");\n"
              "N = Randomize(R, \"1\", \"4\", \"2.5\", \"-1\");\n"
              "T = Turbulate(N, \"2\", \"3\", \"12\", \"16\", \"2\", \"3\", \"1\", \"0\", \"5\");\n"
              "W = Twirl(T, \"10\", \"100\", \"1\", \"width/2\", \"24\", \"20\", \"30\", "
              "\"-1\", \"0.5\");\n"
              "D = PinCushion(A);\n");
    const char* names[] = {"P", "R", "N", "T", "W", "D"};
    std::vector<ZuiName> ids;
    for (const char* n : names) {
        ZuiIPlug* o = outOf(doc, n);
        ASSERT_NE(o, nullptr) << n << ": " << m.text();
        ids.push_back(o->getCacheId());
    }
    EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
    // The defaults change nothing; the others name what they do.
    EXPECT_EQ(ids[5], outOf(doc, "A")->getCacheId());
    EXPECT_EQ(dynamic_cast<ZuiRBlur*>(outOf(doc, "R")->getOwner())->getXCenter()->asFloat(), 32.0f);
    for (size_t i = 0; i < 5; i++) EXPECT_NE(ids[i], ids[5]) << names[i];

    const std::string text = save(doc);
    for (const char* statement :
         {"P=PinCushion(A,2,0.5,-0.25);", "R=RBlur(P,width/2,20,3,30,1.5,2,0.25,0.5,1,9);",
          "N=Randomize(R,1,4,2.5,-1,0,0);", "T=Turbulate(N,2,3,12,16,2,3,1,0,5);",
          "W=Twirl(T,10,100,1,width/2,24,20,30,-1,0.5);", "D=PinCushion(A,1,0,0);"})
        EXPECT_NE(squeezed(text).find(statement), std::string::npos) << statement << "\n" << text;
    expectReloads(text, {"P", "R", "N", "T", "W", "D"}, ids);
}

} // namespace
