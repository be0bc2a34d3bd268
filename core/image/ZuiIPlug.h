// Image plugs: the compound plugs on which images travel between operators, and the rectangle
// plug of their `dod` alias.
//
// A ZuiIPlug has sixteen sub-plugs. The description of an image (its size, depth, channels,
// domain of definition, background pixel, identity text, attachments, time range, and the
// answer to a request, oBuf) has the image plug's own direction and flows downstream; the
// request (the frame, whether it is wanted, the channels wanted, the region of interest, the
// strip of memory to fill, the cache level) has the other direction and flows upstream.
// Connecting an input image plug to an output connects the sub-plugs pairwise, so a consumer
// that writes a request into its input and reads its input's oBuf makes the producer compute
// exactly that strip, in the consumer's memory. The request protocol that operators follow
// is described in ZuiFx.h.
//
// One output never feeds two image inputs directly: connecting a second consumer puts a
// fan-out node (ZuiFanOut.h) between the output and its consumers, and removing all but one
// consumer takes it away again. getLogicalInput looks through fan-outs.
//
// Pointer sub-plugs may be null; every accessor then answers the documented default (the
// zero rectangle, the null background pixel, the null time range, a zero descriptor), so a
// consumer never dereferences a missing description.
#pragma once

#include "ZuiBPixel.h"
#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiTimeRange.h"

#include <cstdint>

class ZuiBData;
struct ZuiStowRecord;

class ZuiIPlug : public ZuiPlug {
    ZUI_DECLARE_POOL

public:
    // The sub-plugs by index.
    enum Sub {
        Time,       // frame the consumer asks for (request)
        Enable,     // whether the consumer wants the image now (request, private)
        Width,      // "rWidth": image width in pixels
        Height,     // "rHeight": image height in pixels
        Bytes,      // bytes per channel: 1, 2 or 4
        Active,     // channel mask of the channels the image has
        Mask,       // channel mask of the channels the consumer wants (request)
        IBuf,       // ZuiIBuf*: the consumer's strip to fill (request, private)
        OBuf,       // ZuiIBuf*: the answer, normally iBuf itself; null on failure (private)
        Dod,        // "rDod", ZuiIRect*: domain of definition; null = empty (private)
        Roi,        // "rRoi", ZuiIRect*: region the consumer asks strips of (request, private)
        BPixel,     // ZuiBPixel*: background pixel; null = ZuiBPixel::nullBPixel (private)
        CacheId,    // identity text of the image, an atom (private)
        CacheLevel, // cache level passed upstream (request, private)
        BData,      // ZuiBData*: named attachments (private)
        TimeRange,  // ZuiTimeRange*: frames the image exists for; null = nullTimeRange (private)
        NbSub
    };
    // Whether a sub-plug belongs to the request (flows upstream).
    static bool isRequest(int sub);
    // The name of a sub-plug.
    static const ZuiName& subName(int sub);

    ZuiIPlug(const ZuiName& name, IO io);
    ~ZuiIPlug() override;

    // Makes this plug read from `up` (an image plug); 0 or -1. When `up` already feeds a
    // consumer, a fan-out is put between them (or the existing one takes a new branch).
    int connect(ZuiPlug* up) override;
    // Drops this plug's input. Leaving a fan-out with a single branch dissolves it: its last
    // consumer is connected straight to the output the fan-out read from (unless the fan-out
    // is being evaluated, which then keeps it as it is). A producer let go
    // of is asked for no region any more (its rRoi is null), and an input that lets go of
    // one keeps nothing of it: its strip, domain, background pixel and data and time range
    // read as an input's never connected (null), its size, depth and channels as 0 and its
    // identity as none, until it is connected again.
    void disconnect(int detachDownstream = 0) override;
    // The input, looking through fan-outs.
    ZuiPlug* getLogicalInput() const override;
    ZUI_CLASS_NAME();
    // p as an image plug, or null when it is none.
    static ZuiIPlug* cast(ZuiPlug* p);

