// The panel layer: the registries of panel factories, row builders and groups; the panel of a
// node (ZuiTweek) and the window that shows it (ZuiTweekWin); tree views and parameter rows
// with their column alignment, highlight and pop-up menu; the default row (ZuiPCtrl); the
// generic builder; the script functions that define groups; and the registries' sections of
// the tree dump.
#include "driver.h"
#include "zuui.h"
#include "settings.h"

#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "ZuiUIReg.h"

#include <cmath>
#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiTreeView, "ZuiTreeView", ZuiContainer);
ZUI_DEFINE_NODE_CLASS(ZuiPCtrlBase, "ZuiPCtrlBase", ZuiTreeView);
ZUI_DEFINE_CLASS_NAME(ZuiPCtrl, "ZuiPCtrl", ZuiPCtrlBase);
ZUI_DEFINE_NODE_CLASS(ZuiTweek, "ZuiTweek", ZuiRowCol);
ZUI_DEFINE_NODE_CLASS(ZuiTweekWin, "ZuiTweekWin", ZuiContainer);

namespace {

// The message a parameter window sends itself to build its panel again.
const int kRebuildMsg = 0x40000101;

// The registries live as long as the process; libraries register from their static
// initialisation, in any order with this file's.
std::map<std::string, ZuiTweekReg::TweekFunc>& tweekRegistry() {
    static auto* m = new std::map<std::string, ZuiTweekReg::TweekFunc>;
    return *m;
}

std::map<std::string, ZuiTweekReg::PCtrlFunc>& pctrlRegistry() {
    static auto* m = new std::map<std::string, ZuiTweekReg::PCtrlFunc>;
    return *m;
}

std::vector<ZuiControlGroup*>& groupList() {
    static auto* v = new std::vector<ZuiControlGroup*>;
    return *v;
}

// The generic builder answers for every class without a factory of its own.
[[maybe_unused]] const int genericRegistered =
    ZuiTweekReg::registerTweekFunc(ZuiName("ZuiNode"), ZuiTweekReg::genericTweek);

// The qualified name of a registered function, for the dump: its symbol demangled without
// the argument list, or "?" when it has no exported symbol of its own.
std::string functionName(void* fn) {
    Dl_info info;
    if (!dladdr(fn, &info) || !info.dli_sname || info.dli_saddr != fn) return "?";
    int status = 0;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : info.dli_sname;
    std::free(plain);
    const size_t paren = name.find('(');
    if (paren != std::string::npos) name.resize(paren);
    return name;
}

template <class F> void *address(F fn) {
    return reinterpret_cast<void*>(fn);
}

// The registrations of a registry, but for the generic builder that every panel falls back
// on.
template <class F> std::vector<std::string> listed(const std::map<std::string, F>& m) {
    std::vector<std::string> out;
    for (const auto& e : m)
        if (address(e.second) != address(&ZuiTweekReg::genericTweek))
            out.push_back(e.first + " " + functionName(address(e.second)));
    return out;
}

// Lays out every container below w, parents first.
void layoutBelow(ZuiWidget* w) {
    for (ZuiNode* c : w->getChildren())
        if (ZuiContainer* k = dynamic_cast<ZuiContainer*>(c)) {
            k->layout();
            layoutBelow(k);
        }
}

// Puts w in the place of old among the parent's children and deletes old.
void replaceChild(ZuiContainer* parent, ZuiWidget* old, ZuiWidget* w) {
    std::vector<ZuiNode*> after;
    bool seen = false;
    for (ZuiNode* c : parent->getChildren()) {
        if (c == old)
            seen = true;
        else if (seen && c != w)
            after.push_back(c);
    }
    for (ZuiNode* c : after) parent->removeChild(c);
    delete old;
    parent->addChild(w);
    for (ZuiNode* c : after) parent->addChild(c);
}

// The row under the pointer, lit.
ZuiPCtrlBase* litRow = nullptr;

void unlight() {
    if (ZuiWidget::isLive(litRow)) litRow->highlightPlug()->set(0);
    litRow = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Registries

int ZuiTweekReg::registerTweekFunc(const ZuiName& cls, TweekFunc fn) {
    tweekRegistry()[cls.text()] = fn;
    return 0;
}

int ZuiTweekReg::registerPCtrlFunc(const ZuiName& key, PCtrlFunc fn) {
    pctrlRegistry()[key.text()] = fn;
    return 0;
}

ZuiTweekReg::PCtrlFunc ZuiTweekReg::findPCtrlFunc(const ZuiName& key) {
    const auto& m = pctrlRegistry();
    const auto it = m.find(key.text());
    return it == m.end() ? nullptr : it->second;
}

std::vector<std::string> ZuiTweekReg::tweekFuncs() {
    return listed(tweekRegistry());
}

std::vector<std::string> ZuiTweekReg::pctrlFuncs() {
    return listed(pctrlRegistry());
}

ZuiTweek* ZuiTweekReg::makeTweek(const ZuiName& cls, ZuiNode* node, const ZuiName& name,
                                 ZuiTweek* panel, int mode) {
    if (!node) return nullptr;
    TweekFunc fn = nullptr;
    const auto& m = tweekRegistry();
    ZuiName c = cls;
    for (int depth = 0; !c.isNull() && depth < 64 && !fn; depth++, c = ZuiClassName::findParent(c)) {
        const auto it = m.find(c.text());
        if (it != m.end()) fn = it->second;
    }
    return (fn ? fn : genericTweek)(node, name, panel, mode);
}

ZuiWidget* ZuiTweekReg::makePCtrl(ZuiNode* node, ZuiPlug* plug) {
    const ZuiName plugName = plug->getName();
    PCtrlFunc fn = nullptr;
    ZuiName c = node ? node->className() : ZuiName();
    for (int depth = 0; !c.isNull() && depth < 64 && !fn; depth++, c = ZuiClassName::findParent(c))
        fn = findPCtrlFunc(c.addSep(plugName, '.'));
    if (!fn) fn = findPCtrlFunc(plugName);
    if (!fn) {
        const ZuiName key = ZuiUIReg::ref(plug, ZuiName("pctrl"));
        if (!key.isNull()) fn = findPCtrlFunc(key);
    }
    ZuiWidget* out = nullptr;
    if (fn) fn(out, node, plug);
    if (!out) out = new ZuiPCtrl(plug, 0, 0);
    return out;
}

// ---------------------------------------------------------------------------------------
// Groups

ZuiControlGroup* ZuiControlGroup::make(const ZuiName& name) {
    if (ZuiControlGroup* g = findGroup(name)) return g;
    ZuiControlGroup* g = new ZuiControlGroup(name);
    groupList().push_back(g);
    return g;
}

ZuiControlGroup* ZuiControlGroup::findGroup(const ZuiName& name) {
    for (ZuiControlGroup* g : groupList())
        if (g->m_name == name) return g;
    return nullptr;
}

const std::vector<ZuiControlGroup*>& ZuiControlGroup::groups() {
    return groupList();
}

int ZuiControlGroup::registerGroupBuilderFunc(const ZuiName& name, Builder fn) {
    make(name)->m_builder = fn;
    return 0;
}

// The groups being defined by the script functions, innermost last; null for a push that
// named no group (its members are ignored, and its pop balances it).
struct ZuiControlGroupStack {
    static std::vector<ZuiControlGroup*>& open() {
        static auto* v = new std::vector<ZuiControlGroup*>;
        return *v;
    }
    static void push(const char* name) {
        std::vector<ZuiControlGroup*>& s = open();
        if (!name || !*name) {
            ZuiSys::error("%WxuiPushControlGroup: a group needs a name\n");
            s.push_back(nullptr);
            return;
        }
        const ZuiName n(name);
        if (!s.empty() && s.back()) s.back()->m_members.push_back(n);
        ZuiControlGroup* g = ZuiControlGroup::make(n);
        g->m_members.clear();
        s.push_back(g);
    }
    static void member(const char* name) {
        std::vector<ZuiControlGroup*>& s = open();
        if (s.empty()) {
            ZuiSys::error("%WxuiGroupControl: no control group is open\n");
            return;
        }
        if (s.back() && name && *name) s.back()->m_members.push_back(ZuiName(name));
    }
    static void pop() {
        std::vector<ZuiControlGroup*>& s = open();
        if (s.empty()) {
            ZuiSys::error("%WxuiPopControlGroup: no control group is open\n");
            return;
        }
        s.pop_back();
    }
    // zuiPanelRegistriesRestorer (driver.h).
    static std::function<void(const ZuiNewCode&)> restorer();
};

std::function<void(const ZuiNewCode&)> ZuiControlGroupStack::restorer() {
    struct Group {
        ZuiControlGroup* group;
        std::vector<ZuiName> members;
        ZuiControlGroup::Builder builder;
    };
    std::vector<Group> groups;
    for (ZuiControlGroup* g : groupList()) groups.push_back({g, g->m_members, g->m_builder});
    return [tweeks = tweekRegistry(), pctrls = pctrlRegistry(), groups,
            open = ZuiControlGroupStack::open()](const ZuiNewCode& isNew) {
        auto restoreMap = [&isNew](auto& now, const auto& saved) {
            auto kept = saved;
            for (const auto& e : now)
                if (isNew(address(e.second))) kept[e.first] = e.second;
            now = kept;
        };
        restoreMap(tweekRegistry(), tweeks);
        restoreMap(pctrlRegistry(), pctrls);
        std::vector<ZuiControlGroup*>& list = groupList();
        std::vector<ZuiControlGroup*> kept;
        for (const Group& s : groups) {
            if (!isNew(address(s.group->m_builder))) s.group->m_builder = s.builder;
            s.group->m_members = s.members;
            kept.push_back(s.group);
        }
        for (ZuiControlGroup* g : list) {
            if (std::any_of(groups.begin(), groups.end(), [g](const Group& s) { return s.group == g; }))
                continue;
            if (g->m_builder && isNew(address(g->m_builder)))
                kept.push_back(g);
            else
                delete g;
        }
        list = kept;
        ZuiControlGroupStack::open() = open;
    };
}

std::function<void(const ZuiNewCode&)> zuiPanelRegistriesRestorer() {
    return ZuiControlGroupStack::restorer();
}

extern "C" void xuiPushControlGroup(const char* name) {
    ZuiControlGroupStack::push(name);
}

extern "C" void xuiGroupControl(const char* member) {
    ZuiControlGroupStack::member(member);
}

extern "C" void xuiPopControlGroup() {
    ZuiControlGroupStack::pop();
}

// ---------------------------------------------------------------------------------------
// The generic builder

namespace {

class PanelBuild {
public:
    PanelBuild(ZuiNode* node, ZuiTweek* panel) : m_node(node), m_panel(panel) {
        ZuiPArray<ZuiPlug> pub;
        node->getPublicPlugs(pub);
        m_public.assign(pub.begin(), pub.end());
    }

    void run() {
        for (ZuiPlug* p : m_public) {
            if (m_placed.count(p)) continue;
            if (ZuiControlGroup* g = outermost(p)) {
                if (!m_built.count(g)) group(g, m_panel, 0);
                continue;
            }
            m_panel->addChild(row(p));
        }
    }

private:
    ZuiPlug* publicPlug(const ZuiName& name) const {
        for (ZuiPlug* p : m_public)
            if (p->getName() == name) return p;
        return nullptr;
    }

    // Whether the group lists the plug name (directly or through member groups) or is
    // named after it.
    static bool covers(const ZuiControlGroup* g, const ZuiName& name, int depth) {
        if (g->name() == name) return true;
        if (depth > 16) return false;
        for (const ZuiName& m : g->members()) {
            if (m == name) return true;
            const ZuiControlGroup* sub = ZuiControlGroup::findGroup(m);
            if (sub && sub != g && covers(sub, name, depth + 1)) return true;
        }
        return false;
    }

    // Whether inner is a member of outer, directly or through member groups.
    static bool within(const ZuiControlGroup* inner, const ZuiControlGroup* outer, int depth) {
        if (depth > 16) return false;
        for (const ZuiName& m : outer->members()) {
            const ZuiControlGroup* sub = ZuiControlGroup::findGroup(m);
            if (sub == inner || (sub && sub != outer && within(inner, sub, depth + 1))) return true;
        }
        return false;
    }

    bool coversAny(const ZuiControlGroup* g) const {
        for (ZuiPlug* p : m_public)
            if (!m_placed.count(p) && covers(g, p->getName(), 0)) return true;
        return false;
    }

    // The outermost group that shows the plug; the first defined of equals.
    ZuiControlGroup* outermost(ZuiPlug* p) const {
        std::vector<ZuiControlGroup*> found;
        for (ZuiControlGroup* g : ZuiControlGroup::groups())
            if (covers(g, p->getName(), 0)) found.push_back(g);
        for (ZuiControlGroup* g : found) {
            bool inner = false;
            for (ZuiControlGroup* o : found)
                if (o != g && within(g, o, 0) && !within(o, g, 0)) inner = true;
            if (!inner) return g;
        }
        return found.empty() ? nullptr : found[0];
    }

    ZuiWidget* row(ZuiPlug* p) {
        m_placed.insert(p);
        return ZuiTweekReg::makePCtrl(m_node, p);
    }

    // Builds a group's tree view into a container (the panel or an outer group).
    void group(ZuiControlGroup* g, ZuiContainer* into, int depth) {
        m_built.insert(g);
        ZuiPlug* titlePlug = publicPlug(g->name());
        ZuiWidget* title;
        if (titlePlug && !m_placed.count(titlePlug)) {
            title = row(titlePlug);
        } else {
            ZuiButton* label = new ZuiButton;
            label->getPlug(ZuiPStyle)->set(0x240);
            label->setLabel(g->name().text());
            label->fitToContent();
            title = label;
        }
        ZuiTreeView* tv = new ZuiTreeView(title);
        tv->setName(g->name().text());
        tv->setTitleText(g->name().text());
        into->addChild(tv);
        ZuiPArray<ZuiPlug> plugs;
        for (const ZuiName& m : g->members()) {
            if (ZuiControlGroup* sub = ZuiControlGroup::findGroup(m)) {
                if (!m_built.count(sub) && depth < 16 && coversAny(sub)) group(sub, tv, depth + 1);
                continue;
            }
            ZuiPlug* p = publicPlug(m);
            if (!p || m_placed.count(p)) continue;
            tv->addChild(row(p));
            plugs.append(p);
        }
        if (!g->builder()) return;
        ZuiTreeView* made = g->builder()(tv, &plugs);
        if (made && made != tv) replaceChild(into, tv, made);
    }

    ZuiNode* m_node;
    ZuiTweek* m_panel;
    std::vector<ZuiPlug*> m_public;
    std::set<ZuiPlug*> m_placed;
    std::set<ZuiControlGroup*> m_built;
};

} // namespace

ZuiTweek* ZuiTweekReg::genericTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* panel, int) {
    if (!node) return panel;
    if (!panel) panel = new ZuiTweek(node, name);
    PanelBuild(node, panel).run();
    panel->alignColumns();
    panel->layout();
    return panel;
}

// ---------------------------------------------------------------------------------------
// ZuiTreeView

ZuiTreeView::ZuiTreeView(ZuiWidget* title, int, int, int, ZuiToggle*, int) {
    beginOwnPlugs();
    addProp("horizontal", 0)->setNotify(1);
    addPropText("title", "");
    setPropDefault(ZuiPFitH, 1);
    if (title) addChild(title);
}

void ZuiTreeView::preferredSize(int& w, int& h) {
    zuiLinePreferredSize(this, getNthPlug(ownPlug(0))->asInt() != 0,
                         getNthPlug(ZuiPSpacing)->asInt(), 0, false, w, h);
}

void ZuiTreeView::layout() {
    zuiLineLayout(this, getNthPlug(ownPlug(0))->asInt() != 0, getNthPlug(ZuiPSpacing)->asInt(),
                  0, false);
}

int ZuiTreeView::notify(ZuiPlug* p) {
    if (p == getNthPlug(ZuiPWidth) || p == getNthPlug(ZuiPHeight) ||
        p == getNthPlug(ZuiPSpacing) || p == getNthPlug(ownPlug(0)))
        return ZuiContainer::notify(p);
    return 0;
}

int ZuiTreeView::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::ButtonPress || msg->button() != 2) return ZuiContainer::event(msg);
    int ox, oy;
    screenPosition(ox, oy);
    ZuiTweek::popupRowMenu(deepestAt(msg->x + ox, msg->y + oy));
    return 1;
}

