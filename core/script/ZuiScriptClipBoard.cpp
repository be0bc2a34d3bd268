// Command text and templates of a script document. Command text (pasted nodes, templates,
// interactive commands) runs in a scratch node under the document, the clipboard, so that
// the nodes and variables it makes can be renamed or dropped before they join the document's
// own: a node whose name the document already uses is dropped, takes the name from the
// document's node (which is renamed), or is renamed itself, as the caller asks. Templates
// are command texts run into the document when added and again after every build of its
// body, so their nodes and settings come back whenever the script is loaded again.
#include "ZuiClassName.h"
#include "ZuiEval.h"
#include "ZuiGlobals.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

ZUI_DEFINE_CLASS_NAME(ZuiScriptClipBoard, "ZuiScriptClipBoard", ZuiNode);

ZuiScriptClipBoard::ZuiScriptClipBoard() {
    setFlag(NoPublicPlugs, 1);
}

ZuiScriptClipBoard::~ZuiScriptClipBoard() = default;

int ZuiScriptClipBoard::serialize(ZuiFile&, int) {
    return 0;
}

namespace {

ZuiPlug* buildingKey() {
    return ZuiGlobals::ref(ZuiName("script._scriptBuilding"), ZuiPlug::IntType, 1);
}

// Splits a name into its base and the number its trailing digits make (0 without digits).
void splitName(const std::string& name, std::string& base, long& number) {
    size_t end = name.size();
    while (end > 0 && isdigit(static_cast<unsigned char>(name[end - 1]))) end--;
    base = name.substr(0, end);
    // A run too long for a number counts as none: the search starts from 1.
    const std::string digits = name.substr(end);
    number = digits.empty() || digits.size() > 9 ? 0 : strtol(digits.c_str(), nullptr, 10);
}

// The first name base + n, for n above the name's own number (or 1), that neither the
// document nor the clipboard has a child of.
ZuiName freeName(const ZuiName& name, ZuiNode* doc, ZuiNode* clip) {
    std::string base;
    long n = 0;
    splitName(name.text(), base, n);
    if (n < 1) n = 1;
    for (;;) {
        ++n;
        ZuiName candidate((base + std::to_string(n)).c_str());
        if (!doc->getChild(candidate) && !clip->getChild(candidate)) return candidate;
    }
}

} // namespace

int ZuiScript::executeCmd(const ZuiName& text, const ZuiName& sourceName, int mode,
                          CmdCallback callback, void* data) {
    ZuiPlug* building = buildingKey();
    building->set(1);

    ZuiScriptClipBoard* clip = new ZuiScriptClipBoard;
    addChild(clip);
    clip->getName(1);
    pushRoot(clip);
    {
        // The text's own faults are reported by the compiler; whatever it made still moves.
        ZuiEval eval(clip->getScope(), -1);
        eval.setType(ZuiType::getType(ZuiToken::Void));
        eval.setSource(text, sourceName);
        ZuiValue value;
        eval.eval(value);
    }
    popRoot();

    // The variables the text declared.
    for (int i = clip->getNbPlugs(); i-- > 0;) {
        ZuiPlug* p = clip->getNthPlug(i);
        if (!p->getFlag(ZuiPlug::Local) || p->getNbChildren()) continue;
        ZuiPlug* own = getPlug(p->getName());
        if (!own) {
            p->setFlag(ZuiPlug::Local, 0);
            p->setFlag(ZuiPlug::Declared, 1);
            p->setOwner(this);
        } else if (mode >= 0) {
            own->set(p->asExpr());
        }
    }

    // Names the document uses already.
    const ZuiPArray<ZuiNode> made(clip->getChildren());
    std::vector<ZuiNode*> existing(made.getCount(), nullptr);
    for (unsigned i = 0; i < made.getCount(); i++) {
        ZuiNode* same = getChild(made[i]->getName(1));
        existing[i] = same;
        if (!same || mode < 0) continue;
        ZuiName fresh = freeName(made[i]->getName(), this, clip);
        if (mode == 0)
            same->setName(fresh);
        else
            made[i]->setName(fresh);
    }

    // The new nodes join the document, but those that lose to a node of the same name.
    for (unsigned i = made.getCount(); i-- > 0;) {
        if (existing[i] && mode < 0) continue;
        made[i]->setParent(this);
        if (callback) callback(existing[i], made[i], data);
    }

    delete clip;
    askUnread();
    building->set(0);
    return 0;
}

int ZuiScript::addTemplate(const ZuiName& name, const ZuiName& text) {
    const int before = ZuiSys::errorCount();
    executeCmd(text, name, -1, nullptr, nullptr);
    if (ZuiSys::errorCount() != before) return -1;
    m_templates.push_back({name, text});
    return 0;
}

void ZuiScript::runTemplates() {
    // A template may add templates: the list is walked by index over a copy.
    const std::vector<Template> list(m_templates);
    for (const Template& t : list) executeCmd(t.text, t.name, -1, nullptr, nullptr);
}
