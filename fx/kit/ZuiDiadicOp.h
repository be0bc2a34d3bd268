// The two-input per-pixel base: an operator whose output pixel depends only on the two
// inputs' pixels at the same place, channel by channel (a blend, a maximum) or pixel by pixel
// (a composite that reads alpha). It is to ZuiDiadic what ZuiPointOp is to ZuiPoint: a leaf
// is its table, its kernel and a few constants; the base owns (all but the walk through
// ZuiComposeOp, which the three-input base ZuiTriadicOp, fx/composite/ZuiTriadic.h, shares)
//  - the walk over every pixel of each worker's part of the strip, with the depth dispatched
//    once (the forks are ZuiDiadic's);
//  - the channels the kernel runs on for a request (kernelChannels);
//  - the pass-through of the Foreground when the settings make nothing of the Background
//    (passesForeground, through "_effect");
//  - the domain's rule ("_dodType", Leaf::dodRule) and the channels read of both inputs
//    whatever is asked (Leaf::reads, evalInputsReading);
//  - the identity: the class name, both inputs' identities and the clip mode in effect,
//    then the leaf's arguments after the clip mode: as given, from its table, unless the
//    leaf names them by the values it uses (identityArguments).
//
// A leaf derives from ZuiDiadicOp<Leaf>, adds its plug table and supplies, for T = uint8_t,
// uint16_t and float:
//     template <class T> auto kernel(int mask) const;
// read on the evaluating thread once per strip for the channels `mask` asked of the output,
// answering a function object of one of three forms:
//  - T(T f, T b): one channel of the Foreground and the Background, run on the channels
//    kernelChannels(mask) gives, each on its own;
//  - void(T* d, const T* s): one pixel (alpha, blue, green, red) of the Foreground, changed
//    in place, and the same pixel of the Background; it runs when any of red, green, blue or
//    alpha is asked, on the pixels kernelArea gives (all by default), and chooses its
//    channels from `mask` (zuiComposeColours);
//  - void(T* d, const T* s, float* dz, const float* sz): the same with the pixel's depth in
//    both inputs, for arithmetic that weighs colour and depth together (a depth compare, a
//    rule on zero pixels); it runs whatever is asked, with null colour pointers when either
//    input's strip has no colour plane and null depth pointers when either has no depth
//    plane (zuiComposeWithDepth), and chooses its channels from `mask`.
// It captures values, never the node or a plug. The background pixel goes through the same
// kernel in float.
//
// A per-channel leaf whose arithmetic also combines depth supplies
//     auto depthKernel(int mask) const;
// answering float(float f, float b), run on the depth values when depth is asked
// (zuiComposeDepth); by default depth is the Foreground's.
#pragma once

#include "ZuiComposeMath.h"
#include "ZuiDiadic.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

