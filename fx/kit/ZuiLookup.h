// The per-channel lookup base: operators whose effect on a pixel is one transfer curve per
// channel (a value of a channel in, a value of the same channel out). A leaf supplies the
// curve and, per channel, a definition id, the text that identifies its curve; the base does
// the rest:
//  - the identity: the class name, the effective input's identity and the five lookup ids,
//    or the input's identity when no channel changes;
//  - folding: a lookup fed directly by other lookups (of any class, in the same colour space,
//    at 8 or 16 bits) takes them into itself (ZuiShortcut): its lookup id of a channel joins
//    their definition ids and its own, farthest first, and one table per channel applies the
//    whole chain in one pass. The folded nodes compute no pixels;
//  - the tables, 256 or 65536 entries at 8 and 16 bits, shared by every node, chain and frame
//    that makes the same lookup id at the same depth (ZuiLookupEntry); at float depth the
//    curve runs on each value;
//  - constant channels (a curve whose table holds one value): written without reading, not
//    asked of the input, left out of the active channels while the background pixel carries
//    the value; channels that do not change are skipped; equal red, green and blue curves
//    keep a grey image grey;
//  - the background pixel through the curves, the domain of definition (empty when no channel
//    is active), and the strip, changed in place over the worker pool.
//
// A leaf derives from ZuiLookupOp<Leaf> (or from a leaf), and:
//  - in its constructor adds its plugs and makes each channel's definition id depend on the
//    plugs of that channel (defId(c)->addDependency(...));
//  - in eval, when asked for a definition id, reads its plugs, keeps the values its curves use
//    in members, sets the five definition ids (setDefId: a text that identifies the curve
//    whatever the channel, by convention the class name and the values, or the null name
//    for a channel it leaves unchanged), optionally sets m_zeroChannels, then hands the plug
//    to ZuiLookup::eval;
//  - supplies float fofx(float x, int c) const (channels 0 alpha, 1 blue, 2 green, 3 red),
//    which must answer x for a channel whose definition id is null, and optionally
//    float zFofx(float z) const for depth. Both read only the kept values: the workers call
//    them on float images and on depth values.
// Channel arrays follow the internal order alpha, blue, green, red, depth (4).
//
// Deriving a lookup.
//
// An operator whose effect is one transfer curve per channel (a gain, an offset, a gamma, a
// curve read from a file) derives from the lookup base, ZuiLookupOp<Leaf> (fx/color/ZuiLookup.h),
// a shortcut operator that folds every lookup feeding it. The base answers every request of the
// output: the identity, the tables of 8-bit and 16-bit images (shared through a cache keyed by
// the lookup id and the depth), the curves on float values, the channels asked of the input and
// those the output carries (constant channels leave both, a grey image under one curve stays
// grey), the background pixel through the curves, and the strip changed in place over the
// workers. Mult (fx/color/ZuiMult.cpp, ZuiArithmetic.h) is the example. A leaf supplies:
//
// - **its plugs**, a plug table as any operator, and in its constructor the dependency of each
//   channel's definition id on the plugs of that channel: defId(c)->addDependency(plug) (the
//   base's arrays are in the internal order, 0 alpha, 1 blue, 2 green, 3 red, 4 depth);
// - **the definition ids**, in eval: when asked for one (defIdChannel(p) >= 0) it reads its
//   plugs, keeps in members the values its curves use, and sets the five ids with setDefId(c,
//   text): a text that identifies the channel's curve whatever the channel (by convention the
//   class name and the values, valueId("Mult", 2) gives Mult2), or the null name for a
//   channel it leaves unchanged. A leaf whose curve makes a channel 0 at every depth may set its
//   bit in m_zeroChannels. It then hands the plug to ZuiLookup::eval;
// - **the curves**: float fofx(float x, int c) const, which answers x for a channel whose id
//   is null, and optionally float zFofx(float z) const for depth. They read only the kept
//   values: the workers call them on float images (through fofxRun, a row at a time, with
//   no virtual call per value) and the table build calls them on the evaluating thread.
//
//     int ZuiMult::eval(ZuiPlug* p) {
//         if (defIdChannel(p) >= 0)
//             for (int c = 0; c < 5; c++) {
//                 m_v[c] = valuePlug(c)->asFloat();
//                 setDefId(c, m_v[c] == 1.0f ? ZuiName() : valueId(className().text(), m_v[c]));
//             }
//         return ZuiLookup::eval(p);
//     }
//     float fofx(float x, int c) const override { return x * m_v[c]; }
//
// A leaf that names its output itself (the plug-in lookups ColorMatch and CCorrect,
// plugins/roto/, name their input and every setting, also when no channel changes) answers
// the output's cacheId in its eval (after getEffectiveInput(), which resolves the folds)
// and hands that plug to ZuiShortcut::eval, so that the base does not make its own; its
// definition ids must then read the same cached values, bringing them up to date first.
//
// A leaf that reads an image of its own to work out its curves (RangeMatch's reference) does so
// while its output is being described, before its consumers have said what they will ask of
// its input. It holds its input back meanwhile: holdsInput() answers true, and it calls
// inputHoldChanged() when it starts and when it stops. The input of the node and of the
// lookups that fold it is then switched off and asks for no channels, so that the nodes above
// (fan-outs, image caches) do not ask its consumers for their requests.
//
// Because two nodes that give the same id share one table, an id must name the curve fully:
// every value the curve reads appears in it. A chain's lookup id joins the definition ids of the
// folded lookups and the node's own (Add0.25:Mult2RGB), and its table samples the whole chain
// with nothing clipped between the curves. A leaf working in HLS or HSV sets m_colorSpace; a
// leaf whose curves write shared state clears m_threaded (the expression lookups,
// fx/color/ZuiExprLookup.h, whose curves write the one x their expressions read, do so for
// float images). A curve given as a script expression puts the expression's identity part into
// its id (ZuiExprId), so that a new value of a plug it reads gives a new table. The
// expression function
// lookupFofx(handle, x, channel) evaluates a node's own curve through getHandle(), the handle
// that expression texts carry.
#pragma once

