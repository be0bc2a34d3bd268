// Settings keys: the chain of settings nodes of a dotted key, the plugs of keys, the listing
// of every plug of the process, bound settings (values kept outside the graph and mirrored
// into a plug on the settings thread), secret keys, the product record and the keys this
// library's core defines at load.
//
// Bound and secret keys are kept in plain linked lists built with new, so that libraries may
// define them from static initialisers that run before this file's own.
#include "ZuiGlobals.h"

#include "ZuiSys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Binding {
    ZuiName key;
    ZuiGlobals::Refresh refresh;
    ZuiGlobals::Store store;
    Binding* next;
};
Binding* bindings;

struct SecretKey {
    ZuiName key;
    SecretKey* next;
};
SecretKey* secrets;

// The bound plug being brought up to date: its own writes are not stores.
const ZuiPlug* refreshing;

const std::thread::id& settingsThread() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

bool validType(ZuiId t) {
    return t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType ||
           t == ZuiPlug::PointerType || t == ZuiPlug::StringType;
}

// The plug of a key when its nodes and plug exist; makes nothing and reports nothing.
ZuiPlug* findKey(const ZuiName& key) {
    ZuiNode* node = ZuiNode::getGlobalRoot();
    const char* s = key.text();
    for (const char* dot; (dot = strchr(s, '.')) != nullptr; s = dot + 1) {
        ZuiName part = ZuiNode::validNodeName(ZuiName::getString(s, unsigned(dot - s)));
        if (part.isNull()) return nullptr;
        node = dynamic_cast<ZuiGlobals*>(node->getChild(part));
        if (!node) return nullptr;
    }
    return node == ZuiNode::getGlobalRoot() ? nullptr : node->getPlug(ZuiName(s));
}

// The binding of a plug of a settings node, if it is a bound key's.
Binding* bindingOf(const ZuiPlug* p) {
    if (!bindings || !p || !p->getFlag(ZuiPlug::Global)) return nullptr;
    ZuiName key = p->getFullPathName();
    for (Binding* b = bindings; b; b = b->next)
        if (b->key == key) return b;
    return nullptr;
}

} // namespace

const char* const ZuiGlobals::secretMask = "********";

ZuiGlobals::ZuiGlobals() {}

bool ZuiGlobals::onSettingsThread() {
    return std::this_thread::get_id() == settingsThread();
}

// ---------------------------------------------------------------------------------------
// Keys

ZuiGlobals* ZuiGlobals::globalNode(const ZuiName& path) {
    const char* text = path.text();
    const char* dot = strrchr(text, '.');
    ZuiNode* parent = getGlobalRoot();
    ZuiName last = path;
    if (dot) {
        parent = globalNode(ZuiName::getString(text, unsigned(dot - text)));
        if (!parent) return nullptr;
        last = ZuiName(dot + 1);
    }
    ZuiName name = validNodeName(last);
    if (name.isNull()) {
        ZuiSys::error("%Xcan't create global node %s, empty name\n", text);
        return nullptr;
    }
    if (ZuiNode* child = parent->getChild(name)) {
        ZuiGlobals* g = dynamic_cast<ZuiGlobals*>(child);
        if (!g) ZuiSys::error("%Xcant create global node %s, node already exists\n", text);
        return g;
    }
    ZuiGlobals* g = new ZuiGlobals;
    g->setParent(parent);
    if (g->setName(last, 0) != 0) {
        delete g;
        return nullptr;
    }
    return g;
}

