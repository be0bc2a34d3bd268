// The colour group control and its script registration.
#include "ZuiColorGrpCtrl.h"

#include "ZuiMath.h"
#include "ZuiPlug.h"

#include <string>

// Builds a control that shows one colour three ways, as red, green and blue plugs, as a single
// coordinate in a chosen colour space, and as editable texts, and keeps them in step. The
// constructor creates the plugs, gives them starting values, turns on notification, connects them
// to the node and then to the widgets. From then on changes arrive in notify, which lets either
// the channels or the coordinate lead and rewrites the rest. Those writes would notify again, so
// m_busy marks an update in progress and nested calls go straight to the base.
ZUI_DEFINE_CLASS_NAME(ZuiColorGrpCtrl, "ZuiColorGrpCtrl", ZuiPCtrlBase);

namespace {

// The spaces' radio buttons in the order the row shows them, with the letter each carries.
const struct {
    // Also the button's index in m_toggles and the value handed to setSpace, so row order and
    // numbering are independent.
    int space;
    char letter;
} spaceButtons[] = {
    {ZuiColorSpaces::Red, 'r'},        {ZuiColorSpaces::Green, 'g'},
    {ZuiColorSpaces::Blue, 'b'},       {ZuiColorSpaces::Hue, 'h'},
    {ZuiColorSpaces::Saturation, 's'}, {ZuiColorSpaces::Average, 'v'},
    {ZuiColorSpaces::Balance, 't'},    {ZuiColorSpaces::Magenta, 'm'},
};

// A drag moves the coordinate by this much per motion step.
const float dragStepSize = 0.01f;

} // namespace

extern "C" void registerGBFunc(const char* a1) {
    ZuiColorGrpCtrl::registerBuilder("registerGBFunc", a1, ZuiColorGrpCtrl::build);
}

// A group of another shape gets its tree back unchanged; otherwise the new control is returned in
// its place.
ZuiTreeView* ZuiColorGrpCtrl::build(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs) {
    // The control takes over the group's three rows (children 1 to 3, after the title).
    if (!tree || !plugs || plugs->getCount() != 3 || tree->widgetCount() < 4) return tree;
    return new ZuiColorGrpCtrl(tree, plugs);
}

ZuiColorGrpCtrl::ZuiColorGrpCtrl(ZuiTreeView* tree, ZuiPArray<ZuiPlug>* plugs)
    : ZuiGrpCtrlBase(tree), m_toggles(), m_fields() {
    const ZuiId F = ZuiPlug::FloatType, S = ZuiPlug::StringType;
    m_red = makePlug("red", F);
    m_green = makePlug("green", F);
    m_blue = makePlug("blue", F);
    m_space1 = makePlug("mySpace1", F);
    m_space2 = makePlug("mySpace2", F);
    m_space3 = makePlug("mySpace3", F);
    m_text1 = makePlug("text1", S);
    m_text2 = makePlug("text2", S);
    m_text3 = makePlug("text3", S);
    m_text4 = makePlug("text4", S);
    m_sliderText = makePlug("slidertext", S);
    m_gain = makePlug("gain", ZuiPlug::IntType);
    showChannels();
    setSpace(Red);
    float x;
    RGB2MySpace(&x, m_red->asFloat(), m_green->asFloat(), m_blue->asFloat());
    m_sliderText->set(textOf(m_red));
    m_space1->set(textOf(m_red));
    for (ZuiPlug* p : {m_red, m_green, m_blue, m_space1, m_space2, m_space3, m_text1, m_text2,
                       m_text3, m_text4, m_sliderText, m_gain})
        p->setNotify(1);

    // Connecting copies the node's values, and their notifications show the node's colour.
    m_red->connect((*plugs)[0]);
    m_green->connect((*plugs)[1]);
    m_blue->connect((*plugs)[2]);
    // Fetched by position now, before the rows are added to the new sub-tree further down.
    ZuiWidget* rows[3] = {tree->widgetAt(1), tree->widgetAt(2), tree->widgetAt(3)};

    for (const auto& b : spaceButtons) {
        // For the letter h the first picture is ux/radio/radio_slider_h.off.zui.
        const std::string stem = std::string("ux/radio/radio_slider_") + b.letter;
        m_toggles[b.space] = pictureToggle((stem + ".off.zui").c_str(), (stem + ".off.focus.zui").c_str(),
                                           (stem + ".on.zui").c_str(), (stem + ".on.focus.zui").c_str());
        // Red is the hub: joining every other button to it makes the eight one radio group.
        if (b.space != Red) zuiRadioPlug(m_toggles[b.space])->connect(zuiRadioPlug(m_toggles[Red]));
    }

    for (ZuiTField*& f : m_fields) f = new ZuiTField(0, 0, 0);
    m_swatch = new ZuiColorToggle(ZuiName(), 1, 0, 0);
    m_swatch->getPlug(m_swatch->ownPlug(ZuiColorToggle::Red))->connect(m_red);
    m_swatch->getPlug(m_swatch->ownPlug(ZuiColorToggle::Green))->connect(m_green);
    m_swatch->getPlug(m_swatch->ownPlug(ZuiColorToggle::Blue))->connect(m_blue);
    // The new swatch is not yet in a title row here, so the search cannot meet it and join it to
    // itself.
    joinSwatches(tree);
    m_slider = new ZuiSlider;

    layoutTitle({m_swatch, m_fields[0], m_fields[1], m_fields[2], m_fields[3]}, m_swatch);

    ZuiRowCol* spaceRow = new ZuiRowCol(1);
    for (const auto& b : spaceButtons) spaceRow->addChild(m_toggles[b.space]);
    spaceRow->addChild(m_fields[4]);
    spaceRow->addChild(m_slider);
    spaceRow->fitContent();
    spaceRow->fitToContent();
    ZuiTreeView* spaces = new ZuiTreeView(spaceRow, 1, 4, 0, nullptr, 1);
    addChild(spaces);
    for (ZuiWidget* row : rows) spaces->addChild(row);

    // A change of the group's choice reaches notify as m_gain. Connected only once the toggles
    // exist, because that branch reads all eight.
    m_gain->connect(zuiRadioPlug(m_toggles[Red]));
    m_slider->valuePlug()->connect(m_space1);
    m_fields[0]->getPlug(ZuiPText)->connect(m_text1);
    m_fields[1]->getPlug(ZuiPText)->connect(m_text2);
    m_fields[2]->getPlug(ZuiPText)->connect(m_text3);
    m_fields[4]->getPlug(ZuiPText)->connect(m_sliderText);
}

