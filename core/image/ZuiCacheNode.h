// The settings node of the memory manager: a node named "cacheNode" whose plug "cacheMemory"
// is connected to the setting cache.cacheMemory (megabytes, default 64) and hears its changes,
// turning them into the cache pool's limit, clamped to 0..1024 MB. One instance lives while
// the library is loaded.
#pragma once

#include "ZuiNode.h"

class ZuiCacheNode : public ZuiNode {
public:
    static const int maxMegabytes = 1024;

    ZuiCacheNode();
    int notify(ZuiPlug* p) override;
    // "ZuiCacheNode", under "ZuiNode"; the node is never made again by copying.
    ZUI_CLASS_NAME();

    ZuiPlug* getCacheMemory() const { return m_cacheMemory; }
    // The instance made when the library was loaded.
    static ZuiCacheNode* instance();

private:
    ZuiPlug* m_cacheMemory;
};
