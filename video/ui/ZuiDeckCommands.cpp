// The deck control's commands and status display: a transport button or key becomes a device
// command (every button springs back; what is lit comes only from the deck's status), the
// in and out points are marked from the deck's time and cued to, and each state the device
// reports is shown on the indicators, the transport toggles and the timecode field.
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiVtrIn.h"
#include "ZuiVtrOut.h"

#include "ZuiPlug.h"
#include "ZuiSys.h"

namespace {

// Status bits of the deck.
enum : uint32_t {
    StPause = 0x2,
    StReverse = 0x4,
    // Covers StShuttle (0x28) and StJog (0x10) together, 0x28 | 0x10 = 0x38, so a deck that
    // shuttles or jogs counts as moving. Widening either one means widening this mask too.
    StMoving = 0x38, // bits 3 to 5
    StShuttle = 0x28,
    StJog = 0x10,
    StServo = 0x80,
    StPlay = 0x100,
    StRecord = 0x200,
    StFastForward = 0x400,
    StRewind = 0x800,
    StEject = 0x1000,
    StStop = 0x2000,
    StLocal = 0x10000,
    StNoTape = 0x200000,
    StNoDeck = 0x1000000,
};

} // namespace

// The command is an index into _buttons, and an index out of range is ignored. Buttons, keys and
// the end of a timecode drag all arrive here. The button plugs are written with quietSet(),
// because an ordinary set to 0 would reach notify(), which answers it with the stop command.
void ZuiDeckControl::deckCommand(int command, int modifiers) {
    if (command < 0 || command >= NumButtons) return;
    // Commands 9 and 10 only read the deck's time and store it in the node, so they do not set the
    // local indicator blinking.
    if (command != 9 && command != 10) fastBlinkOnLocal();
    // Buttons with flagA set behave as a group: the chosen one reads 1 and the others of the group
    // 0. A button without it goes back to 0 at once.
    if (_buttons[command].flagA) {
        for (int k = 0; k < NumButtons; k++)
            if (_buttons[k].flagA) quietSet(_buttonPlugs[k], k == command ? 1 : 0);
    } else {
        quietSet(_buttonPlugs[command], 0);
    }
    switch (command) {
    case 0:
        // Ejecting needs a local plug of 0; both lit values, 1 and 2, refuse it before the
        // question is asked.
        if (_localPlug->asInt() != 0) break;
        // A result of 1 from the dialog leaves the tape in. Without an event source no question
        // can be put and the eject goes ahead.
        if (ZuiEvSrc* src = ZuiEvSrc::theEvSrc)
            if (ZuiModalWin::simpleModal(src, ZuiName("Confirm"), ZuiName("Are you sure you wish to eject the tape?"),
                                         "Ok", ZuiKeyReturn, "Cancel", ZuiKeyEscape, nullptr) == 1)
                break;
        eject();
        break;
    case 1:
        // Bit 0 of the modifiers turns winding into stepping and bit 3 makes the step ten frames:
        // 1 steps by -1, 9 by -10, while 8 alone still rewinds.
        if (!(modifiers & 1))
            rewind();
        else
            step((modifiers & 8) ? -10 : -1);
        break;
    case 2:
        playReverse();
        break;
    case 3:
        // View state 1 means the live deck is not being viewed, so stop and play then act on the
        // frames played from disk and not on the tape.
        if (_viewStatePlug->asInt() == 1) {
            stopPlayingFromDisk();
            releaseHardwareIfIdle();
        } else {
            stop();
        }
        break;
    case 4:
        if (_viewStatePlug->asInt() != 1) {
            play();
            break;
        }
        grabHardware();
        // Without the device (another user's) there is nothing to play the frames on.
        if (deviceFor("play from disk") && _hardware->getOperationMode() != ZuiVideoHardware::ModeDisplaying) {
            stopViewingVtr();
            ZuiPlug* updateMode = zuiDeckSettings().updateMode;
            // The update mode stays 0 while the frames play, so its old value is kept in a member
            // that outlives this call. The failure branch below puts it back at once.
            _savedUpdateMode = updateMode->asInt();
            updateMode->set(0);
            if ((_vtrOut ? generatePlaylist() : generatePlaylistVtrIn()) != 0) {
                dcDisableDirectBuffer();
                updateMode->set(_savedUpdateMode);
            } else {
                _hardware->beginDisplay();
                // Set quietly: through notify() the 0 would send stop and the 1 would start this
                // very command again.
                quietSet(_buttonPlugs[3], 0);
                quietSet(_buttonPlugs[4], 1);
                if (_timecodeField && ZuiWidget::isLive(_timecodeField)) {
                    const ZuiTimecodeMode& mode =
                        ZuiTimecodeMode::refTimecodeMode(zuiDeckSettings().timecodeMode->asString());
                    _timecodeField->setMode(&mode);
                    _timecodeField->updateValue();
                }
                updateButtonsVisible();
            }
        }
        // Gives the device back only if it is idle, for instance when no playlist could be made; a
        // running display keeps it.
        releaseHardwareIfIdle();
        break;
    case 5:
        if (!(modifiers & 1))
            fastForward();
        else
            step((modifiers & 8) ? 10 : 1);
        break;
    case 6:
        pause();
        break;
    case 8:
        cueToIn();
        break;
    case 9:
        markIn();
        break;
    case 10:
        markOut();
        break;
    case 11:
        cueToOut();
        break;
    default: // 7: the record indicator commands nothing
        break;
    }
}

