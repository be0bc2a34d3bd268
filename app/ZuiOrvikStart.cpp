// Start-up and exit of the main program: the product record and version text it publishes
// as settings, the version banner, the main script with its settings hook, and the clean-up
// that runs when the program ends.
#include "ZuiOrvik.h"

#include "ZuiGlobals.h"
#include "ZuiMediaDB.h"
#include "ZuiRegistry.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuiVHFactory.h"
#include "ZuxPlugin.h"
#include "zuui.h"

#include <cmath>
#include <cstdio>

namespace {

// The product record: other subsystems read the version through sys.productInfo.
struct ProductInfo {
    const char* productName;
    double version;
    double build;
};
ProductInfo productInfo = {"Orvik", 2.42, 2001.1002};

struct Settings {
    ZuiPlug* productInfo = orvikSetting("sys.productInfo", ZuiPlug::PointerType);
    ZuiPlug* version = orvikSetting("sys.version", ZuiPlug::StringType);
    ZuiPlug* hsp = orvikSetting("gui.hsp", ZuiPlug::IntType);
    ZuiPlug* mediaDB = orvikSetting("sys._mediaDB", ZuiPlug::PointerType);
};
Settings& settings() {
    static Settings s;
    return s;
}
Settings& loadSettings = settings();

ZuiScript* mainScript = nullptr;
int bannerPrinted = 0;

} // namespace

ZuiName orvikVersionText() {
    double whole = 0;
    const int build = int(std::floor(std::modf(productInfo.build, &whole) * 10000 + 0.5));
    char text[256];
    std::snprintf(text, sizeof text, "Velar Works %s v%4.2f.%04d", productInfo.productName,
                  productInfo.version, build);
    return ZuiName(text);
}

extern "C" void ZuiPrintOrvikVersion() {
    if (bannerPrinted) return;
    bannerPrinted = 1;
    ZuiSys::error("%s\n", orvikVersionText().text());
    ZuxPlugin::printLoadedPlugins();
}

void shellExitCleanup() {
    ZuiVHFactory::getInstance()->exitNotify();
    ZuiMediaDB* db = static_cast<ZuiMediaDB*>(settings().mediaDB->asPtr());
    ZuiMediaDB::releaseReference(&db);
    settings().mediaDB->set(static_cast<void*>(nullptr));
    if (ZuiScript* s = mainScript) {
        mainScript = nullptr;
        delete s;
    }
    ZuiThread::m_kill();
}

ZuiScript* orvikStart(int argc, char** argv) {
    ZuiSys::initialize(argc, argv);
    Settings& s = settings();
    s.productInfo->set(static_cast<void*>(&productInfo));
    s.version->set(orvikVersionText());
    s.hsp->set(0);
    mainScript = new ZuiScript;
    mainScript->getName(1);
    ZuiSys::atexit(shellExitCleanup);
    ZuiRegistry::activate(1);
    new ZuiSettingsHook(mainScript);
    return mainScript;
}
