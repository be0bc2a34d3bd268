// The track row.
#include "ZuiTrackPCtrl.h"

#include "ZuxFrame.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <string>

// Builds one track's row and keeps it in step with the node. The name passes from the field's text
// through tfPlug to pPlug and on to the edited plug, while the visibility and the colours are tied
// to node plugs found from the track's name. Changes meet in notify(): a typed name is cleaned by
// rename(), a name changed elsewhere is only copied to the field, and a colour change stirs the
// visibility toggle. The m_syncing count keeps the writes made there from starting another round.
const ZuiName ZuiTrackPCtrl::plugnames[8] = {ZuiName("visible"), ZuiName("enable"),
                                             ZuiName("red"),     ZuiName("green"),
                                             ZuiName("blue"),    ZuiName("namePlug"),
                                             ZuiName("value"),   ZuiName("textFieldVal")};

ZUI_DEFINE_CLASS_NAME(ZuiTrackPCtrl, "ZuiTrackPCtrl", ZuiTreeView);

namespace {

// The row whose pop-up menu was opened; the tracker's commands read it.
[[maybe_unused]] ZuiPlug* const curPupParam =
    ZuiGlobals::def(ZuiName("gui._curPupParam"), static_cast<void*>(nullptr));

// The call runs while the library loads and puts the builder under the bare name "track"; the
// variable is there only to make it run.
[[maybe_unused]] const int trackRowRegistered =
    ZuiTweekReg::registerPCtrlFunc(ZuiName("track"), ZuiTrackPCtrl::buildPCtrl);

} // namespace

// m_first is read before any own plug is added, so it is the index of "visible", and tfPlug() is
// m_first + 6. The accessors and the types chosen below both rely on the order of plugnames: 0 and
// 1 are ints, 2 to 4 floats, 5 and 6 strings.
ZuiTrackPCtrl::ZuiTrackPCtrl(ZuiNode* node, ZuiPlug* plug) : m_first(getNbPlugs()), m_node(node) {
    for (int i = 0; i < 7; i++)
        addPlug(plugnames[i], i == 0 || i == 1 ? ZuiPlug::IntType
                              : i < 5          ? ZuiPlug::FloatType
                                               : ZuiPlug::StringType,
                ZuiPlug::Input);
    for (ZuiPlug* p : {redPlug(), greenPlug(), bluePlug()}) p->set(0.0f);
    // Notify comes on only after the colours are zeroed: notify() answers a colour change through
    // m_visToggle, which is not made yet.
    ZuiPlug::setFlag(ZuiPlug::Notify, 1, 0, {visiblePlug(), redPlug(), greenPlug(), bluePlug()});

    ZuiRowCol* row = titleRowCol();
    m_box = new ZuiRowCol(1);
    m_box->getPlug(ZuiPKeepSize)->set(1); // the swatch keeps its width
    m_box->getPlug(ZuiPFitW)->set(1);
    m_box->setSize(0, 0);
    m_label = new ZuiPCtrlButton;
    ZuxFrame::addLabel(row, plug->getName(), m_label);

    m_swatch = new ZuiColorToggle(ZuiName(), 0, 0, 0);
    m_swatch->getPlug(m_swatch->ownPlug(ZuiColorToggle::Option))->set(1);
    m_swatch->getPlug(ZuiPFitW)->set(1);
    m_swatch->setSize(20, m_swatch->height());
    m_box->addChild(m_swatch);

    // The prefix is the plug's text, not its name, which the label shows. With the text "track1"
    // the row looks up track1Visible, track1Red and so on, here and only once.
    const std::string track = plug->asString().text();
    m_visToggle = new ZuiToggle(false);
    m_visToggle->addState(ZuiName("ux/invisible.zui"), ZuiName("ux/invisible.focus.zui"), 1, ZuiName(), -1);
    m_visToggle->addState(ZuiName("ux/visible.zui"), ZuiName("ux/visible.focus.zui"), 1, ZuiName(), -1);
    m_visToggle->fitToContent();
    m_visToggle->getPlug(ZuiPFitW)->set(1);
    m_visToggle->getPlug(ZuiPFitH)->set(1);
    m_visToggle->setHelp("Set Track Visibility");
    if (ZuiPlug* visible = node ? node->getPlug((track + "Visible").c_str()) : nullptr)
        ZuxFrame::tie(m_visToggle->getPlug(ZuiPState), visible);
    m_box->addChild(m_visToggle);
    m_box->fitContent();
    row->addChild(m_box);

    m_field = new ZuiTrackTField(0, 0, 0);
    m_field->fitToContent();
    ZuiPlug* text = m_field->getPlug(ZuiPText);
    text->setFlag(ZuiPlug::Forward, 1);
    text->connect(tfPlug());
    // Set before Notify is turned on, so the name the track already has does not go through
    // rename() and its possible question.
    tfPlug()->set(ZuiName(track.c_str()));
    tfPlug()->setNotify(1);
    row->addChild(m_field);
    row->setSize(row->width(), m_field->height());
    row->getPlug(ZuiPFitH)->set(1);

    visiblePlug()->connect(m_visToggle->getPlug(ZuiPState));
    // The swatch shows the track's colour: it shares the node's colour plugs (it takes its
    // value from them, so that the node's saved form never names a widget).
    const char* const suffixes[] = {"Red", "Green", "Blue"};
    ZuiPlug* own[] = {redPlug(), greenPlug(), bluePlug()};
    for (int i = 0; i < 3; i++) {
        ZuiPlug* colour = node ? node->getPlug((track + suffixes[i]).c_str()) : nullptr;
        // Without the node's plug the swatch's part and the row's own plug both stay at 0,
        // unconnected.
        if (!colour) continue;
        ZuiPlug* swatch = m_swatch->getPlug(m_swatch->ownPlug(ZuiColorToggle::Red + i));
        swatch->set(colour->asFloat());
        ZuxFrame::tie(swatch, colour);
        ZuxFrame::tie(own[i], colour);
    }
    pPlug()->setFlag(ZuiPlug::Forward, 1);
    pPlug()->connect(plug);
    pPlug()->setNotify(1);
}

void ZuiTrackPCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiTrackPCtrl(node, plug);
}

void ZuiTrackPCtrl::rename() {
    std::string name = tfPlug()->asString().text();
    if (name.find('.') != std::string::npos) {
        ZuiEvSrc* src = static_cast<ZuiEvSrc*>(getPlug(ZuiPEvSrc)->asPtr());
        // The answer is the button's index, 0 for "Yes"; any other keeps the dots. "c. d" with
        // "No" becomes "c._d", as blanks are replaced below without asking.
        const int answer = ZuiModalWin::simpleModal(
            src, ZuiName("Warning"), ZuiName("Track Name can't contain a \".\"  Replace with a \"_\" ?"),
            "Yes", int(ZuiKeyReturn), "No", int('n'), nullptr);
        if (answer == 0)
            for (char& c : name)
                if (c == '.') c = '_';
    }
    for (char& c : name)
        if (c == ' ') c = '_';
    const ZuiName result(name.c_str());
    // The field gets the cleaned name through tfPlug and the edited plug through pPlug; m_syncing
    // is up meanwhile, so neither write leads back here.
    tfPlug()->set(result);
    pPlug()->set(result);
}

int ZuiTrackPCtrl::notify(ZuiPlug* p) {
    if (highlightLabel(p, m_label) || m_syncing) return ZuiTreeView::notify(p);
    m_syncing++;
    if (p == redPlug() || p == greenPlug() || p == bluePlug()) {
        // Everything tied to the track's visibility hears of the change and redraws.
        const int s = m_visToggle->state();
        // Flipping the state and putting it back (1, 0, 1 or 0, 1, 0) gives the listeners two
        // writes and leaves the value as it was.
        m_visToggle->setState(s ? 0 : 1);
        m_visToggle->setState(s);
    } else if (p == visiblePlug()) {
        if (ZuiWin* win = getTopWidgetParent()) win->damage();
    } else if (p == tfPlug()) {
        rename();
    } else if (p == pPlug()) {
        tfPlug()->set(pPlug()->asString());
    }
    m_syncing--;
    return ZuiTreeView::notify(p);
}

// The name field sits in the row outside both columns, so it is neither measured nor resized here.
int ZuiTrackPCtrl::getNthColMinWidth(int n) {
    return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
}

void ZuiTrackPCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}
