// The deck control: its making by the overlay factory, its plugs, the hand-over of the video
// device, its reaction to its plugs, the device's messages carried to the UI thread, the UI
// refresh of long operations and the key bindings; and what the library registers when it
// is loaded (the settings and the overlay factory).
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiVHFactory.h"
#include "ZuiVtrIn.h"
#include "ZuiVtrOut.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiRefBuffer.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <cmath>
#include <mutex>
#include <set>

// A copy of a control serves the same node.
ZuiNode* ZuiDeckControl::instantiate() const {
    // Goes through the full constructor, so the copy asks for the device itself and becomes the
    // current deck control.
    return new ZuiDeckControl(_node);
}
ZUI_DEFINE_CLASS_NAME(ZuiDeckControl, "ZuiDeckControl", ZuiOverlayControl);
using ZuiDeckControlEventWidget = ZuiDeckControl::EventWidget;
ZUI_DEFINE_NODE_CLASS(ZuiDeckControlEventWidget, "ZuiDeckControlEventWidget", ZuiWidget);

// The row number is the command number. deckCommand(), the key bindings, the dc plugs,
// _buttonPlugs and _buttonToggles all count by it, so a row cannot move without changing them
// together.
const ZuiDeckControl::Button ZuiDeckControl::_buttons[NumButtons] = {
    {"eject", "Ejects the tape in the current VTR", 0, 0},
    {"rewind", "Rewinds the tape in the current VTR", 0, 0},
    {"playback", "Plays the tape in the current VTR, backwards", 0, 0},
    {"stop", "Stops the tape in the current VTR", 0, 0},
    {"play", "Plays the tape in the current VTR", 0, 0},
    {"ff", "Fast forwards the tape in the current VTR", 0, 0},
    {"pause", "Pauses the tape in the current VTR", 0, 0},
    {"record", "Indicates if VTR is recording material", 0, 1},
    {"cue_in", "Cues the VTR to the inTimecode", 0, 0},
    {"mark_in", "Sets inTimecode to the current VTR time", 0, 0},
    {"mark_out", "Sets outTimecode to the current VTR time", 0, 0},
    {"cue_out", "Cues the VTR to the outTimecode", 0, 0},
};

// The control made last. The destructor clears it only if it still points at the one going away,
// so an older control's end leaves a newer one in place.
ZuiDeckControl* ZuiDeckControl::_currentDeckControl = nullptr;

