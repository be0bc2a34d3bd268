// The compound blur: blurs every channel of its input through two inner resamplers whose
// settings are expressions over hidden plugs of the blur. A small blur is one forced
// full-resolution pass of the second stage; a blur above the threshold first shrinks the
// image with a gaussian (first stage) and enlarges it back with the chosen kernel (second
// stage), so the kernels stay short however large the blur. The blur has no pixel loop of
// its own; its image comes through the stages and its own image cache.
//
// Scripts make it with SBlur; saved scripts write it under its class name, ZuiBlur, which is
// exported as a creator too. The channel blur, defocus and grain build one inside themselves
// and drive its five public plugs.
#pragma once

#include "ZuiFx.h"

class ZuiResampler;

class ZuiBlur : public ZuiCMonadic {
public:
    ZuiBlur();
    ~ZuiBlur() override;
    ZUI_NODE_CLASS();

    ZuiPlug* getXPixels() const { return m_xPixels; }
    ZuiPlug* getYPixels() const { return m_yPixels; }
    ZuiPlug* getSpread() const { return m_spread; }
    ZuiPlug* getXFilter() const { return m_xFilter; }
    ZuiPlug* getYFilter() const { return m_yFilter; }
    // The hidden plugs of the derived values, by name ("_xP", "_iw", ...).
    ZuiPlug* getHidden(const char* name) const { return getPlug(name); }

    // The inner stages: "PipelineStage1" shrinks, "PipelineStage2" filters or enlarges back.
    ZuiResampler* getStage1() const { return m_stage1; }
    ZuiResampler* getStage2() const { return m_stage2; }

private:
    ZuiPlug* m_xPixels;
    ZuiPlug* m_yPixels;
    ZuiPlug* m_spread;
    ZuiPlug* m_xFilter;
    ZuiPlug* m_yFilter;
    ZuiResampler* m_stage1;
    ZuiResampler* m_stage2;
};

// Script functions: a compound blur under the current root reading `image`, its plugs set
// from the texts in plug order (a null text is the literal 0 of a saved statement); answers its
// output. The same function is exported as "ZuiBlur", the class name that saved scripts call (the
// C++ name differs so as not to hide the class).
extern "C" {
ZuiIPlug* SBlur(ZuiPlug* image, const char* xPixels, const char* yPixels, const char* spread,
                const char* xFilter, const char* yFilter);
ZuiIPlug* zuiBlurCreator(ZuiPlug* image, const char* xPixels, const char* yPixels,
                         const char* spread, const char* xFilter,
                         const char* yFilter) __asm__("ZuiBlur");
}
