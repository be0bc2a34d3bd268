// The image-cache node as it stands before the cache store exists: its plugs, and images
// passed straight through.
#include "ZuiICache.h"

#include "ZuiClassName.h"

namespace {

struct Registrar {
    Registrar() { ZuiClassName::registerClassName(ZuiName("ZuiICache"), ZuiName("ZuiMonadic")); }
} registrar;

} // namespace

ZuiICache::ZuiICache() {
    m_refCacheId = addPlug(ZuiName("_refCacheId"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_refCacheId->set(ZuiName());
    m_out->connect(m_in);
}

ZuiICache::~ZuiICache() {}

const ZuiName& ZuiICache::thisClassName() {
    static const ZuiName name("ZuiICache");
    return name;
}

ZuiName ZuiICache::className() const {
    return thisClassName();
}

ZuiNode* ZuiICache::instantiate() const {
    return new ZuiICache;
}
