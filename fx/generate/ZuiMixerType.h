// The transition mixers: the process-wide registry of named mixers that blend an outgoing and
// an incoming clip. The built-in "dissolve" makes a Dissolve node (a Mix whose percentage,
// renamed "mixPercent", follows the transition's progress x along a Hermite curve); macro
// mixers, defined by start-up or user scripts with xfxDefMixer, make their node by running a
// piece of script text under the node that asks for it. The Transition node finds a mixer
// by name and asks it for a node; the interface lists the names with xfxMixerList, after the
// plain "cut", which is no mixer.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMix.h"

#include <vector>

class ZuiMixerType {
public:
    // Bit 0 keeps a mixer out of the list; bit 1 marks a macro mixer.
    enum Flags : unsigned { Unlisted = 1, Macro = 2 };
    // "cut", the transition without a mixer, and "mixPercent", the dissolve's percentage.
    static const char* const cutTypeNm;
    static const char* const mixPercentNm;

    // Registers the mixer at the end of the list.
    ZuiMixerType(const ZuiName& name, unsigned flags = 0, const ZuiName& macro = ZuiName());
    // Leaves the list. The first mixer destroyed deletes every macro mixer (at unload, the
    // built-in one), and the list goes with the last mixer.
    virtual ~ZuiMixerType();
    ZuiMixerType(const ZuiMixerType&) = delete;
    ZuiMixerType& operator=(const ZuiMixerType&) = delete;

    // The mixer's node, to be placed under `parent` by the caller (a macro mixer's is made
    // there already); null when none could be made.
    virtual ZuiNode* instantiate(ZuiNode* parent);

    const ZuiName& getName() const { return m_name; }
    unsigned getFlags() const { return m_flags; }
    const ZuiName& getMacro() const { return m_macro; }

    // The first registered mixer of the name (case counts), or null.
    static ZuiMixerType* find(const ZuiName& name);
    // A new macro mixer; a name already registered is listed again, and find keeps the first.
    static ZuiMixerType* createMacroMixer(const ZuiName& name, const ZuiName& macro);
    // "cut" and the names of the listed mixers, separated by '|'.
    static ZuiName list();
    // The macro mixers registered (for the tests of their lifetime).
    static int macroCount();

private:
    static std::vector<ZuiMixerType*>*& registry();

    ZuiName m_name;
    unsigned m_flags;
    ZuiName m_macro;
};

// The dissolve's node: a Mix under the name "Dissolve".
class ZuiDissolve : public ZuiMix {
public:
    // "Dissolve", registered under "Mix".
    ZUI_NODE_CLASS();
};

// Script functions: the list of mixer names (an interned text, valid for the life of the
// process) and the definition of a macro mixer.
extern "C" {
const char* xfxMixerList();
void xfxDefMixer(const char* name, const char* macro);
}
