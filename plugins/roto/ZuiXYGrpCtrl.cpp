// The XY pair group control, its script registration and its registration under "xy".
#include "ZuiXYGrpCtrl.h"

#include "ZuiPlug.h"

#include <cmath>
#include <cstdio>

// Edits a pair of integer plugs as two text fields with a three-way choice of x, y or both locked
// in proportion. Node values arrive in m_xPos and m_yPos, and notify() passes them through
// follow() to the text plugs that the fields are connected to; typed text takes the opposite way.
// m_busy is raised around every such update, because each set can notify this control again.
ZUI_DEFINE_CLASS_NAME(ZuiXYGrpCtrl, "ZuiXYGrpCtrl", ZuiPCtrlBase);

namespace {

// The constant exists for its initialiser, which registers the builder when the program's static
// objects are set up.
[[maybe_unused]] const int fixedGroup =
    ZuiControlGroup::registerGroupBuilderFunc(ZuiName("xy"), ZuiXYGrpCtrl::build);

// A lock ratio that cannot be kept (a division by a value 0 when the lock was chosen) is 1:
// the values then move together.
float lockRatio(float r) {
    return std::isfinite(r) ? r : 1.0f;
}

} // namespace

// C linkage keeps the function's name unmangled.
extern "C" void registerXYFunc(const char* a1) {
    ZuiXYGrpCtrl::registerBuilder("registerXYFunc", a1, ZuiXYGrpCtrl::build);
}

// A group that does not fit gets its tree back unchanged, so it keeps its ordinary rows.
ZuiTreeView* ZuiXYGrpCtrl::build(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs) {
    // The control takes over the group's two rows (children 1 and 2, after the title).
    if (!tree || !plugs || plugs->getCount() != 2 || tree->widgetCount() < 3) return tree;
    for (ZuiPlug* p : *plugs)
        if (p->getType() != ZuiPlug::IntType) return tree;
    return new ZuiXYGrpCtrl(tree, plugs);
}

ZuiXYGrpCtrl::ZuiXYGrpCtrl(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs) : ZuiGrpCtrlBase(tree) {
    const ZuiId I = ZuiPlug::IntType, S = ZuiPlug::StringType;
    m_xPos = makePlug("xPos", I);
    m_yPos = makePlug("yPos", I);
    m_space1 = makePlug("mySpace1", ZuiPlug::FloatType);
    m_text1 = makePlug("text1", S);
    m_text2 = makePlug("text2", S);
    m_sliderText = makePlug("slidertext", S);
    m_gain = makePlug("gain", I);
    // Fills the texts before notification is switched on for these plugs.
    showValues();
    for (ZuiPlug* p : {m_xPos, m_yPos, m_space1, m_text1, m_text2, m_sliderText, m_gain})
        p->setNotify(1);

    // Connecting copies the node's values, and their notifications refresh the texts.
    m_xPos->connect((*plugs)[0]);
    m_yPos->connect((*plugs)[1]);
    // Both rows are fetched before either is added to this control, so moving the first cannot
    // shift the index used for the second.
    ZuiWidget* rows[2] = {tree->widgetAt(1), tree->widgetAt(2)};

    m_toggles[ModeX] = pictureToggle("ux/radio/xy_control.x.zui", "ux/radio/xy_control.x.zui",
                                     "ux/radio/xy_control.x.down.focus.zui",
                                     "ux/radio/xy_control.x.down.focus.zui");
    m_toggles[ModeY] = pictureToggle("ux/radio/xy_control.y.zui", "ux/radio/xy_control.y.zui",
                                     "ux/radio/xy_control.y.down.focus.zui",
                                     "ux/radio/xy_control.y.down.focus.zui");
    m_toggles[ModeXY] = pictureToggle("ux/radio/xy_control.zui", "ux/radio/xy_control.focus.zui",
                                      "ux/radio/xy_control.down.zui",
                                      "ux/radio/xy_control.down.focus.zui");
    // Joins the three toggles' radio plugs through the one of ModeX, so they act as a single
    // choice.
    zuiRadioPlug(m_toggles[ModeXY])->connect(zuiRadioPlug(m_toggles[ModeX]));
    zuiRadioPlug(m_toggles[ModeY])->connect(zuiRadioPlug(m_toggles[ModeX]));

    for (ZuiTField*& f : m_fields) f = new ZuiTField(0, 0, 0);
    layoutTitle({m_toggles[ModeX], m_toggles[ModeY], m_toggles[ModeXY], m_fields[0], m_fields[1]});
    for (ZuiWidget* row : rows) addChild(row);

    // Any change of the choice reaches notify() as a change of m_gain. This comes after the
    // toggles are made because notify() hands all three to radioChoice().
    m_gain->connect(zuiRadioPlug(m_toggles[ModeXY]));
    m_fields[0]->getPlug(ZuiPText)->connect(m_text1);
    m_fields[1]->getPlug(ZuiPText)->connect(m_text2);
}

