// The user-settings registry: the user's interface settings as pairs of texts (key, value),
// each with a flag word chosen by its caller, kept in memory while the registry is switched
// on. It is saved as script text, one call of the script command SetKey with every selected
// pair, appended to a settings file; running that file calls SetKey, which fills the registry
// again, and restore then puts the values back into plugs or ints. The main program switches
// the registry on at start-up.
//
// Keys that name secret settings (ZuiGlobals::setSecret) are kept but never saved.
//
// The registry belongs to the main thread.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

class ZuiFile;
class ZuiPlug;

class ZuiRegistry {
public:
    struct Entry {
        ZuiName key;
        ZuiName value;
        unsigned flags;
        Entry* next;
    };

    // Switches the registry on or off; while it is off setKey stores nothing and getKey
    // answers the null name.
    static void activate(int on);
    // Replaces the value and flags of the key, or adds it.
    static void setKey(const ZuiName& key, const ZuiName& value, unsigned flags);
    // The key's value (and flags, when asked for), or the null name.
    static ZuiName getKey(const ZuiName& key, unsigned* flags);
    // Appends every entry whose flags share a bit with mask, then sorts out by key text in
    // byte order.
    static void makeArray(ZuiPArray<Entry>* out, unsigned mask);

    // Writes the selected entries (those whose keys begin with the prefix, when one is
    // given) as a SetKey call under the comment line "// User Interface settings"; nothing
    // when none is selected. 0, or -1 when a write failed.
    static int serialize(ZuiFile* f, unsigned mask, const char* prefix = nullptr);
    // Appends the same to the file at path: -1 when it cannot be opened or written.
    static int serialize(const char* path, unsigned mask);
    // Appends the same to text: 0 when text was appended, -1 otherwise.
    static int serialize(ZuiName& text, unsigned mask);

    // Deletes every entry.
    static void flush();

    // Sets the plug from the key's text: -1 when the key has no value, else 0.
    static int restore(const ZuiName& key, ZuiPlug* plug);
    // Reads a decimal int from the key's text: -1 (out unchanged) when there is no value or no
    // number, else 0.
    static int restore(const ZuiName& key, int* out);
};

// Script built-ins.
extern "C" {
// count texts taken as pairs key, value, each stored with the flags 1; an odd last text is
// ignored. Scripts declare it with counted arguments, so the count comes first.
void SetKey(int count, ...);
// The key's value, or the empty text.
const char* GetKey(const char* key);
}
