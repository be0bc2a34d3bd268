// The RotoShape panel and its registration.
#include "ZuiRotoTweek.h"

#include "ZuiClassName.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuitpRotoShape.h"

ZUI_DEFINE_CLASS_NAME(ZuiRotoTweek, "ZuiRotoTweek", ZuiTweek);

namespace {

// The setting of the current curves: a ZuiPArray<ZuiPlug> of the script document's.
ZuiPlug* const curveList = ZuiGlobals::ref(ZuiName("script.currentCurves"), ZuiPlug::PointerType, 1);

[[maybe_unused]] const int registered =
    ZuiTweekReg::registerTweekFunc(ZuiName("RotoShape"), ZuiRotoTweek::makeTweek);

ZuiPArray<ZuiPlug>* currentCurves() {
    return static_cast<ZuiPArray<ZuiPlug>*>(curveList->asPtr());
}

// Sets the setting again to the same list, so that its dependents learn of the change.
void republish(ZuiPArray<ZuiPlug>* list) {
    curveList->getVPtr()->mark(ZuiPlug::ZuiVPtr::Forced, true);
    curveList->set(static_cast<void*>(list));
}

} // namespace

// The panel's watch on its RotoShape node: the node deletes it when it goes, before its plugs.
class ZuiRotoTweek::Watch : public ZuiHook {
public:
    Watch(ZuiRotoTweek* panel, ZuiNode* node) : ZuiHook(node, ZuiName("ZuiRotoTweekWatch")), m_panel(panel) {}
    ~Watch() override {
        if (!m_panel) return;
        m_panel->m_watch = nullptr;
        m_panel->unlist();
    }
    ZuiRotoTweek* m_panel;
};

ZuiRotoTweek::ZuiRotoTweek(ZuiNode* node, ZuiName name)
    : ZuiTweek(node, name), m_rotoNode(dynamic_cast<ZuitpRotoShape*>(node)) {
    // Shapes drawn in the viewer add plugs to the node while the panel keeps its own rows.
    followsPlugs = false;
    if (!m_rotoNode) return;
    m_shapeKeys = m_rotoNode->getShapeKeys();
    // The curve belongs to the curve manager, which may drop it first.
    m_shapeKeysCurve = ZuiCurveManager::getCurve(m_shapeKeys, 1, curveGone, this);
    m_watch = new Watch(this, node);
    if (ZuiPArray<ZuiPlug>* list = currentCurves()) {
        list->append(m_shapeKeys);
        republish(list);
    }
}

ZuiRotoTweek::~ZuiRotoTweek() {
    unlist();
    if (m_watch) {
        m_watch->m_panel = nullptr;
        delete m_watch;
    }
}

void ZuiRotoTweek::curveGone(void* panel) {
    static_cast<ZuiRotoTweek*>(panel)->m_shapeKeysCurve = nullptr;
}

void ZuiRotoTweek::unlist() {
    if (!m_shapeKeys) return;
    ZuiPlug* plug = m_shapeKeys;
    m_shapeKeys = nullptr;
    if (m_shapeKeysCurve) m_shapeKeysCurve->deRegisterCurveDestructorCB(this);
    m_shapeKeysCurve = nullptr;
    ZuiPArray<ZuiPlug>* list = currentCurves();
    if (!list || list->index(plug) < 0) return;
    list->qremove(plug);
    republish(list);
}

ZuiTweek* ZuiRotoTweek::makeTweek(ZuiNode* node, const ZuiName& name, ZuiTweek* tweek, int flag) {
    if (!node) return nullptr;
    if (!tweek) tweek = new ZuiRotoTweek(node, name);
    const ZuiName parent = ZuiClassName::findParent(node->className());
    return ZuiTweekReg::makeTweek(parent, node, name, tweek, flag);
}
