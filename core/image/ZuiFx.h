// The bases of image operators: ZuiFx (an image output "Out", a settings plug, any inputs),
// ZuiMonadic (one image input "In"), and ZuiCFx and ZuiCMonadic, which pass their result
// through an image-cache node of their own. Group operators are ZuiGrpFx (ZuiGrpFx.h).
// docs/writing-an-operator.md walks through writing an operator on the kit; the end of this
// comment, writing one on these bases step by step.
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
// no-op setting) answers its input's identity, so caches recognise the image. Where the
// values are the arguments as given, the plug tables write them (argumentIdentity, or
// argumentValues after values the operator computes); an operator that names values it
// derives, hidden settings or another node's identity writes its own text and says why.
//
// Writing an operator on these bases, step by step.
//
// An operator that changes the size, the domain or the layout of its image, or reads other
// pixels than the one it writes, is written on the general bases, with the crops as the example.
//
// The class
//
// Choose the base by the inputs:
//
// - ZuiFx: no input (a generator, a reader). It fills the whole strip itself, writing the
//   background pixel outside its domain of definition.
// - ZuiMonadic: one image input "In". Most operators.
// - ZuiCFx, ZuiCMonadic: the same, with the result passing through an image cache of the
//   operator's own. The operator computes on m_result ("_cacheOut") rather than on "Out";
//   code written against m_result works on either base.
//
// Declare the class with ZUI_NODE_CLASS() in its public section and define it with
// ZUI_DEFINE_NODE_CLASS(Class, "RegisteredName", ParentClass) in its source file. The macro
// defines thisClassName() (the registered name), className() (which answers it),
// instantiate() (a new object of the class) and registers the name under the parent class's
// registered name when the library is loaded:
//
//     // ZuiCrop.h
//     class ZuiCrop : public ZuiMonadic {
//     public:
//         ZuiCrop();
//         ~ZuiCrop() override;
//         int eval(ZuiPlug* p) override;
//         ZUI_NODE_CLASS();
//         ...
//     };
//
//     // Window: the third and fourth values ("xRes", "yRes") give the window's size.
//     class ZuiRCrop : public ZuiCrop {
//     public:
//         ZuiRCrop();
//         ZUI_NODE_CLASS();
//     };
//
//     // ZuiCrop.cpp
//     ZUI_DEFINE_NODE_CLASS(ZuiCrop, "Crop", ZuiMonadic);
//     ZUI_DEFINE_NODE_CLASS(ZuiRCrop, "Window", ZuiCrop);
//     ZUI_DEFINE_NODE_CLASS(ZuiVCrop, "Viewport", ZuiCrop);
//     ZUI_DEFINE_NODE_CLASS(ZuiNCrop, "ZuiNCrop", ZuiCrop);
//
// The registered name is what the user sees: it is the name of the script function that makes
// the node and the name in the node's saved statement (docs/writing-an-operator.md,
// section 3). A C++ class can be named
// differently (ZuiRCrop registers as "Window"); a class that no script makes, like the crop
// other operators build inside themselves, keeps a Zui name. Registrations made in one file
// happen in the order of the file, so define the classes in the order you want them listed.
// ZUI_CLASS_NAME() and ZUI_DEFINE_CLASS_NAME are the same without instantiate, for plug
// classes and for nodes that are never made again by copying.
//
// Plugs
//
// Plugs come from the class's table (ZuiPlugTable.h). The crops, in the image core, still
// add theirs
// one by one with addPlug(name, type, io, hidden), which is what a table row does. A private
// output such as the crop's _cropWindow (a row Output | Hidden with no default) marks a
// computation shared by several description plugs: its eval computes the window once and sets
// the plug, and every plug that needs the window reads it first (m_window->asVoid()). The
// crop's variants change only plugs: Window renames two plugs and sets _relativeCrop,
// Viewport clears _trueCrop.
//
// Wiring: the request protocol in the constructor
//
// A consumer sets its request (frame, channels, region of interest) on the plug it reads, then
// for each strip points the plug's iBuf at a ZuiIBuf addressing its own memory and reads
// oBuf. The sub-plugs of the request travel upstream and those of the description
// downstream, so the operator sees the request on its own output (ZuiFx.h has the whole
// protocol). In its constructor an operator:
//
// 1. locks the sub-plugs it computes itself (lockPlugs): always its result's cacheId and
//    oBuf, and whatever description it changes and request it rewrites;
// 2. connects its result to its input, which passes every other sub-plug through;
// 3. declares what each computed plug depends on, with lists in braces.
//
// An operator that only changes pixels in place has one call for all of it, passThrough:
//
//     TestClipInvert() { passThrough({/* computed sub-plugs */}, {/* parameters */}); }
//
// The crop changes the size, the domain, the background and the channels, and rewrites the
// region and the channels asked of its input:
//
//     lockPlugs({out->cacheId(), out->width(), out->height(), out->oBuf(), out->active(),
//                out->dod(),
//                out->bPixel(), in->mask(), in->roi(), in->iBuf()});
//     out->connect(in);
//     m_window->addDependencies({m_left, m_bottom, m_right, m_top, m_trueCropPlug, m_relative,
//                                m_settings->xPixelUnit(), m_settings->yPixelUnit()});
//     out->cacheId()->addDependencies({in->cacheId(), m_window});
//     out->cacheId()->addDependents({out->active(), out->dod(), out->bPixel()});
//     m_window->addDependents({out->width(), out->height()});
//     in->roi()->addDependency(m_type);
//     in->mask()->addDependencies({out->mask(), in->active(), m_window, m_type});
//     out->oBuf()->addDependencies({m_type, out->iBuf()});
//
// Make the identity (cacheId) depend on the input's identity and on every parameter that
// changes the pixels; the rest of the description can then depend on the identity alone.
// oBuf depends on iBuf so that each new request is served.
//
// Preparing: the description in eval
//
// eval(p) computes the locked plug p and ends by calling the base's eval, which serves
// the alias and automatic plugs. Preparing touches no pixels: each description plug is worked
// out from the input's description and the parameters, and read once per strip at most.
//
//     int ZuiCrop::eval(ZuiPlug* p) {
//         if (p == m_window) {
//             computeWindow();
//             p->set(1);
//         } else if (p == out->width() || p == out->height()) {
//             m_window->asVoid();
//             out->width()->set(m_x2 - m_x1);
//             out->height()->set(m_y2 - m_y1);
//         } else if (p == out->dod()) {
//             ...
//             p->set(static_cast<void*>(&m_outDod));   // pointer plugs point at members
//         } else if (p == out->oBuf()) {
//             p->set(static_cast<void*>(serve()));
//         }
//         return ZuiMonadic::eval(p);
//     }
//
// Parameters come as floats with pixel units applied; turn them into pixel positions with the
// saturating conversions of ZuiMath.h, never with a bare cast (a huge or NaN window must not
// overflow). The crop rounds its corners halves up:
//
//     const int x1 = zuiRoundToInt(left * xu), y1 = zuiRoundToInt(bottom * yu);
//     int64_t x2 = int64_t(x1) + zuiRoundToInt((right - left) * xu);
//     m_x2 = zuiToInt(double(x2));
//
// **Identity texts.** The cacheId of an image names it for every cache: the operator's
// registered name, then in parentheses the identities of its inputs and the parameter values
// that change the pixels, in saved-statement order, made with makeIdentity (which interns the
// text and compresses it into an atom). Two settings that make the same pixels give the same
// text: Window and Crop both write Crop(...) for the same window. An operator whose settings
// change nothing answers its input's identity, so that caches recognise the image:
//
//     p->set(same ? id
//                 : makeIdentity("%s(%s,%d,%d,%d,%d)", m_trueCrop ? "Crop" : "Viewport", id.text(),
//                                m_x1, m_y1, m_x2, m_y2));
//
// An operator whose pixels follow a script expression puts the expression into its identity
// through ZuiExprId (core/image/ZuiExprId.h), never with a format of its own:
// ZuiExprId::of(plug) gives the expression's text followed by @ and the current value of
// each plug it reads (x*gain@2), so a new slider value gives a new identity. Expression texts
// have no length limit while makeIdentity formats into a bounded buffer; the part is kept
// whole up to ZuiExprId::MaxKept characters and otherwise shortened with a digest of the
// whole text, so over-long texts still give distinct identities. To filter or wrap the values
// (a node's own variable plugs are not values), build the text with ZuiExprId::appendValue
// and pass it through ZuiExprId::bound.
//
// Serving strips
//
// A request's ZuiIBuf points at the first pixel of its first row; its rows are as wide as the
// region of interest, followed by a row skip. ZuiStrip holds the descriptor together with the
// rectangle of image pixels it covers and its depth, and does the row arithmetic:
//
// - ZuiStrip::ofRequest(buf, roi.x1, roi.width(), bytes): the strip of a request;
// - colorStep(), depthStep(), colorRow(y), depthRow(y): row steps and addresses;
// - sub(r): the part inside a rectangle, which is how you get a sub-rectangle or the part
//   inside a domain of definition. Its pointers move to its first pixel and its row skips grow
//   by the columns left out, so it is itself a valid descriptor to fill or to hand to an input.
//   When nothing lies inside, it is empty (height() or width() 0);
// - rows(y1, y2), columns(x1, x2): sub-rectangles of full width or height;
// - moved(dx, dy): the same memory numbered from another origin (output pixels to input
//   pixels);
// - fill(bg, mask), fillOutside(keep, bg, mask): background pixels;
// - view<T>(), withView(fn): the typed view.
//
// ZuiStripView<T> is what a pixel loop uses: row(y) is the first pixel of image row y
// (four channels in the internal order alpha, blue, green, red), pixel(x, y) any pixel,
// depthRow(y) and depth(x, y) the depth values, x1()..y2() and width() the rectangle,
// sub(r) a part. ZuiStripView<T, N> views packed rows of N channels, as the layout
// conversions do with file layouts (ZuiIBufLayout.cpp).
//
// The depth dispatcher
//
// Write each pixel loop once, as a template over the channel type (uint8_t, uint16_t or
// float), and let the kit dispatch on the depth once per strip or share, never per pixel.
// zuiWithChannel(bytes, fn) is the one dispatcher; ZuiStrip::withView, forkPixels and
// processInPlace use it. ZuiChannel<T> gives the full scale (full: 255, 65535 or 1) and the
// conversions from 0..1 floats (fromUnit, rounding and clamping).
//
// An operator that works in place
//
// A one-input operator that changes pixels where they are pulls its input into the consumer's
// strip and works on it: processInPlace(clip, fn) does both. With clip set only the part
// inside the output's domain of definition is worked on; fn runs on every worker's share and
// receives the share's typed view:
//
//     int eval(ZuiPlug* p) override {
//         if (p == m_result->cacheId())
//             p->set(makeIdentity("ClipInvert(%s)", m_in->getCacheId().text()));
//         else if (p == m_result->oBuf())
//             p->set(static_cast<void*>(processInPlace(1, [](auto v) {
//                 typedef typename decltype(v)::Channel T;
//                 const T full = T(ZuiChannel<T>::full);
//                 for (int y = v.y1(); y < v.y2(); y++) {
//                     T* px = v.row(y);
//                     for (int x = 0; x < v.width(); x++, px += 4)
//                         for (int c = 1; c < 4; c++) px[c] = T(full - px[c]);
//                 }
//             })));
//         return ZuiMonadic::eval(p);
//     }
//
// (This is TestClipInvert of core/image/tests/test_fx_threads.cpp.) The function runs on
// worker threads: it reads only what it captured, values copied out of plugs before the fork,
// and writes only its own share. It never reads or writes a plug, allocates or makes a virtual
// call per pixel. The older form fn(tag, share, rect), a descriptor and a rectangle, is
// accepted too.
//
// An in-place pass that reads channels the request may not ask for (a key reads the colour to
// make alpha) serves with pullInput() and then readStrip(answer, reads, s), which takes the
// strip and makes the channels of reads that neither the input has nor the request asks for
// from the input's background pixel (0 with the strip, -1 to answer the input's answer, -2 to
// answer null); on the point base a kernel names those channels in readChannels() and the
// base does it, as for LumaKey, HueCurves and HueKey.
//
// Operators that do not work in place take the strip with getStrip(m_result, clip, s) (0 when
// there is work, -1 when there is nothing to fill, -2 for an unknown depth, already reported) and
// split it with forkPixels(s, fn) or forkStrip(s, fn). Both split by rows (by columns for a
// strip of fewer rows than workers); a third argument ZuiIBuf::SplitRows or
// ZuiIBuf::SplitColumns keeps whole rows or whole columns in each share, as Flop, which
// reverses each row, needs. A strip too small to repay waking workers runs on the calling
// thread. Work that is not a strip (the tile cache's tcRead copies rows out of its cells) cuts
// itself into shares with ZuiThread::m_forkShares, on as many workers as
// ZuiThread::m_workersFor says its bytes are worth.
//
// An operator whose rows cost many times a copy of their bytes gets its strips too short to
// repay a fork over the workers: it sets a strip scale on the output it answers on
// (m_out->setStripScale(k) in its constructor; for a cached operator on the plug its cache
// reads, as the resampler does on its own output). Every consumer downstream, through
// pass-through operators, fan-outs and cache nodes, then asks strips k times its best height
// (ZuiIPlug::getBestTileHeight, getStripScale). Cheap operators leave it at 1, so that a
// strip going through a chain of them stays in the processors' caches.
//
// Per-pixel expressions over the workers
//
// An operator that evaluates script expressions at every pixel (ColorX, fx/color/ZuiColorX.h;
// LayerX, WarpX, DisplaceX) keeps one ZuiExprWorkers (fx/color/ZuiExprWorkers.h) and
// writes no evaluation state of its own. It is made with the names of the float variables the
// expressions read, in the order the pixel loop fills them, and the number of expressions:
//
//     ZuiExprWorkers m_workers{{"a", "b", "g", "r", "z", "x", "y"}, 5};
//
// On the evaluating thread, before every fork (and in bgnExec), m_workers.prepare(exprPlugs,
// count) makes one set per worker of the fork (all made again when the count changed), gives
// each evaluator the current text of its expression plug (asExpr; a changed text is compiled
// there and then, an unchanged one is kept) and brings every plug the expressions read up to
// date, so that a pixel request without a render pass, or after a text or the worker count
// changed, never evaluates a stale text and no worker compiles or starts a plug evaluation
// (the fork-share check of debug and sanitizer builds would report it). Messages about a text
// name the plug's full path, .evaluator and the worker's number from 1. The fork is
// ZuiThread::m_fork(fn, &job, count) (not m_forkShares: the sets are kept per worker
// index); worker self->index takes its part with threadIBuf(part, rect, bytes, index, count,
// ZuiIBuf::SplitAuto), fills m_workers.set(index).vars() with the pixel's values and calls
// set(index).eval(n, v) for each expression it computes. eval answers false when the
// expression failed (it did not compile, or its run stopped at an error): the channel keeps its
// input value. Identities of such operators take each expression's part from ZuiExprId.
//
// An operator whose five expressions keep the image's channels (ColorX, LayerX) holds them
// in a ZuiExprChannels (fx/color/ZuiExprChannels.h): it adds the plugs rExpr ... zExpr,
// keeps one evaluator each in the node's scope, and analyse sorts every channel by the
// variables its text reads (passed through, a curve for the inner lookup, a constant, or per
// pixel) and gives each its identity part. The node keeps its variables, its workers and its
// pixel loop.
//
// An unchanged text keeps what was compiled, and compiled text holds on to the script variables
// of the plugs it reads: when such a plug is deleted (and perhaps made again under its name),
// the expression plug recompiles, but an evaluator would go on reading the dead variable. So an
// operator whose expressions read plugs other than its own variables calls m_workers.clear()
// whenever its analysis runs again (any change of a plug an expression reads invalidates it),
// and compiles its own node evaluators of those texts afresh there (setSource of the null
// name, then of the text); the next prepare makes the sets anew.
//
// Failures
//
// An answer of null means the request failed or was interrupted, and travels downstream
// unchanged: when the input answers null, answer null. Check the depth once
// (zuiCheckDepth(this, bytes) reports an unknown one) and answer null. A request for no
// channels comes back as it is.
//
// Serving a crop
//
// The crop cannot always work in place: its window may reach past the input, and its output's
// domain may differ from the input's. It sorts each region of interest into one of three kinds
// when the region is set (_cropType): 0 when the region misses the output's domain (fill
// with the background, pull nothing), 1 when every pixel lies inside both domains (the request
// goes to the input with its rows renumbered), 2 otherwise. Serving a strip then reads:
//
//     ZuiIBuf* ZuiCrop::evalCrop(ZuiIBuf* request, int type) {
//         const int mask = m_out->getMask(), bytes = m_out->getBytes(), have = m_in->getActive();
//         m_out->bPixel()->asVoid();
//         const ZuiStrip whole =
//             ZuiStrip::ofRequest(*request, m_outRoi.x1, m_outRoi.width(), bytes);
//         if (type == 1) {
//             // In place: only the rows are numbered from the window's bottom.
//             m_desc = whole.moved(m_x1, m_y1).buf;
//             m_in->iBuf()->set(static_cast<void*>(&m_desc));
//             if (!m_in->getOBuf()) {
//                 setInterrupt();
//                 return nullptr;
//             }
//             request->expand(whole.width(), bytes, m_inBg, have, mask);
//             return request;
//         }
//         ...
//         // The part inside both domains comes from the input, in input pixels.
//         const ZuiStrip inOut = whole.sub(m_outDod).moved(m_x1, m_y1);
//         const ZuiStrip part = inOut.sub(m_inDod);
//         if (part.height() > 0 && part.width() > 0) {
//             m_desc = part.buf;
//             m_in->iBuf()->set(static_cast<void*>(&m_desc));
//             if (!m_in->getOBuf()) { setInterrupt(); return nullptr; }
//             m_desc.expand(part.width(), bytes, m_inBg, have, mask);
//         }
//         // The rest: the output's background outside its domain, the input's inside it.
//         whole.fillOutside(m_outDod, m_outBg, mask);
//         inOut.fillOutside(m_inDod, m_inBg, mask);
//         return request;
//     }
//
// Points to copy:
//
// - the part asked of the input is a sub-rectangle of the consumer's own strip, so the input
//   fills the consumer's memory directly, with no copy;
// - the descriptor handed to the input (m_desc) is a member: the input's iBuf points at it
//   while the input works;
// - the input is asked only for what lies inside its domain, and only for the channels it has
//   that the consumer wants (in->mask()); expand completes the missing channels from the
//   background pixel (red and blue from green for a grey image);
// - every pixel of the request is written exactly once, and nothing outside it: not the row
//   skips, not the pixels of other strips.
#pragma once