// This and the transport calls below do nothing while _hardware is null, as it is after
// yieldHardware(). On the null device of the constructor they go to that object.
void ZuiDeckControl::eject() {
    if (_hardware) _hardware->eject();
}

void ZuiDeckControl::stop() {
    if (_hardware) _hardware->stop();
}

void ZuiDeckControl::pause() {
    if (_hardware) _hardware->pause();
}

void ZuiDeckControl::play() {
    if (_hardware) _hardware->play();
}

void ZuiDeckControl::playReverse() {
    if (_hardware) _hardware->playReverse();
}

void ZuiDeckControl::rewind() {
    if (_hardware) _hardware->rewind();
}

void ZuiDeckControl::fastForward() {
    if (_hardware) _hardware->fastForward();
}

// The sign gives the direction: the rewind button passes negative counts, the fast forward button
// positive ones.
void ZuiDeckControl::step(int frames) {
    if (_hardware) _hardware->step(frames);
}

// ---------------------------------------------------------------------------------------
// In and out points

void ZuiDeckControl::markIn() {
    if (!_hardware) return;
    int time = 0;
    ZuiTimecodeMode mode;
    // A nonzero result means no time was read; the node's mode and in point then stay as they
    // were.
    if (_hardware->getVtrTimecode(&time, &mode) != 0) {
        ZuiSys::error("%EReading timecode from VTR failed.\n");
        return;
    }
    nodePlug("timecodeMode")->set(mode.name);
    nodePlug("_inTime")->set(time);
}

void ZuiDeckControl::markOut() {
    if (!_hardware) return;
    int time = 0;
    ZuiTimecodeMode mode;
    if (_hardware->getVtrTimecode(&time, &mode) != 0) return;
    nodePlug("timecodeMode")->set(mode.name);
    // The out point is stored as a length from the in point: in at 1000 and out at 1250 give 250.
    // Marking a new in point later therefore moves the out point along with it.
    nodePlug("_duration")->set(time - nodePlug("_inTime")->asInt());
}

void ZuiDeckControl::cueToIn() {
    if (!_hardware) return;
    // The cue uses the node's own timecode mode, not one read from the deck. createControl()
    // accepts only the two VTR nodes, so when _vtrIn is null _vtrOut is the one set.
    const ZuiTimecodeMode mode = _vtrIn ? _vtrIn->getTimecodeModeRecord() : _vtrOut->getTimecodeModeRecord();
    const int t = nodePlug("_inTime")->asInt();
    _hardware->cueToTimecode(t, mode);
}

void ZuiDeckControl::cueToOut() {
    if (!_hardware) return;
    const ZuiTimecodeMode mode = _vtrIn ? _vtrIn->getTimecodeModeRecord() : _vtrOut->getTimecodeModeRecord();
    // The reverse of the marking: an in point of 1000 and a duration of 250 cue to 1250.
    const int t = nodePlug("_inTime")->asInt() + (_vtrIn ? _vtrIn->getDuration() : _vtrOut->getDuration());
    _hardware->cueToTimecode(t, mode);
}

