// The Keylight node: inputs, settings, the parameter phase that pushes them into the kit, the
// outside colour keyed as one pixel, the band render over the workers, the script functions
// and the plug-in object that declares them.
#include "ZuxKeylight.h"

#include "ZuiClassName.h"
#include "ZuiCmplr.h"
#include "ZuiIPlug.h"
#include "ZuiMath.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "ZuxPlugin.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Evaluation of the output's cacheId drives everything here: eval() runs parameterPhase(), which
// reads the settings, loads the kit and leaves the matte switches, channel letters, view and
// identity text in members. The input masks and the outside colour use those members, so both
// bring the cacheId up to date first. fillOutputBuffer() then copies what a render needs into a
// BandContext and forks bandWorker(), where each worker keys its own share of the rows over the Fg
// pixels. A null kit is allowed throughout, so each kit call needs its guard.
ZUI_DEFINE_NODE_CLASS(ZuxKeylight, "Keylight_1v4", ZuiNadic);

// Must stay above keylightPlugin, whose constructor reads it: objects of one source file are
// initialised in the order of their definitions, so below it the pointer could still be null when
// the plug-in is built.
const char* const ZuxKeylight::labelText = ZuxKeylight::PlugTable::rows()[ZuxKeylight::Label].value;

namespace {

// Row k names input k: the constructor adds the inputs in this order, and visibleInput(),
// internalInput() and inputBuffer() are then indexed with Fg, Bg, HoldOutMatte and GarbageMatte.
const ZuiPlugSpec* const inputRows = ZUI_PLUG_ROWS(ZUI_KEYLIGHT_INPUTS);

// The settings' script declarations: the creators read every setting as a text, as the
// system's other creators do, so numbers and expressions pass alike. Their parameters are the
// creators' forms (the tables; the plug-in's start-up test holds them to it); their defaults
// are the script's own and stay here: midtoneBalance and highlightBalance default to the
// shadowBalance a call gives (the gains, exposures and gammas likewise), where a row's
// default is what a node made without a call starts with. The start-up test compares every
// other default, as a call evaluates it, with its row's.
const char* const declarations =
    "extern image Keylight_1v4(image Fg, image Bg, image HoldOutMatte, image GarbageMatte,\n"
    "    string output = \"composite\", string rScreen = \"0.0\", string gScreen = \"0.0\",\n"
    "    string bScreen = \"0.9\", string screenRange = \"0.0\", string rFgBias = \"0.5\",\n"
    "    string gFgBias = \"0.5\", string bFgBias = \"0.5\", string shadowBalance = \"0.5\",\n"
    "    string midtoneBalance = \"shadowBalance\", string highlightBalance = \"shadowBalance\",\n"
    "    string shadowGain = \"0\", string midtoneGain = \"shadowGain\",\n"
    "    string highlightGain = \"shadowGain\", string midTonesAt = \"0.5\",\n"
    "    string rSpillReplace = \"0.5\", string gSpillReplace = \"0.5\",\n"
    "    string bSpillReplace = \"0.5\", string rExposure = \"1.0\", string gExposure = \"rExposure\",\n"
    "    string bExposure = \"rExposure\", string rGamma = \"1.0\", string gGamma = \"rGamma\",\n"
    "    string bGamma = \"rGamma\", string saturation = \"1.0\", string cspace = \"linear\",\n"
    "    string useHoldOutMatte = \"1\", string holdOutChannel = \"A\",\n"
    "    string useGarbageMatte = \"1\", string garbageChannel = \"A\", string bgColor = \"0\",\n"
    "    string clipMode = \"0\");\n"
    "extern image Keylight_1v3(image Bg, image Fg, image HoldOutMatte,\n"
    "    string output = \"composite\", string rScreen = \"0.0\", string gScreen = \"0.0\",\n"
    "    string bScreen = \"0.9\", string screenRange = \"0.0\", string rFgBias = \"0.5\",\n"
    "    string gFgBias = \"0.5\", string bFgBias = \"0.5\", string shadowBalance = \"0.5\",\n"
    "    string midtoneBalance = \"shadowBalance\", string highlightBalance = \"shadowBalance\",\n"
    "    string shadowGain = \"0\", string midtoneGain = \"shadowGain\",\n"
    "    string highlightGain = \"shadowGain\", string modTonesAt = \"0.5\",\n"
    "    string rSpillReplace = \"0.5\", string gSpillReplace = \"0.5\",\n"
    "    string bSpillReplace = \"0.5\", string rExposure = \"1.0\", string gExposure = \"rExposure\",\n"
    "    string bExposure = \"rExposure\", string rGamma = \"1.0\", string gGamma = \"rGamma\",\n"
    "    string bGamma = \"rGamma\", string saturation = \"1.0\", string cspace = \"linear\",\n"
    "    string useHoldOutMatte = \"1\", string holdOutChannel = \"A\", string bgColor = \"0\",\n"
    "    string clipMode = \"0\");\n";

// The library's plug-in object: declares the script functions when the library loads and
// keeps the compiler's error count in the plug-in's status word.
class ZuxKeylight_1v4_Plugin : public ZuxPlugin {
public:
    ZuxKeylight_1v4_Plugin() : ZuxPlugin(ZuiName(ZuxKeylight::labelText)) {
        // Loaded by loadPlugin (the start-up code or a script), the language is up and the
        // declarations compile at once. A program that links the library is initialised
        // before its start-up code can run; it declares them with zuKeylightDeclare.
        if (ZuiScope::getGlobal()->find(ZuiName("loadPlugin"), ZuiScope::Functions, 0, nullptr))
            declare();
    }
    // Compiles the declarations once; the compiler's error count.
    int declare() {
        // The flag goes up before the compiler is made. If the start-up code that runs then comes
        // back to declare(), it gets the present status instead of starting a second compile. A
        // compile that ended with errors is not tried again either; later calls return the same
        // count.
        if (!m_declared) {
            m_declared = true;
            // Made here: making a compiler runs the start-up code when it has not run yet.
            m_cmplr.reset(new ZuiCmplr);
            ZuiValue v;
            setStatus(m_cmplr->execute(ZuiScope::getGlobal(), ZuiType::null, v,
                                       ZuiName(declarations), ZuiName(ZuxKeylight::labelText)));
        }
        return status();
    }
    int compileErrors() const { return status(); }

private:
    // Empty until the first declare(), then held for as long as the plug-in object lives rather
    // than dropped after the compile.
    std::unique_ptr<ZuiCmplr> m_cmplr;
    bool m_declared = false;
};

ZuxKeylight_1v4_Plugin keylightPlugin;

// A matte's chosen channel inside a pixel of b bytes a sample: R, G, B, else alpha.
int letterOffset(char letter) {
    // Pixels lie in memory as alpha, blue, green, red. The result counts samples, not bytes: 'G'
    // gives 2, which is byte 4 of a 16-bit pixel. Lower-case letters fall through to alpha, so the
    // letter has to be upper-cased first, as parameterPhase() does.
    return letter == 'R' ? 3 : letter == 'G' ? 2 : letter == 'B' ? 1 : 0;
}

// The bit is 1 shifted left by letterOffset(letter), so 'G' with offset 2 gives 4. The two
// functions must change together.
int letterMask(char letter) {
    return letter == 'R' ? 8 : letter == 'G' ? 4 : letter == 'B' ? 2 : 1;
}

// What the workers of one image phase share, read-only.
struct BandContext {
    // Filled once by fillOutputBuffer() before the fork, so workers read plain values and not
    // plugs. `bytes` is the working depth shared by all the buffers, `kit` may be null, and
    // `screen` holds the unclamped setting values.
    ZuxKeylight* node;
    ZuiIRect roi;
    int bytes;
    int useHold, useGarbage;
    char holdLetter, garbageLetter;
    keylight_kit* kit;
    ZuiBPixel screen;
    ZuiBPixel bpixel[ZuxKeylight::NumInputs];
    int active[ZuxKeylight::NumInputs];
    ZuiIRect fgDod;
};

// The channel pointers of a share's first pixel.
Kchannels channelsOf(const ZuiIBuf& share, int bytes, int width) {
    // The base pointer moves in bytes, but both steps count samples: four a pixel, and 4 * width
    // plus the skip a row. A share 100 pixels wide with no skip has a row step of 400 at either
    // depth. `width` must be the width the share was expanded to.
    unsigned char* p = static_cast<unsigned char*>(share.colorPtr);
    const int rowStep = 4 * width + int(share.colorSkip);
    return Kchannels{p + 3 * bytes, p + 2 * bytes, p + bytes, p, 4, rowStep};
}

// The screen colour, clamped to the sample range, into the pixels of `rect` outside `keep`.
template <class T>
void fillScreen(const ZuiIBuf& share, const ZuiIRect& rect, const ZuiIRect& keep, T r, T g, T b) {
    // Alpha, p[0], is left as it was; only the three colour samples are written. `keep` uses the
    // same image coordinates as `rect`, and an empty `keep` makes `inside` false on each row, so
    // the whole rectangle is filled.
    const int width = rect.width();
    const ptrdiff_t rowStep = 4 * ptrdiff_t(width) + share.colorSkip;
    T* base = static_cast<T*>(share.colorPtr);
    for (int y = rect.y1; y < rect.y2; y++) {
        T* row = base + ptrdiff_t(y - rect.y1) * rowStep;
        const bool inside = y >= keep.y1 && y < keep.y2 && !keep.isEmpty();
        for (int x = rect.x1; x < rect.x2; x++) {
            if (inside && x >= keep.x1 && x < keep.x2) continue;
            T* p = row + 4 * ptrdiff_t(x - rect.x1);
            p[3] = r;
            p[2] = g;
            p[1] = b;
        }
    }
}

// A sample of trunc(max c + 0.5), c held to 0..1.
unsigned screenSample(float c, float max) {
    // With max 255, c = 0.5 gives 127.5 + 0.5 = 128, and c = 1 gives 255.5, cut to 255. Without
    // the upper clamp a larger setting would wrap round when the caller narrows the result to its
    // sample type.
    return unsigned(std::min(std::max(c, 0.0f), 1.0f) * max + 0.5f);
}

} // namespace

