// The image-cache node: a one-input operator between a producer and its consumers that keeps
// rendered images in the image cache store (ZuiICacheNode.h), keyed by their identity text.
// The script function Cache makes one, a node of the script that keeps every image it is
// asked for; the operators of the cache-owning bases (ZuiCFx,
// ZuiCMonadic, ZuiCShortcut) own one each, and their "_refCacheId" tells it the identity of
// the image the operator started from, so that it does not keep images the operator left
// unchanged.
//
// The image flows In -> (the cache) -> "_cache_cropOut" -> an inner viewport -> Out. The
// viewport keeps every request the cache sees inside the input's domain of definition,
// which is what an entry holds.
//
// Once per render pass (bgnExec) the node forgets its decision and joins the store's list of
// pending caches. The first read of "_cacheMode" decides: serve from an entry of the store,
// fill a new one, or pass requests straight through. The caches nearer the output decide
// first, but for a decision made during a read made alone or while a fan-out asks its branches
// what they need (ZuiFanOut.h), which the caches nearer the output may be waiting for; a cache
// asked what it reads while it decides answers as one without an entry. An entry is
// made for an image asked for again at the next pass of the same field
// (with cacheMode 2 or more; mode-0 entries reach the disk cache with script.cacheMode 2),
// or for an image marked to be kept (bit 23 of the cache level, or forceFanOut), or when an
// owner asks for one (force 1), or at once for the node of the script function Cache
// (keepImages). Serving a strip then pulls from the input only the rows the
// entry still lacks, in strips of the input's best height, and copies the rows asked for.
#pragma once

#include "ZuiFx.h"

class ZuiICacheEntry;
class ZuiVCrop;

class ZuiICache : public ZuiMonadic {
public:
    // Bit 23 of a cache level: the image is to be kept.
    static const int keepMark = 0x800000;

    ZuiICache();
    // Gives the entry back and leaves the pending list.
    ~ZuiICache() override;
    int bgnExec() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Gives the current entry back to the store and forgets it.
    void releaseEntry();

    // "_refCacheId": the identity the cached image is compared with.
    ZuiPlug* getRefCacheId() const { return m_refCacheId; }
    // "_cacheMode": the decision of the pass; reading it decides.
    ZuiPlug* getCacheMode() const { return m_cacheMode; }
    // "_cache_cropOut": the image as the cache hands it to the inner viewport.
    ZuiIPlug* getCropOut() const { return m_cropOut; }
    ZuiVCrop* getCrop() const { return m_crop; }
    // The entry held for this pass (null when requests pass through).
    ZuiICacheEntry* getEntry() const;

    // A paint operator's buffers kept in the image cache store under a name. loadFromCache
    // copies a complete entry into buffers of the given sizes in bytes; saveToCache fills the
    // entry of that name, which must exist and have its data. 0 when done, else -1.
    static int loadFromCache(const ZuiName& name, void* colour, float* depth, size_t colourSize,
                             size_t depthSize);
    static int saveToCache(const ZuiName& name, const void* colour, const float* depth);

    // Set by an owner: while not 0 the input counts as marked to be kept, as an input that
    // fans out does.
    int forceFanOut = 0;
    // Set by an owner: 1 makes a memory-only entry at the next decision; -1 forgets any
    // forcing (this field and forceFanOut) at the next decision.
    int force = 0;
    // Set by the script function Cache: an image is kept from its first request (so that
    // several consumers of one frame pull the input once), in an entry that reaches the disk
    // cache with script.cacheMode 2, unless only a small part of it is asked for.
    int keepImages = 0;

private:
    int decide();
    ZuiICacheEntry* create(int mode);
    ZuiIBuf* serve();
    ZuiIBuf* passOn(ZuiIBuf* request);
    int fillRows(ZuiICacheEntry* e, int to);
    void copyRows(const ZuiICacheEntry* e, ZuiIBuf* request, const ZuiIRect& region);
    void dropEntry();
    ZuiICacheEntry* liveEntry() const;
    // The decision brought up to date, unless it is being made.
    void decided();

    // What the decisions of one field saw.
    struct FieldRecord {
        ZuiName refId, inputId;
        float time;
    };

    ZuiVCrop* m_crop;
    ZuiPlug* m_refCacheId;
    ZuiPlug* m_cacheMode;
    ZuiIPlug* m_cropOut;
    ZuiICacheEntry* m_entry = nullptr;
    unsigned m_entryGeneration = 0; // the store's generation the entry belongs to
    ZuiIBuf m_fill;                 // the strip of the entry being filled
    ZuiIRect m_inRoi;               // the region asked of the input
    ZuiIRect m_dod;                 // the domain of definition handed on
    ZuiName m_prevRefId, m_prevInputId;
    float m_prevTime;
    FieldRecord m_fields[2];
};

// Script functions. Cache makes an image-cache node reading `image` and answers its output.
// SetCacheMode sets the cacheMode setting of the operator whose image plug is given.
extern "C" {
ZuiIPlug* Cache(ZuiPlug* image);
void SetCacheMode(ZuiPlug* image, int mode);
}
