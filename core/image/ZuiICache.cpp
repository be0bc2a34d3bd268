// The image-cache node as it stands before the cache store exists: its plugs, and images
// passed straight through.
#include "ZuiICache.h"

#include "ZuiClassName.h"

ZuiICache::ZuiICache() {
    m_refCacheId = addPlug(ZuiName("_refCacheId"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_refCacheId->set(ZuiName());
    m_out->connect(m_in);
}

ZuiICache::~ZuiICache() {}

ZUI_DEFINE_NODE_CLASS(ZuiICache, "ZuiICache", ZuiMonadic);