int zuKeylightPluginStatus() { return keylightPlugin.compileErrors(); }
// May be called repeatedly: only the first declaration compiles, whether it came from the
// plug-in's constructor or from here.
int zuKeylightDeclare() { return keylightPlugin.declare(); }

ZuxKeylight::ZuxKeylight() {
    m_outside = ZuiBPixel();
    m_useHold = 0;
    // The node stays usable when this returns null; the error is reported once here, and later
    // code tests m_kit instead of failing.
    m_kit = keylight_new();
    if (!m_kit) ZuiSys::error("%E: Keylight - the keying kit could not be started\n");
    for (int k = 0; k < NumInputs; k++) addInput(ZuiName(inputRows[k].name));
    addPlugs();
    m_table[ClipMode]->unset();
    if (m_kit) keylight_useRef(m_kit, 0);

    ZuiIPlug* out = pOut();
    // The output depth is the largest depth among the inputs, as eval() computes it, so the
    // default connection gives way to a dependency on each input's bytes.
    getOBytes()->disconnect(0);
    for (int k = 0; k < NumInputs; k++) getOBytes()->addDependency(visibleInput(k)->bytes());
    // RScreen + c relies on the red, green and blue plugs of a setting standing next to each other
    // in the enum, in that order; parameterPhase() uses the same arithmetic. Each setting that
    // parameterPhase() reads must be a dependency here or in the list below, otherwise a change to
    // it would leave the old identity and kit state in use.
    for (int c = 0; c < 3; c++)
        out->cacheId()->addDependencies({m_table[RScreen + c], m_table[RFgBias + c],
                                         m_table[ShadowBalance + c], m_table[ShadowGain + c],
                                         m_table[RReplace + c], m_table[RExposure + c],
                                         m_table[RGamma + c]});
    for (int s : {ClipMode, ScreenRange, Colourspace, OutputView, UseHoldOutMatte, HoldOutChannel,
                  UseGarbageMatte, GarbageChannel, BgColor, Saturation, MidTonesAt})
        out->cacheId()->addDependency(m_table[s]);
    out->active()->addDependencies(
        {visibleInput(Fg)->active(), visibleInput(Bg)->active(), m_table[OutputView]});
    out->bPixel()->disconnect(0);
    // The outside colour is keyed with the kit as parameterPhase() left it, so it goes stale with
    // the cacheId as well as with the inputs' own outside colours.
    out->bPixel()->addDependencies({out->cacheId(), m_table[BgColor]});
    for (int k = 0; k < NumInputs; k++) out->bPixel()->addDependency(visibleInput(k)->bPixel());
    out->width()->disconnect(0);
    out->height()->disconnect(0);
    // Only the ClipMode dependency is fixed. The one on the chosen input's size is added and moved
    // by notify().
    out->width()->addDependency(m_table[ClipMode]);
    out->height()->addDependency(m_table[ClipMode]);
    m_table[ClipMode]->setNotify(1);
    m_table[ClipMode]->set(0);
    // Called directly so that the size dependencies exist from the start, whether or not set() has
    // already sent a notification. A second run for the same value adds nothing, because notify()
    // tests for each dependency first.
    notify(m_table[ClipMode]);
}

