// The node-name row.
#include "ZuiNodeNamePCtrl.h"

#include "ZuxFrame.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

// Edits a plug that holds a node's name, and looks up that node when the button is pressed. The
// field's text is tied to the plug, so typing needs no further code here. The button calls
// nodeNameCB, which searches the current script for the name, climbs from the row to the panel
// around it, and writes the node found into global plugs. Those plugs are looked up or defined
// while the library loads.
ZUI_DEFINE_CLASS_NAME(ZuiNodeNamePCtrl, "ZuiNodeNamePCtrl", ZuiRowCol);

namespace {

ZuiPlug* const currentScript =
    ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1);
// Defined with no node, unless the interface already points them at one: a plug-in that links
// this library may load while a viewer or a panel shows a node.
ZuiPlug* defineNodeSetting(const char* key) {
    if (ZuiPlug* p = ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 0)) return p;
    return ZuiGlobals::def(ZuiName(key), static_cast<void*>(nullptr));
}
ZuiPlug* const viewedNode = defineNodeSetting("gui._viewedNode");
ZuiPlug* const tweakedNode = defineNodeSetting("gui._tweakedNode");
ZuiPlug* const tweakedNode2 = defineNodeSetting("gui._tweakedNode2");

[[maybe_unused]] const int nodeNameRowRegistered =
    ZuiTweekReg::registerPCtrlFunc(ZuiName("InputPCtrl"), ZuiNodeNamePCtrl::buildPCtrl);

} // namespace

ZuiNodeNamePCtrl::ZuiNodeNamePCtrl(ZuiNode* node, ZuiPlug* plug) {
    // The node may be null, which leaves the name empty; the plug may not. Name and path are taken
    // once, and nothing in this class renews them.
    m_nodeName = node ? node->getName() : ZuiName();
    m_plugPath = plug->getFullName();
    ZuiRowCol* row = titleRowCol();
    m_label = ZuxFrame::addLabel(row, plug->getName());
    m_box = ZuxFrame::addBox(row);
    // The row passes itself as the callback's data, which is what allows the cast in nodeNameCB.
    m_view = ZuxFrame::iconButton(nodeNameCB, this, "NodeName", "ux/view_input.zui",
                                  "ux/view_input.focus.zui", "ux/view_input.down.zui");
    m_box->addChild(m_view);
    m_box->fitContent();
    m_field = new ZuiTField(0, 0, 0);
    m_field->fitToContent();
    ZuiPlug* text = m_field->getPlug(ZuiPText);
    text->setFlag(ZuiPlug::Forward, 1);
    ZuxFrame::tie(text, plug);
    row->addChild(m_field);
    row->setSize(row->width(), m_field->height());
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiNodeNamePCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiNodeNamePCtrl(node, plug);
}

void ZuiNodeNamePCtrl::nodeNameCB(void* data, int state) {
    ZuiNodeNamePCtrl* row = static_cast<ZuiNodeNamePCtrl*>(data);
    ZuiNode* script = static_cast<ZuiNode*>(currentScript->asPtr());
    ZuiNode* found = script ? script->getChild(row->m_field->text()) : nullptr;
    ZuiTweek* panel = nullptr;
    // Starts at the row's parent and stops at the nearest ZuiTweek, or leaves panel null at the
    // top of the tree.
    for (ZuiNode* p = row->getParent(); p && !panel; p = p->getParent()) panel = dynamic_cast<ZuiTweek*>(p);
    // An unknown name, a row outside a panel or a node without output ends here, before any global
    // plug is changed.
    if (!found || !panel || !found->getOutput()) return;
    if (state & 0x2000) {
        // The panel's own node tells which window it belongs to. If both settings hold that node,
        // only the first is moved.
        if (panel->node() == tweakedNode->asPtr())
            tweakedNode->set(static_cast<void*>(found));
        else if (panel->node() == tweakedNode2->asPtr())
            tweakedNode2->set(static_cast<void*>(found));
    }
    // Reached with or without the state bit, so the viewer follows on each successful press.
    viewedNode->set(static_cast<void*>(found));
}

int ZuiNodeNamePCtrl::notify(ZuiPlug* p) {
    highlightLabel(p, m_label);
    return ZuiTreeView::notify(p);
}

int ZuiNodeNamePCtrl::getNthColMinWidth(int n) {
    return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
}

void ZuiNodeNamePCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}