// ---------------------------------------------------------------------------------------
// ZuiPCtrlBase

ZuiPCtrlBase::ZuiPCtrlBase() : ZuiTreeView(new ZuiRowCol(1)) {
    titleRowCol()->getPlug(ZuiPKeepSize)->set(1);
    highlightPlug()->setNotify(1);
}

ZuiPCtrlBase::~ZuiPCtrlBase() {
    if (litRow == this) litRow = nullptr;
}

ZuiRowCol* ZuiPCtrlBase::titleRowCol() const {
    return dynamic_cast<ZuiRowCol*>(widgetAt(0));
}

int ZuiPCtrlBase::getNthColMinWidth(int) {
    return 0;
}

void ZuiPCtrlBase::setNthColWidth(int, int) {}

bool ZuiPCtrlBase::highlightLabel(ZuiPlug* p, ZuiButton* label, int onColour) {
    if (p != highlightPlug()) return false;
    const int colour =
        p->asInt() ? onColour : zuuiSetting("gui.fontColor", ZuiPlug::IntType)->asInt();
    if (label) label->getPlug(ZuiPTextColor)->set(colour);
    return true;
}

// The pointer over a row lights it (and puts out the row lit before).
int ZuiPCtrlBase::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::Motion) return ZuiTreeView::event(msg);
    if (litRow != this) {
        unlight();
        litRow = this;
        highlightPlug()->set(1);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// ZuiPCtrl

namespace {

bool isNumber(ZuiId t) {
    return t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType;
}

// The range a row's slider starts with, until its row control gives it one: 0 to 1 for a
// value within it, else up to the first power of ten the value's size reaches (from minus
// that for a negative value), so that a press on the slider gives a value of the same order
// instead of throwing a frame rate of 24 back to 1. An int's slider steps by 1.
void spanValue(ZuiSlider* s, double v, bool integer) {
    double top = 1;
    for (int i = 0; i < 12 && top < std::fabs(v); i++) top *= 10;
    s->minPlug()->set(float(v < 0 ? -top : 0.0));
    s->maxPlug()->set(float(top));
    if (integer) s->setSteps(1.0f, 1.0f);
}

} // namespace

ZuiPCtrl::ZuiPCtrl(ZuiPlug* plug, int, int) {
    setName(plug->getName().text());
    ZuiRowCol* row = titleRowCol();
    m_label = new ZuiButton;
    m_label->getPlug(ZuiPStyle)->set(0x240);
    m_label->setLabel(plug->getName().text());
    m_label->fitToContent();
    row->addChild(m_label);
    m_box = new ZuiRowCol(1);
    m_box->getPlug(ZuiPFitW)->set(1);
    m_box->setSize(0, 0);
    row->addChild(m_box);
    // An image plug carries an int value of its own, but a row never edits it: it shows the
    // name of the node the image comes from. A number tied to it would become a consumer of
    // the image, which no image operator expects.
    const bool image = ZuiIPlug::cast(plug) != nullptr;
    const ZuiId type = plug->getType();
    if (!image && isNumber(type)) {
        m_slider = new ZuiSlider;
        m_slider->fitToContent();
        spanValue(m_slider, plug->asDouble(), type == ZuiPlug::IntType);
        row->addChild(m_slider);
    }
    m_field = new ZuiTField(0, 0, 0);
    m_field->fitToContent();
    row->addChild(m_field);
    row->setSize(row->width(), m_field->height());
    row->getPlug(ZuiPFitH)->set(1);

    ZuiPlug* text = addPlug(ZuiName("text"), ZuiPlug::StringType, ZuiPlug::Input);
    text->connect(m_field->getPlug(ZuiPText));
    text->setNotify(1);
    if (!image && (isNumber(type) || type == ZuiPlug::StringType)) {
        ZuiPlug* value = addPlug(ZuiName("value"), type, ZuiPlug::Input);
        value->setFlag(ZuiPlug::Forward, 1);
        value->connect(plug);
        value->setNotify(1);
    } else {
        // An input: the name of the node it comes from, to read only.
        m_field->getPlug(ZuiPReadOnly)->set(1);
        if (ZuiPlug* in = plug->getLogicalInput())
            if (ZuiNode* from = in->getOwner()) m_field->setText(from->getName().text());
    }
    if (m_slider) {
        ZuiPlug* s = addPlug(ZuiName("slider"), ZuiPlug::FloatType, ZuiPlug::Input);
        s->connect(m_slider->valuePlug());
        s->setNotify(1);
    }
    showValue();
}

// The field (and the slider) show the value: an expression's text, else the value's.
void ZuiPCtrl::showValue() {
    ZuiPlug* value = valuePlug();
    if (!value) return;
    m_syncing++;
    const bool expression = value->isExpression();
    const ZuiName shown = value->getType() == ZuiPlug::StringType && !expression
                              ? value->asString()
                              : value->asExpr();
    if (m_slider) m_slider->valuePlug()->set(float(value->asDouble()));
    m_field->setText(shown.text());
    m_field->getPlug(ZuiPError)->set(value->hasError() ? 1 : 0);
    m_syncing--;
}

int ZuiPCtrl::notify(ZuiPlug* p) {
    if (highlightLabel(p, m_label)) return ZuiTreeView::notify(p);
    ZuiPlug* value = valuePlug();
    if (value && !m_syncing) {
        if (p == value) {
            showValue();
        } else if (p == getPlug("text")) {
            m_syncing++;
            value->set(p->asString());
            m_syncing--;
            showValue();
        } else if (p == getPlug("slider")) {
            m_syncing++;
            value->set(p->asDouble());
            m_syncing--;
            showValue();
        }
    }
    return ZuiTreeView::notify(p);
}

void ZuiPCtrl::setSliderMin(float v) {
    if (m_slider) m_slider->minPlug()->set(v);
}

void ZuiPCtrl::setSliderMax(const ZuiName& v) {
    if (m_slider) m_slider->maxPlug()->set(v);
}

void ZuiPCtrl::setSteps(float fine, float coarse) {
    if (m_slider) m_slider->setSteps(fine, coarse);
}

void ZuiPCtrl::setLabel(const ZuiName& text) {
    m_label->setLabel(text.text());
    m_label->fitToContent();
}

int ZuiPCtrl::getNthColMinWidth(int n) {
    return n == 0 ? m_label->width() : n == 1 ? m_box->width() : 0;
}

void ZuiPCtrl::setNthColWidth(int n, int w) {
    if (n == 0) m_label->setSize(w, m_label->height());
    if (n == 1) m_box->setSize(w, m_box->height());
}

// ---------------------------------------------------------------------------------------
// ZuiTweek

// The panel's watch on its node: the node deletes it when it goes.
class ZuiTweek::Watch : public ZuiHook {
public:
    Watch(ZuiTweek* panel, ZuiNode* node) : ZuiHook(node, ZuiName("ZuiTweekWatch")), m_panel(panel) {}
    ~Watch() override {
        if (m_panel) m_panel->nodeGone();
    }
    // A plug added to the node or taken from it: the window holding the panel builds it again
    // once the queue is handled (never while the panel is made, nor without an event source,
    // where the rebuild would delete this hook inside its own call).
    void notify(Event e, void* data) override {
        ZuiHook::notify(e, data);
        if ((e != PlugAdded && e != PlugRemoved) || !m_panel || !m_panel->followsPlugs ||
            ZuiTweekWin::building() || !ZuiEvSrc::theEvSrc)
            return;
        if (ZuiTweekWin* win = dynamic_cast<ZuiTweekWin*>(m_panel->parentWidget()))
            if (win->panel() == m_panel) win->rebuildLater();
    }
    ZuiTweek* m_panel;
};

ZuiTweek::ZuiTweek(ZuiNode* node, ZuiName name) : m_node(node) {
    beginOwnPlugs();
    addPropPtr("node", true)->set(static_cast<void*>(node));
    if (!name.isNull()) setName(name);
    m_first = new ZuiRowCol;
    m_first->getPlug(ZuiPFitH)->set(1);
    ZuiRowCol::addChild(m_first);
    m_last = new ZuiRowCol;
    ZuiRowCol::addChild(m_last);
    if (node) m_watch = new Watch(this, node);
}

ZuiTweek::~ZuiTweek() {
    if (m_watch) {
        m_watch->m_panel = nullptr;
        delete m_watch;
    }
}

// The node goes first: the panel shows nothing more of it and its window builds no panel
// for it again (its node plug may still hold the node's address).
void ZuiTweek::nodeGone() {
    m_watch = nullptr;
    m_node = nullptr;
    getNthPlug(ownPlug(0))->set(static_cast<void*>(nullptr));
    setVisible(0);
    ZuiTweekWin* win = dynamic_cast<ZuiTweekWin*>(getParent());
    if (win && win->m_panel == this) {
        win->m_gone = win->node();
        win->notify(win->getNthPlug(ZuiTweekWin::NodePlug));
    }
}

ZuiRowCol* ZuiTweek::getRowCol(int section) const {
    return section == 0 ? m_first : nullptr;
}

// Rows go before the last row-column.
void ZuiTweek::addChild(ZuiNode* c) {
    ZuiRowCol::addChild(c);
    if (!m_last || c == m_last || !ZuiWidget::isLive(m_last) || m_last->getParent() != this) return;
    ZuiNode::removeChild(m_last);
    ZuiRowCol::addChild(m_last);
}

namespace {

void collectRows(ZuiWidget* w, std::vector<ZuiPCtrlBase*>& rows) {
    for (ZuiNode* c : w->getChildren()) {
        if (dynamic_cast<ZuiTweekWin*>(c) || dynamic_cast<ZuiTweek*>(c)) continue;
        if (ZuiPCtrlBase* r = dynamic_cast<ZuiPCtrlBase*>(c)) rows.push_back(r);
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c)) collectRows(k, rows);
    }
}

} // namespace

