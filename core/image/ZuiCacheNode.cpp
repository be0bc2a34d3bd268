// The settings node of the memory manager and the definition of cache.cacheMemory at load.
#include "ZuiCacheNode.h"

#include "ZuiCache.h"
#include "ZuiGlobals.h"

namespace {

ZuiCacheNode* theNode;

ZuiName cacheMemoryKey() {
    return ZuiName("cache.cacheMemory");
}

} // namespace

ZuiCacheNode::ZuiCacheNode() {
    setName("cacheNode");
    m_cacheMemory = addPlug(ZuiName("cacheMemory"), ZuiPlug::IntType, ZuiPlug::Input);
    if (ZuiPlug* setting = ZuiGlobals::ref(cacheMemoryKey(), ZuiPlug::IntType, 1))
        m_cacheMemory->connect(setting);
    m_cacheMemory->setNotify(1);
}

ZUI_DEFINE_CLASS_NAME(ZuiCacheNode, "ZuiCacheNode", ZuiNode);

int ZuiCacheNode::notify(ZuiPlug* p) {
    if (p != m_cacheMemory) return ZuiNode::notify(p);
    // Reading the plug may evaluate it; its notifications are off meanwhile.
    p->setNotify(0);
    int mb = p->asInt();
    mb = mb < 0 ? 0 : mb > maxMegabytes ? maxMegabytes : mb;
    ZuiCache::setMemoryLimit(size_t(mb) << 20);
    p->setNotify(1);
    return 0;
}

ZuiCacheNode* ZuiCacheNode::instance() {
    return theNode;
}

namespace {

struct Loader {
    Loader() {
        ZuiGlobals::def(cacheMemoryKey(), 64);
        theNode = new ZuiCacheNode;
    }
    ~Loader() {
        delete theNode;
        theNode = nullptr;
    }
} loader;

} // namespace
