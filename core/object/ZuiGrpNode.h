// Group nodes and node plugs. A group's inner nodes are not stored but made by running its
// body, a script expression held in its plug "nodeBody": while the body runs the group is on
// the root stack, so every node the body creates becomes the group's child, and the body's
// result feeds the group's output. A node plug holds a node and lets go of it when the node
// dies.
#pragma once

#include "ZuiNode.h"

class ZuiGrpNode : public ZuiNode {
public:
    ZuiGrpNode();

    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZuiNode* instantiate() const override;
    // "ZuiGrpNode", registered under "ZuiNode"; className answers it, or the script-defined
    // name given to setClassName.
    static const ZuiName& thisClassName();
    ZuiName className() const override;
    virtual int buildBody();
    virtual void destroyBody();

    // Registers a script-defined class name under "ZuiGrpNode"; className() answers it.
    void setClassName(const ZuiName& name);
    ZuiPlug* getBody() const { return m_body; }
    int buildingBody() const { return m_building; }
    int buildFailed() const { return m_failed; }

private:
    ZuiPlug* chooseOutput(ZuiPlug* output);
    void passThrough();

    ZuiPlug* m_body;
    int m_building = 0;
    int m_failed = 0;
    ZuiName m_className;
};

// A pointer plug whose value is a node; when that node dies the value becomes null.
class ZuiNodePlug : public ZuiPlug {
public:
    // Watches the node a node plug points at.
    class Hook : public ZuiHook {
    public:
        Hook(ZuiNode* node, ZuiNodePlug* plug);
        ~Hook() override;
        ZuiNodePlug* plug;
    };

    explicit ZuiNodePlug(const ZuiName& name);
    ~ZuiNodePlug() override;
    void setVal(int keepValid) override;
    ZUI_CLASS_NAME();

private:
    friend class Hook;
    Hook* m_watcher = nullptr;
};
