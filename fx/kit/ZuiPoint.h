// The point-operator base: operators whose output pixel depends only on the input pixel at
// the same place, channel by channel (a gain, an offset, a clamp, a lookup) or pixel by pixel
// (a colour matrix, a keyer's matte). The base owns everything such an operator shares:
//  - the identity: the registered name, the input's identity and the values of the
//    arguments (ZuiFx::getArguments, in table order; a leaf may name its corrected values
//    instead, changedIdentity); when the settings change nothing for an
//    image of the input's depth, the input's own identity, and every strip passes through
//    untouched;
//  - the background pixel, made by the same kernel at the image's depth, or in float
//    (Leaf::bgRule);
//  - the channels asked of the input: those asked of the output, and the channels the kernel
//    reads (readChannels) as soon as one it changes is asked;
//  - the strip: the input fills the consumer's strip, then the kernel runs on it in place,
//    split over the worker pool.
//
// A leaf derives from ZuiPointOp<Leaf>, adds its plug table (rows flagged Id, so that the
// identity follows them) and supplies, for T = uint8_t, uint16_t and float:
//     template <class T> bool isIdentity() const;  // the settings change nothing at depth T
//     template <class T> auto kernel() const;      // read on the evaluating thread, per strip
// where the kernel is a function object of one of three forms:
//  - T(T v, int channel), channel 0 alpha, 1 blue, 2 green, 3 red: each channel asked that
//    the leaf changes, on its own;
//  - void(T* pixel, int mask): one pixel's four channels, the kernel changing those of
//    `mask` (the channels asked that the leaf changes) and reading any;
//  - void(T* pixel): one pixel, the kernel changing all the channels the leaf changes;
//  - void(T* row, int n, int mask): n pixels of a row, for a kernel that prepares something
//    per row, changing the channels of `mask` as the per-pixel form does.
// It is copied to the workers: it captures values, never the node or a plug. The leaf's
// `channels` (a ZuiIBuf mask, red, green and blue unless it says otherwise) are those the
// kernel changes.
//
// A leaf that reads its settings once per identity overrides prepare(); one whose output
// differs from its input in more than pixels overrides the hooks below it (the channels it
// declares, those it asks of its input, its background pixel), each with its default
// stated.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#include <type_traits>
#include <utility>

class ZuiPoint : public ZuiMonadic {
public:
    // The sub-plugs of the result a leaf computes besides the base's (Leaf::computes): its
    // channels (activeChannels), its domain of definition (the leaf's eval).
    enum Computed { ComputesActive = 1, ComputesDod = 2 };
    explicit ZuiPoint(int computed = 0);
    ~ZuiPoint() override;
    int eval(ZuiPlug* p) override;
    // Abstract: registered for its derived classes, never made by name.
    ZUI_CLASS_NAME();

    // Whether the last identity computation chose to pass the input through.
    bool isPassingThrough() const { return m_passing; }

protected:
    // What ZuiPointOp supplies from the leaf's templates.
    virtual bool changesNothing(int bytes) = 0;
    // The channels the kernel changes: Leaf::channels. A leaf whose kernel leaves some
    // inputs alone though it names them in its identity (a colour kernel on a grey image)
    // narrows them here, from what prepare() kept.
    virtual int changedChannels() const = 0;
    // The channels the kernel reads besides those it is asked to change: for a per-pixel
    // kernel all the channels it changes, for a per-channel kernel none.
    virtual int readChannels() const = 0;
    // The kernel on the background pixel, at the depth of `bytes`.
    virtual void kernelOnPixel(ZuiBPixel& bg, int bytes) = 0;
    // The kernel on a strip of a known depth, in place, over the worker pool; `mask` is the
    // channels to change.
    virtual void kernelOnStrip(const Strip& s, int mask) = 0;

    // Reads the settings into the leaf's members, on the evaluating thread, each time the
    // identity is evaluated and before anything else of the image is (isIdentity, kernel and
    // the hooks below read them then). Nothing by default.
    virtual void prepare() {}
    // The identity of an image the settings change: the class name, the input's identity and
    // the arguments. A leaf whose arguments are corrected before use (clamped, rounded) names
    // the values it uses instead, so that settings making the same pixels share one identity.
    virtual ZuiName changedIdentity() { return argumentIdentity(); }
    // The channels asked of the input for `want` asked of the output, on an image the
    // settings change: `want`, with readChannels() as soon as a changed channel is asked.
    virtual int askOfInput(int want);
    // The background pixel of an image the settings change, from the input's (`bg`, at the
    // depth of `bytes`): the kernel's (kernelOnPixel) by default.
    virtual void background(ZuiBPixel& bg, int bytes) { kernelOnPixel(bg, bytes); }
    // The domain clip of the strip the kernel runs on (getStrip): 0, the whole request, by
    // default; 1, the domain of definition alone, for a leaf whose background pixel the kernel
    // leaves as it is.
    virtual int stripClip() { return 0; }
    // The kernel's work per byte of a strip of `bytes` a channel, counted in copies of that
    // byte (zuiForkStrip's cost): 1, a copy's, by default.
    virtual double stripCost(int bytes) const {
        (void)bytes;
        return 1;
    }