void ZuiXYGrpCtrl::showValues() {
    m_text1->set(textOf(m_xPos));
    m_text2->set(textOf(m_yPos));
}

// In the lock the other value follows (an int plug set from a float truncates); the texts
// show both.
void ZuiXYGrpCtrl::follow(bool firstChanged) {
    // The ratios stay as they were when the lock was chosen, so truncation does not build up. With
    // x 100 and y 50 locked, x = 101 gives 50.5, stored as 50, and x = 102 gives 51. Callers raise
    // m_busy first: otherwise setting y to 50 could come back as a change of y and pull x from 101
    // to 100.
    if (m_mode == ModeXY) {
        float x = m_xPos->asFloat(), y = m_yPos->asFloat();
        if (firstChanged)
            y = x * m_yOverX;
        else
            x = y * m_xOverY;
        m_xPos->set(x);
        m_yPos->set(y);
    }
    showValues();
}

int ZuiXYGrpCtrl::notify(ZuiPlug* p) {
    if (m_busy || !p) return ZuiGrpCtrlBase::notify(p);
    if (p == m_gain) {
        const int chosen = radioChoice({m_toggles[ModeX], m_toggles[ModeY], m_toggles[ModeXY]});
        // A negative result means no choice, and the previous mode stays.
        if (chosen >= 0) m_mode = chosen;
        if (chosen == ModeXY) {
            const float x = m_xPos->asFloat(), y = m_yPos->asFloat();
            // With x 40 and y 0, x / y is infinite and becomes 1, while y / x is 0 and is replaced
            // by 1 below.
            m_xOverY = lockRatio(x / y);
            m_yOverX = lockRatio(y / x);
            // A second value 0 would hold the second value at 0.
            if (m_yOverX == 0) m_yOverX = 1;
            std::printf("aspect %f\n", double(m_yOverX));
            std::fflush(stdout);
        }
    } else if (p == m_text1 || p == m_text2) {
        m_busy = 1;
        // Both texts are read back whichever was edited; the edited one then leads in follow(),
        // which also rewrites the texts from the stored integers.
        m_xPos->set(m_text1->asString());
        m_yPos->set(m_text2->asString());
        follow(p == m_text1);
        m_busy = 0;
    } else if (p == m_xPos || p == m_yPos) {
        m_busy = 1;
        follow(p == m_xPos);
        m_busy = 0;
    }
    return ZuiGrpCtrlBase::notify(p);
}

ZuiToggle* ZuiXYGrpCtrl::letterToggle(int letter) {
    switch (letter) {
    case 'x': return m_toggles[ModeX];
    case 'y': return m_toggles[ModeY];
    case 'v': return m_toggles[ModeXY];
    default: return nullptr;
    }
}

// In the lock x takes the step and y is derived from it, so only ModeY moves y directly. m_busy
// keeps notify() from applying the ratio a second time, which is why showValues() is called here.
void ZuiXYGrpCtrl::dragStep(int direction) {
    float x = m_xPos->asFloat(), y = m_yPos->asFloat();
    if (m_mode == ModeY)
        y += float(direction);
    else
        x += float(direction);
    m_busy = 1;
    if (m_mode == ModeXY) y = x * m_yOverX;
    m_xPos->set(x);
    m_yPos->set(y);
    showValues();
    m_busy = 0;
}