    // The sub-plugs.
    ZuiPlug* sub(int i) const { return getNthChild(i); }
    ZuiPlug* time() const { return sub(Time); }
    ZuiPlug* enable() const { return sub(Enable); }
    ZuiPlug* width() const { return sub(Width); }
    ZuiPlug* height() const { return sub(Height); }
    ZuiPlug* bytes() const { return sub(Bytes); }
    ZuiPlug* active() const { return sub(Active); }
    ZuiPlug* mask() const { return sub(Mask); }
    ZuiPlug* iBuf() const { return sub(IBuf); }
    ZuiPlug* oBuf() const { return sub(OBuf); }
    ZuiPlug* dod() const { return sub(Dod); }
    ZuiPlug* roi() const { return sub(Roi); }
    ZuiPlug* bPixel() const { return sub(BPixel); }
    ZuiPlug* cacheId() const { return sub(CacheId); }
    ZuiPlug* cacheLevel() const { return sub(CacheLevel); }
    ZuiPlug* bData() const { return sub(BData); }
    ZuiPlug* timeRange() const { return sub(TimeRange); }

    // Their values, each brought up to date first.
    float getTime() { return time()->asFloat(); }
    int getEnable() { return enable()->asInt(); }
    int getWidth() { return width()->asInt(); }
    int getHeight() { return height()->asInt(); }
    int getBytes() { return bytes()->asInt(); }
    int getActive() { return active()->asInt(); }
    int getMask() { return mask()->asInt(); }
    int getCacheLevel() { return cacheLevel()->asInt(); }
    ZuiName getCacheId() { return cacheId()->asString(); }
    ZuiIBuf* getIBuf() { return static_cast<ZuiIBuf*>(iBuf()->asPtr()); }
    ZuiIBuf* getOBuf() { return static_cast<ZuiIBuf*>(oBuf()->asPtr()); }
    ZuiBData* getBData() { return static_cast<ZuiBData*>(bData()->asPtr()); }
    // A copy of the request's descriptor; six zeros without one.
    void getIBuf(ZuiIBuf& out);
    ZuiBPixel getBPixel();
    void getBPixel(ZuiBPixel& out) { out = getBPixel(); }
    ZuiIRect getDod();
    void getDod(int& x1, int& y1, int& x2, int& y2);
    void getDod(ZuiIRect& out) { out = getDod(); }
    ZuiIRect getRoi();
    void getRoi(int& x1, int& y1, int& x2, int& y2);
    void getRoi(ZuiIRect& out) { out = getRoi(); }
    int getDodWidth() { return getDod().width(); }
    int getRoiWidth() { return getRoi().width(); }
    // The domain of definition clamped to the frame: x to 0..rWidth, y to 0..rHeight.
    void getClippedDod(int& x1, int& y1, int& x2, int& y2);
    void getClippedDod(ZuiIRect& out);
    ZuiTimeRange getTimeRange();

    // Rows per request strip: the best buffer size of the memory manager times the strip
    // scale of the image over the bytes of one row of the region of interest in the channels
    // asked for, rounded, then raised to a multiple of 8 (64 when a row takes no bytes).
    int getBestTileHeight();

    // How many best buffer sizes a strip of this image is worth. An operator whose rows cost
    // many times a copy of their bytes (a resampler) sets it on the output it answers on, so
    // that its consumers ask strips large enough for a fork over one to repay waking the
    // workers; cheap operators keep 1, so that a strip passing through a chain of them stays
    // in the processors' caches.
    void setStripScale(int scale) {
        m_stripScale = int16_t(scale > maxStripScale ? maxStripScale : scale > 1 ? scale : 1);
    }
    static constexpr int maxStripScale = 0x7fff;
    // An output that answers with what it reads from `in` (a cache node's output) takes the
    // strip scale of that input's image.
    void takeStripScaleOf(ZuiIPlug* in) { m_stripScaleOf = in; }
    // The strip scale of the image this plug carries: the largest set on this plug and on the
    // plugs it reads from, followed upstream through connections, fan-outs and cache nodes.
    int getStripScale() const;