    // The channels of a leaf that computes them (ComputesActive), from the input's, after the
    // identity.
    virtual int activeChannels(int have) { return have; }
    // The channels a leaf makes the same in every pixel (left inactive, their value in the
    // background pixel) that a request asking for them still gets written in its memory,
    // from the output's background pixel: none by default.
    virtual int uniformChannels() const { return 0; }
    // The channels the kernel writes without reading them (a fill): not completed from the
    // input's background pixel first. None by default.
    virtual int overwrittenChannels() const { return 0; }

private:
    ZuiName identity();
    ZuiIBuf* serve();

    bool m_passing = true;
    ZuiBPixel m_bg;
};

template <class Leaf> class ZuiPointOp : public ZuiPoint {
public:
    ZuiPointOp() : ZuiPoint(Leaf::computes) {}
    static constexpr int channels = ZuiIBuf::RGB;
    static constexpr int computes = 0;
    // Where the background pixel is made: by the kernel at the image's depth (AtDepth), by
    // its float kernel on the float pixel (InFloat), or so and then held to the image's
    // depth (InFloatQuantized).
    enum BgRule { AtDepth, InFloat, InFloatQuantized };
    static constexpr BgRule bgRule = AtDepth;
    // The significant digits of the float arguments in the identity (argumentIdentity): six,
    // or ten for a leaf whose saved identities were written with ten.
    static constexpr int identityDigits = 6;

protected:
    ZuiName changedIdentity() override { return this->argumentIdentity(Leaf::identityDigits); }
    bool changesNothing(int bytes) override {
        bool same = false;
        (void)zuiWithChannel(bytes,
                             [&](auto t) { same = leaf().template isIdentity<decltype(t)>(); });
        return same;
    }
    int changedChannels() const override { return Leaf::channels; }
    int readChannels() const override {
        typedef decltype(std::declval<const Leaf&>().template kernel<float>()) K;
        return std::is_invocable_v<K, float, int> ? 0 : Leaf::channels;
    }

    void kernelOnPixel(ZuiBPixel& bg, int bytes) override {
        float* v[4] = {&bg.a, &bg.b, &bg.g, &bg.r};
        if (Leaf::bgRule != AtDepth) {
            float px[4] = {bg.a, bg.b, bg.g, bg.r};
            run(leaf().template kernel<float>(), px, 1, Leaf::channels);
            for (int c = 0; c < 4; c++)
                if (Leaf::channels & (1 << c)) *v[c] = px[c];
            if (Leaf::bgRule == InFloatQuantized) bg.quantize(bytes);
            return;
        }
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            const float full = ZuiChannel<T>::full;
            T px[4];
            for (int c = 0; c < 4; c++) px[c] = ZuiChannel<T>::fromUnit(*v[c]);
            run(leaf().template kernel<T>(), px, 1, Leaf::channels);
            for (int c = 0; c < 4; c++)
                if (Leaf::channels & (1 << c)) *v[c] = float(px[c]) / full;
        });
    }

    void kernelOnStrip(const Strip& s, int mask) override {
        (void)zuiWithChannel(s.bytes, [&](auto tag) {
            typedef decltype(tag) T;
            const auto k = leaf().template kernel<T>();
            zuiForkStrip(
                s.buf, s.rect, s.bytes,
                [&k, mask](const ZuiIBuf& b, const ZuiIRect& r) {
                    const ZuiStripView<T> v(b, r);
                    for (int y = v.y1(); y < v.y2(); y++) run(k, v.row(y), v.width(), mask);
                },
                ZuiIBuf::SplitAuto, stripCost(s.bytes));
        });
    }

private:
    const Leaf& leaf() const { return static_cast<const Leaf&>(*this); }

    // The kernel on n pixels of a row.
    template <class K, class T> static void run(const K& k, T* px, int n, int mask) {
        if constexpr (std::is_invocable_v<const K&, T, int>) {
            for (int c = 0; c < 4; c++)
                if (mask & (1 << c))
                    for (int x = 0; x < n; x++) px[4 * x + c] = k(px[4 * x + c], c);
        } else if constexpr (std::is_invocable_v<const K&, T*, int>) {
            for (int x = 0; x < n; x++) k(px + 4 * x, mask);
        } else if constexpr (std::is_invocable_v<const K&, T*, int, int>) {
            k(px, n, mask);
        } else {
            for (int x = 0; x < n; x++) k(px + 4 * x);
        }
    }
};
