// The curve views: a container (ZuiCEView) holding a curve editor (ZuiCurveEditor) that keeps
// the plugs it shows, their curves and which of them start hidden.
#include "zuui.h"

#include "ZuiCurveManager.h"
#include "ZuiPlug.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiCurveEditor, "ZuiCurveEditor", ZuiWidget);
ZUI_DEFINE_NODE_CLASS(ZuiCEView, "ZuiCEView", ZuiContainer);

ZuiCurveEditor::ZuiCurveEditor() {
    beginOwnPlugs();
    addProp("mode", 0);
    addProp("timeBased", 0);
    addPropPtr("plugs", false);
}

void ZuiCurveEditor::hideCurve(ZuiPlug* plug) {
    if (plug && !isHidden(plug)) m_hidden.push_back(plug);
}

bool ZuiCurveEditor::isHidden(const ZuiPlug* plug) const {
    return std::find(m_hidden.begin(), m_hidden.end(), plug) != m_hidden.end();
}

std::vector<std::pair<ZuiPlug*, ZuiCurve*>> ZuiCurveEditor::curves() {
    std::vector<std::pair<ZuiPlug*, ZuiCurve*>> out;
    if (ZuiPArray<ZuiPlug>* list = plugList())
        for (ZuiPlug* p : *list) out.emplace_back(p, p ? ZuiCurveManager::getCurve(p, 0) : nullptr);
    return out;
}

ZuiCEView::ZuiCEView(int kind, int direction) {
    beginOwnPlugs();
    addProp("kind", 0)->set(kind);
    addProp("direction", 0)->set(direction);
    addReserved(10);
    addPropPtr("plugs", false);
    m_editor = new ZuiCurveEditor;
    addChild(m_editor);
    m_editor->plugListPlug()->connect(plugListPlug());
}

// The editor fills the view.
void ZuiCEView::layout() {
    if (ZuiWidget::isLive(m_editor) && m_editor->getParent() == this)
        m_editor->setGeometry(0, 0, width(), height());
}
