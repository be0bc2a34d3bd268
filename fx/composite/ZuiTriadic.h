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
//
// Writing a leaf.
//
// An operator whose arithmetic needs a third image beside the two, such as a key that decides
// how they mix, derives from ZuiTriadic (fx/composite/ZuiTriadic.h). It is a ZuiDiadic
// with a third image input "In3", placed right after "Background" (so a creator's images are
// the Foreground, the Background and the third, in that order, and so are the saved
// statement's), conformed to the output's size and depth by a conform node of its own and
// fetched on the evaluating thread for every strip, also when the base then passes an input
// through; a failing third input interrupts the render. The output's depth is the largest of
// the three. The leaf:
//
// - adds its table after the base's, and renames "In3" if it likes (KeyMix calls it "Key");
// - names its image in eval as a two-input leaf does, and says what the conformed third input
//   "_In3" is asked for (its mask, with the dependencies it needs) and which channels its
//   conform node creates (_In3CreateChannels); the base's rules are the channels asked of the
//   output that In3 has, and In3's own channels;
// - supplies composite3(dst, src, third, width, bytes, mask, bgPixel): composite with the
//   third input's strip (or, with bgPixel 1, its background pixel as one float pixel of five
//   channels). The base splits the three strips over the workers itself and calls it on
//   disjoint parts at once.
//
// A leaf whose arithmetic is a kernel of one pixel of each input derives from ZuiTriadicOp
// (below) instead and supplies only the kernel. KeyMix (fx/composite/ZuiKeyMix.h) is the
// example: the key channel and the mix factor outside the key's domain decide the effect, the
// domain and the strips passed through whole (by setting _inABMode before the base serves the
// strip), and its kernel blends one pixel by the key's.
#pragma once

#include "ZuiDiadicOp.h"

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

// The three-input per-pixel base: to ZuiTriadic what ZuiDiadicOp is to ZuiDiadic, sharing its
// identity, pass-through, domain rule and settings hooks (ZuiComposeOp); the identity names
// the third input's after the Background's. A leaf derives from ZuiTriadicOp<Leaf> and
// supplies, for T = uint8_t, uint16_t and float,
//     template <class T> auto kernel(int mask) const;
// read on the evaluating thread once per strip for the channels `mask` asked of the output,
// answering a function void(T* d, const T* s, const T* t) of one pixel (alpha, blue, green,
// red) of the Foreground, changed in place, and the same pixel of the Background and of the
// third input; it runs when any of red, green, blue or alpha is asked and chooses its
// channels from `mask`. The background pixel goes through the same kernel in float.
template <class Leaf> class ZuiTriadicOp : public ZuiComposeOp<Leaf, ZuiTriadic> {
public:
    void composite3(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& third, int width,
                    int bytes, int mask, int) override {
        if (this->passesForeground() || !(mask & ZuiIBuf::RGBA)) return;
        zuiComposePixels(dst, src, third, width, bytes, [&](auto tag) {
            return this->leaf().template kernel<decltype(tag)>(mask);
        });
    }

protected:
    std::string identityInputs() override {
        return ZuiComposeOp<Leaf, ZuiTriadic>::identityInputs() + "," +
               this->getIn3()->getCacheId().text();
    }
};