#include "ZuiClassName.h"
#include "ZuiShortcut.h"

#include <cstddef>
#include <cstdint>

// One shared table: the lookup id of a channel at a depth, and what it maps values to.
class ZuiLookupEntry {
public:
    enum State { Unchanged, Constant, Table, Direct };

    ZuiLookupEntry(const ZuiName& id, int bytes);
    ~ZuiLookupEntry();
    // The entry of a key, or null.
    static ZuiLookupEntry* find(const ZuiName& id, int bytes);
    // Drops one reference (null is ignored); the last one frees the entry and its table.
    static void deref(ZuiLookupEntry* e);

    const ZuiName& getId() const { return m_id; }
    int getBytes() const { return m_bytes; }
    int getRefCount() const { return m_refCount; }
    State getState() const { return m_state; }
    const void* getTable() const { return m_table; }
    uint16_t getConstValue() const { return m_constValue; }

private:
    friend class ZuiLookup;
    ZuiLookupEntry* m_next = nullptr;
    ZuiLookupEntry** m_prevLink = nullptr;
    ZuiName m_id;
    int m_bytes;
    int m_refCount = 1;
    State m_state = Unchanged;
    void* m_table = nullptr;
    uint16_t m_constValue = 0;
};

class ZuiLookup : public ZuiShortcut {
public:
    enum ColorSpace { RGB = 0, HLS = 2, HSV = 3 };

    ZuiLookup();
    ~ZuiLookup() override;
    int eval(ZuiPlug* p) override;
    // Abstract: registered for its derived classes, never made by name.
    ZUI_CLASS_NAME();
    // Folds the lookups of its colour space that do not work on float images.
    int validateShortcut(ZuiShortcut* f) override;

    // True while the node holds its input back (see above).
    virtual bool holdsInput() const { return false; }

    // The curve of channel c (0 alpha .. 3 red) and of depth.
    virtual float fofx(float x, int c) const = 0;
    virtual float zFofx(float z) const { return z; }
    // The curves on n values `step` apart, in place: the workers' form, one call per row.
    virtual void fofxRun(float* v, ptrdiff_t n, int step, int c) const;
    virtual void zFofxRun(float* v, ptrdiff_t n) const;
    // x through the folded lookups, farthest first, then through this node's curve.
    float computeFx(float x, int c) const;
    float computeZFx(float z) const;

