// The three-input operator base: a two-input operator (ZuiDiadic) with a third image, "In3",
// placed right after "Background", so that a creator's image arguments are the Foreground,
// the Background and the third image in that order. The third input is conformed to the
// output's size and depth by a conform node of its own and fetched, on the evaluating thread,
// for every strip the output serves (also when the base then passes an input through); its
// failure raises the interrupt and the strip is null. The output's depth is the largest of
// the three inputs'.
//
// A derived class adds its plug table after the base's, names its image as a two-input
// operator does, states what "_In3" is asked for (it gives "_In3.mask" the dependencies it
// needs, or takes the base's rule: the channels asked of the output that In3 has), and
// supplies composite3. The base forks the arithmetic over the workers itself: composite3 is
// called on disjoint parts of the three strips at once.
#pragma once

#include "ZuiDiadic.h"

// "_In3CreateChannels": the channels the third conform node gives the third input (a derived
// class may compute it); "_In3": the third input conformed.
// "In3", the third image of the script functions, is placed by the constructor after
// "Background" (ZUI_TRIADIC_IMAGE_PLUGS).
#define ZUI_TRIADIC_IMAGE_PLUGS(P) P(In3, "In3", Image, nullptr, 0)
#define ZUI_TRIADIC_PLUGS(P)                                                                       \
    P(In3CreateChannels, "_In3CreateChannels", String, "rgbaz", Output | Hidden)                   \
    P(In3Conformed, "_In3", Image, nullptr, Hidden)

class ZuiTriadic : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_TRIADIC_PLUGS)
    ZuiTriadic();
    ~ZuiTriadic() override;
    int eval(ZuiPlug* p) override;
    // Abstract: registered for its derived classes, never made by name.
    ZUI_CLASS_NAME();

    // Passes the base's call on to composite3 with the third input's strip, split over the
    // workers, or with the third input's background pixel when bgPixel is 1.
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) final;

    // The arithmetic of three inputs: dst holds the conformed Foreground and receives the
    // result in place, src the conformed Background, third the conformed third input, all of
    // `width` pixels a row, dst's row count and the same depth. `bytes`, `mask` and `bgPixel`
    // mean what they mean to composite: with bgPixel 1 all three are single float pixels of
    // five channels. Calls run at once on disjoint parts: touch nothing but dst's part.
    virtual void composite3(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& third, int width,
                            int bytes, int mask, int bgPixel) = 0;

    // The visible third input.
    ZuiIPlug* getIn3() const { return m_in3; }
    ZuiConform* getConform3() const { return m_conform3; }

private:
    // Fetches the third input's strip for the request on the output; false when it failed.
    bool fetchThird();

    ZuiIPlug* m_in3;
    ZuiConform* m_conform3;
    ZuiBuffer m_thirdColor, m_thirdDepth;
    ZuiIBuf m_third;
};
