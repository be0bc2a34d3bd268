// The bases of image operators: ZuiFx (an image output "Out", a settings plug, any inputs),
// ZuiMonadic (one image input "In"), and ZuiCFx and ZuiCMonadic, which pass their result
// through an image-cache node of their own. Group operators are ZuiGrpFx (ZuiGrpFx.h).
// docs/writing-an-operator.md walks through writing an operator on these bases.
//
// The request protocol, which every operator follows.
//
// A consumer wants rows of an image from an image plug P it reads from (its input, connected
// to the producer's output):
//  1. once per render pass it sets P's time (the frame), mask (the channels wanted), rRoi
//     (the region it will ask strips of; every strip spans the region's full width) and,
//     where it matters, enable and cacheLevel;
//  2. for each strip it fills a ZuiIBuf addressing memory it owns (the colour pointer at
//     pixel (x1 of the region, first row), the depth pointer likewise or null, the row skips,
//     the first row and the row count), points P's iBuf at it and reads P's oBuf. A non-null
//     answer means the rows are filled (normally the answer is that very descriptor); null
//     means the request failed or was interrupted, and the consumer answers its own request
//     with null;
//  3. the render driver cuts an image into strips of ZuiCache::getBestBufferSize bytes;
//     operators that pull their inputs themselves use the input's getBestTileHeight.
// The request sub-plugs travel upstream and the description downstream, so the producer
// sees the consumer's request on its own output. An operator:
//  - in its constructor locks (lockPlugs) the sub-plugs it computes itself: typically its
//    output's cacheId and oBuf, the rDod, active or bPixel it changes, and its input's rRoi
//    and mask when it needs other pixels or channels than asked; it then connects its output
//    to its own input, which passes every other sub-plug through (size, depth, attachments,
//    time range down; time, request buffer, region and mask up), and declares what its
//    computed sub-plugs depend on (its cacheId on the input's cacheId and its parameters,
//    its oBuf on its output's iBuf, ...);
//  - prepares in eval: each locked description sub-plug is computed from the input's
//    description and the parameters (domain of definition, channels, background pixel,
//    identity). Preparing touches no pixels;
//  - serves oBuf in eval: it brings its identity up to date, pulls its input, which fills
//    the very strip the consumer gave (pullInput), completes the channels asked for that the
//    input lacks, then works on the strip in place, split over the fork-join pool
//    (getStrip and forkPixels, on the strip views of ZuiStrip.h); with clip set only the
//    part inside the domain of definition is worked on. It answers with the input's answer:
//    a null answer travels downstream unchanged;
//  - passes every other plug to ZuiNode::eval (alias plugs, automatic plugs).
// Producers without inputs fill the whole strip themselves, writing the background pixel
// outside their domain of definition.
//
// Identity texts. Every image carries one in its cacheId: the operator's registered class
// name followed, in parentheses, by the identities of its inputs and then the parameter
// values that change the pixels, in the operator's saved-script order, interned and
// compressed into an atom (makeIdentity). An operator that leaves its input unchanged (a
// no-op setting) answers its input's identity, so caches recognise the image.
#pragma once

#include "ZuiArray.h"
#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuiPixels.h"
#include "ZuiPlugTable.h"
#include "ZuiSPlug.h"
#include "ZuiStrip.h"

#include <initializer_list>

class ZuiICache;

class ZuiFx : public ZuiNode {
public:
    ZuiFx();
    ~ZuiFx() override;

    // The i-th public image input, in plug order; null when there are fewer.
    ZuiIPlug* getInput(int i) override;
    // The first public image output; null when there is none.
    ZuiIPlug* getOutput() override;
    ZUI_NODE_CLASS();

    // The i-th public image plug of a direction of a node, in its plug order.
    static ZuiIPlug* findImagePlug(const ZuiNode* n, int i, ZuiPlug::IO io);

    ZuiIPlug* getOut() const { return m_out; }
    ZuiSPlug* getSettings() const { return m_settings; }
    // The plug the operator computes its image on: "Out", or "_cacheOut" for the bases that
    // own an image cache.
    ZuiIPlug* getResult() const { return m_result; }

    // The part of the request on `out` to compute: the descriptor `out`'s iBuf points at, the
    // region's width and the depth. With clip set the descriptor and width are narrowed to
    // the domain of definition. 0 when there is something to compute; -1 when there is
    // nothing (no memory, no rows, or no columns); -2 when the depth is unknown, which is
    // reported: the request fails, and the operator answers it with null.
    int getOutBuffers(ZuiIPlug* out, ZuiIBuf& buf, int& width, int& bytes, int clip);