ZuxKeylight::~ZuxKeylight() {
    if (m_kit) keylight_delete(m_kit);
}

int ZuxKeylight::notify(ZuiPlug* p) {
    if (p == m_table[ClipMode]) {
        // Zero or less takes the size from Fg, anything above from Bg; eval() must use the same
        // test, or the size would be read from an input it does not depend on. Going from 0 to 1
        // drops the Fg's width and height from the output's dependencies and adds the Bg's.
        const int chosen = m_table[ClipMode]->asInt() <= 0 ? Fg : Bg;
        ZuiIPlug* from = visibleInput(chosen);
        ZuiIPlug* other = visibleInput(chosen == Fg ? Bg : Fg);
        ZuiIPlug* out = pOut();
        for (int s = 0; s < 2; s++) {
            ZuiPlug* size = s == 0 ? out->width() : out->height();
            ZuiPlug* drop = s == 0 ? other->width() : other->height();
            ZuiPlug* add = s == 0 ? from->width() : from->height();
            if (size->hasDependency(drop, 0)) size->removeDependency(drop);
            if (!size->hasDependency(add, 0)) size->addDependency(add);
        }
    }
    return ZuiNadic::notify(p);
}

int ZuxKeylight::serialize(ZuiFile& f, int mode) {
    // Hidden is raised only around the base class's work, in whichever mode it runs, and has to
    // come down again before returning or the label would stay hidden.
    m_table[Label]->setFlag(ZuiPlug::Hidden, 1);
    const int r = ZuiNadic::serialize(f, mode);
    m_table[Label]->setFlag(ZuiPlug::Hidden, 0);
    return r;
}

