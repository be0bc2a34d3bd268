// The list of loaded plug-ins and the script command that loads one.
#include "ZuxPlugin.h"

#include "ZuiSys.h"

namespace {

// Made by the first registration: plug-ins register from the static initialisation of
// their libraries, whose order against this library's own is not ours to choose.
ZuiPArray<ZuxPlugin>& plugins() {
    static ZuiPArray<ZuxPlugin>* list = new ZuiPArray<ZuxPlugin>;
    return *list;
}

} // namespace

ZuxPlugin::ZuxPlugin(const ZuiName& name) : m_name(name), m_reserved(0) {
    (void)m_reserved;
    plugins().append(this);
}

ZuxPlugin::~ZuxPlugin() {
    plugins().remove(this);
}

const ZuiPArray<ZuxPlugin>& ZuxPlugin::getPlugins() {
    return plugins();
}

void ZuxPlugin::printLoadedPlugins() {
    const ZuiPArray<ZuxPlugin>& list = plugins();
    if (list.getCount() == 0) return;
    ZuiSys::error("\nPlugins loaded:\n");
    for (const ZuxPlugin* p : list) ZuiSys::error("%s\n", p->m_name.text());
}

void* loadPlugin(const char* file) {
    return ZuiSys::loadDso(file, 0);
}
