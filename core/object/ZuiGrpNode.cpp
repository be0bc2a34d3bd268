// Group nodes build their inner nodes by running the body expression held in "nodeBody"
// with the group on the root stack; the body's result feeds the group's output. A failed
// build leaves the group passing its first input through. Node plugs watch the node they
// point at with a hook and let go of it when it dies.
#include "ZuiGrpNode.h"

#include "ZuiClassName.h"
#include "ZuiSys.h"

namespace {

const ZuiName& imagePlugClass() {
    static const ZuiName n("ZuiIPlug");
    return n;
}

} // namespace

ZuiGrpNode::ZuiGrpNode() {
    m_body = addPlug(ZuiName("nodeBody"), ZuiPlug::PointerType, ZuiPlug::Input, 1, 0);
    // The body starts as a plain null value: a group without a body has nothing to build.
    m_body->set(static_cast<void*>(nullptr));
    m_body->setFlag(ZuiPlug::Notify | ZuiPlug::NoFold | ZuiPlug::Recompile | ZuiPlug::ScopeFlag |
                        ZuiPlug::OwnerEval,
                    1);
}

ZUI_REGISTER_CLASS(ZuiGrpNode, "ZuiGrpNode", ZuiNode);

ZuiName ZuiGrpNode::className() const {
    return m_className.isNull() ? thisClassName() : m_className;
}

void ZuiGrpNode::setClassName(const ZuiName& name) {
    ZuiClassName::registerClassName(name, thisClassName());
    m_className = name;
}

ZuiNode* ZuiGrpNode::instantiate() const {
    return new ZuiGrpNode;
}

int ZuiGrpNode::notify(ZuiPlug* p) {
    if (p == m_body && !m_building) destroyBody();
    return ZuiNode::notify(p);
}

int ZuiGrpNode::eval(ZuiPlug* p) {
    if (!p->isValid() && !m_body->isValid() && !m_failed) {
        if (m_building) {
            ZuiSys::error("%E%P can not be evaluated while node is being constructed\n", p);
            m_failed = 1;
        } else {
            buildBody();
            if (m_body->isValid()) return p == m_body ? 0 : p->reevaluate();
        }
    }
    return ZuiNode::eval(p);
}

int ZuiGrpNode::bgnExec() {
    if (!m_body->isValid()) buildBody();
    return ZuiNode::bgnExec();
}

// The output plug that the body's result feeds: the given output, or, when that output is
// fed by a plug of some node X, another output marked for it whose first fed plug belongs to X.
ZuiPlug* ZuiGrpNode::chooseOutput(ZuiPlug* output) {
    ZuiPlug* in = output->getInput();
    ZuiNode* x = in ? in->getOwner() : nullptr;
    if (!x) return output;
    for (ZuiPlug* p : getPlugs()) {
        if (p->getIO() != ZuiPlug::Output || !p->getFlag(ZuiPlug::ImageInput)) continue;
        ZuiPlug* fed = p->getOutput();
        if (fed && fed->getOwner() == x) return p;
    }
    return output;
}

int ZuiGrpNode::buildBody() {
    if (m_body->isValid()) return 0;
    destroyBody();
    m_building = 1;
    m_failed = 0;
    pushRoot(this);

    m_body->setFlag(ZuiPlug::OwnerEval, 0);
    void* result = m_body->asPtr();
    m_body->setFlag(ZuiPlug::OwnerEval, 1);

    bool ok = true;
    if (ZuiPlug* output = getOutput()) {
        const void* type = nullptr;
        ZuiPlug::ZuiExprHooks& hooks = ZuiPlug::expressionHooks();
        ZuiPlug::ResultKind kind = hooks.resultKind && m_body->getCmplr()
                                       ? hooks.resultKind(m_body, &type)
                                       : ZuiPlug::OtherResult;
        if (kind == ZuiPlug::PlugResult) {
            ZuiPlug* r = static_cast<ZuiPlug*>(result);
            if (r) {
                if (r->getType() != output->getType())
                    ok = false;
                else
                    chooseOutput(output)->connect(r);
            }
        } else if (kind == ZuiPlug::StringResult && output->getNbChildren() == 0) {
            output->set(ZuiName::getString(static_cast<const char*>(result)));
            output->setFlag(ZuiPlug::DependenciesFirst, 1);
            output->addDependency(m_body);
        } else {
            ok = false;
        }
        if (!ok) ZuiSys::error("%E%P: bad return type (%T)\n", m_body, type);
    }
    if (!ok) {
        m_failed = 1;
        passThrough();
    }
    popRoot();
    m_building = 0;
    return ok ? 0 : -1;
}

// After a failed build: the inner nodes go, secondary image inputs are switched off and the
// first input feeds the output.
void ZuiGrpNode::passThrough() {
    while (int n = getNbChildren()) delete getNthChild(n - 1);
    m_body->removeAllDependencies(0);
    bool firstImage = true;
    for (int i = 0; ZuiPlug* in = getInput(i); i++) {
        if (in->className() != imagePlugClass()) continue;
        if (firstImage) {
            firstImage = false;
            continue;
        }
        if (ZuiPlug* e = in->getChild(ZuiName("enable"))) e->set(0);
        if (ZuiPlug* m = in->getChild(ZuiName("mask"))) m->set(0);
    }
    ZuiPlug* first = getInput(0);
    ZuiPlug* output = getOutput();
    if (first && output && first->getType() == output->getType())
        chooseOutput(output)->connect(first);
    else
        ZuiSys::error("%X%N: failed to find output plug\n", this);
}

void ZuiGrpNode::destroyBody() {
    static const ZuiName fanOut("ZuiFanOut");
    for (int i = getNbChildren(); i-- > 0;) {
        if (i >= getNbChildren()) continue;
        ZuiNode* c = getNthChild(i);
        if (c->className() != fanOut) delete c;
    }
    m_failed = 0;
}

// ---------------------------------------------------------------------------------------
// Node plugs

ZuiNodePlug::Hook::Hook(ZuiNode* node, ZuiNodePlug* p) : ZuiHook(node, p->getFullName()), plug(p) {}

ZuiNodePlug::Hook::~Hook() {
    // The watched node is going: the plug lets go of it, and of this watcher, once.
    if (ZuiNodePlug* p = plug) {
        plug = nullptr;
        p->m_watcher = nullptr;
        p->set(static_cast<void*>(nullptr));
    }
}

ZuiNodePlug::ZuiNodePlug(const ZuiName& name) : ZuiPlug(name, PointerType, Output, 0) {}

ZuiNodePlug::~ZuiNodePlug() {
    set(static_cast<void*>(nullptr));
}

ZUI_DEFINE_CLASS_NAME(ZuiNodePlug, "ZuiNodePlug", ZuiPlug);

void ZuiNodePlug::setVal(int keepValid) {
    ZuiNode* node = static_cast<ZuiNode*>(getVPtr()->value.p);
    if (m_watcher && m_watcher->getNode() != node) {
        Hook* w = m_watcher;
        m_watcher = nullptr;
        w->plug = nullptr;
        delete w;
    }
    if (!m_watcher && node) m_watcher = new Hook(node, this);
    ZuiPlug::setVal(keepValid);
}