ZuiPlug* ZuiGlobals::ref(const ZuiName& key, ZuiId type, int create) {
    const char* text = key.text();
    const char* dot = strrchr(text, '.');
    if (!dot) {
        ZuiSys::error("%Xcan't create global plug %s at root level\n", text);
        return nullptr;
    }
    if (!dot[1]) {
        ZuiSys::error("%Xcan't create global plug %s, empty name\n", text);
        return nullptr;
    }
    ZuiGlobals* node = globalNode(ZuiName::getString(text, unsigned(dot - text)));
    if (!node) return nullptr;
    ZuiName name(dot + 1);
    if (ZuiPlug* p = node->getPlug(name)) {
        if (p->getType() != type) ZuiSys::error("%Xreference to %s with wrong type\n", text);
        return p;
    }
    if (!create) return nullptr;
    if (!validType(type)) {
        ZuiSys::error("%Xcan't create global plug %s as %s\n", text, zuiSimpleTypeName(type));
        return nullptr;
    }
    ZuiPlug* p = node->addPlug(name, type, ZuiPlug::Input, 0);
    p->setFlag(ZuiPlug::Global, 1);
    return p;
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, int v) {
    ZuiPlug* p = ref(key, ZuiPlug::IntType, 1);
    if (p) p->set(v);
    return p;
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, float v) {
    ZuiPlug* p = ref(key, ZuiPlug::FloatType, 1);
    if (p) p->set(v);
    return p;
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, double v) {
    ZuiPlug* p = ref(key, ZuiPlug::DoubleType, 1);
    if (p) p->set(v);
    return p;
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, void* v) {
    ZuiPlug* p = ref(key, ZuiPlug::PointerType, 1);
    if (p) p->set(v);
    return p;
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, const char* text, ZuiId type) {
    return def(key, ZuiName::getString(text), type);
}

ZuiPlug* ZuiGlobals::def(const ZuiName& key, const ZuiName& text, ZuiId type) {
    ZuiPlug* p = ref(key, type, 1);
    if (p) p->set(text);
    return p;
}

// ---------------------------------------------------------------------------------------
// Listing

void ZuiGlobals::dumpNode(ZuiNode* n) {
    if (!n) return;
    for (int i = n->getNbPlugs(); i-- > 0;) {
        ZuiPlug* p = n->getNthPlug(i);
        if (isSecret(p)) {
            ZuiSys::error("%D%P = \"%s\";\n", p, secretMask);
            continue;
        }
        // A bound key shows the outside value, not the one of its last read.
        if (bindingOf(p) && onSettingsThread()) p->asVoid();
        ZuiSys::error("%D%P = %s;\n", p, p->asSource().text());
    }
    for (int i = n->getNbChildren(); i-- > 0;) dumpNode(n->getNthChild(i));
}

extern "C" void dumpGlobals() {
    ZuiGlobals::dumpNode(ZuiNode::getGlobalRoot());
}

// ---------------------------------------------------------------------------------------
// Bound and secret keys

ZuiPlug* ZuiGlobals::bind(const ZuiName& key, ZuiId type, Refresh refresh, Store store) {
    ZuiPlug* p = ref(key, type, 1);
    if (!p) return nullptr;
    ZuiName full = p->getFullPathName();
    Binding* b = bindings;
    while (b && b->key != full) b = b->next;
    if (!b) bindings = b = new Binding{full, refresh, store, bindings};
    b->refresh = refresh;
    b->store = store;
    // Every read asks the owner (owner-evaluated and re-executed while valid), every write
    // is heard; the holder stays forced so that even a write of the value the plug last
    // showed reaches the store.
    p->setFlag(ZuiPlug::OwnerEval | ZuiPlug::NoCurve | ZuiPlug::Notify, 1);
    p->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    return p;
}

void ZuiGlobals::setSecret(const ZuiName& key) {
    for (SecretKey* s = secrets; s; s = s->next)
        if (s->key == key) return;
    secrets = new SecretKey{key, secrets};
}

bool ZuiGlobals::isSecret(const ZuiPlug* p) {
    if (!p) return false;
    for (SecretKey* s = secrets; s; s = s->next) {
        ZuiPlug* k = findKey(s->key);
        if (k && (k == p || k->isEquivalent(p))) return true;
    }
    return false;
}

bool ZuiGlobals::isSecretKey(const ZuiName& key) {
    for (SecretKey* s = secrets; s; s = s->next)
        if (s->key == key) return true;
    return isSecret(findKey(key));
}

