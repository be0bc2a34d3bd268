// Plug-ins: shared libraries found in the "startup" directories and loaded by the start-up
// code with the script command loadPlugin. Loading a library runs its static
// initialisation, which registers its node classes and settings and constructs one static
// object of a class derived from ZuxPlugin: that object joins the list of loaded plug-ins
// and, in the derived class, usually compiles the library's extern declarations into the
// global scope, so that scripts can call its creator functions.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

class ZuxPlugin {
public:
    // Joins the list of loaded plug-ins under the name.
    explicit ZuxPlugin(const ZuiName& name);
    // Leaves the list; the others keep their order.
    virtual ~ZuxPlugin();
    ZuxPlugin(const ZuxPlugin&) = delete;
    ZuxPlugin& operator=(const ZuxPlugin&) = delete;

    const ZuiName& getName() const { return m_name; }
    // "Plugins loaded:" and the name of each, in the order they registered; nothing when
    // none is loaded.
    static void printLoadedPlugins();
    // The plug-ins loaded, in the order they registered.
    static const ZuiPArray<ZuxPlugin>& getPlugins();

protected:
    // The status word of a derived plug-in (for instance the error count of compiling its
    // declarations); the base sets it to 0 and never reads it.
    int status() const { return m_reserved; }
    void setStatus(int s) { m_reserved = s; }

private:
    ZuiName m_name;
    int m_reserved;
};

// The script command: loads a shared library once (lazy binding; a ".dll" name stands for
// the ".so" of the same name). Answers the library's handle, or null after the loader's
// message.
extern "C" void* loadPlugin(const char* file);
