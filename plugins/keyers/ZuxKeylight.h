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

class ZuxKeylight : public ZuiNadic {
public:
    ZuxKeylight();
    ~ZuxKeylight() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    void fillOutputBuffer() override;
    // "Keylight_1v4", registered under "ZuiNadic".
    ZUI_NODE_CLASS();

    enum Input { Fg = 0, Bg, HoldOutMatte, GarbageMatte, NumInputs };
    // The settings in plug order (the first is the label).
    static const int numSettings = 33;
    static const char* const settingNames[numSettings];
    static const char* const labelText;

    // The view number of the text of "output"; for the views over a flat colour it first
    // gives the kit that colour.
    int getKeyView();
    ZuiPlug* setting(int i) const { return m_settings[i]; }
    ZuiPlug* setting(const char* name) const { return getPlug(name); }
    keylight_kit* kit() const { return m_kit; }
    // The identity text of the last parameter phase, before compression.
    const std::string& identityText() const { return m_identity; }

private:
    void parameterPhase();
    void outsideColour();
    static void bandWorker(ZuiThread* self, void* context);

    ZuiPlug* m_settings[numSettings];
    keylight_kit* m_kit = nullptr;
    int m_view = 0;
    int m_useHold = 0, m_useGarbage = 0;
    char m_holdLetter = 'A', m_garbageLetter = 'A';
    ZuiBPixel m_outside;
    std::string m_identity;
};