namespace {

ZuiPlug* ref(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// Loading the library: the settings, then the overlay factory at priority 1.
struct Registration {
    // Holds plugs and not values, so whoever asks for a setting reads what it is at that moment.
    ZuiDeckSettings s;
    Registration() {
        s.videoPlaybackShuffle = ZuiGlobals::def(ZuiName("sys.videoPlaybackShuffle"), 0);
        s.defaultVTROutDistRender = ZuiGlobals::def(ZuiName("sys.defaultVTROutDistRender"), 0);
        s.cookieFlexNoodlesPlayback = ZuiGlobals::def(ZuiName("gui.cookieFlexNoodlesPlayback"), 0);
        s.saveSequenceProject = ZuiGlobals::def(ZuiName("gui.saveSequenceProject"), "", ZuiPlug::StringType);
        s.saveSequenceReel = ZuiGlobals::def(ZuiName("gui.saveSequenceReel"), "", ZuiPlug::StringType);
        s.saveSequenceClip = ZuiGlobals::def(ZuiName("gui.saveSequenceClip"), "", ZuiPlug::StringType);
        s.timecodeMode = ref("script.timecodeMode", ZuiPlug::StringType);
        s.time = ref("script.time", ZuiPlug::FloatType);
        s.currentScript = ref("script.currentScript", ZuiPlug::PointerType);
        s.preProcessing = ref("script.preProcessing", ZuiPlug::IntType);
        s.timeBarInc = ref("gui._timeBarInc", ZuiPlug::FloatType);
        s.currentViewer = ref("gui._currentViewer", ZuiPlug::PointerType);
        s.globalUpdater = ref("gui._globalUpdater", ZuiPlug::PointerType);
        s.updateMode = ref("gui.updateMode", ZuiPlug::IntType);
        s.fastMediaPath = ref("sys.fastMediaPath", ZuiPlug::StringType);
        s.project = ref("sys.project", ZuiPlug::StringType);
        ZuiOverlayControl::registerControl(ZuiDeckControl::createControl, 1);
    }
};
// Built during static initialisation. The order between source files is not fixed, so static
// initialisers elsewhere cannot count on zuiDeckSettings() being filled.
const Registration registration;

// The controls that exist, under the lock a device thread takes to send them a message: a
// control leaves the set before it goes, so no message is ever sent to one that is gone.
std::mutex liveLock;
// Callers hold liveLock. The set is a local static, so it is built at its first use whatever the
// order of initialisation.
std::set<const ZuiDeckControl*>& liveControls() {
    static std::set<const ZuiDeckControl*> live;
    return live;
}

} // namespace

const ZuiDeckSettings& zuiDeckSettings() {
    return registration.s;
}

ZuiScript* zuiDeckCurrentScript() {
    // The plug's pointer is taken to be a ZuiNode*, so that is the type to store there. A null
    // pointer or a node that is no script gives null.
    return dynamic_cast<ZuiScript*>(static_cast<ZuiNode*>(registration.s.currentScript->asPtr()));
}

// ---------------------------------------------------------------------------------------
// Making the control

ZuiOverlayControl* ZuiDeckControl::createControl(ZuiUIOverlay* overlay) {
    // Returns null to decline an overlay without a viewer or view control, or one whose node is
    // neither VTR node; the casts give null for a missing node as well. The methods that choose
    // between _vtrIn and _vtrOut rely on this.
    if (!overlay || !overlay->getViewer() || !overlay->getViewCtrl()) return nullptr;
    ZuiNode* node = overlay->getNode();
    if (!dynamic_cast<ZuiVtrIn*>(node) && !dynamic_cast<ZuiVtrOut*>(node)) return nullptr;
    return new ZuiDeckControl(node);
}

// Sets a plug without notify() hearing of it, which matters most for the button plugs, whose
// changes are taken as commands. The flag comes back only if it was set before, so a plug that did
// not notify does not begin to.
void ZuiDeckControl::quietSet(ZuiPlug* p, int value) {
    if (!p) return;
    const unsigned notify = p->getFlag(ZuiPlug::Notify);
    p->setFlag(ZuiPlug::Notify, 0);
    p->set(value);
    if (notify) p->setFlag(ZuiPlug::Notify, 1);
}

ZuiPlug* ZuiDeckControl::nodePlug(const char* name) const {
    return _node ? _node->getPlug(ZuiName(name)) : nullptr;
}

ZuiDeckControl::ZuiDeckControl(ZuiNode* node)
    : _node(node), _vtrIn(dynamic_cast<ZuiVtrIn*>(node)), _vtrOut(dynamic_cast<ZuiVtrOut*>(node)) {
    const ZuiDeckSettings& s = zuiDeckSettings();
    {
        std::lock_guard<std::mutex> g(liveLock);
        // Joined before the message callback is installed below, since sendAsyncMessageStatic()
        // drops messages for a control that is not in the set.
        liveControls().insert(this);
    }
    // The factory may hand the device over through obtainHardware() while the interest is being
    // registered, which is why _hardware can be tested right afterwards.
    grabHardware();
    if (!_hardware) {
        // Another deck control holds the device: work on a null device of our own until the
        // factory hands the device over.
        _hardware = new ZuiNullHardware;
        // Marks the null device as the control's own to delete, in obtainHardware() or in the
        // destructor. Devices from the factory are not deleted here.
        _standIn = true;
    }
    _hardware->black();
    // obtainHardware() has already done this for a device from the factory; the null device gets
    // its callback here.
    _hardware->setMessageCallback(sendAsyncMessageStatic, this);

    // The value goes in before notification is switched on. Otherwise the starting 0 of a button
    // plug could reach notify() and be sent on as a stop command.
    auto intPlug = [&](const char* name, int value, bool notify) {
        ZuiPlug* p = addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Input);
        p->set(value);
        if (notify) p->setNotify(1);
        return p;
    };
    _ourTimePlug = addPlug(ZuiName("_ourTime"), ZuiPlug::FloatType, ZuiPlug::Input, 1);
    _ourTimePlug->connect(s.time);
    // From here on a change of the script's time reaches notify(), which ends playback from disk.
    _ourTimePlug->setNotify(1);
    // The plugs are named dc0, dc1 and so on after the command number.
    for (int k = 0; k < NumButtons; k++)
        _buttonPlugs[k] = intPlug(ZuiName::sprintf("dc%d", k).text(), 0, true);
    for (int k = 0; k < NumChannels; k++)
        _channelPlugs[k] = intPlug(ZuiName::sprintf("channel%d", k).text(), 1, false);
    _currentTimecodePlug = addPlug(ZuiName("currentTimecode"), ZuiPlug::IntType, ZuiPlug::Input);
    _shuttlePlug = intPlug("shuttle", 0, false);
    _jogPlug = intPlug("jog", 0, false);
    _recInhibitPlug = intPlug("recInhibit", 0, false);
    _servoPlug = intPlug("servo", 0, false);
    _captureStatePlug = intPlug("captureState", 0, false);
    _viewStatePlug = addPlug(ZuiName("viewState"), ZuiPlug::IntType, ZuiPlug::Input);
    _viewStatePlug->setNotify(1);
    // Starts lit, so an eject is refused until a status report has shown the deck free of local
    // control.
    _localPlug = intPlug("local", 2, false);
    _tapeOutPlug = intPlug("tapeOut", 2, false);