// Turns the output name into the kit's view number, and for the two flat backgrounds also sets the
// kit's background colour. Both return 1 and differ only in that colour, so the call has a side
// effect and belongs in the parameter phase. An empty or unknown name gives 0, the composite view.
int ZuxKeylight::getKeyView() {
    const ZuiName o = m_table[OutputView]->asString();
    const char* t = o.text() ? o.text() : "";
    if (!std::strcmp(t, "composite")) return 0;
    if (!std::strcmp(t, "compOnBlack")) {
        if (m_kit) keylight_setBackground(m_kit, 0, 0, 0);
        return 1;
    }
    if (!std::strcmp(t, "compOnReplace")) {
        if (m_kit)
            keylight_setBackground(m_kit, ZuiRound(m_table[RReplace]->asFloat(), 4),
                                   ZuiRound(m_table[GReplace]->asFloat(), 4),
                                   ZuiRound(m_table[BReplace]->asFloat(), 4));
        return 1;
    }
    if (!std::strcmp(t, "unpremultiplied")) return 4;
    if (!std::strcmp(t, "status")) return 5;
    return 0;
}

void ZuxKeylight::parameterPhase() {
    // The rounded values: screen, fg bias, balance, gain, replace, exposure, gamma of each
    // channel in turn, then screen range, saturation and the midtone point.
    float v[3][7];
    // Each setting is rounded once and the same number goes into both the identity text and the
    // kit, so two states with equal text also load the kit with equal values.
    for (int c = 0; c < 3; c++) {
        const int plugs[7] = {RScreen + c, RFgBias + c, ShadowBalance + c, ShadowGain + c,
                              RReplace + c, RExposure + c, RGamma + c};
        for (int i = 0; i < 7; i++) v[c][i] = ZuiRound(m_table[plugs[i]]->asFloat(), 4);
    }
    const float range = ZuiRound(m_table[ScreenRange]->asFloat(), 4);
    const float saturation = ZuiRound(m_table[Saturation]->asFloat(), 4);
    const float midPoint = ZuiRound(m_table[MidTonesAt]->asFloat(), 4);
    const ZuiName space = m_table[Colourspace]->asString();
    const ZuiName output = m_table[OutputView]->asString();

    // A matte counts as on only when its switch is set and something is connected. The letter is
    // the first character in upper case, so "green" gives 'G' and an empty text 'A'. An unused
    // matte always gets 'A', which keeps its channel setting from changing the identity.
    auto matte = [this](int use, const char* input, int channel, int& on, char& letter) {
        ZuiPlug* in = getPlug(input);
        on = m_table[use]->asInt() != 0 && in && in->getLogicalInput() ? 1 : 0;
        letter = 'A';
        if (on) {
            const ZuiName up = m_table[channel]->asString().upperCase();
            letter = up.text() && *up.text() ? up.text()[0] : 'A';
        }
    };
    matte(UseHoldOutMatte, "HoldOutMatte", HoldOutChannel, m_useHold, m_holdLetter);
    if (m_kit) keylight_useHold(m_kit, m_useHold);
    matte(UseGarbageMatte, "GarbageMatte", GarbageChannel, m_useGarbage, m_garbageLetter);
    if (m_kit) keylight_useGarbage(m_kit, m_useGarbage);
    m_view = getKeyView();
    ZuiPlug* bg = getPlug("Bg");
    // A composite without a connected Bg is rendered as a composite on black. This must come
    // before keylight_setView() below, which passes m_view on.
    if (m_view == 0 && !(bg && bg->getLogicalInput())) {
        m_view = 1;
        if (m_kit) keylight_setBackground(m_kit, 0, 0, 0);
    }

    // Stands in for the cacheId of a matte that is off, so changes upstream of an unused matte do
    // not alter this node's identity.
    const ZuiName none("0");
    // Built before the test for a kit, so a node without one still has an identity. Switches are
    // reduced to 0 or 1: ClipMode 1 and 3 give the same text. The names returned by getCacheId()
    // are temporaries that last until sprintf returns, so their text() pointers must not be taken
    // out of this call.
    const ZuiName text = ZuiName::sprintf(
        "%s(%s,%s,%s,%s,%i,%s,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,"
        "%g,%g,%s,%d,%c,%d,%c,%i)",
        className().text(), internalInput(Fg)->getCacheId().text(),
        internalInput(Bg)->getCacheId().text(),
        (m_useHold ? internalInput(HoldOutMatte)->getCacheId() : none).text(),
        (m_useGarbage ? internalInput(GarbageMatte)->getCacheId() : none).text(),
        m_table[ClipMode]->asInt() > 0 ? 1 : 0, output.text() ? output.text() : "", double(v[0][0]),
        double(v[1][0]), double(v[2][0]), double(range), double(v[0][1]), double(v[1][1]),
        double(v[2][1]), double(v[0][2]), double(v[1][2]), double(v[2][2]), double(midPoint),
        double(v[0][3]), double(v[1][3]), double(v[2][3]), double(v[0][4]), double(v[1][4]),
        double(v[2][4]), double(v[0][5]), double(v[1][5]), double(v[2][5]), double(v[0][6]),
        double(v[1][6]), double(v[2][6]), double(saturation), space.text() ? space.text() : "",
        m_useHold, m_holdLetter, m_useGarbage, m_garbageLetter,
        m_table[BgColor]->asInt() != 0 ? 1 : 0);
    m_identity = text.text();
    // Without a kit the node makes no kit call; its bands keep the Fg with its screen fill.
    if (!m_kit) return;

    keylight_setScreen(m_kit, v[0][0], v[1][0], v[2][0]);
    const char* s = space.text() ? space.text() : "";
    if (!std::strcmp(s, "linear")) keylight_setColourspace(m_kit, 0);
    else if (!std::strcmp(s, "log")) keylight_setColourspace(m_kit, 1);
    else if (!std::strcmp(s, "video")) keylight_setColourspace(m_kit, 2);
    keylight_setView(m_kit, m_view);
    keylight_setScreenRange(m_kit, range);
    keylight_setNeutral(m_kit, v[0][1], v[1][1], v[2][1]);
    for (int i = 0; i < 3; i++) keylight_setBalance(m_kit, i, v[i][2]);
    for (int i = 0; i < 3; i++) keylight_setGain(m_kit, i, v[i][3]);
    keylight_setMp(m_kit, midPoint, midPoint, midPoint);
    keylight_setReplace(m_kit, v[0][4], v[1][4], v[2][4]);
    keylight_setExposure(m_kit, v[0][5], v[1][5], v[2][5], 0);
    keylight_setGamma(m_kit, v[0][6], v[1][6], v[2][6], 0);
    keylight_setSaturation(m_kit, saturation, 0);
    // All images are brought to the working depth before keying, so one maximum serves the five
    // settings: 255 for one byte a sample, otherwise 65535.
    const int max = getIBytes()->asInt() == 1 ? 255 : 65535;
    keylight_setGMatteMax(m_kit, max);
    keylight_setFgMax(m_kit, max);
    keylight_setBgMax(m_kit, max);
    keylight_setHMatteMax(m_kit, max);
    keylight_setDstMax(m_kit, max);
    // Stays last, after the setters whose values it works from. The render calls do no set-up of
    // their own, so the kit has to be complete on return.
    keylight_makeLuts(m_kit);
}

