// The mixer registry, the dissolve mixer and its node, macro mixers and the script functions
// (ZuiMixerType.h).
#include "ZuiMixerType.h"

#include "ZuiEval.h"
#include "ZuiGrpFx.h"
#include "ZuiNode.h"
#include "ZuiType.h"

#include <algorithm>

const char* const ZuiMixerType::cutTypeNm = "cut";
const char* const ZuiMixerType::mixPercentNm = "mixPercent";

namespace {

// The built-in dissolve: a Dissolve whose percentage rises from 0 at x = 0 to 100 at x = 100
// along a Hermite curve with both tangents 50.
class ZuiDissolveMixer : public ZuiMixerType {
public:
    ZuiDissolveMixer() : ZuiMixerType(ZuiName("dissolve")) {}
    ZuiNode* instantiate(ZuiNode*) override {
        ZuiDissolve* d = new ZuiDissolve;
        ZuiPlug* percent = d->getPercent();
        percent->setName(ZuiName(mixPercentNm));
        percent->set("HermiteV(x,1,[0,50,50]@0,[100,50,50]@100)");
        return d;
    }
};

// Deleting the macro mixers once, whichever mixer goes first.
bool deletingMacros = false;

} // namespace

// Handing back a reference to the pointer lets the constructor create the list and the destructor
// free and null it. The pointer starts as null before dynamic initialisation, so a mixer built as
// a static object in another source file can register here safely in whatever order the files
// start up.
std::vector<ZuiMixerType*>*& ZuiMixerType::registry() {
    static std::vector<ZuiMixerType*>* list = nullptr;
    return list;
}

ZuiMixerType::ZuiMixerType(const ZuiName& name, unsigned flags, const ZuiName& macro)
    : m_name(name), m_flags(flags & 0xFF), m_macro(macro) {
    if (!registry()) registry() = new std::vector<ZuiMixerType*>;
    registry()->push_back(this);
}

// Whichever mixer goes first sweeps out the macro mixers. deletingMacros keeps the destructors run
// by that sweep from starting sweeps of their own; they just remove their own entries.
ZuiMixerType::~ZuiMixerType() {
    std::vector<ZuiMixerType*>*& list = registry();
    if (!list) return;
    if (!deletingMacros) {
        deletingMacros = true;
        // Counting down keeps the index valid while each delete erases an entry: with dissolve, A
        // and B listed and dissolve going, B goes at 2, A at 1, and 0 is skipped as this mixer
        // itself.
        for (size_t i = list->size(); i-- > 0;) {
            ZuiMixerType* m = (*list)[i];
            if (m != this && (m->m_flags & Macro)) delete m;
        }
        deletingMacros = false;
    }
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
    // Nulling the pointer as well lets a later constructor start a fresh list.
    if (list->empty() && !(m_flags & Macro)) {
        delete list;
        list = nullptr;
    }
}

// The macro's own value is discarded; the node is found by comparing child counts. Children from
// index `before` on are searched, so a ZuiGrpFx the parent already had is not mistaken for the
// result.
ZuiNode* ZuiMixerType::instantiate(ZuiNode* parent) {
    if (m_macro.isNull() || !m_macro.length() || !parent) return nullptr;
    const int before = parent->getNbChildren();
    // The text's creators make their nodes under the parent.
    ZuiNode::pushRoot(parent);
    {
        // The inner block destroys the evaluator while the parent is still the current root.
        ZuiEval e(parent->getScope(), 0);
        e.setType(ZuiType::getType(ZuiToken::Void));
        e.setSource(m_macro, ZuiName("MixerInstantiation"));
        ZuiValue v;
        v.bits = 0;
        e.eval(v);
    }
    ZuiNode::popRoot();
    for (int i = before; i < parent->getNbChildren(); i++)
        if (ZuiGrpFx* g = dynamic_cast<ZuiGrpFx*>(parent->getNthChild(i))) return g;
    return nullptr;
}

ZuiMixerType* ZuiMixerType::find(const ZuiName& name) {
    if (!registry()) return nullptr;
    for (ZuiMixerType* m : *registry())
        if (m->m_name == name) return m;
    return nullptr;
}

// The mixer must come from new, because the destructor's sweep frees macro mixers with delete.
ZuiMixerType* ZuiMixerType::createMacroMixer(const ZuiName& name, const ZuiName& macro) {
    return new ZuiMixerType(name, Macro, macro);
}

ZuiName ZuiMixerType::list() {
    ZuiName text(cutTypeNm);
    if (registry())
        for (ZuiMixerType* m : *registry())
            if (!(m->m_flags & Unlisted)) text = text.addSep(m->m_name, '|');
    return text;
}

int ZuiMixerType::macroCount() {
    int n = 0;
    if (registry())
        for (ZuiMixerType* m : *registry()) n += (m->m_flags & Macro) ? 1 : 0;
    return n;
}

// The built-in mixer registers before its node class.
static ZuiDissolveMixer dissolveMixer;
ZUI_DEFINE_NODE_CLASS(ZuiDissolve, "Dissolve", ZuiMix);

extern "C" const char* xfxMixerList() {
    return ZuiMixerType::list().text();
}

extern "C" void xfxDefMixer(const char* name, const char* macro) {
    ZuiMixerType::createMacroMixer(ZuiName(name ? name : ""), ZuiName(macro ? macro : ""));
}