    // A strip to work on: the request's descriptor with the rectangle of image pixels it
    // covers and the depth (ZuiStrip.h).
    typedef ZuiStrip Strip;
    // The request on `out` as a strip, narrowed to the domain of definition with clip set;
    // 0, -1 or -2 as getOutBuffers.
    int getStrip(ZuiIPlug* out, int clip, Strip& s);
    // Runs fn(share, rect) on every worker's share of the strip (ZuiStrip.h), split by rows
    // (by columns when there are fewer rows than workers) or, as `split` says
    // (ZuiIBuf::Split), always by rows or always by columns. A strip too small to repay
    // waking workers runs whole on the calling thread.
    template <class F>
    static void forkStrip(const Strip& s, F&& fn, int split = ZuiIBuf::SplitAuto) {
        zuiForkStrip(s.buf, s.rect, s.bytes, fn, split);
    }
    // The same with the channel type dispatched once per share, so that the pixel loop is
    // one template (ZuiPixels.h): fn(view) with the share's typed view ZuiStripView<T>, or
    // fn(tag, share, rect), where tag is a uint8_t, uint16_t or float value that only
    // carries the type. False, with nothing done, for a strip of an unknown depth (which
    // getStrip never answers).
    template <class F>
    static bool forkPixels(const Strip& s, F&& fn, int split = ZuiIBuf::SplitAuto) {
        return zuiForkPixels(s, fn, split);
    }

    // The transform plug "_nodeTransform" of operators that move pixels: a private pointer
    // output whose value points at the ZuiM4f taking input positions to output positions.
    ZuiPlug* getTransform() const;
    ZuiPlug* createTransform();

    // Controls made from surplus creator arguments. A creator hands every argument beyond
    // the operator's own to addSetting, in order; once the operator knows which plugs the
    // user may set, addControl makes a public control plug for each, reading from it, and
    // sets it from the next pending text.
    void addSetting(const char* text);
    void addControls(ZuiPArray<ZuiPlug>& plugs);
    ZuiPlug* addControl(ZuiPlug* p);
    void deleteControls();
    const ZuiPArray<ZuiPlug>& getControls() const { return m_controls; }
    const ZuiArray<ZuiName>& getSettingTexts() const { return m_texts; }

    // Sets a creator's plugs from its texts, in order (numbers, expressions or names). A null
    // text is the literal 0 of a saved statement: a number plug takes 0, a text plug the
    // empty text.
    static void setFromTexts(std::initializer_list<ZuiPlug*> plugs,
                             std::initializer_list<const char*> texts);

    // What a creator does with a null text: sets 0 or the empty text (setFromTexts), or, for
    // the few creators that always did so, leaves the plug's default.
    enum NullText { NullIsZero, NullKeepsDefault };
    // The body of a script function: a new T under the current root, `images` connected to its
    // public image inputs in order (a null one left unconnected) and its arguments set from
    // `texts` in order; answers its output.
    template <class T>
    static ZuiIPlug* create(std::initializer_list<ZuiPlug*> images,
                            std::initializer_list<const char*> texts = {},
                            NullText nulls = NullIsZero) {
        return setUpCreated(new T, images, texts, nulls);
    }
    static ZuiIPlug* setUpCreated(ZuiFx* node, std::initializer_list<ZuiPlug*> images,
                                  std::initializer_list<const char*> texts, NullText nulls);
    // The same with `count` texts from an array (a creator that rearranges its texts first).
    static ZuiIPlug* setUpCreated(ZuiFx* node, std::initializer_list<ZuiPlug*> images,
                                  const char* const* texts, size_t count, NullText nulls);
    // The arguments of the node's script function and saved statement: its public inputs that
    // are not images, in plug order (the order of its plug tables, base class first). A node
    // whose statement leaves out some public inputs (saved apart, or never saved) answers
    // without them.
    virtual ZuiPArray<ZuiPlug> getArguments() const;
    // The identity made of the node's inputs and arguments: its class name, then in
    // parentheses the identities of its public image inputs and the values of its arguments,
    // in order (whole numbers, floats as %g, texts in double quotes).
    ZuiName argumentIdentity();
    // Marks plugs as computed by their node: a connection leaves them alone.
    static void lockPlugs(std::initializer_list<ZuiPlug*> plugs);
    // An identity text: the formatted text, compressed into an atom.
    static ZuiName makeIdentity(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

protected:
    // Adds the plugs of a plug table's rows (ZuiPlugTable.h) in order, into `plugs`.
    void addPlugTable(const ZuiPlugSpec* rows, int n, ZuiPlug** plugs);

    ZuiIPlug* m_out;
    ZuiSPlug* m_settings;
    ZuiIPlug* m_result;
    ZuiPArray<ZuiPlug> m_controls;
    ZuiArray<ZuiName> m_texts;
};

// The image input of the one-input operators, a row that their script functions' tables begin
// with (ZuiPlugTable.h).
#define ZUI_MONADIC_PLUGS(P) P(In, "In", Image, nullptr, 0)

class ZuiMonadic : public ZuiFx {
public:
    ZuiMonadic();
    ~ZuiMonadic() override;
    ZUI_NODE_CLASS();

