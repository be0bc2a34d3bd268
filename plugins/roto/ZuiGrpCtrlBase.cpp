// The frame of the roto plug-in's group controls: the group button, the own plugs, picture
// toggles, the title row and the keyboard drag.
#include "ZuiGrpCtrlBase.h"

#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <cctype>

namespace {

// The group button's style word.
const int groupButtonStyle = 192;

} // namespace

ZuiGrpCtrlBase::ZuiGrpCtrlBase(ZuiTreeView* tree) {
    m_button = new ZuiButton;
    m_button->getPlug(ZuiPStyle)->set(groupButtonStyle);
    if (ZuiPlug* title = tree ? tree->getPlug("title") : nullptr)
        m_button->setLabel(title->asString().text());
}

ZuiName ZuiGrpCtrlBase::textOf(ZuiPlug* p) {
    return p->getType() == ZuiPlug::StringType ? p->asString() : p->asExpr();
}

void ZuiGrpCtrlBase::registerBuilder(const char* caller, const char* name,
                                     ZuiControlGroup::Builder fn) {
    if (!name || !*name) {
        ZuiSys::error("%W%s: a group needs a name\n", caller);
        return;
    }
    ZuiControlGroup::registerGroupBuilderFunc(ZuiName(name), fn);
}

ZuiPlug* ZuiGrpCtrlBase::makePlug(const char* name, ZuiId type) {
    return addPlug(ZuiName(name), type, ZuiPlug::Input, 0, 0);
}

ZuiToggle* ZuiGrpCtrlBase::pictureToggle(const char* off, const char* offFocus, const char* on,
                                         const char* onFocus) {
    ZuiToggle* t = new ZuiToggle(false);
    t->addState(ZuiName(off), ZuiName(offFocus), 1, ZuiName(), -1);
    t->addState(ZuiName(on), ZuiName(onFocus), 1, ZuiName(), -1);
    t->getPlug(ZuiPFitW)->set(1);
    t->getPlug(ZuiPFitH)->set(1);
    t->fitToContent();
    return t;
}

void ZuiGrpCtrlBase::layoutTitle(std::initializer_list<ZuiWidget*> widgets, ZuiWidget* alsoFit) {
    ZuiRowCol* row = titleRowCol();
    row->getPlug(ZuiPHorizontal)->set(1);
    row->addChild(m_button);
    for (ZuiWidget* w : widgets) row->addChild(w);
    row->fitContent();
    if (alsoFit) alsoFit->fitToContent();
    m_button->getPlug(ZuiPFitW)->set(1);
    m_button->getPlug(ZuiPFitH)->set(1);
    m_button->fitToContent();
    row->fitToContent();
}

int ZuiGrpCtrlBase::radioChoice(std::initializer_list<ZuiToggle*> toggles) {
    int choice = -1, k = 0;
    for (ZuiToggle* t : toggles) {
        const int shared = t->getPlug(ZuiPRadio)->asInt();
        if (shared != 0 && t->radioId() == shared) choice = k;
        k++;
    }
    return choice;
}

// The button's content is measured, not fitted: asking for column 1 after column 0 was set
// must not undo the width the panel gave it.
int ZuiGrpCtrlBase::getNthColMinWidth(int n) {
    if (n > 1) return 0;
    int w, h;
    m_button->preferredSize(w, h);
    return w;
}

void ZuiGrpCtrlBase::setNthColWidth(int n, int w) {
    if (n == 0) m_button->setSize(w, m_button->height());
}

int ZuiGrpCtrlBase::event(ZuiMsg* msg) {
    switch (msg->type) {
    case ZuiMsg::KeyPress: {
        const int k = msg->key();
        const int letter = k >= 0 && k < 128 ? std::tolower(k) : -1;
        if (letter >= 0 && letterToggle(letter)) {
            m_heldKey = letter;
            msg->handled = 1;
        }
        break;
    }
    case ZuiMsg::KeyRelease:
        if (m_heldKey >= 0) {
            m_heldKey = -1;
            msg->handled = 1;
        }
        break;
    case ZuiMsg::ButtonPress:
        // A drag needs a letter: a press without one is the widgets' own.
        if (m_heldKey >= 0) {
            // Steps count from the press: a drag moves the way the pointer goes from where
            // it began.
            m_dragging = 1;
            m_lastX = msg->x;
            letterToggle(m_heldKey)->setState(1);
            msg->handled = 1;
            ZuiUpdater::beginInteraction();
        }
        break;
    case ZuiMsg::ButtonRelease:
        if (m_dragging) {
            m_dragging = 0;
            m_heldKey = -1;
            msg->handled = 1;
            ZuiUpdater::endInteraction();
        }
        break;
    case ZuiMsg::Motion:
        if (m_heldKey >= 0 && m_dragging) {
            if (m_lastX != msg->x) dragStep(m_lastX < msg->x ? 1 : -1);
            m_lastX = msg->x;
            msg->handled = 1;
            ZuiUpdater::pulseInteraction();
        }
        break;
    default:
        break;
    }
    return ZuiPCtrlBase::event(msg);
}
