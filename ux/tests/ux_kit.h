// What the parameter controls' tests share: a node class of their own, a window showing the
// panel of a node, registrations through the installed start-up declarations, and golden
// files.
#pragma once

#include "zuui_test.h"

#include "ZuiCmplr.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiUIReg.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The node class the tests' panels are made for (registration paths "UxNode.<plug>").
class UxNode : public ZuiNode {
public:
    ZUI_NODE_CLASS();
    ZuiPlug* plug(const char* name, ZuiId type) { return addPlug(ZuiName(name), type, ZuiPlug::Input); }
};

namespace ux_kit {

// Runs script text after the interface's control declarations; the messages it printed.
inline std::string runRegistrations(const std::string& text, int* status = nullptr) {
    MessageCapture messages;
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    const std::string all = "#include <startup/ui/controls.h>\n" + text;
    const int r = c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Void), v,
                            ZuiName(all.c_str()), ZuiName("registrations"));
    if (status) *status = r;
    return messages.text();
}

inline std::string readGolden(const std::string& name) {
    std::ifstream in(std::string(ZU_TEST_SOURCE_DIR) + "/golden/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The panel fixture, with the tests' own node class and a finder below the panel.
class PanelFixture : public ZuiTest::PanelFixture {
protected:
    UxNode* node(const char* name) { return ZuiTest::PanelFixture::node<UxNode>(name); }
    // The first widget of a class (and filters) below the parameter window.
    template <class T> T* find(const std::string& selector) {
        return dynamic_cast<T*>(ZuiTest::find(("ZuiTweekWin > " + selector).c_str()));
    }
    // The panel's rows of a class, in order.
    template <class T> std::vector<T*> rows() {
        std::vector<T*> out;
        for (int i = 0; ZuiWidget* w = tw->panel()->widgetAt(i); i++)
            if (T* r = dynamic_cast<T*>(w)) out.push_back(r);
        return out;
    }
};

} // namespace ux_kit