void ZuiTweek::alignColumns() {
    std::vector<ZuiPCtrlBase*> rows;
    collectRows(this, rows);
    for (int n = 0; n < 64; n++) {
        int widest = 0;
        for (ZuiPCtrlBase* r : rows) widest = std::max(widest, r->getNthColMinWidth(n));
        if (widest == 0) break;
        for (ZuiPCtrlBase* r : rows) r->setNthColWidth(n, widest);
    }
}

void ZuiTweek::layout() {
    ZuiRowCol::layout();
    // Rows past the bottom: they all move up by the scroll, narrowed for the bar.
    int low = 0;
    for (ZuiNode* c : getChildren())
        if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c); k && k->isVisible())
            low = std::min(low, k->y());
    m_overflow = -low;
    m_scroll = std::max(0, std::min(m_scroll, m_overflow));
    if (m_overflow > 0)
        for (ZuiNode* c : getChildren())
            if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c); k && k->isVisible())
                k->setGeometry(k->x(), k->y() + m_scroll, std::max(0, k->width() - ScrollBarWidth),
                               k->height());
    layoutBelow(this);
}

void ZuiTweek::scrollBy(int px) {
    const int to = std::max(0, std::min(m_scroll + px, m_overflow));
    if (to == m_scroll) return;
    m_scroll = to;
    layout();
    damage();
}

