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

private:
    ZuiPlug* m_refCacheId;
};
