// The deck panel: the widgets a deck control puts into its viewer's control bar, in the bar's
// order (the view toggle, the capture-state indicator, the distributed-render label and
// toggle of VTROut, the twelve transport toggles, the jog and shuttle row, the timecode
// field, the channel toggles, the tape and local row, the record-inhibit and servo
// indicators, the action buttons, two progress bars and the "(No VTR detected)" label), which
// of them show in each view, and their deletion. Every toggle and indicator shares its value
// with a plug of the control; the panel holds no logic of its own.
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiVideoHardware.h"

#include "ZuiPlug.h"

#include <string>
#include <vector>

namespace {

// One state of a toggle: the image shown normally and the one shown with focus. Its position in
// the list given to makeToggle is the plug value that selects it, so reordering a list changes
// what a value shows.
struct Images {
    std::string normal, focus;
};

// A toggle made off, sharing its state with `value` (connected before the states are added, so
// that the state the value selects shows at once), with its image states and fitted.
ZuiToggle* makeToggle(ZuiPlug* value, const std::vector<Images>& states, bool displayOnly) {
    ZuiToggle* t = new ZuiToggle(false);
    if (displayOnly) t->getPlug(ZuiPDisplayOnly)->set(1);
    if (value) t->getPlug(ZuiPState)->connect(value);
    for (const Images& i : states)
        t->addState(ZuiName(i.normal.c_str()), ZuiName(i.focus.c_str()), 1, ZuiName(), -1);
    t->fitToContent();
    return t;
}

// Image states whose focus image is the normal one.
std::vector<Images> same(std::initializer_list<const char*> names) {
    // Each name serves for both images and is copied into strings of its own, so the list passed
    // in may be a temporary.
    std::vector<Images> out;
    for (const char* n : names) out.push_back({n, n});
    return out;
}

// "<stem>.off.zui" and "<stem>.on.zui", each with its ".focus" image.
std::vector<Images> offOn(const std::string& stem) {
    // Off comes first, so it belongs to value 0 and on to value 1. The stem "vtr/grab_v" gives
    // vtr/grab_v.off.zui for 0 and vtr/grab_v.on.zui for 1.
    return {{stem + ".off.zui", stem + ".off.focus.zui"}, {stem + ".on.zui", stem + ".on.focus.zui"}};
}

// A label (press 0) or an action button, fitted to its label.
ZuiButton* makeButton(const char* label, ZuiButton::Callback fn, void* data) {
    ZuiButton* b = new ZuiButton;
    b->setLabel(label);
    // The missing callback is what makes this a label.
    if (!fn) b->getPlug(ZuiPPress)->set(0);
    b->setCallback(fn, data);
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPFitH)->set(1);
    b->fitToContent();
    return b;
}

// The row becomes the handle for both widgets: the callers keep no field for them, and
// deleteControls deletes just the row.
ZuiRowCol* makeRow(ZuiWidget* first, ZuiWidget* second) {
    ZuiRowCol* row = new ZuiRowCol(1);
    row->addChild(first);
    row->addChild(second);
    row->getPlug(ZuiPFitW)->set(1);
    row->fitContent();
    return row;
}

ZuiProgressBar* makeProgressBar(int width) {
    ZuiProgressBar* bar = new ZuiProgressBar;
    bar->getPlug(ZuiPWidth)->set(width);
    bar->getPlug(ZuiPFitW)->set(1);
    bar->fitToContent();
    return bar;
}

// Takes the field by reference so that it ends up null, which makes a second call harmless. The
// isLive test covers a widget that was already destroyed elsewhere while the field still pointed
// to it.
template <class W> void deleteWidget(W*& w) {
    if (w && ZuiWidget::isLive(w)) delete w;
    w = nullptr;
}

} // namespace

