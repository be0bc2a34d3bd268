// Grain: film grain added to the red, green and blue channels. For each colour a grain chain
// of inner nodes renders a grain image: random dots over mid grey (Rand), enlarged to the
// image's size with a gaussian (a resampler), then softened by a blur or sharpened by an
// unsharp mix (a compound blur and a Mix). The grain images are added to the input in place,
// row by row, by the grain row routine (ZuiGrainRow.h), weighted by the film response over
// each pixel's luminance, by the channel gains and limits, and optionally by alpha.
//
// Green and blue share the red chain, and its grain image, while their density, size and
// softness equal red's; each identity evaluation builds a separate chain for a colour whose
// parameters start to differ and deletes it again when they become equal. Degenerate settings
// (no density, no size, every gain 0) make the node a pass-through with its input's identity.
#pragma once

#include "ZuiFx.h"
#include "ZuiGrainRow.h"

#include <vector>

class ZuiIRand;
class ZuiMix;
class ZuiResampler;
class ZuiSBlur;

// The arguments, in order; "_grainMask" is the channels the inner mixes are asked for.
#define ZUI_GRAIN_PLUGS(P)                                                                         \
    P(Size, "size", Float, "1", Id)                                                                \
    P(Density, "density", Float, "0.5", Id)                                                        \
    P(Seed, "seed", Float, "0", Id)                                                                \
    P(FilmResponse, "filmResponse", Float, "0", Id)                                                \
    P(LGain, "lGain", Float, "0", Id)                                                              \
    P(RGain, "rGain", Float, "0.2", Id)                                                            \
    P(GGain, "gGain", Float, "0.2", Id)                                                            \
    P(BGain, "bGain", Float, "0.2", Id)                                                            \
    P(RSize, "rSize", Float, "1", Id)                                                              \
    P(GSize, "gSize", Float, "1", Id)                                                              \
    P(BSize, "bSize", Float, "1", Id)                                                              \
    P(RDensity, "rDensity", Float, "1", Id)                                                        \
    P(GDensity, "gDensity", Float, "1", Id)                                                        \
    P(BDensity, "bDensity", Float, "1", Id)                                                        \
    P(Aspect, "aspect", Float, "1", Id)                                                            \
    P(RBias, "rBias", Float, "0", Id)                                                              \
    P(RLowOffset, "rLowOffset", Float, "0", Id)                                                    \
    P(RHighOffset, "rHighOffset", Float, "0", Id)                                                  \
    P(GBias, "gBias", Float, "0", Id)                                                              \
    P(GLowOffset, "gLowOffset", Float, "0", Id)                                                    \
    P(GHighOffset, "gHighOffset", Float, "0", Id)                                                  \
    P(BBias, "bBias", Float, "0", Id)                                                              \
    P(BLowOffset, "bLowOffset", Float, "0", Id)                                                    \
    P(BHighOffset, "bHighOffset", Float, "0", Id)                                                  \
    P(Softness, "softness", Float, "0", Id)                                                        \
    P(RSoftness, "rSoftness", Float, "0", Id)                                                      \
    P(GSoftness, "gSoftness", Float, "0", Id)                                                      \
    P(BSoftness, "bSoftness", Float, "0", Id)                                                      \
    P(ObeyAlpha, "obeyAlpha", Int, "1", Id)                                                        \
    P(GrainMask, "_grainMask", Int, nullptr, Output | Hidden)

class ZuiGrain : public ZuiCMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_GRAIN_PLUGS)
    ZuiGrain();
    ~ZuiGrain() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // One colour's grain chain: dots, enlarged, blurred, mixed.
    struct Chain {
        ZuiIRand* rand = nullptr;
        ZuiResampler* resampler = nullptr;
        ZuiSBlur* blur = nullptr;
        ZuiMix* mix = nullptr;
    };
    // The chain of colour c (0 red, 1 green, 2 blue); green and blue answer red's nodes while
    // they share it.
    const Chain& chain(int c) const { return m_chain[c]; }
    bool separate(int c) const { return m_chain[c].mix != m_chain[0].mix; }
    // Whether the last identity evaluation found that the node changes the image.
    bool active() const { return m_active; }
    // The script's pixel scale the chains were last set with: 1 outside a script.
    float pixelScale() const { return m_pixelScale; }

private:
    Chain buildChain();
    void deleteChain(Chain& c);
    void shareOrSeparate(int c, bool share);
    void setChains();
    ZuiName identity();
    ZuiIBuf* serve();
    float scriptPixelScale() const;

    Chain m_chain[3];
    bool m_active = false;
    float m_pixelScale = 1;

    // The parameter snapshot of the last identity evaluation.
    float m_size = 0, m_density = 0, m_aspect = 0.1f, m_softness = 0;
    float m_cSize[3] = {}, m_cDensity[3] = {}, m_cSoftness[3] = {};
    float m_s[3] = {}; // each colour's grain size in pixels, at least 0.2
    int m_obeyAlpha = 0;
    ZuiGrainParams m_params;

    ZuiIRect m_dod, m_roi, m_grainRect;
    ZuiIBuf m_grainBuf[3];
    std::vector<unsigned char> m_grainMem[3];
};

// Script function: a Grain under the current root reading `image`, its 29 arguments set from
// the texts in order; answers its output.
ZUI_CREATOR_DECL(Grain, ZUI_MONADIC_PLUGS, ZUI_GRAIN_PLUGS);