    // Device messages are addressed to this widget and not to the control, so a message still
    // waiting when the control goes has a receiver that can ignore it.
    _eventWidget = new EventWidget(this);
    _eventWidget->getPlug(ZuiPEvSrc)->set(static_cast<void*>(ZuiEvSrc::theEvSrc));

    _timecodeDragOnPlug = addPlug(ZuiName("TimecodeDragOn"), ZuiPlug::IntType, ZuiPlug::Input);
    _timecodeDragVelocityPlug = addPlug(ZuiName("TimecodeDragVelocity"), ZuiPlug::FloatType, ZuiPlug::Input);
    _distRenderPlug = addPlug(ZuiName("distRender"), ZuiPlug::IntType, ZuiPlug::Input);
    _distRenderPlug->connect(s.defaultVTROutDistRender);

    // The deck's timecode mode, else the script's.
    ZuiTimecodeMode mode;
    if (_hardware->getVtrTimecode(nullptr, &mode) != 0) {
        ZuiSys::error("%WReading timecode from VTR failed.\n");
        mode = ZuiTimecodeMode::refTimecodeMode(s.timecodeMode->asString());
    }

    // A fresh node (no mode of its own, no length) starts at 01:00:00:00 of that mode.
    ZuiPlug* duration = nodePlug("_duration");
    const ZuiTimecodeMode nodeMode =
        _vtrIn ? _vtrIn->getTimecodeModeRecord() : _vtrOut ? _vtrOut->getTimecodeModeRecord() : ZuiTimecodeMode();
    if (duration && nodeMode.fps <= 1 && duration->asInt() <= 0) {
        nodePlug("timecodeMode")->set(mode.name);
        nodePlug("_inTime")->set(ZuiTimecode::getTimeIndex("01.00.00.00", mode));
        int frames = 0;
        // An output node takes its length from the current script's range, with a negative result
        // counted as 0. An input node, or an output without a script, starts at length 0.
        if (_vtrOut)
            if (ZuiScript* script = zuiDeckCurrentScript()) {
                ZuiIArray<float> list;
                frames = std::max(0, script->getRange(list));
            }
        duration->set(frames);
    }

