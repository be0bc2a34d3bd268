// The colour-space converter and the luminance operators in scripts: made through the
// installed start-up declarations, with their defaults when arguments are omitted, saved
// under their command names as statements that load back into nodes of the same identity
// and the same saved text.
#include "ZuiContrastLum.h"
#include "ZuiMonochrome.h"
#include "ZuiSaturation.h"
#include "ZuiSpace.h"
#include "script_kit.h"

namespace {

// Each test loads a script into `doc`, keeps the identities of its nodes, and passes the same
// names and identities on to the reload check. The two vectors are matched by index, so their
// order must agree.
class LuminanceScript : public ScriptFxTest {
protected:
    // Loads `text` into doc; answers the identities of the nodes named, in order.
    std::vector<ZuiName> loadLuminanceNodes(const char* text, const std::vector<const char*>& names,
                                            MessageCapture& m) {
        load(doc, text);
        std::vector<ZuiName> ids;
        for (const char* name : names) {
            ZuiNode* n = doc->getChild(ZuiName(name));
            EXPECT_NE(n, nullptr) << name << ": " << m.text();
            // A missing node still takes a slot, as an empty name, so the later identities keep
            // the index of their names. The check above is an EXPECT because ASSERT cannot be used
            // in a function that returns a value.
            ids.push_back(n ? ZuiIPlug::cast(n->getOutput())->getCacheId() : ZuiName());
        }
        return ids;
    }
    // Saves doc, loads the text into a new document and checks each node's identity and the
    // saved text again.
    void reloadLuminanceNodes(const std::vector<const char*>& names, const std::vector<ZuiName>& ids,
                              const std::vector<const char*>& statements, MessageCapture& m) {
        const std::string saved = save(doc);
        // Each statement is sought with its closing parenthesis and newline, so an extra or
        // missing argument in the saved text fails too.
        for (const char* statement : statements)
            EXPECT_NE(saved.find(statement), std::string::npos) << statement << saved;
        ZuiScript* again = new ZuiScript;
        const std::string path = tmp / "again.orv";
        writeFile(path, saved);
        again->loadScript(ZuiName(path.c_str()), 0);
        again->buildBody();
        for (size_t i = 0; i < names.size(); i++) {
            ZuiNode* n = again->getChild(ZuiName(names[i]));
            ASSERT_NE(n, nullptr) << names[i] << ": " << m.text();
            EXPECT_EQ(ZuiIPlug::cast(n->getOutput())->getCacheId(), ids[i]) << names[i];
        }
        // Identities alone would miss a parameter that changed without changing the image, so the
        // second save must equal the first to the letter.
        EXPECT_EQ(save(again), saved);
        // The capture was started by the test before its first load, so this covers messages of
        // the load, the saves and the reload.
        EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
        delete again;
    }
};

TEST_F(LuminanceScript, SpacesSavedUnderTheirCommandsAndLoadedBack) {
    ASSERT_EQ(ZuiSpace::thisClassName(), ZuiName("Space"));
    MessageCapture m;
    // The tests below index the identities by position: 0 is Plate, 5 is Hls and 6 is Light. New
    // names belong at the end.
    const std::vector<const char*> names = {"Plate", "Cmy", "Rgb", "Hsv", "Back", "Hls",
                                            "Light", "Yuv", "Yiq", "Rgb2", "Rgb3"};
    const std::vector<ZuiName> ids = loadLuminanceNodes(
        "Plate = KitGen(\"40\", \"30\", \"2\", \"15\", \"\", \"\", \"\", \"\", \"\",\n"
        "    \"0.5\", \"0.25\", \"0.5\", \"0.75\", \"2\");\n"
        "Cmy = RGBToCMY(Plate);\n"
        "Rgb = CMYToRGB(Cmy);\n"
        "Hsv = RGBToHSV(Plate);\n"
        "Back = HSVToRGB(Hsv);\n"
        "Hls = RGBToHLS(Plate);\n"
        "Light = HLSToRGB(Hls, \"0.2\", \"0.5*1.2\", \"0.2\");\n"
        "Yuv = RGBToYUV(Plate);\n"
        "Yiq = RGBToYIQ(Yuv);\n"
        "Rgb2 = YUVToRGB(Yiq);\n"
        "Rgb3 = YIQToRGB(Rgb2);\n",
        names, m);
    const std::string plate = ids[0].text();
    // The omitted weights appear in the identity as 0.3, 0.59 and 0.11. The pair 0,2 before them
    // is reversed to 2,0 for HLSToRGB below.
    EXPECT_EQ(std::string(ZuiName::fromAtom(ids[5]).text()),
              "RGBToHLS(" + plate + ",0,2,0.3,0.59,0.11)");
    // The argument 0.5*1.2 enters the identity as its value, 0.6, and is also saved that way.
    EXPECT_EQ(std::string(ZuiName::fromAtom(ids[6]).text()),
              "HLSToRGB(" + std::string(ids[5].text()) + ",2,0,0.2,0.6,0.2)");
    // Hls was loaded without weights but is saved with all three written out, while the
    // conversions that take none are saved with their input alone.
    reloadLuminanceNodes(names, ids,
                         {"Cmy = RGBToCMY(Plate);\n", "Rgb = CMYToRGB(Cmy);\n",
                          "Hsv = RGBToHSV(Plate);\n", "Back = HSVToRGB(Hsv);\n",
                          "Hls = RGBToHLS(Plate, 0.3, 0.59, 0.11);\n",
                          "Light = HLSToRGB(Hls, 0.2, 0.6, 0.2);\n",
                          "Yuv = RGBToYUV(Plate);\n", "Yiq = RGBToYIQ(Yuv);\n",
                          "Rgb2 = YUVToRGB(Yiq);\n", "Rgb3 = YIQToRGB(Rgb2);\n"},
                         m);
}

TEST_F(LuminanceScript, LuminanceOperatorsSavedAndLoadedBack) {
    ASSERT_EQ(ZuiSaturation::thisClassName(), ZuiName("Saturation"));
    ASSERT_EQ(ZuiMonochrome::thisClassName(), ZuiName("Monochrome"));
    MessageCapture m;
    const std::vector<const char*> names = {"Plate", "Pale", "Same", "Lum", "Mono", "Hard", "Kept"};
    const std::vector<ZuiName> ids = loadLuminanceNodes(
        "Plate = KitGen(\"40\", \"30\", \"4\", \"15\");\n"
        "Pale = Saturation(Plate, \"0.25\");\n"
        "Same = Saturation(Plate);\n"
        "Lum = Luminance(Pale);\n"
        "Mono = Monochrome(Plate, \"1\", \"1\", \"1\");\n"
        "Hard = ContrastLum(Mono, \"-2\", \"0.25\", \"7\");\n"
        "Kept = ContrastLum(Plate);\n",
        names, m);
    // The last argument, 7, is held to 1 in the identity, yet the statement saved below keeps 7.
    EXPECT_EQ(std::string(ZuiName::fromAtom(ids[5]).text()),
              "ContrastLum(" + std::string(ids[4].text()) + ",-2,0.25,1)");
    EXPECT_EQ(ids[6], ids[0]) << "the defaults change nothing";
    EXPECT_EQ(std::string(ZuiName::fromAtom(ids[1]).text()),
              "Saturation(" + std::string(ids[0].text()) + ",0.25)");
    EXPECT_EQ(ids[2], ids[0]) << "the default changes nothing";
    // The weights are divided by their sum: 1 / (1 + 1 + 1) is 0.3333333433 in single precision.
    // The saved statement keeps 1, 1, 1.
    EXPECT_EQ(std::string(ZuiName::fromAtom(ids[4]).text()),
              "Monochrome(" + std::string(ids[0].text()) +
                  ",0.3333333433,0.3333333433,0.3333333433)");
    // Luminance has no statement of its own: Lum is saved as a Monochrome with the default
    // weights. Same and Kept share the identity of Plate but are still saved as nodes, with their
    // defaults written out.
    reloadLuminanceNodes(names, ids,
                         {"Pale = Saturation(Plate, 0.25);\n", "Same = Saturation(Plate, 1);\n",
                          "Lum = Monochrome(Pale, 0.3, 0.59, 0.11);\n",
                          "Mono = Monochrome(Plate, 1, 1, 1);\n",
                          "Hard = ContrastLum(Mono, -2, 0.25, 7);\n",
                          "Kept = ContrastLum(Plate, 1, 0.5, 0);\n"},
                         m);
}

} // namespace
