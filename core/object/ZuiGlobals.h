// Settings keys. Every setting of the system is a plug addressed by a dotted key such as
// sys.maxThread or gui.menu.fontSize: the part before the last dot names a chain of settings
// nodes (ZuiGlobals) under the global root, one node per component, made on demand; the last
// part names an input plug of the innermost node, marked global. Because the settings nodes
// are ordinary named children of the global root, scripts read and write settings by the same
// dotted names and expressions may depend on them. Each library defines the keys it uses,
// with their defaults, from its static initialisation.
//
// Settings are made and written on the settings thread, the thread that loaded this library
// (the program's main thread); other threads never touch the plugs. A setting that mirrors a
// value kept outside the graph (the error count) is bound to a refresh function, which brings
// the plug up to date whenever it is read on the settings thread, and a store function, which
// hears every write. Secret settings (passwords) are masked wherever settings are listed.
#pragma once

#include "ZuiNode.h"

// The product record that sys.productInfo points at.
struct ZuiProductInfo {
    const char* name;
    double version;
    double buildDate; // the year, then month and day as the four fraction digits
};

class ZuiGlobals : public ZuiNode {
public:
    // Brings a bound setting's plug up to date; called on the settings thread.
    typedef void (*Refresh)(ZuiPlug* p);
    // Hears a write of a bound setting's plug (its holder has the new value or expression).
    typedef void (*Store)(ZuiPlug* p);

    // The text that stands for the value of a secret setting in listings.
    static const char* const secretMask;

    ZuiGlobals();

    // The plug of a key. A key without '.' is refused, as is one with an empty component.
    // An existing plug is returned unchanged (a type other than `type` is reported first);
    // a missing one is made when `create` is set (an input of `type`, marked global), else
    // the answer is null. The settings nodes of the key are made in any case.
    static ZuiPlug* ref(const ZuiName& key, ZuiId type, int create);
    // ref(key, type of the value, 1), then the value is stored; a second def overwrites.
    static ZuiPlug* def(const ZuiName& key, int v);
    static ZuiPlug* def(const ZuiName& key, float v);
    static ZuiPlug* def(const ZuiName& key, double v);
    static ZuiPlug* def(const ZuiName& key, void* v);
    // ref(key, type, 1), then the plug is set from the text, which may be an expression.
    static ZuiPlug* def(const ZuiName& key, const char* text, ZuiId type);
    static ZuiPlug* def(const ZuiName& key, const ZuiName& text, ZuiId type);
    // The settings node of a dotted path, made on demand; null (with a message) when a
    // component is taken by a node that is not a settings node.
    static ZuiGlobals* globalNode(const ZuiName& path);

    // Reports every plug of the node, last first, as a debug message "<plug path> = <source>;"
    // (secret settings masked), then the same for every child node, last first.
    static void dumpNode(ZuiNode* n);

    // Makes the plug of a key whose value lives outside the graph: every read of the plug on
    // the settings thread calls `refresh` first, and every write calls `store` (writes made by
    // `refresh` itself excepted). Every write reaches `store`, even one of the value the plug
    // already shows.
    static ZuiPlug* bind(const ZuiName& key, ZuiId type, Refresh refresh, Store store);

    // Marks a key secret: its value (and that of any plug sharing it) is never listed.
    static void setSecret(const ZuiName& key);
    static bool isSecret(const ZuiPlug* p);
    // Whether a key names a secret setting (or a plug that shares one); makes nothing.
    static bool isSecretKey(const ZuiName& key);

    // Whether the calling thread is the settings thread.
    static bool onSettingsThread();

    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;
};

// Script built-ins.
extern "C" {
// dumpNode of the global root: every plug of every node of the process.
void dumpGlobals();
// The version number and build date of the product record of sys.productInfo (0 without one).
double GetVersionNumber();
double GetBuildDate();
}
