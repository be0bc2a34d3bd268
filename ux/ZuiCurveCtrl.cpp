// The curve group control.
#include "ZuiCurveCtrl.h"

#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"

namespace {

// Shows the curves of a group of plugs together in one curve editor. The constructor evaluates the
// plugs' curves, makes the view, and connects the plug lists of both the view and its editor to
// the control's own plugArray plug. It then fills m_curvePlugs and passes that array's address
// through the plug, so both lists read the same array. Loading the library registers build as the
// builder for "curve" groups.
[[maybe_unused]] ZuiPlug* const globalCurves =
    ZuiGlobals::ref(ZuiName("script.globalCurves"), ZuiPlug::PointerType, 1);
// 1 makes the editor's view with (1, 0), anything else with (1, 1); empty (0) until set.
ZuiPlug* const curveEditorDirection =
    ZuiGlobals::def(ZuiName("gui.colorCtrl.curveEditorDirection"), ZuiName(), ZuiPlug::IntType);

[[maybe_unused]] const int fixedGroup =
    ZuiControlGroup::registerGroupBuilderFunc(ZuiName("curve"), ZuiCurveCtrl::build);

} // namespace

// A null plugs is accepted: both loops are skipped and the editor gets an empty array.
ZuiCurveCtrl::ZuiCurveCtrl(ZuiTreeView*, ZuiPArray<ZuiPlug>* plugs, int visible) {
    addPlug(ZuiName("curvePlug"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug* plugArray = addPlug(ZuiName("plugArray"), ZuiPlug::PointerType, ZuiPlug::Input);
    m_row = titleRowCol();
    m_row->getPlug(ZuiPHorizontal)->set(0);
    m_row->setSize(m_row->width(), 350);
    // Every plug of the group has its curve before the editor opens.
    if (plugs)
        for (ZuiPlug* p : *plugs)
            if (ZuiCurve* curve = ZuiCurveManager::getCurve(p, 1, nullptr, nullptr)) curve->evalCPlug(1.0f);
    m_view = new ZuiCEView(1, curveEditorDirection->asInt() == 1 ? 0 : 1);
    ZuiCurveEditor* editor = m_view->getCurveEditor();
    for (ZuiPlug* list : {m_view->plugListPlug(), editor->plugListPlug()}) {
        // Each list is taken off its former source first, so that plugArray alone feeds it.
        list->disconnect();
        list->connect(plugArray);
    }
    editor->setMode(1);
    editor->setTimeBased(0);
    editor->frame(8);
    if (plugs)
        for (ZuiPlug* p : *plugs) {
            m_curvePlugs.append(p);
            if (!visible) editor->hideCurve(p);
        }
    // Set after the loop, so that readers meet a filled array. The plug holds the address of a
    // member, which is valid only while this control lives.
    plugArray->set(static_cast<void*>(&m_curvePlugs));
    m_view->getPlug(ZuiPHeight)->connect(m_row->getPlug(ZuiPHeight));
    m_row->addChild(m_view);
}

ZuiTreeView* ZuiCurveCtrl::build(ZuiTreeView* parent, ZuiPArray<ZuiPlug>* plugs) {
    return new ZuiCurveCtrl(parent, plugs, 0);
}

ZuiTreeView* ZuiCurveCtrl::buildVisible(ZuiTreeView* parent, ZuiPArray<ZuiPlug>* plugs) {
    return new ZuiCurveCtrl(parent, plugs, 1);
}

int ZuiCurveCtrl::getNthColMinWidth(int) {
    return 0;
}

void ZuiCurveCtrl::setNthColWidth(int, int) {}
