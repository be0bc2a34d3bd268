// The colour-space converter: its registration under the ten conversion names, the
// description (identity, channels, background pixel), the channels asked of the input and
// the conversion of the caller's strip in place.
#include "ZuiSpace.h"

#include "ZuiClassName.h"

#include <cstdio>

namespace {

// Indexed by ZuiSpace::Space, so the order must follow that enum; the constructor also builds each
// node's class name from these texts.
const char* const spaceNames[] = {"RGB", "CMY", "HLS", "HSV", "YUV", "YIQ"};

// The ten conversions, as equivalents of "Space" under the operators of one input.
const char* const conversionNames[] = {"RGBToCMY", "RGBToHLS", "RGBToHSV", "RGBToYUV",
                                       "RGBToYIQ", "CMYToRGB", "HLSToRGB", "HSVToRGB",
                                       "YUVToRGB", "YIQToRGB"};

// Ties each conversion name to the one class "Space". The result is constant and exists only so
// that a static initialiser can make the call.
bool registerConversions() {
    for (const char* name : conversionNames)
        ZuiClassName::registerEquivName(ZuiName(name), ZuiSpace::thisClassName(),
                                        ZuiMonadic::thisClassName());
    return true;
}

// Initialising this constant runs the registration at program start-up; nothing reads its value.
[[maybe_unused]] const bool zuiSpaceRegistered = registerConversions();

// Lightness weights, read only by the two HLS conversions; for the other pairs they stay 0.
struct Weights {
    float r = 0, g = 0, b = 0;
};

// Converts `buf`'s rows in place (w pixels, depth `bytes`) from one space to another; a pair
// outside the ten leaves them alone.
void convertRows(ZuiIBuf& buf, int w, int bytes, int from, int to, const Weights& k) {
    // The same buffer is source and destination, so a second pass over a row would convert already
    // converted values: RGB to CMY applied twice would give RGB back.
    typedef ZuiSpace S;
    if (from == S::RGB) {
        switch (to) {
        case S::CMY: ZuiIBuf::rgbToCmy(buf, buf, w, bytes); break;
        case S::HLS: ZuiIBuf::rgbToHls(buf, buf, w, bytes, k.r, k.g, k.b); break;
        case S::HSV: ZuiIBuf::rgbToHsv(buf, buf, w, bytes); break;
        case S::YUV: ZuiIBuf::rgbToYuv(buf, buf, w, bytes); break;
        case S::YIQ: ZuiIBuf::rgbToYiq(buf, buf, w, bytes); break;
        default: break;
        }
    } else if (to == S::RGB) {
        switch (from) {
        case S::CMY: ZuiIBuf::cmyToRgb(buf, buf, w, bytes); break;
        case S::HLS: ZuiIBuf::hlsToRgb(buf, buf, w, bytes, k.r, k.g, k.b); break;
        case S::HSV: ZuiIBuf::hsvToRgb(buf, buf, w, bytes); break;
        case S::YUV: ZuiIBuf::yuvToRgb(buf, buf, w, bytes); break;
        case S::YIQ: ZuiIBuf::yiqToRgb(buf, buf, w, bytes); break;
        default: break;
        }
    }
}

} // namespace

// The name is a function-local static, built on the first call, so it is ready even when
// registerConversions() asks for it during static initialisation.
const ZuiName& ZuiSpace::thisClassName() {
    static const ZuiName registered("Space");
    return registered;
}

const char* ZuiSpace::spaceName(int space) {
    return space >= 0 && space < 6 ? spaceNames[space] : nullptr;
}

ZuiSpace::ZuiSpace(int from, int to) : m_from(from), m_to(to) {
    // The weight plugs are added only for a pair with HLS, so the table is cleared first and stays
    // null for the others. The weight getters therefore belong behind hasWeights().
    for (ZuiPlug*& p : m_table) p = nullptr;
    const char* f = spaceName(from);
    const char* t = spaceName(to);
    // Spaces 0 and 3 give "RGBToHSV"; a number outside 0 to 5 shows as "?" instead of passing a
    // null text to the format.
    m_name = ZuiName::sprintf("%sTo%s", f ? f : "?", t ? t : "?");
    if (hasWeights()) addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), in->mask()});
    out->connect(in);
    out->cacheId()->addDependency(in->cacheId());
    out->oBuf()->addDependencies({in->oBuf(), out->iBuf(), out->cacheId(), out->mask()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), out->bytes()});
    // What is asked of the input is cut down to the channels it has, so it follows the input's
    // channels as well as the consumer's request.
    in->mask()->addDependencies({out->mask(), in->active()});
}

ZuiSpace::~ZuiSpace() {}

// A new node gets its pair of spaces through the constructor, because no plug holds them.
ZuiNode* ZuiSpace::instantiate() const {
    return new ZuiSpace(m_from, m_to);
}

// Named by the pair of spaces, which the conversion's name implies and no argument holds, then
// the weights of the HLS conversions.
ZuiName ZuiSpace::identity() {
    // Stays empty without weights, and otherwise brings its own leading comma, so one format
    // serves both cases: RGBToHLS with the default weights ends in ",0,2,0.3,0.59,0.11)".
    char weights[64] = "";
    if (hasWeights())
        snprintf(weights, sizeof weights, ",%g,%g,%g", getRWeight()->asFloat(),
                 getGWeight()->asFloat(), getBWeight()->asFloat());
    return makeIdentity("%s(%s,%i,%i%s)", m_name.text(), m_in->getCacheId().text(), m_from, m_to,
                        weights);
}