void ZuxKeylight::outsideColour() {
    ZuiIPlug* out = pOut();
    // Asking for the value runs parameterPhase() through eval(), so the kit and the matte letters
    // used below belong to the current settings.
    if (!out->cacheId()->isValid()) out->cacheId()->asVoid();
    m_outside = visibleInput(Fg)->getBPixel();
    // With BgColor off the outside is the Fg's own outside colour, neither keyed nor quantized.
    if (m_table[BgColor]->asInt() == 0) return;
    const int bytes = getIBytes()->asInt();
    if ((bytes == 1 || bytes == 2) && m_kit) {
        // One pixel a input, alpha, blue, green, red, at the working depth.
        uint16_t px16[NumInputs][4] = {};
        uint8_t px8[NumInputs][4] = {};
        for (int k = 0; k < NumInputs; k++) {
            const ZuiBPixel b = visibleInput(k)->getBPixel();
            const float c[4] = {b.a, b.b, b.g, b.r};
            for (int i = 0; i < 4; i++) {
                px16[k][i] = ZuiF2S(65535.0f * c[i]);
                px8[k][i] = ZuiF2B(255.0f * c[i]);
            }
        }
        // Both depths are filled above and this picks the array that matches `bytes`, so the kit
        // works on samples of the size it is told.
        auto pointerOf = [&](int k, int i) -> void* {
            return bytes == 1 ? static_cast<void*>(&px8[k][i]) : static_cast<void*>(&px16[k][i]);
        };
        Ktile t = {};
        t.rec[1] = Kchannels{pointerOf(Bg, 3), pointerOf(Bg, 2), pointerOf(Bg, 1), pointerOf(Bg, 0),
                             0, 0};
        // Record 0 is where the kit writes. Here it shares the Bg's pixel, so the result replaces
        // the Bg samples and is read back from px8[Bg] or px16[Bg] below; bandWorker() writes over
        // the Fg instead.
        t.rec[0] = t.rec[1];
        t.rec[2] = Kchannels{pointerOf(Fg, 3), pointerOf(Fg, 2), pointerOf(Fg, 1), pointerOf(Fg, 0),
                             0, 0};
        t.rec[3].a = pointerOf(HoldOutMatte, letterOffset(m_holdLetter));
        t.rec[4].a = pointerOf(GarbageMatte, letterOffset(m_garbageLetter));
        keylight_render(m_kit, bytes, 1, 1, &t);
        const float max = bytes == 1 ? 255.0f : 65535.0f;
        for (int i = 0; i < 4; i++) {
            const float v = (bytes == 1 ? px8[Bg][i] : px16[Bg][i]) / max;
            (i == 0 ? m_outside.a : i == 1 ? m_outside.b : i == 2 ? m_outside.g : m_outside.r) = v;
        }
    }
    m_outside.quantize(bytes);
}