// Widgets reach the bar in the order of the add calls, so moving a block here moves it on screen.
// When the viewer is not the current one, the return comes before any deletion and an existing
// panel stays as it is.
void ZuiDeckControl::createControlPanel() {
    ZuiViewer* v = viewer();
    ZuiViewCtrl* bar = viewCtrl();
    if (!v || !bar || zuiDeckSettings().currentViewer->asPtr() != static_cast<void*>(static_cast<ZuiWidget*>(v)))
        return;
    // A panel made again replaces the earlier one: each widget has one owner.
    deleteControls();
    // deleteControls leaves the view toggle alone, so it has to go separately before its field is
    // overwritten below.
    deleteViewToggle();
    // For most widgets this visibility is provisional, since updateButtonsVisible decides at the
    // end. It never touches the view toggle or the distributed pair, so for those the value given
    // here stands.
    auto add = [&](ZuiWidget* w, bool visible) {
        w->setVisible(visible ? 1 : 0);
        bar->addControl(w);
    };

    _viewToggle = makeToggle(_viewStatePlug,
                             {{"vtr/diskvid.vid.zui", "vtr/diskvid.vid.focus.zui"},
                              {"vtr/diskvid.disk.zui", "vtr/diskvid.disk.focus.zui"}},
                             false);
    add(_viewToggle, true);
    // Eleven images for the values 0 to 10. Activities have an off and on pair: capturing is 2 and
    // 3, recording 4 and 5, cueing 6 and 7, preroll 8 and 9. Value 10 is captured.
    _captureStateToggle = makeToggle(
        _captureStatePlug,
        same({"vtr/waiting.off.zui", "vtr/uncaptured.off.zui", "vtr/capturing.off.zui", "vtr/capturing.on.zui",
              "vtr/recording.off.zui", "vtr/recording.on.zui", "vtr/cueing.off.zui", "vtr/cueing.on.zui",
              "vtr/preroll.off.zui", "vtr/preroll.on.zui", "vtr/captured.on.zui"}),
        true);
    add(_captureStateToggle, false);
    // For a VTRIn node these fields stay null, which the show and delete helpers accept.
    if (_vtrOut) {
        _distributedLabel = makeButton(" Distributed", nullptr, nullptr);
        add(_distributedLabel, true);
        _distributedToggle = makeToggle(
            _distRenderPlug, {{"ux/off.zui", "ux/off.focus.zui"}, {"ux/on.zui", "ux/on.focus.zui"}}, false);
        add(_distributedToggle, true);
    }
    addVtrControls();
    if (_vtrIn) {
        // The button keeps the bare pointer to this control as its callback data, so it must not
        // outlive the control. The same holds for the other action buttons.
        _purgeButton = makeButton("Purge", purgeStatic, this);
        add(_purgeButton, false);
        _captureButton = makeButton("Capture", captureStatic, this);
        add(_captureButton, false);
    }
    if (_vtrOut) {
        _recordButton = makeButton("Record", recordStatic, this);
        add(_recordButton, false);
        _renderButton = makeButton("Render", renderStatic, this);
        add(_renderButton, false);
        _saveSequenceButton = makeButton("Save Sequence", saveSequenceStatic, this);
        add(_saveSequenceButton, false);
    }
    _progressBar = makeProgressBar(420);
    add(_progressBar, false);
    _progressBar2 = makeProgressBar(200);
    _progressBar2->prop(5)->set(int(0x542819FF));
    // This value is above 0x7FFFFFFF, so the cast turns it into a negative int with the same 32
    // bits.
    _progressBar2->prop(6)->set(int(0x8E6B11FF));
    add(_progressBar2, false);
    _noVtrLabel = makeButton("(No VTR detected)", nullptr, nullptr);
    add(_noVtrLabel, false);
    updateButtonsVisible();
}