int ZuiGlobals::eval(ZuiPlug* p) {
    Binding* b = bindingOf(p);
    if (!b) return ZuiNode::eval(p);
    if (!b->refresh || !onSettingsThread() || refreshing == p) return 0;
    // Without the forced state the refresh stores (and invalidates dependents) only when the
    // outside value changed.
    p->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, false);
    refreshing = p;
    b->refresh(p);
    refreshing = nullptr;
    p->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    return 0;
}

int ZuiGlobals::notify(ZuiPlug* p) {
    if (refreshing == p) return 0;
    Binding* b = bindingOf(p);
    if (!b) return ZuiNode::notify(p);
    if (b->store) b->store(p);
    p->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The product record and the keys of the core

namespace {

// The build date from the compiler's "Mmm dd yyyy": the year, then month and day as four
// fraction digits.
double buildDateOf(const char* date) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* m = strstr(months, std::string(date, 3).c_str());
    int month = m ? int(m - months) / 3 + 1 : 1;
    int day = atoi(date + 4);
    int year = atoi(date + 7);
    return year + (month * 100 + day) / 10000.0;
}

ZuiProductInfo productInfo = {"Orvik Engine", 1.0, 0.0};

const ZuiProductInfo* currentProduct() {
    if (ZuiPlug* p = ZuiGlobals::ref(ZuiName("sys.productInfo"), ZuiPlug::PointerType, 0))
        return static_cast<const ZuiProductInfo*>(p->asPtr());
    return nullptr;
}

struct SystemSettingsLoader {
    SystemSettingsLoader() {
        settingsThread();
        productInfo.buildDate = buildDateOf(__DATE__);
        const ZuiId I = ZuiPlug::IntType, F = ZuiPlug::FloatType, S = ZuiPlug::StringType;
        // Keys that other parts of the system read; made here without a value.
        const struct {
            const char* key;
            ZuiId type;
        } made[] = {
            {"gui.timeRangeMin", I},         {"gui.timeRangeMax", I},
            {"gui.toggleDropMenus", I},      {"gui.timecodeDisplay", I},
            {"sys.videoHardwareMode", S},    {"sys.videoHardwareSyncMode", S},
            {"sys.VTRCapturePreroll", S},    {"sys.VTRRecordPreroll", S},
            {"sys.VTRRecordEditLag", I},     {"sys.renderQFrameAlloc", F},
            {"sys.renderParallelFrames", I}, {"gui.menu.fontSize", S},
            {"gui.menu.popupPause", F},      {"gui.doBoxAltFxIcons", I},
            {"gui.doBoxColumns", I},
        };
        for (const auto& k : made) ZuiGlobals::ref(ZuiName(k.key), k.type, 1);

        ZuiGlobals::def(ZuiName("sys.productInfo"), static_cast<void*>(&productInfo));
        double fraction = std::fmod(productInfo.buildDate, 1.0);
        ZuiGlobals::def(ZuiName("sys.version"),
                        ZuiName::sprintf("Velar Works %s v%4.2f.%04d", productInfo.name,
                                         productInfo.version, int(std::lround(fraction * 10000))),
                        S);
        ZuiGlobals::def(ZuiName("sys._private"), 0);
        ZuiGlobals::def(ZuiName("sys.hardwareType"), 0);
        ZuiGlobals::def(ZuiName("sys.runLevel"), 0);
        ZuiGlobals::def(ZuiName("sys.videoHardwareType"), "none", S);
        ZuiGlobals::def(ZuiName("sys.capturePath"), ".", S);
        ZuiGlobals::def(ZuiName("sys.asyncIO"), 1);
        // The project server's password, whoever defines the key.
        ZuiGlobals::setSecret(ZuiName("sys.cratePassword"));
    }
} systemSettingsLoader;

} // namespace

extern "C" double GetVersionNumber() {
    const ZuiProductInfo* info = currentProduct();
    return info ? info->version : 0.0;
}

extern "C" double GetBuildDate() {
    const ZuiProductInfo* info = currentProduct();
    return info ? info->buildDate : 0.0;
}
