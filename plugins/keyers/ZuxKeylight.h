// Keylight_1v4: the keyer node of the plug-in libzukl. Four image inputs on the N-input base
// (Fg, Bg, HoldOutMatte, GarbageMatte) and 33 settings; the keying is the kit's (keylight.h),
// one kit handle per node. Computing the output's identity pushes every setting, rounded to
// four decimals, into the kit (the parameter phase); the image phase splits the output strip
// over the workers, paints the screen colour where the strip lies outside the Fg's domain,
// and has the kit render each worker's band in place over the Fg.
//
// The script functions Keylight_1v4 (the saved form) and Keylight_1v3 (the older form,
// saved as Keylight_1v4) are declared to scripts by the library's plug-in object when the
// library is loaded.
#pragma once

#include "ZuiBPixel.h"
#include "ZuiNadic.h"
#include "keylight.h"

#include <string>

// The plug-in's status (the error count of compiling its declarations), and the compile of
// its declarations for a program that links the library (once; the error count).
int zuKeylightPluginStatus();
int zuKeylightDeclare();

// The image inputs in order (ZuiPlugTable.h rows, for the script functions' images).
#define ZUI_KEYLIGHT_INPUTS(P)                                                                     \
    P(Fg, "Fg", Image, nullptr, 0)                                                                 \
    P(Bg, "Bg", Image, nullptr, 0)                                                                 \
    P(HoldOutMatte, "HoldOutMatte", Image, nullptr, 0)                                             \
    P(GarbageMatte, "GarbageMatte", Image, nullptr, 0)

// The settings in plug order: the label (a text plug named after the node, showing
// labelText), then the script function's arguments, in three parts: the older form
// (Keylight_1v3) has no garbage matte and takes neither of its two settings. clipMode starts
// unset, and takes 0 once the node is wired.
#define ZUI_KEYLIGHT_KEY_PLUGS(P)                                                                  \
    P(OutputView, "output", String, "composite", 0)                                                \
    P(RScreen, "rScreen", Float, "0", 0)                                                           \
    P(GScreen, "gScreen", Float, "0", 0)                                                           \
    P(BScreen, "bScreen", Float, "0.9", 0)                                                         \
    P(ScreenRange, "screenRange", Float, "0", 0)                                                   \
    P(RFgBias, "rFgBias", Float, "0.5", 0)                                                         \
    P(GFgBias, "gFgBias", Float, "0.5", 0)                                                         \
    P(BFgBias, "bFgBias", Float, "0.5", 0)                                                         \
    P(ShadowBalance, "shadowBalance", Float, "0.5", 0)                                             \
    P(MidtoneBalance, "midtoneBalance", Float, "0.5", 0)                                           \
    P(HighlightBalance, "highlightBalance", Float, "0.5", 0)                                       \
    P(ShadowGain, "shadowGain", Float, "0", 0)                                                     \
    P(MidtoneGain, "midtoneGain", Float, "0", 0)                                                   \
    P(HighlightGain, "highlightGain", Float, "0", 0)                                               \
    P(MidTonesAt, "midTonesAt", Float, "0.5", 0)                                                   \
    P(RReplace, "rReplace", Float, "0.5", 0)                                                       \
    P(GReplace, "gReplace", Float, "0.5", 0)                                                       \
    P(BReplace, "bReplace", Float, "0.5", 0)                                                       \
    P(RExposure, "rExposure", Float, "1", 0)                                                       \
    P(GExposure, "gExposure", Float, "1", 0)                                                       \
    P(BExposure, "bExposure", Float, "1", 0)                                                       \
    P(RGamma, "rGamma", Float, "1", 0)                                                             \
    P(GGamma, "gGamma", Float, "1", 0)                                                             \
    P(BGamma, "bGamma", Float, "1", 0)                                                             \
    P(Saturation, "saturation", Float, "1", 0)                                                     \
    P(Colourspace, "colourspace", String, "linear", 0)                                             \
    P(UseHoldOutMatte, "useHoldOutMatte", Int, "1", 0)                                             \
    P(HoldOutChannel, "holdOutChannel", String, "A", 0)
#define ZUI_KEYLIGHT_GARBAGE_PLUGS(P)                                                              \
    P(UseGarbageMatte, "useGarbageMatte", Int, "1", 0)                                             \
    P(GarbageChannel, "garbageChannel", String, "A", 0)
#define ZUI_KEYLIGHT_LAST_PLUGS(P)                                                                 \
    P(BgColor, "bgColor", Int, nullptr, 0)                                                         \
    P(ClipMode, "clipMode", Int, nullptr, 0)
#define ZUI_KEYLIGHT_SETTINGS(P)                                                                   \
    ZUI_KEYLIGHT_KEY_PLUGS(P)                                                                      \
    ZUI_KEYLIGHT_GARBAGE_PLUGS(P)                                                                  \
    ZUI_KEYLIGHT_LAST_PLUGS(P)
#define ZUI_KEYLIGHT_PLUGS(P)                                                                      \
    P(Label, "Keylight_1v4", String, "Keylight keying kit, version 1.4", 0)                        \
    ZUI_KEYLIGHT_SETTINGS(P)

// The older form's images: the background first, and no garbage matte.
#define ZUI_KEYLIGHT_1V3_INPUTS(P)                                                                 \
    P(Bg, "Bg", Image, nullptr, 0)                                                                 \
    P(Fg, "Fg", Image, nullptr, 0)                                                                 \
    P(HoldOutMatte, "HoldOutMatte", Image, nullptr, 0)

class ZuxKeylight : public ZuiNadic {
public:
    ZUI_PLUG_TABLE(ZUI_KEYLIGHT_PLUGS)
    ZuxKeylight();
    ~ZuxKeylight() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    void fillOutputBuffer() override;
    // The script functions' texts: the settings after the label.
    ZuiPArray<ZuiPlug> getArguments() const override;
    // "Keylight_1v4", registered under "ZuiNadic".
    ZUI_NODE_CLASS();

    enum Input { ZUI_KEYLIGHT_INPUTS(ZUI_PLUG_ID_) NumInputs };
    // The label's text, the plug-in's name.
    static const char* const labelText;

    // The view number of the text of "output"; for the views over a flat colour it first
    // gives the kit that colour.
    int getKeyView();
    ZuiPlug* setting(int i) const { return m_table[i]; }
    ZuiPlug* setting(const char* name) const { return getPlug(name); }
    keylight_kit* kit() const { return m_kit; }
    // The identity text of the last parameter phase, before compression.
    const std::string& identityText() const { return m_identity; }

private:
    void parameterPhase();
    void outsideColour();
    static void bandWorker(ZuiThread* self, void* context);

    keylight_kit* m_kit = nullptr;
    int m_view = 0;
    int m_useHold = 0, m_useGarbage = 0;
    char m_holdLetter = 'A', m_garbageLetter = 'A';
    ZuiBPixel m_outside;
    std::string m_identity;
};

// The saved form: the four images, then every setting after the label.
ZUI_CREATOR_DECL(Keylight_1v4, ZUI_KEYLIGHT_INPUTS, ZUI_KEYLIGHT_SETTINGS);
// The older form, saved as Keylight_1v4: the background, foreground and hold-out matte, then
// the settings less the garbage matte's, which keep their defaults.
ZUI_CREATOR_DECL(Keylight_1v3, ZUI_KEYLIGHT_1V3_INPUTS, ZUI_KEYLIGHT_KEY_PLUGS,
                 ZUI_KEYLIGHT_LAST_PLUGS);