// What the two- and three-input per-pixel bases share, over the operator base `Base`
// (ZuiDiadic, or the three-input ZuiTriadic): the leaf's constants and their defaults, the
// domain's rule, the channels read whatever is asked, the identity, the pass-through of the
// Foreground and the settings read before each use. ZuiDiadicOp and ZuiTriadicOp add the walk
// over the pixels of their inputs.
template <class Leaf, class Base> class ZuiComposeOp : public Base {
public:
    // Where the output has a domain: 1 the Foreground's, 2 the Background's, 3 their
    // intersection, 4 their union (ZuiDiadic's "_dodType"); 0 when the leaf works it out
    // from the settings and the inputs in its own eval of "_dodType" (or of the domain).
    static constexpr int dodRule = 4;
    // The channels of both inputs the kernel reads whatever is asked: none by default.
    static constexpr int reads = 0;
    // The channels a per-channel kernel runs on for a request: a single channel, or alpha
    // with one colour, as asked, and all four for any other request (zuiArithmeticChannels).
    // A leaf may answer from its settings (a member function then).
    static int kernelChannels(int mask) { return zuiArithmeticChannels(mask); }
    // No depth arithmetic: depth stays the Foreground's.
    static std::nullptr_t depthKernel(int) { return nullptr; }
    // The pixels of a worker's part a per-pixel kernel runs on, for the channels `mask`:
    // all of them. A leaf whose kernel applies only at some places in the image (a box, the
    // rows of one field) narrows them (a member function then).
    static ZuiComposeArea kernelArea(const ZuiIBuf& dst, int width, int) {
        return ZuiComposeArea::whole(dst, width);
    }

    ZuiComposeOp() {
        if (Leaf::dodRule) this->getDodType()->set(Leaf::dodRule);
    }

    int eval(ZuiPlug* p) override {
        if (Leaf::reads && this->evalInputsReading(p, Leaf::reads)) return Base::eval(p);
        ZuiIPlug* out = this->m_cacheOut;
        if (p == out->cacheId()) {
            prepare();
            // Named only when the inputs are combined: the base names a passed input itself.
            // Named by the clip mode in effect (none for images of one size), not the
            // argument as given.
            if (this->getEffect()->asInt() == 2) {
                const std::string inputs = identityInputs(), args = identityArguments();
                p->set(this->makeIdentity("%s(%s,%d%s%s)", this->className().text(),
                                          inputs.c_str(), this->getClipMode(),
                                          args.empty() ? "" : ",", args.c_str()));
            }
        } else if (p == this->getEffect()) {
            prepare();
            if (passesForeground()) p->set(0);
        } else if (p == out->oBuf() || p == out->bPixel()) {
            prepare();
        }
        return Base::eval(p);
    }

protected:
    // Reads the settings into the leaf's members, on the evaluating thread, before the
    // identity, the effect, the background pixel and each strip. Nothing by default.
    virtual void prepare() {}
    // The inputs' identities in the leaf's identity, comma-separated: the Foreground's and
    // the Background's, and a third input's after them.
    virtual std::string identityInputs() {
        return std::string(this->m_in->getCacheId().text()) + "," +
               this->getBackground()->getCacheId().text();
    }
    // The leaf's arguments in its identity, after the clip mode and a comma: by default the
    // arguments after the clip mode as given (argumentValues); a leaf that names the values
    // it uses instead writes them itself.
    virtual std::string identityArguments() {
        const std::string given = this->argumentValues(1);
        return given.empty() ? given : given.substr(1);
    }
    // A printf-formatted text, for identityArguments.
    static std::string argumentsText(const char* fmt, ...) __attribute__((format(printf, 1, 2))) {
        char b[256];
        va_list v;
        va_start(v, fmt);
        std::vsnprintf(b, sizeof b, fmt, v);
        va_end(v);
        return b;
    }
    // Whether the settings leave the Foreground as it is: it then passes through with its
    // identity. A leaf whose answer follows a plug makes "_effect" depend on it. False by
    // default.
    virtual bool passesForeground() const { return false; }

    const Leaf& leaf() const { return static_cast<const Leaf&>(*this); }
};

template <class Leaf> class ZuiDiadicOp : public ZuiComposeOp<Leaf, ZuiDiadic> {
public:
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) override {
        if (this->passesForeground()) return;
        typedef decltype(std::declval<const Leaf&>().template kernel<float>(0)) K;
        const Leaf& leaf = this->leaf();
        if constexpr (std::is_invocable_v<K, float, float>) {
            typedef decltype(leaf.depthKernel(0)) Z;
            if constexpr (!std::is_same_v<Z, std::nullptr_t>)
                if (mask & ZuiIBuf::Depth)
                    zuiComposeDepth(dst, src, width, bytes, leaf.depthKernel(mask));
            zuiComposeChannels(dst, src, width, bytes, leaf.kernelChannels(mask), [&](auto tag) {
                return leaf.template kernel<decltype(tag)>(mask);
            });
        } else if constexpr (std::is_invocable_v<K, float*, const float*, float*, const float*>) {
            zuiComposeWithDepth(dst, src, width, bytes, [&](auto tag) {
                return leaf.template kernel<decltype(tag)>(mask);
            });
        } else {
            if (!(mask & ZuiIBuf::RGBA)) return;
            zuiComposePixelsIn(
                leaf.kernelArea(dst, width, mask), dst, width, bytes,
                [&](auto tag) { return leaf.template kernel<decltype(tag)>(mask); }, src);
        }
    }
};