int ZuxKeylight::eval(ZuiPlug* p) {
    ZuiIPlug* out = pOut();
    const ZuiName output = m_table[OutputView]->asString();
    const bool composite = output.text() && !std::strcmp(output.text(), "composite");
    if (p == out->active()) {
        const bool status = output.text() && !std::strcmp(output.text(), "status");
        // The bits are 8 red, 4 green, 2 blue and 1 alpha. The status view fills all four;
        // otherwise alpha is always on because the key produces it, and the Bg's channels count
        // only in a composite. An Fg with colour alone, 14, thus gives 15.
        p->set(status ? 15
                      : visibleInput(Fg)->getActive() | 1 |
                            (composite ? visibleInput(Bg)->getActive() : 0));
    } else if (p == out->width() || p == out->height()) {
        ZuiIPlug* from = visibleInput(m_table[ClipMode]->asInt() <= 0 ? Fg : Bg);
        p->set(p == out->width() ? from->getWidth() : from->getHeight());
    } else if (p == getIBytes() || p == getOBytes()) {
        // Inputs of 1 and 4 bytes give an output depth of 4 but a working depth of 2, since the
        // kit is run on 8-bit or 16-bit samples only.
        int b = 1;
        for (int k = 0; k < NumInputs; k++) b = std::max(b, visibleInput(k)->getBytes());
        p->set(p == getIBytes() ? std::min(b, 2) : b);
    } else if (p == out->cacheId()) {
        parameterPhase();
        // Not the arguments: the values the parameter phase gave the kit, rounded.
        p->set(makeIdentity("%s", m_identity.c_str()));
    } else if (p == out->bPixel()) {
        outsideColour();
        p->set(static_cast<void*>(&m_outside));
    } else {
        for (int k = 0; k < NumInputs; k++) {
            ZuiIPlug* in = internalInput(k);
            if (p != in->mask()) continue;
            // The mattes' masks depend on the switches and letters that parameterPhase() sets, so
            // it has to have run for the current settings.
            if (!out->cacheId()->isValid()) out->cacheId()->asVoid();
            const int m = out->getMask();
            const int active = in->getActive();
            int v = 0;
            if (k == Fg) {
                // Any requested output channel, even alpha alone, needs the Fg's three colours to
                // compute the key; its own alpha is not asked for.
                v = m ? active & 14 : 0;
            } else if (k == Bg) {
                v = composite ? active & 15 : active & m;
            } else {
                const int use = k == HoldOutMatte ? m_useHold : m_useGarbage;
                const char letter = k == HoldOutMatte ? m_holdLetter : m_garbageLetter;
                // A matte read from alpha asks for alpha only, while a colour letter asks for all
                // three colours: 'G' on an input with every channel active gives 14. bandWorker()
                // then expands just the chosen channel.
                v = m == 0 || use == 0 ? 0 : active & (letterMask(letter) == 1 ? 1 : 14);
            }
            p->set(v);
            break;
        }
    }
    return ZuiNadic::eval(p);
}

