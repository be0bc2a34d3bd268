// The two-input per-pixel base: an operator whose output pixel depends only on the two
// inputs' pixels at the same place, channel by channel (a blend, a maximum) or pixel by pixel
// (a composite that reads alpha). It is to ZuiDiadic what ZuiPointOp is to ZuiPoint: a leaf
// is its table, its kernel and a few constants; the base owns
//  - the walk over every pixel of each worker's part of the strip, with the depth dispatched
//    once (the forks are ZuiDiadic's);
//  - the channels the kernel runs on for a request (kernelChannels);
//  - the pass-through of the Foreground when the settings make nothing of the Background
//    (passesForeground, through "_effect");
//  - the domain's rule ("_dodType", Leaf::dodRule) and the channels read of both inputs
//    whatever is asked (Leaf::reads, evalInputsReading);
//  - the identity: the class name, both inputs' identities and the clip mode in effect,
//    then the leaf's arguments as it names them (identityArguments).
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
//    alpha is asked, and chooses its channels from `mask` (zuiComposeColours);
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

template <class Leaf> class ZuiDiadicOp : public ZuiDiadic {
public:
    // Where the output has a domain: 1 the Foreground's, 2 the Background's, 3 their
    // intersection, 4 their union (ZuiDiadic's "_dodType"); 0 when the leaf works it out
    // from the settings and the inputs in its own eval of "_dodType".
    static constexpr int dodRule = 4;
    // The channels of both inputs the kernel reads whatever is asked: none by default.
    static constexpr int reads = 0;
    // The channels a per-channel kernel runs on for a request: a single channel, or alpha
    // with one colour, as asked, and all four for any other request (zuiArithmeticChannels).
    // A leaf may answer from its settings (a member function then).
    static int kernelChannels(int mask) { return zuiArithmeticChannels(mask); }
    // No depth arithmetic: depth stays the Foreground's.
    static std::nullptr_t depthKernel(int) { return nullptr; }

    ZuiDiadicOp() {
        if (Leaf::dodRule) getDodType()->set(Leaf::dodRule);
    }

    int eval(ZuiPlug* p) override {
        if (Leaf::reads && evalInputsReading(p, Leaf::reads)) return ZuiDiadic::eval(p);
        if (p == m_cacheOut->cacheId()) {
            prepare();
            // Named by the clip mode in effect (none for images of one size), not the
            // argument as given.
            const std::string args = identityArguments();
            p->set(makeIdentity("%s(%s,%s,%d%s%s)", className().text(), m_in->getCacheId().text(),
                                getBackground()->getCacheId().text(), getClipMode(),
                                args.empty() ? "" : ",", args.c_str()));
        } else if (p == getEffect()) {
            prepare();
            if (passesForeground()) p->set(0);
        } else if (p == m_cacheOut->oBuf() || p == m_cacheOut->bPixel()) {
            prepare();
        }
        return ZuiDiadic::eval(p);
    }

    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) override {
        if (passesForeground()) return;
        typedef decltype(std::declval<const Leaf&>().template kernel<float>(0)) K;
        if constexpr (std::is_invocable_v<K, float, float>) {
            typedef decltype(leaf().depthKernel(0)) Z;
            if constexpr (!std::is_same_v<Z, std::nullptr_t>)
                if (mask & ZuiIBuf::Depth)
                    zuiComposeDepth(dst, src, width, bytes, leaf().depthKernel(mask));
            zuiComposeChannels(dst, src, width, bytes, leaf().kernelChannels(mask), [&](auto tag) {
                return leaf().template kernel<decltype(tag)>(mask);
            });
        } else if constexpr (std::is_invocable_v<K, float*, const float*, float*, const float*>) {
            zuiComposeWithDepth(dst, src, width, bytes, [&](auto tag) {
                return leaf().template kernel<decltype(tag)>(mask);
            });
        } else {
            if (!(mask & ZuiIBuf::RGBA)) return;
            zuiComposePixels(dst, src, width, bytes,
                             [&](auto tag) { return leaf().template kernel<decltype(tag)>(mask); });
        }
    }

protected:
    // Reads the settings into the leaf's members, on the evaluating thread, before the
    // identity, the effect, the background pixel and each strip. Nothing by default.
    virtual void prepare() {}
    // The leaf's arguments in its identity, after the clip mode, as it names them (the
    // values it uses): none by default.
    virtual std::string identityArguments() { return std::string(); }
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

private:
    const Leaf& leaf() const { return static_cast<const Leaf&>(*this); }
};