    // The referenced entry of (id, bytes), built when the cache lacks it; the channel's
    // curves (with the folded lookups') fill its table.
    ZuiLookupEntry* getLookupTable(const ZuiName& id, int bytes, int c);
    // One more, or one fewer, reference to the entry of a key: 1 when it exists, else 0.
    static int lockTable(const ZuiName& id, int bytes);
    static int unlockTable(const ZuiName& id, int bytes);
    // Drops the entries this node holds.
    void resetLookups();

    // Plugs of channel c: the definition id (set by the leaf), the lookup id and the table.
    ZuiPlug* defId(int c) const { return m_defId[c]; }
    ZuiPlug* lookupId(int c) const { return m_lookupId[c]; }
    ZuiPlug* tablePlug(int c) const { return m_init[c]; }
    // The entry held for channel c (0..3), brought up to date.
    ZuiLookupEntry* getEntry(int c);
    int getColorSpace() const { return m_colorSpace; }
    int getConstChannels() const { return m_constChannels; }

    // The handle that expression texts carry to reach this node's curve (lookupFofx).
    int getHandle() const { return m_handle; }
    // This node's own curve of channel c (0..3) at x, its parameters brought up to date; the
    // folded lookups and the depth curve take no part. x with a counted error for an unknown
    // handle or channel.
    static float evalFofx(int handle, float x, int c);

protected:
    // The channel of a definition-id plug, or -1.
    int defIdChannel(const ZuiPlug* p) const {
        for (int c = 0; c < 5; c++)
            if (p == m_defId[c]) return c;
        return -1;
    }
    // Sets channel c's definition id (a null text: the channel is unchanged).
    void setDefId(int c, const ZuiName& id) { m_defId[c]->set(id); }
    // The text "<class name><value>" of a definition id.
    ZuiName valueId(const char* prefix, float v) const;
    // Called when holdsInput() changes: what this node and the lookups folding it ask of
    // their input is worked out again.
    void inputHoldChanged();

    int m_colorSpace = RGB;
    // Channels whose curve makes them uniform 0 at every depth (a factor of 0): they leave
    // the active set even at float depth.
    int m_zeroChannels = 0;
    // Whether the pixel pass is split over the workers (off for curves that write shared
    // state).
    bool m_threaded = true;

private:
    // Whether this node or a lookup it folds holds its input back.
    bool inputHeld() const;
    ZuiName identity();
    ZuiName computeLookupId(int c);
    void computeTable(int c);
    int computeActive();
    int computeInMask();
    void computeBPixel();
    ZuiIBuf* serve();
    // The state of channel c's entry (Unchanged for depth).
    ZuiLookupEntry::State stateOf(int c) const;

    ZuiPlug* m_init[5];
    ZuiPlug* m_lookupId[5];
    ZuiPlug* m_defId[5];
    ZuiLookupEntry* m_lookups[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    int m_constChannels = 0;
    int m_handle = 0;
    ZuiBPixel m_outBPixel, m_inBPixel;
    ZuiIRect m_dodRect;
};

// The base of a leaf: the row forms of the curves call the leaf's own, without a virtual call
// per value. A leaf derived from a leaf keeps its parent's curves.
template <class Leaf, class Base = ZuiLookup> class ZuiLookupOp : public Base {
public:
    void fofxRun(float* v, ptrdiff_t n, int step, int c) const override {
        const Leaf& l = static_cast<const Leaf&>(*this);
        for (ptrdiff_t i = 0; i < n; i++, v += step) *v = l.Leaf::fofx(*v, c);
    }
    void zFofxRun(float* v, ptrdiff_t n) const override {
        const Leaf& l = static_cast<const Leaf&>(*this);
        for (ptrdiff_t i = 0; i < n; i++) v[i] = l.Leaf::zFofx(v[i]);
    }
};

// Expression function: the curve of the lookup node of a handle (ZuiLookup::evalFofx).
extern "C" float lookupFofx(int handle, float x, int channel);