void ZuxKeylight::fillOutputBuffer() {
    ZuiIPlug* out = pOut();
    BandContext c;
    c.node = this;
    c.roi = out->getRoi();
    c.bytes = getIBytes()->asInt();
    c.useHold = m_useHold;
    c.useGarbage = m_useGarbage;
    c.holdLetter = m_holdLetter;
    c.garbageLetter = m_garbageLetter;
    c.kit = m_kit;
    c.screen = ZuiBPixel(0, m_table[BScreen]->asFloat(), m_table[GScreen]->asFloat(),
                         m_table[RScreen]->asFloat(), 0);
    for (int k = 0; k < NumInputs; k++) {
        c.bpixel[k] = internalInput(k)->getBPixel();
        c.active[k] = internalInput(k)->getActive();
    }
    c.fgDod = internalInput(Fg)->getDod();
    ZuiThread::m_fork(bandWorker, &c);
}

void ZuxKeylight::bandWorker(ZuiThread* self, void* context) {
    const BandContext& c = *static_cast<const BandContext*>(context);
    const ZuiIBuf& fgStrip = c.node->inputBuffer(Fg);
    if (!fgStrip.colorPtr) return;
    const ZuiIRect band(c.roi.x1, fgStrip.firstRow, c.roi.x2, fgStrip.firstRow + fgStrip.rowCount);
    ZuiIBuf fg;
    ZuiIRect rect = band;
    // Narrows `rect` from the whole band to this worker's share. A worker that gets no rows leaves
    // at the test below.
    fgStrip.threadIBuf(fg, rect, c.bytes, int(self->index), int(self->count), 0);
    if (rect.isEmpty()) return;
    const int width = rect.width(), height = rect.y2 - rect.y1;
    fg.expand(width, c.bytes, c.bpixel[Fg], c.active[Fg], 14);
    Ktile t = {};
    t.rec[2] = channelsOf(fg, c.bytes, width);
    // Outside the Fg's domain there is no picture, so those pixels get the screen colour and are
    // keyed as backing. This must follow expand(), as the fill assumes four samples a pixel.
    const ZuiIRect keep = c.fgDod.intersect(rect);
    if (c.bytes == 1)
        fillScreen<uint8_t>(fg, rect, keep, uint8_t(screenSample(c.screen.r, 255)),
                            uint8_t(screenSample(c.screen.g, 255)),
                            uint8_t(screenSample(c.screen.b, 255)));
    else if (c.bytes == 2)
        fillScreen<uint16_t>(fg, rect, keep, uint16_t(screenSample(c.screen.r, 65535)),
                             uint16_t(screenSample(c.screen.g, 65535)),
                             uint16_t(screenSample(c.screen.b, 65535)));
    // The result is written over the Fg share, so no separate output buffer is needed.
    t.rec[0] = t.rec[2];
    auto matte = [&](int input, int use, char letter, Kchannels& rec) {
        const ZuiIBuf& strip = c.node->inputBuffer(input);
        // An unused or absent matte leaves its record zeroed by the initialisation of `t`.
        if (!use || !strip.colorPtr) return;
        ZuiIBuf share;
        // Starts again from the full band with the same index and count, so the matte's rows match
        // those of the Fg share.
        ZuiIRect r = band;
        strip.threadIBuf(share, r, c.bytes, int(self->index), int(self->count), 0);
        share.expand(width, c.bytes, c.bpixel[input], c.active[input], letterMask(letter));
        const Kchannels all = channelsOf(share, c.bytes, width);
        const int offset = letterOffset(letter);
        rec.a = offset == 3 ? all.r : offset == 2 ? all.g : offset == 1 ? all.b : all.a;
        rec.pixelStep = all.pixelStep;
        rec.rowStep = all.rowStep;
    };
    matte(HoldOutMatte, c.useHold, c.holdLetter, t.rec[3]);
    matte(GarbageMatte, c.useGarbage, c.garbageLetter, t.rec[4]);
    const ZuiIBuf& bgStrip = c.node->inputBuffer(Bg);
    if (bgStrip.colorPtr) {
        ZuiIBuf share;
        ZuiIRect r = band;
        bgStrip.threadIBuf(share, r, c.bytes, int(self->index), int(self->count), 0);
        share.expand(width, c.bytes, c.bpixel[Bg], c.active[Bg], 15);
        t.rec[1] = channelsOf(share, c.bytes, width);
    }
    // Workers share one kit and differ only in their tiles, so kit settings must not be changed
    // from here.
    if (c.kit) keylight_render(c.kit, c.bytes, width, height, &t);
}

