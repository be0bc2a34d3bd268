// The luminance keyer: its identity, channels and keyed background pixel.
#include "ZuiLumaKey.h"

// Makes a matte from an image's own luminance. The plugs are read into the ramp as the identity is
// computed, while prepare() notes whether the input is colour, grey or neither. The pixel kernel
// and background() then work from that shared state.
ZUI_DEFINE_NODE_CLASS(ZuiLumaKey, "LumaKey", ZuiMonadic);

ZuiLumaKey::ZuiLumaKey() {
    addPlugs();
}

ZuiLumaKey::~ZuiLumaKey() {}

// The order of `plugs` matters: four ramp floats first, then the integer matteMult.
ZuiName ZuiLumaKey::rampIdentity(ZuiFx* key, ZuiPlug* const plugs[5], ZuiSoftRamp& ramp,
                                 int& matteMult) {
    float v[4];
    for (int i = 0; i < 4; i++) v[i] = plugs[i]->asFloat();
    matteMult = plugs[4]->asInt();
    ramp.prepare(v[0], v[1], v[2], v[3]);
    return key->argumentIdentity(identityDigits);
}

void ZuiLumaKey::prepare() {
    const int have = m_in->getActive();
    m_colour = have & ZuiIBuf::RGB;
    // Green with just one of red and blue still counts as grey.
    m_grey = (have & ZuiIBuf::Green) && (have & ZuiIBuf::RGB) != ZuiIBuf::RGB;
}

ZuiName ZuiLumaKey::changedIdentity() {
    ZuiPlug* const plugs[5] = {getLoVal(), getHiVal(), getLoSmooth(), getHiSmooth(),
                               getMatteMult()};
    return rampIdentity(this, plugs, m_ramp, m_matteMult);
}

// The key reads the colour and overwrites alpha, which the input need not give.
int ZuiLumaKey::askOfInput(int want) {
    // Colour is also needed when only alpha is wanted: Alpha alone becomes RGB, cut to Green on a
    // green-only input.
    const bool key = (want & ZuiIBuf::Alpha) || (m_matteMult && (want & ZuiIBuf::RGB));
    return (key ? (want & ~ZuiIBuf::Alpha) | ZuiIBuf::RGB : want) & m_in->getActive();
}

int ZuiLumaKey::activeChannels(int have) {
    return have & ZuiIBuf::RGB ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::RGBA;
}

void ZuiLumaKey::background(ZuiBPixel& bg, int bytes) {
    float px[4] = {bg.a, bg.b, bg.g, bg.r};
    // Weighted colour even for a grey image, hence `false`.
    zuiSoftKeyRow(m_ramp, px, 1, ZuiLumaKeyLuminance<float>{false}, multiplied());
    bg = ZuiBPixel(px[0], px[1], px[2], px[3], bg.z);
    bg.quantize(bytes);
}

ZUI_CREATOR(LumaKey, ZuiLumaKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS)