int ZuiTweek::notify(ZuiPlug* p) {
    if (p == getNthPlug(ZuiPWidth) || p == getNthPlug(ZuiPHeight) ||
        p == getNthPlug(ZuiPSpacing) || p == getNthPlug(ZuiPHorizontal) ||
        p == getNthPlug(ZuiPKeepSize) || p == getNthPlug(ZuiPMargin))
        return ZuiRowCol::notify(p);
    return 0;
}

// The pointer over the panel but over none of its rows lights no row. The wheel and the
// page keys scroll rows that do not fit.
int ZuiTweek::event(ZuiMsg* msg) {
    if (msg->type == ZuiMsg::Motion) unlight();
    if (m_overflow > 0) {
        const int row = ZuiLineHeight + 2 * ZuiPad;
        if (msg->type == ZuiMsg::ButtonPress && (msg->button() == 3 || msg->button() == 4)) {
            scrollBy(msg->button() == 4 ? 3 * row : -3 * row);
            return 1;
        }
        if (msg->type == ZuiMsg::KeyPress &&
            (msg->key() == ZuiKeyPageUp || msg->key() == ZuiKeyPageDown)) {
            const int page = std::max(row, height() - row);
            scrollBy(msg->key() == ZuiKeyPageDown ? page : -page);
            return 1;
        }
    }
    return ZuiRowCol::event(msg);
}