ZuiPArray<ZuiPlug> ZuxKeylight::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    // Starts after Label, which is not a script argument. The enum's order is the argument order,
    // and the creators' texts must follow it.
    for (int k = Label + 1; k < PlugCount; k++) args.append(m_table[k]);
    return args;
}

ZUI_CREATOR(Keylight_1v4, ZuxKeylight, ZUI_KEYLIGHT_INPUTS, ZUI_KEYLIGHT_SETTINGS)

// A garbage setting's text in the older form: the table's default.
#define ZUI_KEYLIGHT_DEFAULT_(id, name, type, value, flags) value,

ZUI_CREATOR_BODY(Keylight_1v3, Older, ZUI_KEYLIGHT_1V3_INPUTS, ZUI_KEYLIGHT_KEY_PLUGS,
                 ZUI_KEYLIGHT_LAST_PLUGS) {
    // The texts in the order of the node's arguments, the garbage settings' at their defaults.
    const char* const texts[] = {
        ZUI_KEYLIGHT_KEY_PLUGS(ZUI_PLUG_TEXT_ARG_)         //
        ZUI_KEYLIGHT_GARBAGE_PLUGS(ZUI_KEYLIGHT_DEFAULT_)  //
        ZUI_KEYLIGHT_LAST_PLUGS(ZUI_PLUG_TEXT_ARG_)};
    // The images are passed in the node's input order, although the older script form takes Bg
    // before Fg. No garbage matte is given, so parameterPhase() finds nothing connected and keeps
    // it off whatever its default switch says.
    return ZuiFx::setUpCreated(new ZuxKeylight, {imageFg, imageBg, imageHoldOutMatte}, texts,
                               sizeof texts / sizeof *texts, ZuiFx::NullIsZero);
}