// ---------------------------------------------------------------------------------------
// The status display

void ZuiDeckControl::updateStatus(const ZuiVideoHardwareState* state) {
    if (!state) return;
    const uint32_t st = state->vtrStatus;
    ZuiTCField* field = _timecodeField && ZuiWidget::isLive(_timecodeField) ? _timecodeField : nullptr;
    if (field && field->getPlug(ZuiPText)) {
        const ZuiTimecodeMode mode = state->timecodeMode;
        field->setMode(&mode);
        field->updateValue();
        field->setValue(state->timecode);
        field->updateValue();
    }

    // The deck comes or goes: the transport shows, or the "(No VTR detected)" label does.
    const bool online = !(st & StNoDeck);
    ZuiToggle* ejectToggle = _buttonToggles[0];
    // The eject toggle's visibility serves as the record of the last state, so widgets are
    // switched and laid out again only when the deck comes or goes.
    if (ejectToggle && ZuiWidget::isLive(ejectToggle) && ejectToggle->isVisible() != online) {
        auto show = [&](ZuiWidget* w) {
            if (w && ZuiWidget::isLive(w)) w->setVisible(online ? 1 : 0);
        };
        for (ZuiToggle* t : _buttonToggles) show(t);
        for (ZuiWidget* w : std::initializer_list<ZuiWidget*>{_timecodeField, _jogShuttleRow, _tapeLocalRow,
                                                              _recInhibitToggle, _servoToggle, _recordButton})
            show(w);
        if (_noVtrLabel && ZuiWidget::isLive(_noVtrLabel)) _noVtrLabel->setVisible(online ? 0 : 1);
        if (ZuiViewCtrl* vc = viewCtrl()) vc->resizeControls();
    }
    if (online) {
        // These plugs go through quietSet() because a plain set would be taken by notify() for a
        // button press and sent back to the deck as a command.
        quietSet(_buttonPlugs[0], (st & StEject) ? 1 : 0);
        quietSet(_buttonPlugs[1], (st & StRewind) ? 1 : 0);
        quietSet(_buttonPlugs[6], (st & StPause) ? 1 : 0);
        const bool paused = (st & StPause) != 0, moving = (st & StMoving) != 0, reverse = (st & StReverse) != 0;
        // Pause hides both directions of play. Status 0x14 (jog and reverse) lights play
        // backwards, 0x10 lights play, and 0x102 (play and pause) lights only pause.
        quietSet(_buttonPlugs[2], !paused && moving && reverse ? 1 : 0);
        quietSet(_buttonPlugs[3], (st & StStop) ? 1 : 0);
        quietSet(_buttonPlugs[4], !paused && ((st & StPlay) || (moving && !reverse)) ? 1 : 0);
        quietSet(_buttonPlugs[5], (st & StFastForward) ? 1 : 0);
        quietSet(_buttonPlugs[7], (st & StRecord) ? 1 : 0);
        // Shuttle, jog and servo keep the masked bits, not 0 or 1: jog reads 0 or 16 and servo 0
        // or 128, so compare them with zero.
        _shuttlePlug->set(int(st & StShuttle));
        _jogPlug->set(int(st & StJog));
        _recInhibitPlug->set(0);
        _servoPlug->set(int(st & StServo));
        // Under local control a command makes the indicators blink: two updates on, two off.
        auto blink = [&](uint32_t bit) {
            if (!(st & bit)) return 0;
            if (_blinkCount == 0) return 1;
            return (_blinkCount & 3) >= 2 ? 2 : 1;
        };
        _localPlug->set(blink(StLocal));
        _tapeOutPlug->set(blink(StNoTape));
        // Counted down once per update, after both plugs are set, so the two indicators blink in
        // step.
        if (_blinkCount) _blinkCount--;
    }
    const unsigned char* f = state->activityFlags;
    // Needs flag 0 or flag 3; otherwise the capture state keeps its value. Flag 1 wins over flag 2
    // and flag 2 over flag 0: flags 0 and 1 give 6, flag 3 alone gives 4.
    if (f[0] || f[3]) _captureStatePlug->set(f[1] ? 6 : f[2] ? 8 : f[0] ? 2 : 4);
}