ZuiMenuEntry* ZuiTweek::rowMenu() {
    static ZuiMenuEntry* menu = nullptr;
    if (!ZuiWidget::isLive(menu)) {
        menu = new ZuiMenuEntry(0);
        menu->setLabel("row");
        menu->setVisible(0);
        ZuiRowCol* items = new ZuiRowCol;
        items->setVisible(0);
        menu->addChild(items);
        menu->setPopup(items);
    }
    return menu;
}

void ZuiTweek::popupRowMenu(ZuiWidget* pressed) {
    zuuiSetting("gui._curPupParam", ZuiPlug::PointerType)->set(static_cast<void*>(pressed));
    ZuiMenuEntry* menu = rowMenu();
    ZuiRowCol* items = menu->getPopup();
    if (!items || items->widgetCount() == 0) return;
    int x = 0, y = 0;
    if (ZuiEvSrc::theEvSrc)
        ZuiEvSrc::theEvSrc->pointer(x, y);
    else if (pressed)
        pressed->screenPosition(x, y);
    menu->setPosition(x, y);
    menu->popup();
}

// ---------------------------------------------------------------------------------------
// ZuiTweekWin

ZuiTweekWin::ZuiTweekWin(const ZuiName& name) {
    beginOwnPlugs();
    addPropText("title", "");
    addReserved(NodePlug - TitlePlug - 1);
    addPropPtr("node", true)->setNotify(1);
    if (!name.isNull()) setName(name);
}

