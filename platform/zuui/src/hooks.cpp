// The settings hook of the main script: registered plugs and widgets, stored values, and
// their saved form as xuiSetting calls.
#include "zuui.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cstdio>

const ZuiName ZuiSettingsHook::settingsHookName("ZuiSettingsHook");

class ZuiSettingsHook::WidgetWatch : public ZuiHook {
public:
    WidgetWatch(ZuiNode* widget, ZuiSettingsHook* owner, const ZuiName& name)
        : ZuiHook(widget, ZuiName("ZuiSettingsWidget")), m_owner(owner), m_name(name) {}
    ~WidgetWatch() override {
        if (!m_owner) return;
        if (Entry* e = m_owner->entry(m_name, false))
            if (e->widget == this) e->widget = nullptr;
    }
    // The settings hook goes first: the watch leaves its widget without reporting back.
    void orphan() { m_owner = nullptr; }

private:
    ZuiSettingsHook* m_owner;
    ZuiName m_name;
};

ZuiSettingsHook::ZuiSettingsHook(ZuiScript* script) : ZuiHook(script, settingsHookName) {}

ZuiSettingsHook::~ZuiSettingsHook() {
    for (Entry& e : m_entries) {
        if (!e.widget) continue;
        e.widget->orphan();
        delete e.widget;
        e.widget = nullptr;
    }
}

ZuiSettingsHook* ZuiSettingsHook::find(ZuiNode* node) {
    return node ? static_cast<ZuiSettingsHook*>(node->getHook(settingsHookName)) : nullptr;
}

ZuiSettingsHook::Entry* ZuiSettingsHook::entry(const ZuiName& name, bool create) {
    for (Entry& e : m_entries)
        if (e.name == name) return &e;
    if (!create) return nullptr;
    m_entries.push_back(Entry{name, nullptr, nullptr, 0, ZuiName(), false});
    return &m_entries.back();
}

void ZuiSettingsHook::addPlug(ZuiPlug* plug, const ZuiName& name, int kind) {
    Entry* e = entry(name, true);
    e->plug = plug;
    e->kind = kind;
}

void ZuiSettingsHook::addWidget(ZuiNode* widget, const ZuiName& name) {
    Entry* e = entry(name, true);
    if (e->widget && e->widget->getNode() == widget) return;
    if (WidgetWatch* old = e->widget) {
        e->widget = nullptr;
        old->orphan();
        delete old;
    }
    if (widget) e->widget = new WidgetWatch(widget, this, name);
}

ZuiNode* ZuiSettingsHook::getWidget(const ZuiName& name) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return e.widget ? e.widget->getNode() : nullptr;
    return nullptr;
}

ZuiName ZuiSettingsHook::getValue(const ZuiName& name) const {
    for (const Entry& e : m_entries)
        if (e.name == name && e.stored) return e.value;
    return ZuiName();
}

void ZuiSettingsHook::setValue(const ZuiName& name, const ZuiName& value) {
    Entry* e = entry(name, true);
    e->value = value;
    e->stored = true;
}

void ZuiSettingsHook::restoreSettings() {
    for (Entry& e : m_entries)
        if (e.stored && e.plug) e.plug->set(e.value);
}

namespace {

// The value text of a plug: numbers as numbers, texts as they are.
ZuiName valueText(ZuiPlug* p) {
    char b[64];
    switch (p->getType()) {
    case ZuiPlug::IntType:
        std::snprintf(b, sizeof b, "%d", p->asInt());
        return ZuiName(b);
    case ZuiPlug::FloatType:
    case ZuiPlug::DoubleType:
        std::snprintf(b, sizeof b, "%.9g", double(p->asFloat()));
        return ZuiName(b);
    default:
        return p->asString();
    }
}

} // namespace

int ZuiSettingsHook::serialize(ZuiFile* f, int) {
    int result = 0;
    for (Entry& e : m_entries) {
        ZuiName value;
        if (e.plug)
            value = e.kind == 2 ? e.plug->asExpr() : valueText(e.plug);
        else if (e.stored)
            value = e.value;
        else
            continue;
        if (f->printf("xuiSetting(\"%s\", \"%s\");\n", ZuiLex::unprocessString(e.name).text(),
                      ZuiLex::unprocessString(value).text()) < 0)
            result = -1;
    }
    return result;
}

void ZuiSettingsHook::notify(Event e, void* data) {
    // A plug of the script that goes takes its registration with it.
    if (e != PlugRemoved) return;
    for (Entry& entry : m_entries)
        if (entry.plug == data) entry.plug = nullptr;
}

extern "C" void xuiSetting(const char* name, const char* value) {
    ZuiPlug* current = ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
    ZuiScript* script = static_cast<ZuiScript*>(current->asPtr());
    if (!script) {
        ZuiSys::error("%ExuiSetting: no script document\n");
        return;
    }
    ZuiSettingsHook* hook = ZuiSettingsHook::find(script);
    if (!hook) hook = new ZuiSettingsHook(script);
    hook->setValue(ZuiName::getString(name), ZuiName::getString(value));
}