#include "ZuiArray.h"
#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuiPixels.h"
#include "ZuiPlugTable.h"
#include "ZuiSPlug.h"
#include "ZuiStrip.h"

#include <cstdarg>
#include <initializer_list>
#include <string>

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
    // in order (whole numbers, floats to `floatDigits` significant digits as %g writes them,
    // six by default, texts in double quotes).
    ZuiName argumentIdentity(int floatDigits = 6);
    // The values of the arguments from the `first`-th on, each after a comma, written as
    // argumentIdentity writes them: the tail of an identity that names its first values as
    // computed (a size in pixels) and the rest as given.
    std::string argumentValues(int first, int floatDigits = 6) const;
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
    // input lacks from its background pixel, except those of `whole`, which the caller writes
    // whole. Answers the input's answer (null on failure, and when the channels cannot be
    // completed at an unknown depth, which is reported).
    ZuiIBuf* pullInput(int whole = 0);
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

// What the start-up test learns of a script function from the tables that make it: its
// parameters in call order ("image In,string XSize,", a row's id or an argument's name, which
// the declaration writes with a small first letter), what the call makes and what may follow
// the parameters. Every creator macro below defines one, as zuiForm<Name>.
struct ZuiCreatorForm {
    // Node: a node of the creator's own class, each text set on the plug of its name (its
    // arguments in order; a hidden plug its statement leaves out; arguments not passed keep
    // their defaults). Filled: the same, for a class whose constructor leaves some of those
    // plugs for the operators that build it inside them, so that only the declaration's
    // defaults fill them. Own: the creator builds something else (another operator's node or
    // graph, or a change to the node it is given), which its own test follows. Older: a
    // node as with Node, made by the older form of its creator, which names fewer of the
    // node's image inputs than the node has.
    enum Made { Node, Filled, Own, Older };
    // What may follow the parameters (a declaration ending in "...."): nothing, texts, or
    // images; with texts, in groups of `group` of which a call needs at least `least`.
    enum Tail { NoTail, Texts, Images };
    const char* params;
    Made made;
    Tail tail;
    int group, least;
    // For a creator made from plug tables, the rows of its parameters in the same order (a
    // row with a null id ends them), whose defaults the declaration repeats; else null.
    const ZuiPlugSpec* rows;
};
#define ZUI_FORM_IMAGE_ROW_(id, name, type, value, flags)                                          \
    ZUI_ROW_IF_IMAGE_(type, flags)("image " #id ",")
#define ZUI_FORM_TEXT_ROW_(id, name, type, value, flags)                                           \
    ZUI_ROW_IF_TEXT_(type, flags)("string " #id ",")
#define ZUI_FORM_TEXT_(id) "string " #id ","
#define ZUI_FORM_IMAGE_(id) "image " #id ","
#define ZUI_FORM_IMAGE_SPEC_(id, name, type, value, flags)                                         \
    ZUI_ROW_IF_IMAGE_(type, flags)({#id, name, ZuiPlugSpec::type, value, 0}, )
#define ZUI_FORM_TEXT_SPEC_(id, name, type, value, flags)                                          \
    ZUI_ROW_IF_TEXT_(type, flags)({#id, name, ZuiPlugSpec::type, value, 0}, )
#define ZUI_CREATOR_FORM_(NAME, MADE, PARAMS, ROWS, ...)                                           \
    extern "C" const ZuiCreatorForm zuiForm##NAME = {PARAMS "", ZuiCreatorForm::MADE, __VA_ARGS__, \
                                                     ROWS}
// The tails of ZUI_COUNTED_CREATOR: any number of texts or images, or texts in groups of
// `size` of which a call needs `least`.
#define ZUI_NO_TAIL ZuiCreatorForm::NoTail, 1, 0
#define ZUI_TEXTS_TAIL ZuiCreatorForm::Texts, 1, 0
#define ZUI_IMAGES_TAIL ZuiCreatorForm::Images, 1, 0
#define ZUI_GROUPS_TAIL(size, least) ZuiCreatorForm::Texts, size, least
#define ZUI_CREATOR_FORM_OF_TABLES_(NAME, MADE, ...)                                               \
    static const ZuiPlugSpec zuiFormRows##NAME[] = {                                               \
        ZUI_PLUG_LISTS_(ZUI_FORM_IMAGE_SPEC_, __VA_ARGS__) ZUI_PLUG_LISTS_(                        \
            ZUI_FORM_TEXT_SPEC_, __VA_ARGS__){nullptr, nullptr, ZuiPlugSpec::Int, nullptr, 0}};    \
    ZUI_CREATOR_FORM_(NAME, MADE, ZUI_FORM_OF_TABLES_(__VA_ARGS__), zuiFormRows##NAME, ZUI_NO_TAIL)
#define ZUI_FORM_OF_TABLES_(...)                                                                   \
    ZUI_PLUG_LISTS_(ZUI_FORM_IMAGE_ROW_, __VA_ARGS__)                                              \
    ZUI_PLUG_LISTS_(ZUI_FORM_TEXT_ROW_, __VA_ARGS__)
#define ZUI_FORM_OF_ARGS_(IMAGES, ARGS)                                                            \
    ZUI_PLUG_LISTS_(ZUI_FORM_IMAGE_ROW_, IMAGES) ARGS(ZUI_FORM_TEXT_)

// A script function made from plug tables (ZuiPlugTable.h): ZUI_CREATOR_DECL(Name, tables...)
// declares it, ZUI_CREATOR(Name, Class, tables...) defines it as ZuiFx::create<Class> of its
// images and texts, and ZUI_CREATOR_KEEPING_DEFAULTS does so for the creators whose null texts
// leave the plugs' defaults (ZuiFx::NullKeepsDefault). ZUI_CREATOR_BODY(Name, Made, tables...)
// begins the definition of a creator that writes its own body, on the parameters
// image<Id> and text<Id>, and says what it makes (ZuiCreatorForm::Made).
#define ZUI_CREATOR_DECL(NAME, ...) extern "C" ZuiIPlug* NAME(ZUI_CREATOR_PARAMS(__VA_ARGS__))
#define ZUI_CREATOR_BODY(NAME, MADE, ...)                                                          \
    ZUI_CREATOR_FORM_OF_TABLES_(NAME, MADE, __VA_ARGS__);                                          \
    ZUI_CREATOR_DECL(NAME, __VA_ARGS__)
#define ZUI_CREATOR(NAME, CLASS, ...)                                                              \
    ZUI_CREATOR_BODY(NAME, Node, __VA_ARGS__) {                                                    \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(__VA_ARGS__),                               \
                                    ZUI_CREATOR_TEXTS(__VA_ARGS__));                               \
    }
// The script function of an argument list (ZuiPlugTable.h): the images of IMAGES, then a text
// per row of ARGS; ZUI_CREATOR_OF_ARGS_BODY begins one that writes its own body.
#define ZUI_CREATOR_OF_ARGS_DECL(NAME, IMAGES, ARGS)                                               \
    extern "C" ZuiIPlug* NAME(ZUI_ARG_PARAMS(IMAGES, ARGS))
#define ZUI_CREATOR_OF_ARGS_BODY(NAME, MADE, IMAGES, ARGS)                                         \
    ZUI_CREATOR_FORM_(NAME, MADE, ZUI_FORM_OF_ARGS_(IMAGES, ARGS), nullptr, ZUI_NO_TAIL);          \
    ZUI_CREATOR_OF_ARGS_DECL(NAME, IMAGES, ARGS)
#define ZUI_CREATOR_OF_ARGS(NAME, CLASS, IMAGES, ARGS)                                             \
    ZUI_CREATOR_OF_ARGS_BODY(NAME, Node, IMAGES, ARGS) {                                           \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(IMAGES), ZUI_ARG_TEXTS(ARGS));              \
    }
#define ZUI_CREATOR_KEEPING_DEFAULTS(NAME, CLASS, ...)                                             \
    ZUI_CREATOR_BODY(NAME, Node, __VA_ARGS__) {                                                    \
        return ZuiFx::create<CLASS>(ZUI_CREATOR_IMAGES(__VA_ARGS__),                               \
                                    ZUI_CREATOR_TEXTS(__VA_ARGS__), ZuiFx::NullKeepsDefault);      \
    }

// The arguments of a counted script function (its declaration ends in "....": the call
// passes the number of arguments, then all of them): the named ones, read in order when the
// call is made, and those that follow, read one by one.
class ZuiCreatorCall {
public:
    // Reads the first of `count` arguments, as many as `named` says.
    ZuiCreatorCall(int count, va_list args, int named);
    ~ZuiCreatorCall();
    ZuiCreatorCall(const ZuiCreatorCall&) = delete;
    ZuiCreatorCall& operator=(const ZuiCreatorCall&) = delete;

    // Named argument i; null when the call passed fewer.
    const char* text(int i) const { return static_cast<const char*>(arg(i)); }
    ZuiPlug* image(int i) const { return static_cast<ZuiPlug*>(arg(i)); }
    // The number of arguments the call passed, named and following.
    int count() const { return m_count; }
    // Whether the call passed named argument i (as a text, perhaps null, or an image).
    bool given(int i) const { return i < m_count; }
    // The number of following arguments not read yet, and the next of them (null when none
    // is left).
    int left() const { return m_count - m_read; }
    const char* nextText() { return static_cast<const char*>(next()); }
    ZuiPlug* nextImage() { return static_cast<ZuiPlug*>(next()); }

    // A new node of class T under the current root, for the creators that read their
    // arguments themselves (ZUI_COUNTED_READER).
    template <class T> static T* made() {
        T* n = new T;
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    // The next n following arguments (as far as they go) connected to the node's public
    // image inputs in order; a null image leaves its input unconnected.
    void connectImages(ZuiFx* node, int n);
    // The node's arguments (getArguments(), in order) set from the next following texts as
    // far as they go, as ZuiFx::setFromTexts sets them (a null text is 0 or the empty text,
    // or with NullKeepsDefault leaves the plug as it is); answers how many texts were read.
    int setArguments(ZuiFx* node, ZuiFx::NullText nulls = ZuiFx::NullIsZero);

    enum { MaxNamed = 24 };

private:
    void* arg(int i) const { return i < m_named ? m_args[i] : nullptr; }
    void* next();

    void* m_args[MaxNamed];
    int m_count, m_named, m_read;
    va_list m_rest;
};

// A script function whose parameters are stated by a call list, one entry per parameter in
// call order, T(Id) for a text and I(Id) for an image:
//
//     #define ZUI_FILEOUT_CALL(T, I) I(In) T(ImageName) T(FileFormat)
//
// ZUI_CREATOR_OF_CALL_DECL(Name, CALL) declares it, with fixed parameters; ZUI_COUNTED_DECL
// declares it counted (the declaration ends in "...."). ZUI_CREATOR_OF_CALL(Name, Made,
// CALL) and ZUI_COUNTED_CREATOR(Name, Made, tail, CALL) (a tail ZUI_TEXTS_TAIL,
// ZUI_IMAGES_TAIL or ZUI_GROUPS_TAIL) begin their definitions, whose body
// reads the parameters image<Id> and text<Id>; a counted one reads what follows from `call`
// (ZuiCreatorCall), and ZuiCallOf<Name>::<Id> is a parameter's position (call.given).
#define ZUI_CALL_TEXT_PARAM_(id) , const char* text##id
#define ZUI_CALL_IMAGE_PARAM_(id) , ZuiPlug* image##id
#define ZUI_CALL_TEXT_ARG_(id) , call.text(ZuiCallHere::id)
#define ZUI_CALL_IMAGE_ARG_(id) , call.image(ZuiCallHere::id)
#define ZUI_CALL_POS_(id) id,
#define ZUI_CREATOR_OF_CALL_DECL(NAME, CALL)                                                       \
    extern "C" ZuiIPlug* NAME(ZUI_PP_TAIL_(~CALL(ZUI_CALL_TEXT_PARAM_, ZUI_CALL_IMAGE_PARAM_)))
#define ZUI_CREATOR_OF_CALL(NAME, MADE, CALL)                                                      \
    ZUI_CREATOR_FORM_(NAME, MADE, CALL(ZUI_FORM_TEXT_, ZUI_FORM_IMAGE_), nullptr, ZUI_NO_TAIL);    \
    ZUI_CREATOR_OF_CALL_DECL(NAME, CALL)
#define ZUI_COUNTED_DECL(NAME) extern "C" ZuiIPlug* NAME(int count, ...)
// The definition of counted script function NAME: reads the first NAMED arguments, then
// answers READ(call).
#define ZUI_COUNTED_DEF_(NAME, NAMED, READ)                                                        \
    ZUI_COUNTED_DECL(NAME) {                                                                       \
        va_list args;                                                                              \
        va_start(args, count);                                                                     \
        ZuiIPlug* out;                                                                             \
        {                                                                                          \
            ZuiCreatorCall call(count, args, NAMED);                                               \
            out = READ(call);                                                                      \
        }                                                                                          \
        va_end(args);                                                                              \
        return out;                                                                                \
    }
#define ZUI_COUNTED_CREATOR(NAME, MADE, TAIL, CALL)                                                \
    ZUI_CREATOR_FORM_(NAME, MADE, CALL(ZUI_FORM_TEXT_, ZUI_FORM_IMAGE_), nullptr, TAIL);           \
    struct ZuiCallOf##NAME {                                                                       \
        enum { CALL(ZUI_CALL_POS_, ZUI_CALL_POS_) ZuiNamed };                                      \
    };                                                                                             \
    static_assert(int(ZuiCallOf##NAME::ZuiNamed) <= int(ZuiCreatorCall::MaxNamed), "too many");    \
    static ZuiIPlug* zuiMake##NAME(                                                                \
        ZuiCreatorCall& call CALL(ZUI_CALL_TEXT_PARAM_, ZUI_CALL_IMAGE_PARAM_));                   \
    static ZuiIPlug* zuiRead##NAME(ZuiCreatorCall& call) {                                         \
        typedef ZuiCallOf##NAME ZuiCallHere;                                                       \
        return zuiMake##NAME(call CALL(ZUI_CALL_TEXT_ARG_, ZUI_CALL_IMAGE_ARG_));                  \
    }                                                                                              \
    ZUI_COUNTED_DEF_(NAME, ZuiCallOf##NAME::ZuiNamed, zuiRead##NAME)                               \
    static ZuiIPlug* zuiMake##NAME(                                                                \
        ZuiCreatorCall& call CALL(ZUI_CALL_TEXT_PARAM_, ZUI_CALL_IMAGE_PARAM_))

// A counted script function that reads all its arguments itself, in order, from `call`
// (nextImage, nextText, connectImages, setArguments): the plug-ins' nodes, whose arguments
// are their tables' saved rows followed by groups of their own (tracks, keying operators,
// vertices). PARAMS and ROWS state its declared parameters as ZuiCreatorForm does (the
// ZUI_FORM_OF_TABLES_ or ZUI_FORM_OF_ARGS_ of its tables), TAIL what follows them:
//
//     ZUI_COUNTED_READER(Tracker, Node, ZUI_GROUPS_TAIL(16, 0), ZUI_FORM_OF_ARGS_(...), nullptr) {
//         ZuiTracker* t = ZuiCreatorCall::made<ZuiTracker>();
//         call.connectImages(t, 1);
//         call.setArguments(t);
//         ... call.nextText() for each further text, while call.left() ...
//     }
//
// No argument beyond the count is ever read: a script that gives fewer leaves the rest of
// the node's plugs as its constructor made them.
#define ZUI_COUNTED_READER(NAME, MADE, TAIL, PARAMS, ROWS)                                         \
    ZUI_CREATOR_FORM_(NAME, MADE, PARAMS, ROWS, TAIL);                                             \
    static ZuiIPlug* zuiMake##NAME(ZuiCreatorCall& call);                                          \
    ZUI_COUNTED_DEF_(NAME, 0, zuiMake##NAME)                                                       \
    static ZuiIPlug* zuiMake##NAME(ZuiCreatorCall& call)
