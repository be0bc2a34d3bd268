// The image-cache node: a one-input operator between a producer and its consumers that keeps
// rendered images keyed by their identity text. Operators of the cache-owning bases (ZuiCFx,
// ZuiCMonadic) own one each; its "_refCacheId" tells it the identity of the image the
// operator started from, so that it does not keep images the operator left unchanged.
//
// The cache store is not part of the system yet: for now the node passes every image and
// every request straight through ("Out" reads "In").
#pragma once

#include "ZuiFx.h"

class ZuiICache : public ZuiMonadic {
public:
    ZuiICache();
    ~ZuiICache() override;
    ZUI_NODE_CLASS();

    // "_refCacheId": the identity the cached image is compared with.
    ZuiPlug* getRefCacheId() const { return m_refCacheId; }

    // A paint operator's buffers kept in the image cache store under a name. loadFromCache
    // copies a complete entry into buffers of the given sizes in bytes; saveToCache fills the
    // entry of that name, which must exist and have its data. 0 when done, else -1.
    static int loadFromCache(const ZuiName& name, void* colour, float* depth, size_t colourSize,
                             size_t depthSize);
    static int saveToCache(const ZuiName& name, const void* colour, const float* depth);

private:
    ZuiPlug* m_refCacheId;
};
