// The chroma keyer: its wiring, identity, the channels it asks of its input and its keyed
// background pixel; the kernels of its three variants (colour, grey, no colour) are in the
// header, one template over the channel type.
#include "ZuiChromaKey.h"

ZUI_DEFINE_NODE_CLASS(ZuiChromaKey, "ChromaKey", ZuiMonadic);

void ZuiChromaKey::profile(float sharpness, float& gain, float& bias) {
    float x = sharpness;
    if (!(x >= 0.000001f)) x = 0.000001f;
    if (x > 0.999999f) x = 0.999999f;
    bias = x;
    gain = x < 0.5f ? 1.0f / (2.0f * x) : 0.5f / (1.0f - x);
}

void ZuiChromaKey::keyBackground(const Settings& s, ZuiBPixel& bg) {
    float px[4] = {bg.a, bg.b, bg.g, bg.r};
    ZuiChromaKeyPass<float>(s, true).colourRow(px, 1);
    bg.a = px[0];
    bg.b = px[1];
    bg.g = px[2];
    bg.r = px[3];
}

ZuiChromaKey::ZuiChromaKey() {
    addPlugs();
    // The table's rows add the parameters to the identity's dependencies.
    m_in->mask()->addDependency(m_in->active());
}

ZuiChromaKey::~ZuiChromaKey() {}

void ZuiChromaKey::prepare() {
    ZuiPlug* const plugs[3][4] = {{getHue(), getHueRange(), getHueFalloff(), getHueSharpness()},
                                  {getSat(), getSatRange(), getSatFalloff(), getSatSharpness()},
                                  {getVal(), getValRange(), getValFalloff(), getValSharpness()}};
    for (int c = 0; c < 3; c++) {
        Window& w = m_set.w[c];
        w.centre = plugs[c][0]->asFloat();
        w.range = plugs[c][1]->asFloat();
        w.falloff = plugs[c][2]->asFloat();
        profile(plugs[c][3]->asFloat(), w.gain, w.bias);
    }
    m_set.matteMult = getMatteMult()->asInt();
    m_set.arithmetic = getArithmetic()->asInt();
    m_have = m_in->getActive();
}

// Asked for any colour or alpha, every colour channel and alpha the input has; the channels
// above them as asked; the alpha an arithmetic combines with.
int ZuiChromaKey::askOfInput(int want) {
    int m = want & ~ZuiIBuf::RGBA;
    if (want & ZuiIBuf::RGBA) m |= ZuiIBuf::RGBA;
    if (m_set.arithmetic) m |= ZuiIBuf::Alpha;
    return m & m_have;
}

void ZuiChromaKey::background(ZuiBPixel& bg, int) {
    keyBackground(m_set, bg);
}

ZUI_CREATOR(ChromaKey, ZuiChromaKey, ZUI_MONADIC_PLUGS, ZUI_CHROMA_KEY_PLUGS)
