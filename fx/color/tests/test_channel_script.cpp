// The channel operators in scripts: made through the installed start-up declarations, with
// their defaults when arguments are omitted, saved as statements that load back into nodes of
// the same identity and the same saved text.
#include "ZuiReorder.h"
#include "script_kit.h"

namespace {

class ChannelScript : public ScriptFxTest {};

TEST_F(ChannelScript, SavedStatementsLoadBackToTheSameImages) {
    // The program uses the operators' library, so that scripts find its creators.
    ASSERT_EQ(ZuiReorder::thisClassName(), ZuiName("Reorder"));
    MessageCapture m;
    load(doc, "Plate = KitGen(\"40\", \"30\", \"1\", \"15\", \"\", \"\", \"\", \"\", \"\",\n"
              "    \"0.5\", \"0.25\", \"0.5\", \"0.75\", \"2\");\n"
              "Swap = Reorder(Plate, \"bgraz\");\n"
              "Same = Reorder(Plate);\n"
              "Red = Set(Swap, \"r\", \"1\");\n"
              "Kept = Set(Plate);\n"
              "Back = SetBGColor(Red, \"az\", \"0\", \"0\", \"0\", \"1\", \"5\");\n"
              "Div = MDiv(Back, \"1\");\n"
              "Mult = MMult(Div);\n");
    const char* names[] = {"Plate", "Swap", "Same", "Red", "Kept", "Back", "Div", "Mult"};
    ZuiName ids[8];
    for (int i = 0; i < 8; i++) {
        ZuiNode* n = doc->getChild(ZuiName(names[i]));
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        ids[i] = ZuiIPlug::cast(n->getOutput())->getCacheId();
    }
    auto text = [&](int i) { return std::string(ZuiName::fromAtom(ids[i]).text()); };
    const std::string plate = ids[0].text();
    EXPECT_EQ(text(1), "Reorder(" + plate + ",\"bgraz\")");
    EXPECT_EQ(ids[2], ids[0]) << "the default string changes nothing";
    EXPECT_EQ(text(3), "Set(" + std::string(ids[1].text()) + ",\"r\",1)");
    EXPECT_EQ(ids[4], ids[0]) << "no channel set";
    // Red's background: red set, green and blue exchanged and held to 8 bits.
    EXPECT_EQ(text(5), "SetBGColor(" + std::string(ids[3].text()) +
                           ",1,0.501960814,0.7490196228,1,5)");
    EXPECT_EQ(text(6), "MDiv(" + std::string(ids[5].text()) + ",1)");
    EXPECT_EQ(text(7), "MMult(" + std::string(ids[6].text()) + ",0)");

    const std::string saved = save(doc);
    for (const char* statement :
         {"Swap = Reorder(Plate, \"bgraz\");\n", "Same = Reorder(Plate, \"rgbaz\");\n",
          "Red = Set(Swap, \"r\", 1);\n", "Kept = Set(Plate, \"\", 0);\n",
          "Back = SetBGColor(Red, \"az\", 0, 0, 0, 1, 5);\n", "Div = MDiv(Back, 1);\n",
          "Mult = MMult(Div, 0);\n"})
        EXPECT_NE(saved.find(statement), std::string::npos) << statement << saved;

    ZuiScript* again = new ZuiScript;
    const std::string path = tmp / "again.orv";
    writeFile(path, saved);
    again->loadScript(ZuiName(path.c_str()), 0);
    again->buildBody();
    for (int i = 0; i < 8; i++) {
        ZuiNode* n = again->getChild(ZuiName(names[i]));
        ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
        EXPECT_EQ(ZuiIPlug::cast(n->getOutput())->getCacheId(), ids[i]) << names[i];
    }
    EXPECT_EQ(save(again), saved);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

} // namespace