    // The position of a fan-out branch in its fan-out's list of active branches, -1 when it
    // is not active (kept by the fan-out).
    int fanOutIndex = -1;

    // Stowing. A script of thousands of operators would hold sixteen sub-plugs for each of
    // their image plugs, most of which nothing reads before the script renders (or ever,
    // when it is only loaded). stow(node) deletes the sub-plugs of a node just made, keeping
    // their wiring (flags, connections among them, dependencies on the node's other plugs)
    // as a record shared by the nodes of the class wired alike; the first use of any of them
    // makes the sub-plugs of all the node's image plugs again, wired as they were, and
    // connects them to the neighbours' that are made. A sub-plug that takes its value from a
    // neighbour still stowed waits for it (ZuiVPtr::Pending): its first evaluation unstows the
    // neighbour. A node stows only while its sub-plugs hold no value but numbers, texts and
    // pointers into the node itself, have no expression, connect only among themselves, to those of
    // the image plugs theirs are connected to and to readers on the node or its child nodes (which
    // wait for them the same way), and depend only on plugs of the node, of its child nodes and on
    // settings; false when it does not stow.
    static bool stow(ZuiNode* node);
    // Whether stow stows (on unless turned off, for comparisons).
    static void setStowing(bool on);
    bool isStowed() const override { return m_stow != nullptr; }
    void linkStowed(ZuiPlug* consumer, ZuiPlug* producer) override;
    bool unstowFor(ZuiPlug* child) override;

protected:
    void makeChildren() override;

private:
    // The sixteen sub-plugs, unconnected, as the plug is made with them.
    void makeSubs();
    // disconnect, with or without forgetting what the producer described (not when the
    // plug itself goes).
    void letGo(int detachDownstream, bool forget);
    void unstow(const ZuiStowRecord* record);

    // Two halves of one word: an image plug is made for every input and output of every node.
    int16_t m_stripScale = 1;
    // The place of this plug among the stowed image plugs of its node.
    int16_t m_stowIndex = -1;
    ZuiIPlug* m_stripScaleOf = nullptr;
    const ZuiStowRecord* m_stow = nullptr;
};

// A pointer plug that owns one rectangle; when it holds a rectangle its value points at it.
class ZuiIRectPlug : public ZuiPlug {
    ZUI_DECLARE_POOL

public:
    ZuiIRectPlug(const ZuiName& name, IO io);
    ZUI_CLASS_NAME();

    // Stores a rectangle and points the value at it.
    void setRect(const ZuiIRect& r);
    // The rectangle the value points at, brought up to date first; zero when null.
    ZuiIRect getRect();

    ZuiIRect rect;
};

// The plug type "image": its script type is a plug of pointer to the aggregate "__image";
// its plugs are image plugs and its nodes group operators (ZuiGrpFx).
class ZuiImagePlugType : public ZuiPlugType {
public:
    ZuiImagePlugType();
    ZuiNode* createNode() override;
    ZuiPlug* createPlug(const ZuiName& name) override;
    ZuiType getType() override;
    ZuiName plugClassName() override;
    // The one registered when the library loads.
    static ZuiImagePlugType& instance();

private:
    ZuiType m_built;
};

// The plug type "irect": a plug of an array of 4 ints, held by rectangle plugs.
class ZuiIRectPlugType : public ZuiPlugType {
public:
    ZuiIRectPlugType();
    ZuiNode* createNode() override;
    ZuiPlug* createPlug(const ZuiName& name) override;
    ZuiType getType() override;
    ZuiName plugClassName() override;
    static ZuiIRectPlugType& instance();

private:
    ZuiType m_built;
};