// Adds the transport part of the panel, with everything hidden until updateButtonsVisible runs. It
// overwrites the widget fields without deleting what they held, so deleteControls must have run
// before.
void ZuiDeckControl::addVtrControls() {
    ZuiViewCtrl* bar = viewCtrl();
    if (!bar) return;
    auto add = [&](ZuiWidget* w) {
        w->setVisible(0);
        bar->addControl(w);
    };
    for (int k = 0; k < _numButtons; k++) {
        // An icon base of "abc" gives vtr/abc.zui for value 0 and vtr/abc.down.zui for value 1.
        // The index k ties together the table row, the plug and the toggle.
        const std::string b = std::string("vtr/") + _buttons[k].icon;
        ZuiToggle* t = makeToggle(_buttonPlugs[k],
                                  {{b + ".zui", b + ".focus.zui"}, {b + ".down.zui", b + ".down.focus.zui"}},
                                  _buttons[k].flagB != 0);
        t->setHelp(_buttons[k].tip);
        add(t);
        _buttonToggles[k] = t;
    }
    ZuiToggle* shuttle = makeToggle(_shuttlePlug, same({"vtr/shuttle.off.zui", "vtr/shuttle.on.zui"}), true);
    ZuiToggle* jog = makeToggle(_jogPlug, same({"vtr/jog.off.zui", "vtr/jog.on.zui"}), true);
    _jogShuttleRow = makeRow(jog, shuttle);
    add(_jogShuttleRow);

    _timecodeField = new ZuiTCField;
    // These connections run opposite to those of the toggles: the control's plugs follow the
    // field's, so that dragging the timecode reaches the control's notify. They must be undone
    // before the field is deleted.
    _timecodeDragOnPlug->connect(_timecodeField->dragOnPlug());
    _timecodeDragVelocityPlug->connect(_timecodeField->dragVelocityPlug());
    _timecodeDragOnPlug->setNotify(1);
    _timecodeDragVelocityPlug->setNotify(1);
    // The margin counts once for each side, and includes the etched border only when frame is 0. A
    // sample text 80 wide with a margin of 4 makes the field 88 wide.
    const int margin = ZuiTField::xp + (_timecodeField->frame == 0 ? ZuiUIUtils::etchedDipWidth() : 0);
    _timecodeField->fieldModePlug()->set(1);
    _timecodeField->getPlug(ZuiPWidth)->set(int(ZuiUIFont::strSize(ZuiName("88:88:88:88"))) + 2 * margin);
    _timecodeField->getPlug(ZuiPFitW)->set(1);
    add(_timecodeField);

    for (int k = 0; k < NumChannels; k++) {
        // Channel 0 is vtr/grab_v, and channels 1 to 4 are vtr/grab_a1 to vtr/grab_a4.
        const std::string c = k == 0 ? "vtr/grab_v" : "vtr/grab_a" + std::to_string(k);
        ZuiToggle* t = makeToggle(_channelPlugs[k], offOn(c), false);
        add(t);
        _channelToggles[k] = t;
    }
    ZuiToggle* local = makeToggle(_localPlug, same({"vtr/remote.zui", "vtr/local.zui", "vtr/local.off.zui"}), true);
    ZuiToggle* tape = makeToggle(_tapeOutPlug, same({"vtr/tapeready.zui", "vtr/notape.zui", "vtr/notape.off.zui"}), true);
    _tapeLocalRow = makeRow(tape, local);
    add(_tapeLocalRow);
    _recInhibitToggle =
        makeToggle(_recInhibitPlug, same({"vtr/record_inhibit.off.zui", "vtr/record_inhibit.on.zui"}), true);
    add(_recInhibitToggle);
    _servoToggle = makeToggle(_servoPlug, same({"vtr/servo.off.zui", "vtr/servo.on.zui"}), true);
    add(_servoToggle);
}