    ZuiIPlug* getIn() const { return m_in; }

    // The wiring of an operator that computes some sub-plugs of its result and passes the
    // others through: locks the result's cacheId and oBuf and the `computed` sub-plugs,
    // connects the result to the input, and makes the identity depend on the input's and on
    // the `parameters`, and oBuf on each new request and on the identity.
    void passThrough(std::initializer_list<ZuiPlug*> computed,
                     std::initializer_list<ZuiPlug*> parameters);

    // The first half of serving a strip in place: brings the result's identity up to date,
    // pulls the input into the consumer's strip and completes the channels asked for that the
    // input lacks from its background pixel. Answers the input's answer (null on failure,
    // and when the channels cannot be completed at an unknown depth, which is reported).
    ZuiIBuf* pullInput();
    // The second half for a pass that reads channels the request may not ask for: the
    // request as a strip, the channels of `reads` that neither the input has nor the request
    // asks for made from the input's background pixel in the input's answer. 0 with the
    // strip to work on; -1 when there is none (answer the input's answer); -2 when the depth
    // is unknown (answer null).
    int readStrip(ZuiIBuf* answer, int reads, Strip& s);

    // Serves the result's strip in place: pullInput, then fn on every worker's share of the
    // strip (forkPixels: fn(view) or fn(tag, share, rect)), narrowed to the domain of
    // definition when `clip` is set. Answers the input's answer: null when it failed or when the
    // depth is unknown.
    template <class F> ZuiIBuf* processInPlace(int clip, F&& fn) {
        ZuiIBuf* answer = pullInput();
        if (!answer) return nullptr;
        Strip s;
        const int r = getStrip(m_result, clip, s);
        if (r == 0) forkPixels(s, fn);
        return r == -2 ? nullptr : answer;
    }

protected:
    ZuiIPlug* m_in;
};

// The image-cache owning bases: the operator computes on the private output "_cacheOut",
// which feeds its own cache node, whose output feeds "Out".
class ZuiCFx : public ZuiFx {
public:
    ZuiCFx();
    ~ZuiCFx() override;
    ZUI_NODE_CLASS();
    ZuiICache* getCache() const { return m_cache; }

protected:
    ZuiIPlug* m_cacheOut;
    ZuiICache* m_cache;
};

class ZuiCMonadic : public ZuiMonadic {
public:
    ZuiCMonadic();
    ~ZuiCMonadic() override;
    ZUI_NODE_CLASS();
    ZuiICache* getCache() const { return m_cache; }

protected:
    ZuiIPlug* m_cacheOut;
    ZuiICache* m_cache;
};

// A script function made from plug tables (ZuiPlugTable.h): ZUI_CREATOR_DECL(Name, tables...)
// declares it, ZUI_CREATOR(Name, Class, tables...) defines it as ZuiFx::create<Class> of its
// images and texts, and ZUI_CREATOR_KEEPING_DEFAULTS does so for the creators whose null texts
// leave the plugs' defaults (ZuiFx::NullKeepsDefault).
#define ZUI_CREATOR_DECL(NAME, ...) extern "C" ZuiIPlug* NAME(ZUI_CREATOR_PARAMS(__VA_ARGS__))
#define ZUI_CREATOR(NAME, CLASS, ...)                                                              \
    ZUI_CREATOR_DECL(NAME, __VA_ARGS__) {                                                          \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(__VA_ARGS__),                               \
                                    ZUI_CREATOR_TEXTS(__VA_ARGS__));                               \
    }
// The script function of an argument list (ZuiPlugTable.h): the images of IMAGES, then a text
// per row of ARGS.
#define ZUI_CREATOR_OF_ARGS_DECL(NAME, IMAGES, ARGS)                                               \
    extern "C" ZuiIPlug* NAME(ZUI_ARG_PARAMS(IMAGES, ARGS))
#define ZUI_CREATOR_OF_ARGS(NAME, CLASS, IMAGES, ARGS)                                             \
    ZUI_CREATOR_OF_ARGS_DECL(NAME, IMAGES, ARGS) {                                                 \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(IMAGES), ZUI_ARG_TEXTS(ARGS));              \
    }
#define ZUI_CREATOR_KEEPING_DEFAULTS(NAME, CLASS, ...)                                             \
    ZUI_CREATOR_DECL(NAME, __VA_ARGS__) {                                                          \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(__VA_ARGS__),                               \
                                    ZUI_CREATOR_TEXTS(__VA_ARGS__), ZuiFx::NullKeepsDefault);      \
    }