    // Made after _captureStatePlug, because notify() writes to that plug whenever this one
    // changes.
    _vtrInCapStatePlug = addPlug(ZuiName("_vtrInCapState"), ZuiPlug::IntType, ZuiPlug::Input);
    _vtrInCapStatePlug->setNotify(1);
    if (_vtrIn) {
        _vtrInCapStatePlug->connect(_vtrIn->getCaptureState());
        // A capture state of 1 opens the control without the live view; with any other value an
        // input node starts by viewing the deck. The view state is set quietly, so the switching
        // in notify() does not run on a control that is still being built.
        if (_vtrInCapStatePlug->asInt() == 1) {
            quietSet(_viewStatePlug, 1);
        } else {
            quietSet(_viewStatePlug, 0);
            _hardware->standby(true);
            _hardware->live();
            _hardware->beginViewing();
        }
    } else {
        _vtrInCapStatePlug->set(0);
        // An output node starts out of the live view, so its play button plays frames from disk.
        quietSet(_viewStatePlug, 1);
    }
    // The device was taken for setting up; unless viewing has begun and keeps it busy, it goes
    // back so that another control can have it.
    releaseHardwareIfIdle();
    _currentDeckControl = this;
}

ZuiDeckControl::~ZuiDeckControl() {
    {
        std::lock_guard<std::mutex> g(liveLock);
        // Comes first, under the lock. A device thread that is just sending a message holds the
        // same lock, so this waits for it, and later messages find the control gone.
        liveControls().erase(this);
    }
    if (_currentDeckControl == this) _currentDeckControl = nullptr;
    // Playback and viewing are both stopped before releaseHardware(), while the control still has
    // its device to stop them on.
    stopPlayingFromDisk();
    dcDisableDirectBuffer();
    if (_eventWidget && ZuiWidget::isLive(_eventWidget)) {
        // Cuts the widget's link to the control, so messages already queued for it no longer call
        // into a control that is being destroyed.
        _eventWidget->deckControlDead();
        // The deletion goes through the event source because queued messages may still name the
        // widget. It is deleted directly only when there is no event source.
        if (ZuiEvSrc::theEvSrc)
            ZuiEvSrc::theEvSrc->nq(ZuiEvSrc::DeleteWidget, _eventWidget, 0);
        else
            delete _eventWidget;
        _eventWidget = nullptr;
    }
    stopViewingVtr();
    releaseHardware();
    if (_standIn) {
        detachCallbacks(_hardware);
        delete _hardware;
        _hardware = nullptr;
        _standIn = false;
    }
    deleteControls();
    deleteViewToggle();
}

// Null while the control has no overlay, so callers test the result; the same holds for
// viewCtrl().
ZuiViewer* ZuiDeckControl::viewer() const {
    return getOverlay() ? getOverlay()->getViewer() : nullptr;
}

ZuiViewCtrl* ZuiDeckControl::viewCtrl() const {
    return getOverlay() ? getOverlay()->getViewCtrl() : nullptr;
}

// ---------------------------------------------------------------------------------------
// The device

void ZuiDeckControl::grabHardware() {
    // A second call changes nothing while an interest is registered. Having an interest is not the
    // same as having the device, so callers test _hardware as well.
    if (_interest) return;
    ZuiVHFactory::InterestDesc desc = {3, obtainHardwareStatic, this, yieldHardwareStatic, this};
    _interest = ZuiVHFactory::getInstance()->registerInterest(desc);
}

void ZuiDeckControl::releaseHardware() {
    if (_interest) ZuiVHFactory::getInstance()->unregisterInterest(&_interest);
    // Cleared so that the next grabHardware() registers again. _hardware is left alone here; it is
    // yieldHardware() that clears it.
    _interest = nullptr;
}

// Called after an operation may have ended. A device that is displaying or viewing is kept, so the
// call can stand at the end of a command whether or not that command started something.
void ZuiDeckControl::releaseHardwareIfIdle() {
    if (_interest && _hardware && _hardware->getOperationMode() == ZuiVideoHardware::ModeIdle)
        releaseHardware();
}