int ZuiTweekWin::notify(ZuiPlug* p) {
    if (p != getNthPlug(NodePlug)) return ZuiContainer::notify(p);
    if (m_gone && node() != m_gone) m_gone = nullptr;
    rebuildLater();
    return 0;
}

void ZuiTweekWin::rebuildLater() {
    if (!ZuiEvSrc::theEvSrc) {
        rebuild();
    } else if (!m_pending) {
        m_pending = true;
        ZuiMsg* msg = new ZuiMsg(kRebuildMsg, nullptr);
        msg->widget = this;
        ZuiEvSrc::theEvSrc->queue(msg);
    }
}

namespace {
int panelsBeingBuilt = 0;
}

bool ZuiTweekWin::building() {
    return panelsBeingBuilt > 0;
}

int ZuiTweekWin::event(ZuiMsg* msg) {
    if (msg->type != kRebuildMsg) return ZuiContainer::event(msg);
    if (m_pending) rebuild();
    return 1;
}

void ZuiTweekWin::rebuild() {
    m_pending = false;
    if (ZuiWidget::isLive(m_panel)) delete m_panel;
    m_panel = nullptr;
    ZuiNode* n = node();
    if (n && n != m_gone) {
        panelsBeingBuilt++;
        m_panel = ZuiTweekReg::makeTweek(n->className(), n, getWidgetName(), nullptr, 0);
        panelsBeingBuilt--;
        if (m_panel) addChild(m_panel);
    }
    layout();
}