// Runs the background through the same row routines as the image by dressing it up as a buffer of
// one row and one float pixel. Alpha and depth are carried over from the input's background, and
// the alpha place of px is only a filler that is never copied back.
void ZuiSpace::convertBackground() {
    const ZuiBPixel inBg = m_in->getBPixel();
    m_bg = inBg;
    float px[4] = {0.0f, inBg.b, inBg.g, inBg.r};
    Weights k;
    if (hasWeights()) k = {getRWeight()->asFloat(), getGWeight()->asFloat(), getBWeight()->asFloat()};
    ZuiIBuf one;
    one.colorPtr = px;
    one.colorSkip = 0;
    one.depthPtr = nullptr;
    one.rowCount = 1;
    // The depth of 4 bytes matches the float entries of px, whatever the image's own depth; the
    // result is held to the output's depth afterwards.
    convertRows(one, 1, 4, m_from, m_to, k);
    m_bg.b = px[1], m_bg.g = px[2], m_bg.r = px[3];
    m_bg.quantize(m_out->getBytes());
    // Compared after quantising, so the flag is true only if neither the conversion nor the
    // rounding moved a value. Black turned into CMY becomes 1, 1, 1 and clears it. serve() uses
    // the flag to choose which part of the strip to convert.
    m_bgUnchanged = m_bg.a == inBg.a && m_bg.b == inBg.b && m_bg.g == inBg.g &&
                    m_bg.r == inBg.r && m_bg.z == inBg.z;
}

int ZuiSpace::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        p->set(identity());
    } else if (p == out->active()) {
        const int a = in->getActive();
        // Kept for serve(), which needs the input's colour channels to complete the pixels. All
        // three or green alone come out as full colour; red alone, or red with blue, lose their
        // colour bits.
        m_inColour = a & ZuiIBuf::RGB;
        p->set(m_inColour == ZuiIBuf::RGB || m_inColour == ZuiIBuf::Green ? a | ZuiIBuf::RGB : a & ~ZuiIBuf::RGB);
    } else if (p == in->mask()) {
        int m = out->getMask();
        // A single output component can depend on all three input ones, so a request for red alone
        // widens to all three before it is limited to what the input has: a grey input is asked
        // for green only.
        if (m & ZuiIBuf::RGB) m |= ZuiIBuf::RGB;
        p->set(m & in->getActive());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        convertBackground();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiSpace::serve() {
    ZuiIPlug* out = m_out;
    // The input's colour channels as of now, whether or not the consumer asked for the
    // output's channels first.
    out->active()->asVoid();
    out->cacheId()->asVoid();
    ZuiIBuf* answer = m_in->getOBuf();
    if (!answer || !answer->colorPtr) return answer;
    const int want = out->getMask() & ZuiIBuf::RGB;
    if (!want) return answer;
    // Evaluated for its side effect: convertBackground() sets m_bgUnchanged, which the strip
    // request below reads.
    out->bPixel()->asVoid();
    Strip s;
    const int r = getStrip(out, m_bgUnchanged ? 1 : 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr) return answer;
    Weights k;
    if (hasWeights()) k = {getRWeight()->asFloat(), getGWeight()->asFloat(), getBWeight()->asFloat()};
    // The input's background, not m_bg: missing channels are filled in the source space and then
    // converted with the rest, whereas m_bg would be converted twice.
    const ZuiBPixel bg = m_in->getBPixel();
    const int have = m_inColour, from = m_from, to = m_to, bytes = s.bytes;
    forkPixels(s, [&](auto v) {
        ZuiIBuf part = v.buf();
        const int w = v.width();
        // Filling and grey-to-colour must both precede the conversion, which works on source-space
        // values in place.
        part.expand(w, bytes, bg, have, want);
        if (have == ZuiIBuf::Green) part.color(w, bytes);
        convertRows(part, w, bytes, from, to, k);
    });
    return answer;
}

// ---------------------------------------------------------------------------------------
// Script functions

// The conversion from FROM to TO, its image and the texts of ARGS' rows.
#define ZUI_SPACE_CREATOR(NAME, FROM, TO, ARGS)                                                    \
    ZUI_CREATOR_OF_ARGS_DECL(NAME, ZUI_MONADIC_PLUGS, ARGS) {                                      \
        return ZuiFx::setUpCreated(new ZuiSpace(ZuiSpace::FROM, ZuiSpace::TO),                     \
                                   ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS), ZUI_ARG_TEXTS(ARGS),     \
                                   ZuiFx::NullIsZero);                                             \
    }

// The name must spell the same pair as the two spaces, since the node is saved under the name
// built from them. Weight arguments go only with a pair that includes HLS, as the constructor adds
// those plugs for no other.
ZUI_SPACE_CREATOR(RGBToCMY, RGB, CMY, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(CMYToRGB, CMY, RGB, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(RGBToHSV, RGB, HSV, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(HSVToRGB, HSV, RGB, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(RGBToHLS, RGB, HLS, ZUI_SPACE_WEIGHT_ARGS)
ZUI_SPACE_CREATOR(HLSToRGB, HLS, RGB, ZUI_SPACE_WEIGHT_ARGS)
ZUI_SPACE_CREATOR(RGBToYUV, RGB, YUV, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(YUVToRGB, YUV, RGB, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(RGBToYIQ, RGB, YIQ, ZUI_NO_PLUGS)
ZUI_SPACE_CREATOR(YIQToRGB, YIQ, RGB, ZUI_NO_PLUGS)