// The panel's colour groups share one radio group of swatches: the new swatch joins those of
// the first group found, among the panel's rows, whose title row holds any.
void ZuiColorGrpCtrl::joinSwatches(ZuiTreeView* tree) {
    ZuiNode* panel = tree;
    while (panel && !dynamic_cast<ZuiTweek*>(panel)) panel = panel->getParent();
    if (!panel) return;
    for (ZuiNode* c : panel->getChildren()) {
        ZuiTreeView* view = dynamic_cast<ZuiTreeView*>(c);
        ZuiWidget* title = view ? view->title() : nullptr;
        if (!title) continue;
        bool found = false;
        for (ZuiNode* k : title->getChildren())
            if (ZuiColorToggle* other = dynamic_cast<ZuiColorToggle*>(k)) {
                zuiRadioPlug(m_swatch)->connect(zuiRadioPlug(other));
                found = true;
            }
        // Tested after the inner loop, so the swatch joins every swatch of that title before the
        // search ends.
        if (found) return;
    }
}

void ZuiColorGrpCtrl::roundedChannels(float& r, float& g, float& b) {
    r = ZuiRound(m_red->asFloat(), 4);
    g = ZuiRound(m_green->asFloat(), 4);
    b = ZuiRound(m_blue->asFloat(), 4);
}

void ZuiColorGrpCtrl::showChannels() {
    m_text1->set(textOf(m_red));
    m_text2->set(textOf(m_green));
    m_text3->set(textOf(m_blue));
}

// The channels lead: the coordinate is computed from their rounded values, while the channel plugs
// themselves are left as they are, so a typed expression survives.
void ZuiColorGrpCtrl::followChannels() {
    float r, g, b, x;
    roundedChannels(r, g, b);
    RGB2MySpace(&x, r, g, b);
    showChannels();
    m_space1->set(x);
    m_sliderText->set(textOf(m_space1));
}

void ZuiColorGrpCtrl::followCoordinate() {
    const float x = m_space1->asFloat();
    float r, g, b;
    roundedChannels(r, g, b);
    // One coordinate cannot fix three channels, so r, g and b go in holding the current colour and
    // come out changed.
    mySpace2RGB(&r, &g, &b, x);
    m_red->set(r);
    m_green->set(g);
    m_blue->set(b);
    showChannels();
    m_sliderText->set(textOf(m_space1));
}

int ZuiColorGrpCtrl::notify(ZuiPlug* p) {
    if (m_busy || !p) return ZuiGrpCtrlBase::notify(p);
    m_busy = 1;
    if (p == m_sliderText) {
        m_space1->set(m_sliderText->asString());
        followCoordinate();
    } else if (p == m_gain) {
        // The toggles are listed by space number, so the position returned is the space itself. A
        // negative answer keeps the current space.
        const int chosen = radioChoice({m_toggles[0], m_toggles[1], m_toggles[2], m_toggles[3],
                                        m_toggles[4], m_toggles[5], m_toggles[6], m_toggles[7]});
        if (chosen >= 0) setSpace(chosen);
        float r, g, b, x;
        roundedChannels(r, g, b);
        RGB2MySpace(&x, r, g, b);
        // The colour passes through the new space: it comes back rounded, texts refreshed
        // (also when the coordinate happens to keep its value).
        m_space1->set(x);
        followCoordinate();
    } else if (p == m_text1 || p == m_text2 || p == m_text3) {
        // A typed expression stays an expression.
        m_red->set(m_text1->asString());
        m_blue->set(m_text3->asString());
        m_green->set(m_text2->asString());
        followChannels();
    } else if (p == m_red || p == m_green || p == m_blue) {
        followChannels();
    } else if (p == m_space1) {
        followCoordinate();
    }
    // Every branch must reach this line, or later changes would no longer be followed.
    m_busy = 0;
    return ZuiGrpCtrlBase::notify(p);
}

// Looks up by the letter in spaceButtons, so 'v' gives the Average button; an unlisted letter
// gives null.
ZuiToggle* ZuiColorGrpCtrl::letterToggle(int letter) {
    for (const auto& b : spaceButtons)
        if (b.letter == letter) return m_toggles[b.space];
    return nullptr;
}

// The coordinate moves; notify carries the colour along.
void ZuiColorGrpCtrl::dragStep(int direction) {
    // From 0.50, a direction of -1 gives about 0.49 and 2 gives about 0.52.
    m_space1->set(m_space1->asFloat() + float(direction) * dragStepSize);
}