// The panel fills the window.
void ZuiTweekWin::layout() {
    if (!ZuiWidget::isLive(m_panel) || m_panel->getParent() != this) return;
    m_panel->setGeometry(0, 0, width(), height());
    m_panel->layout();
}

void ZuiTweekWin::preferredSize(int& w, int& h) {
    if (ZuiWidget::isLive(m_panel))
        m_panel->preferredSize(w, h);
    else
        w = h = 0;
}

// ---------------------------------------------------------------------------------------
// The registries in the tree dump.

std::string zuiPanelSections() {
    std::string out = "[panels]\n";
    for (const std::string& l : ZuiTweekReg::tweekFuncs()) out += l + "\n";
    out += "[pctrls]\n";
    for (const std::string& l : ZuiTweekReg::pctrlFuncs()) out += (l[0] == ' ' ? "\"\"" : "") + l + "\n";
    out += "[groups]\n";
    std::vector<const ZuiControlGroup*> groups(ZuiControlGroup::groups().begin(),
                                               ZuiControlGroup::groups().end());
    std::sort(groups.begin(), groups.end(), [](const ZuiControlGroup* a, const ZuiControlGroup* b) {
        return std::strcmp(a->name().text(), b->name().text()) < 0;
    });
    for (const ZuiControlGroup* g : groups) {
        out += g->name().text();
        if (!g->members().empty()) {
            out += " members=";
            for (size_t i = 0; i < g->members().size(); i++)
                out += std::string(i ? "," : "") + g->members()[i].text();
        }
        if (g->builder()) out += " builder=" + functionName(address(g->builder()));
        out += "\n";
    }
    return out;
}