void ZuiDeckControl::obtainHardwareStatic(ZuiVideoHardware* device, void* control) {
    // The factory returns the pointer given in the interest's description, which is the control
    // itself.
    if (control) static_cast<ZuiDeckControl*>(control)->obtainHardware(device);
}

void ZuiDeckControl::yieldHardwareStatic(ZuiVideoHardware* device, void* control) {
    if (control) static_cast<ZuiDeckControl*>(control)->yieldHardware(device);
}

// Takes the device from the factory, whether during grabHardware() or later when another control
// lets go. The control's own null device is detached and deleted first, as nothing else would
// delete it once _hardware is overwritten.
void ZuiDeckControl::obtainHardware(ZuiVideoHardware* device) {
    if (_standIn) {
        detachCallbacks(_hardware);
        delete _hardware;
        _standIn = false;
    }
    _hardware = device;
    // Every device the control holds reports to it.
    if (_hardware) _hardware->setMessageCallback(sendAsyncMessageStatic, this);
}

// Playback and viewing end while _hardware still points at the device. Only then are the callbacks
// taken off and the pointer cleared, after which the transport calls do nothing until a device is
// obtained again.
void ZuiDeckControl::yieldHardware(ZuiVideoHardware* device) {
    stopPlayingFromDisk();
    stopViewingVtr();
    detachCallbacks(device ? device : _hardware);
    _hardware = nullptr;
    _standIn = false;
}