// Works out visibility afresh from the view state, the device's mode and the node's type, keeping
// nothing from the last call. It has to be called again after one of these changes, as
// stopPlayingFromDisk does.
void ZuiDeckControl::updateButtonsVisible() {
    const bool video = _viewStatePlug->asInt() == 0;
    const bool vtrOut = _vtrOut != nullptr;
    const bool playing = _hardware && _hardware->getOperationMode() == ZuiVideoHardware::ModeDisplaying;
    auto show = [](ZuiWidget* w, bool on) {
        if (w && ZuiWidget::isLive(w)) w->setVisible(on ? 1 : 0);
    };
    // Hidden only for a VTROut node in the disk view; a VTRIn node shows it in both views.
    show(_captureStateToggle, !(vtrOut && !video));
    // Toggles 3 and 4 are stop and play, the two that the disk view keeps.
    for (int k = 0; k < NumButtons; k++) show(_buttonToggles[k], k == 3 || k == 4 || video);
    show(_jogShuttleRow, video);
    // In the disk view the timecode shows only while the device is displaying frames.
    show(_timecodeField, video || playing);
    for (ZuiToggle* t : _channelToggles) show(t, false);
    show(_tapeLocalRow, video);
    show(_recInhibitToggle, false);
    show(_servoToggle, video);
    // Asked for in both views, yet it appears only for a VTRIn node, because the field is null
    // otherwise.
    show(_purgeButton, true);
    show(_captureButton, true);
    show(_recordButton, video);
    show(_renderButton, !video);
    show(_saveSequenceButton, !video);
    show(_progressBar, false);
    show(_progressBar2, false);
    show(_noVtrLabel, false);
    // Comes after the last visibility change, so that the bar is sized for the final set of
    // widgets.
    if (ZuiViewCtrl* vc = viewCtrl()) vc->resizeControls();
}

void ZuiDeckControl::deleteControls() {
    for (ZuiToggle*& t : _buttonToggles) deleteWidget(t);
    for (ZuiToggle*& t : _channelToggles) deleteWidget(t);
    // Notification goes off first, so that disconnecting does not call notify. Both steps must
    // precede the deletion of the timecode field, whose plugs these are connected to.
    for (ZuiPlug* p : {_timecodeDragVelocityPlug, _timecodeDragOnPlug}) {
        if (!p) continue;
        p->setNotify(0);
        p->disconnect();
    }
    deleteWidget(_timecodeField);
    deleteWidget(_tapeLocalRow);
    deleteWidget(_jogShuttleRow);
    deleteWidget(_recInhibitToggle);
    deleteWidget(_servoToggle);
    deleteWidget(_captureButton);
    deleteWidget(_purgeButton);
    deleteWidget(_captureStateToggle);
    deleteWidget(_recordButton);
    deleteWidget(_renderButton);
    deleteWidget(_saveSequenceButton);
    deleteWidget(_progressBar);
    deleteWidget(_progressBar2);
    deleteWidget(_noVtrLabel);
    deleteWidget(_distributedLabel);
    deleteWidget(_distributedToggle);
}

void ZuiDeckControl::deleteViewToggle() {
    deleteWidget(_viewToggle);
}

// The list has a fixed length of 34: 12 transport toggles, 5 channel toggles and 17 single fields,
// with nulls left in. The toggles inside the two rows are not listed, as only their rows have
// fields.
std::vector<ZuiWidget*> ZuiDeckControl::widgetFields() const {
    std::vector<ZuiWidget*> out(std::begin(_buttonToggles), std::end(_buttonToggles));
    out.insert(out.end(), std::begin(_channelToggles), std::end(_channelToggles));
    for (ZuiWidget* w : std::initializer_list<ZuiWidget*>{
             _timecodeField, _tapeLocalRow, _recInhibitToggle, _servoToggle, _jogShuttleRow, _captureButton,
             _purgeButton, _recordButton, _renderButton, _saveSequenceButton, _captureStateToggle, _viewToggle,
             _distributedLabel, _distributedToggle, _noVtrLabel, _progressBar, _progressBar2})
        out.push_back(w);
    return out;
}
