// The widget toolkit: the C++ interface that the programs and the interactive libraries
// build on. This stand-in grows with the programs that use it; for now it holds what a
// batch run of the main program needs: the settings hook kept on the main script.
#pragma once

#include "ZuiName.h"
#include "ZuiNode.h"

#include <vector>

class ZuiFile;
class ZuiPlug;
class ZuiScript;

// The persistent interface settings of a script: plugs and widgets registered under a name,
// and the values stored for those names. The hook is attached to the main script when the
// program starts (also for a batch run) and found again by its name at GUI start.
//
// The saved form is script text: one line xuiSetting("name", "value"); per stored value, so
// running a settings file stores its values again; restoreSettings then pushes them into
// the registered plugs.
class ZuiSettingsHook : public ZuiHook {
public:
    // The name the hook carries on its script ("ZuiSettingsHook").
    static const ZuiName settingsHookName;

    explicit ZuiSettingsHook(ZuiScript* script);
    ~ZuiSettingsHook() override;

    // The hook on a node, or null.
    static ZuiSettingsHook* find(ZuiNode* node);

    // Registers a plug under a name. kind 1 saves its value text, kind 2 its expression
    // text (what a user typed, animated or not). A name registered again takes the new plug.
    void addPlug(ZuiPlug* plug, const ZuiName& name, int kind);
    // Registers a widget under a name; the interface saves its geometry. The registration
    // ends with the widget: a widget that is deleted is forgotten.
    void addWidget(ZuiNode* widget, const ZuiName& name);
    // The widget registered under a name, or null.
    ZuiNode* getWidget(const ZuiName& name) const;

    // The value stored for a name (null name when none), and storing one.
    ZuiName getValue(const ZuiName& name) const;
    void setValue(const ZuiName& name, const ZuiName& value);

    // Pushes every stored value into the plug registered under its name; may run any number
    // of times. Values of names without a plug stay stored.
    void restoreSettings();
    // Writes the current values of the registered plugs, then the stored values of names
    // without a plug, as xuiSetting lines. 0, or -1 when a write failed.
    int serialize(ZuiFile* f, int mode);

    void notify(Event e, void* data) override;

private:
    // A hook on a registered widget, which dies with the widget (its node deletes its hooks)
    // and then clears the registration; the settings hook deletes the watches it still has.
    class WidgetWatch;
    struct Entry {
        ZuiName name;
        ZuiPlug* plug;
        WidgetWatch* widget;
        int kind;
        ZuiName value;
        bool stored;
    };
    Entry* entry(const ZuiName& name, bool create);
    std::vector<Entry> m_entries;
};

extern "C" {
// Stores a settings value in the settings hook of the current script document (the hook is
// made when the document has none). Settings files are made of these calls.
void xuiSetting(const char* name, const char* value);
}