void ZuiDeckControl::detachCallbacks(ZuiVideoHardware* device) {
    if (!device) return;
    // Both the function and its parameter must match. Another deck control uses the same static
    // function on the device, and its callback has to stay.
    if (device->getMessageCallback() == sendAsyncMessageStatic && device->getMessageCallbackParam() == this)
        device->setMessageCallback(nullptr, nullptr);
    if (device->getUIRefreshCallback() == uiCallbackStatic && device->getUICallbackParam() == this)
        device->setUIRefreshCallback(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// The control's plugs

int ZuiDeckControl::notify(ZuiPlug* p) {
    if (p == _vtrInCapStatePlug) {
        // A capture state of 1 in the node shows as 10, anything else as 1. updateStatus() writes
        // other values to the same plug from the device's activity flags.
        _captureStatePlug->set(p->asInt() == 1 ? 10 : 1);
    } else if (p == _viewStatePlug) {
        // Leaving the live view: the buttons show stop, viewing ends, and the viewer is redrawn
        // because the direct buffer no longer covers it.
        if (p->asInt() == 1) {
            quietSet(_buttonPlugs[3], 1);
            quietSet(_buttonPlugs[4], 0);
            stopViewingVtr();
            dcDisableDirectBuffer();
            releaseHardwareIfIdle();
            if (ZuiViewer* v = viewer()) v->damage();
        } else {
            // Playback from disk ends before the deck is viewed, since both use the same device.
            stopPlayingFromDisk();
            grabHardware();
            // The device may not have been granted, and one that is already viewing is not started
            // again.
            if (_hardware && _hardware->getOperationMode() != ZuiVideoHardware::ModeViewing) {
                _hardware->standby(true);
                _hardware->live();
                _hardware->beginViewing();
            }
            releaseHardwareIfIdle();
        }
        updateButtonsVisible();
    } else if (p == _timecodeDragOnPlug) {
        if (_viewStatePlug->asInt() == 0) {
            const int v = p->asInt();
            if (v == 1) {
                // Remembers whether play was lit when the drag began. Letting go then sends play
                // (4) or, if it was not, pause (6), so the tape carries on as before the drag.
                _wasPlaying = _buttonPlugs[4]->asInt();
                fastBlinkOnLocal();
            } else if (v == 0) {
                deckCommand(_wasPlaying ? 4 : 6, 0);
            }
        }
    } else if (p == _timecodeDragVelocityPlug) {
        if (_hardware) _hardware->shuttle(p->asFloat());
    } else if (p == _ourTimePlug) {
        stopPlayingFromDisk();
    } else {
        for (int k = 0; k < NumButtons; k++) {
            if (p != _buttonPlugs[k]) continue;
            // A button plug going nonzero sends its own command, with the toggle's press state as
            // modifiers; one going to 0 sends stop. Pressing a lit button thus stops the deck.
            // deckCommand() resets the plug quietly, so this does not call itself again.
            if (p->asInt()) {
                const int mask =
                    _buttonToggles[k] && ZuiWidget::isLive(_buttonToggles[k])
                        ? _buttonToggles[k]->getPlug(ZuiPPressState)->asInt()
                        : 0;
                deckCommand(k, mask);
            } else {
                deckCommand(3, 0);
            }
            break;
        }
    }
    return ZuiOverlayControl::notify(p);
}

int ZuiDeckControl::fastBlinkOnLocal() {
    const int local = _localPlug->asInt();
    // Starts ten status updates of blinking, counted down in updateStatus(). Without local control
    // there is nothing to blink and the count is left alone.
    if (local) _blinkCount = 10;
    return local;
}

// ---------------------------------------------------------------------------------------
// Messages from the device

ZuiDeckControl::EventWidget::~EventWidget() = default;

int ZuiDeckControl::EventWidget::event(ZuiMsg* msg) {
    // _deckControl is checked because the widget can outlive its control; after deckControlDead()
    // a device message goes only to the base class.
    if (msg->type == ZuiMsg::Device && _deckControl) _deckControl->processAsyncEvent(msg);
    return ZuiWidget::event(msg);
}

// Called on a device thread. The pointer is only looked up until the set confirms it, and the lock
// is held through the sending, so the control cannot be destroyed halfway.
void ZuiDeckControl::sendAsyncMessageStatic(void* control, ZuiVideoHardwareState* state, int id) {
    std::lock_guard<std::mutex> g(liveLock);
    if (control && liveControls().count(static_cast<const ZuiDeckControl*>(control)))
        static_cast<ZuiDeckControl*>(control)->sendAsyncMessage(state, id);
}

namespace {

// A device's message to the UI thread carries a copy of the state the device reported, taken
// on the device's thread as it reports: the device goes on changing its own state (the next
// report, say) while the message waits for the UI thread, which reads the copy.
struct DeviceStateMsg : ZuiMsg {
    explicit DeviceStateMsg(const ZuiVideoHardwareState& s)
        : ZuiMsg(ZuiMsg::Device, nullptr), state(s) {
        // Points into this message's own copy, so the state lives exactly as long as the message.
        // Copying the message would leave the pointer aimed at the first one.
        data = &state;
    }
    ZuiVideoHardwareState state;
};

} // namespace

void ZuiDeckControl::sendAsyncMessage(ZuiVideoHardwareState* state, int id) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src || !_eventWidget) return;
    // A report without a state still goes out, because its id may have to be acknowledged.
    ZuiMsg* msg = state ? new DeviceStateMsg(*state) : new ZuiMsg(ZuiMsg::Device, nullptr);
    msg->id = id;
    msg->widget = _eventWidget;
    src->queue(msg);
    src->asyncMsg();
}

// The UI thread's end of the message. The device is told only after the state has been shown, and
// a negative id asks for no answer. _hardware is tested because the device may have been yielded
// while the message waited.
void ZuiDeckControl::processAsyncEvent(ZuiMsg* msg) {
    if (!msg) return;
    refreshUI(static_cast<const ZuiVideoHardwareState*>(msg->data));
    if (msg->id >= 0 && _hardware) _hardware->notifyMessageCallbackProcessed(msg->id);
}

int ZuiDeckControl::uiCallbackStatic(void* control, const ZuiVideoHardwareState* state) {
    return control ? static_cast<ZuiDeckControl*>(control)->uiCallback(state) : 0;
}

// Called directly with the device's state, without the queue, during long operations. It returns 1
// when a mouse press or an interrupt is pending, to tell the caller that the user wants to break
// off. Without an event source it only refreshes.
int ZuiDeckControl::uiCallback(const ZuiVideoHardwareState* state) {
    refreshUI(state);
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    if (!src) return 0;
    const int abort = src->checkForMouseDown() || src->checkForInterrupt();
    src->update();
    return abort ? 1 : 0;
}

void ZuiDeckControl::refreshUI(const ZuiVideoHardwareState* state) {
    const ZuiDeckSettings& s = zuiDeckSettings();
    if (s.cookieFlexNoodlesPlayback->asInt()) {
        // The node view's connections flex while the deck runs.
        static int counter = 0;
        static ZuiPlug* tension = ref("gui.nodeView.noodleTension", ZuiPlug::FloatType);
        counter++;
        // Swings between 0 and 1, about 31 calls to a cycle: the first call gives about 0.6, the
        // eighth nearly 1. The counter is static, so all deck controls advance the same swing.
        tension->set(float(std::sin(counter / 5.0) * 0.5 + 0.5));
    }
    if (state && _hardware && _hardware->getOperationMode() != ZuiVideoHardware::ModeIdle) {
        ZuiVHPLFrame* frame = nullptr;
        if (ZuiRefBuffer* buffer = _hardware->getBlitBuffer(&frame)) {
            if (buffer->getBuffer()) {
                // A scale of 0 or less counts as 1, which keeps the divisions below valid. A 720
                // by 576 frame at scale 2 is painted as 360 by 288 with a factor of 2.
                const int scale = state->scaleFactor > 0 ? state->scaleFactor : 1;
                dcPaintDirectBuffer(buffer, state->frameWidth / scale, state->frameHeight / scale,
                                    float(scale));
                // When the device names the frame it is showing, the timecode field follows that
                // frame's own time.
                if (frame && _timecodeField && ZuiWidget::isLive(_timecodeField) &&
                    _timecodeField->getPlug(ZuiPText)) {
                    _timecodeField->setValue(int(frame->getGlobalTime()));
                    _timecodeField->updateValue();
                }
            }
            // The caller owns the buffer from getBlitBuffer(), so it is deleted even when it held
            // no pixels to paint.
            delete buffer;
        }
    }
    // Outside the live view the buttons and the timecode belong to playback from disk, so the
    // deck's status is not shown.
    if (state && _viewStatePlug->asInt() == 0) updateStatus(state);
}

// ---------------------------------------------------------------------------------------
// Keys

int ZuiDeckControl::processKey(int key, int modifiers) {
    switch (key) {
    case ',':
        deckCommandToggle(2, 0);
        return 1;
    case '.':
    case ZuiKeyReturn:
    case ZuiKeyKPEnter:
        deckCommandToggle(4, 0);
        return 1;
    case '/':
        deckCommandToggle(5, 0);
        return 1;
    case 'm':
    case 'M':
        deckCommandToggle(1, 0);
        return 1;
    case 'I':
        deckCommand(8, 0);
        return 1;
    case 'O':
        deckCommand(11, 0);
        return 1;
    case 'i':
        deckCommand(9, 0);
        return 1;
    case 'o':
        deckCommand(10, 0);
        return 1;
    case 'a':
    case 'A':
    case ZuiKeyBackSpace:
    case ZuiKeyDelete:
        // Used up without doing anything, so these keys do not reach the base class.
        return 1;
    default:
        return ZuiOverlayControl::processKey(key, modifiers);
    }
}

// A key pressed while its button is lit sends stop instead, so the same key starts and stops a
// movement, on the tape as well as from disk. The command must be a valid index, as the plug is
// read before deckCommand() checks the range.
void ZuiDeckControl::deckCommandToggle(int command, int modifiers) {
    if (_buttonPlugs[command]->asInt())
        deckCommand(3, 0);
    else
        deckCommand(command, modifiers);
}
