// The deck control: the viewer overlay control that the toolkit makes for a VTRIn or VTROut
// node shown in a viewer. It is the user's remote control of the video-tape deck: it keeps
// the deck's state in plugs of its own, fills the viewer's control bar with the deck panel
// (transport toggles, indicators, the timecode field, the action buttons), borrows the one
// video device from the hardware factory only while it needs it, and carries the device's
// status messages from the device's thread to the UI thread.
//
// Files: ZuiDeckControl.cpp (making the control, its plugs, the device's hand-over, notify,
// the messages and keys), ZuiDeckPanel.cpp (the panel's widgets and their visibility),
// ZuiDeckCommands.cpp (the transport commands, in and out points, the status display),
// ZuiDeckDisplay.cpp (playback from disk and the device's frames painted into the viewer),
// ZuiDeckCapture.cpp (capture from tape and purge), ZuiDeckRecord.cpp (record, render, frame
// files) and ZuiDeckSaveSequence.cpp (captured media made from the device's playlist).
//
// View state ("viewState"): 0 shows the deck's live video with the whole transport, 1 the
// clip's frames from disk with only stop and play. Device modes as the control reads them:
// 0 idle (the control gives the device back), 1 viewing the deck, 2 showing frames from disk.
//
// Threads: everything runs on the UI thread except sendAsyncMessageStatic, which a device
// calls from its own thread; it only queues a message for the control's event widget under
// the lock of the live controls, so that a control being destroyed is never touched. The
// message carries a copy of the device's state, which the device goes on changing.
#pragma once

#include "zuui.h"

#include "ZuiVideoHardware.h"

class ZuiNullHardware;
class ZuiRefBuffer;
class ZuiScript;
struct ZuiVHMCFileInfo;
class ZuiVtrIn;
class ZuiVtrOut;

class ZuiDeckControl : public ZuiOverlayControl {
public:
    ZUI_NODE_CLASS();

    // One transport button: its icon's base name, tool tip, flag A (a radio row; no row has
    // it) and flag B (a display-only indicator: the record toggle).
    struct Button {
        const char* icon;
        const char* tip;
        unsigned char flagA;
        unsigned char flagB;
    };
    enum { NumButtons = 12, NumChannels = 5 };
    // The transport buttons; a row's index is its command's number.
    static const Button _buttons[NumButtons];
    // The deck control made last that still exists, or null.
    static ZuiDeckControl* _currentDeckControl;
    static ZuiDeckControl* getCurrentDeckControl() { return _currentDeckControl; }

    // Carries device messages (type 7) to its control on the UI thread; never shown.
    class EventWidget : public ZuiWidget {
    public:
        ZUI_NODE_CLASS();
        explicit EventWidget(ZuiDeckControl* control = nullptr) : _deckControl(control) {}
        ~EventWidget() override;
        void deckControlDead() { _deckControl = nullptr; }
        ZuiDeckControl* deckControl() const { return _deckControl; }
        int event(ZuiMsg* msg) override;

    private:
        ZuiDeckControl* _deckControl;
    };

    // The overlay factory (registered at priority 1): a control for a VTRIn or VTROut node
    // in a viewer with its control bar; null otherwise.
    static ZuiOverlayControl* createControl(ZuiUIOverlay* overlay);

    explicit ZuiDeckControl(ZuiNode* node);
    ~ZuiDeckControl() override;

    int notify(ZuiPlug* p) override;
    void init() override {}
    void draw(int) override {}
    int pick(const ZuiV2<float>&, const ZuiM4f&) override { return 1; }
    void move(const ZuiV2<float>&, const ZuiM4f&, ZuiV2<float>&, int) override {}
    int select(const ZuiV2<float>&, const ZuiV2<float>&, const ZuiM4f&, int) override { return 0; }
    void createControlPanel() override;
    int processKey(int key, int modifiers) override;
    // Deletes the panel's widgets (not the view toggle) and clears their fields.
    virtual void deleteControls();

    // ----- The device.

    // Registers the control's interest (priority 3) unless it is registered; the factory
    // hands the device over at once when nobody of equal or higher priority holds it.
    void grabHardware();
    // Unregisters the interest (yielding the device when held).
    void releaseHardware();
    // releaseHardware when the device the control holds is idle.
    void releaseHardwareIfIdle();
    static void obtainHardwareStatic(ZuiVideoHardware* device, void* control);
    static void yieldHardwareStatic(ZuiVideoHardware* device, void* control);
    // Holds the device (deleting the stand-in null device made when none was handed over)
    // and installs the message callback on it.
    void obtainHardware(ZuiVideoHardware* device);
    // Stops playback from disk and live viewing, takes the control's callbacks off the
    // device, and holds none.
    void yieldHardware(ZuiVideoHardware* device);
    // The device the control holds: the factory's, the stand-in null device, or null.
    ZuiVideoHardware* hardware() const { return _hardware; }
    // Whether it holds the factory's device (not the stand-in, not none).
    bool holdsDevice() const { return _hardware && !_standIn; }

    // ----- Messages from the device and the UI refresh.

    // The message callback (any thread): a type-7 message for the event widget, woken up.
    static void sendAsyncMessageStatic(void* control, ZuiVideoHardwareState* state, int id);
    void sendAsyncMessage(ZuiVideoHardwareState* state, int id);
    // A device message on the UI thread: the panel refreshed, then an id of 0 or more
    // acknowledged to the device held.
    void processAsyncEvent(ZuiMsg* msg);
    // The UI-refresh callback of long device operations: non-zero asks the device to stop
    // (a mouse press or an interrupt request).
    static int uiCallbackStatic(void* control, const ZuiVideoHardwareState* state);
    int uiCallback(const ZuiVideoHardwareState* state);
    // The panel brought up to date with one device state.
    void refreshUI(const ZuiVideoHardwareState* state);

    // ----- Commands and status (ZuiDeckCommands.cpp).

    void deckCommand(int command, int modifiers);
    // Stops the deck instead when the command's toggle is lit.
    void deckCommandToggle(int command, int modifiers);
    void eject();
    void stop();
    void pause();
    void play();
    void playReverse();
    void rewind();
    void fastForward();
    void step(int frames);
    void markIn();
    void markOut();
    void cueToIn();
    void cueToOut();
    void updateStatus(const ZuiVideoHardwareState* state);
    // Starts the local indicator's fast blink when the deck is under local control; the
    // value of "local".
    int fastBlinkOnLocal();
    int blinkCount() const { return _blinkCount; }
    void setBlinkCount(int n) { _blinkCount = n; }

    // ----- Disk playback and the viewer (ZuiDeckDisplay.cpp).

    void stopPlayingFromDisk();
    void stopViewingVtr();
    // Build the device's playlist from the VTROut, respectively the VTRIn node: 0 when one is
    // ready. No playlist is built in this system: both answer -1.
    int generatePlaylist();
    int generatePlaylistVtrIn();
    // Paints a device frame (width x height pixels of 4 bytes) into the viewer through the
    // control's own copy, which only grows.
    void dcPaintDirectBuffer(ZuiRefBuffer* frame, int width, int height, float zoom);
    void dcDisableDirectBuffer();
    ZuiRefBuffer* directBuffer() const { return _directBuffer; }

    // ----- Capture and purge (ZuiDeckCapture.cpp).

    // Results of capture.
    enum CaptureResult { Captured = 0, Cancelled = 1, NoDeck = 2, DeviceFailed = 3 };
    // Completes the node's reel and clip names ("No Name" for an empty one) and checks the
    // capture directory, asking unless quiet: an existing one may be renamed automatically.
    // True when the user cancelled.
    bool validateCapturePath(bool quiet);
    // Captures the node's clip from tape into its capture directory (CaptureResult).
    int capture(bool quiet);
    // Shows a device failure of a capture (recording false) or a recording. The purge of what
    // was captured is offered only when the device's capture itself ran (deviceCaptured).
    void captureOrRecordError(int status, bool recording, bool deviceCaptured = true);
    // Deletes the node's captured frames (asking first when confirm), and gives an idle
    // device back when release.
    void purge(bool confirm, bool release);
    static int purgeProgressCallback(void* control, const char* text, float fraction);
    // A clip name's automatic renaming: the first candidate (name_NNN, counting on from a
    // "_<number>" ending) whose capture directory does not exist, at most 31 characters.
    // The null name when none is free.
    ZuiName autoRenameClip(const ZuiName& project, const ZuiName& reel, const ZuiName& clip) const;

    // ----- Record, render and frame files (ZuiDeckRecord.cpp).

    void record();
    void render();
    // Renders one frame of the script through the VTROut node into the buffer; true when the
    // render was interrupted (or could not run).
    bool renderFrame(int, int, int frame, int width, int height, ZuiScript* script, ZuiRefBuffer* buffer);
    // Writes a frame through the device's cache; true on failure (reported, the file removed).
    bool writeFrame(ZuiRefBuffer* buffer, const char* fileName, ZuiVHMCFileInfo* info);
    // Waits for the cache's pending write; true on failure.
    bool waitForIO(ZuiVHMCFileInfo* info);
    // Whether a node statement (a compressed reference to FileIn("...") or VTRIn("..."),
    // possibly inside SwapFields) reads exactly one ".yuv" file of the fast media path of the
    // size given: then its local name and whether its fields are swapped.
    bool isFastFileIn(const ZuiName& statement, int size, ZuiName* file, bool* swapped) const;
    // Links the overlay's viewer (on) or unlinks it, when *current differs from on or force.
    void setViewer(bool* current, bool on, bool force);
    static int interruptCallback(void* eventSource);
    static void renderProgressCallback(void*, float) {}

    // ----- Save sequence (ZuiDeckSaveSequence.cpp).

    // The "Save Sequence" form, then the copy.
    void saveSequence();
    // Copies the playlist's frames as captured media of a project, reel and clip, and adds a
    // VTRIn node reading them to the current script: 4 without a device, else 0.
    int performSaveSequence(ZuiName project, ZuiName reel, ZuiName clip, bool,
                            void (*progress)(void* data, float fraction), void* data);
    static void deckControlProgressCallback(void*, float) {}

    // The panel's action buttons; data is the control.
    static void recordStatic(void* control, int);
    static void captureStatic(void* control, int);
    static void purgeStatic(void* control, int);
    static void renderStatic(void* control, int);
    static void saveSequenceStatic(void* control, int);

    // ----- The panel (ZuiDeckPanel.cpp).

    void addVtrControls();
    void updateButtonsVisible();

    // ----- What the panel and tests reach.

    ZuiNode* node() const { return _node; }
    ZuiVtrIn* vtrIn() const { return _vtrIn; }
    ZuiVtrOut* vtrOut() const { return _vtrOut; }
    ZuiPlug* plug(const char* name) { return getPlug(ZuiName(name)); }
    ZuiPlug* buttonPlug(int k) const { return _buttonPlugs[k]; }
    ZuiToggle* buttonToggle(int k) const { return _buttonToggles[k]; }
    ZuiToggle* channelToggle(int k) const { return _channelToggles[k]; }
    ZuiToggle* viewToggle() const { return _viewToggle; }
    ZuiToggle* captureStateToggle() const { return _captureStateToggle; }
    ZuiTCField* timecodeField() const { return _timecodeField; }
    ZuiRowCol* tapeLocalRow() const { return _tapeLocalRow; }
    ZuiRowCol* jogShuttleRow() const { return _jogShuttleRow; }
    ZuiToggle* recInhibitToggle() const { return _recInhibitToggle; }
    ZuiToggle* servoToggle() const { return _servoToggle; }
    ZuiButton* captureButton() const { return _captureButton; }
    ZuiButton* purgeButton() const { return _purgeButton; }
    ZuiButton* recordButton() const { return _recordButton; }
    ZuiButton* renderButton() const { return _renderButton; }
    ZuiButton* saveSequenceButton() const { return _saveSequenceButton; }
    ZuiButton* distributedLabel() const { return _distributedLabel; }
    ZuiToggle* distributedToggle() const { return _distributedToggle; }
    ZuiButton* noVtrLabel() const { return _noVtrLabel; }
    ZuiProgressBar* progressBar() const { return _progressBar; }
    ZuiProgressBar* progressBar2() const { return _progressBar2; }
    EventWidget* eventWidget() const { return _eventWidget; }
    // Every widget field of the panel (the view toggle included), null or not.
    std::vector<ZuiWidget*> widgetFields() const;

private:
    // A plug written with its notification off (restored as it was).
    static void quietSet(ZuiPlug* p, int value);
    // The overlay's viewer and its control bar, or null.
    ZuiViewer* viewer() const;
    ZuiViewCtrl* viewCtrl() const;
    void deleteViewToggle();
    // The message callback taken off the device when it is this control's.
    void detachCallbacks(ZuiVideoHardware* device);
    // The node's plugs by name.
    ZuiPlug* nodePlug(const char* name) const;
    // False, after saying why, when the control holds no device of the factory's for the
    // operation named ("capture", ...).
    bool deviceFor(const char* operation) const;

    ZuiNode* _node;
    ZuiVtrIn* _vtrIn;
    ZuiVtrOut* _vtrOut;
    ZuiVideoHardware* _hardware = nullptr;
    // _hardware is the null device the control made itself (none was handed over).
    bool _standIn = false;
    void* _interest = nullptr;
    ZuiToggle* _buttonToggles[NumButtons] = {};
    ZuiPlug* _buttonPlugs[NumButtons] = {};
    ZuiToggle* _channelToggles[NumChannels] = {};
    ZuiPlug* _channelPlugs[NumChannels] = {};
    ZuiPlug* _currentTimecodePlug = nullptr;
    ZuiTCField* _timecodeField = nullptr;
    ZuiRowCol* _tapeLocalRow = nullptr;
    ZuiPlug* _localPlug = nullptr;
    ZuiPlug* _tapeOutPlug = nullptr;
    ZuiPlug* _recInhibitPlug = nullptr;
    ZuiPlug* _servoPlug = nullptr;
    ZuiToggle* _recInhibitToggle = nullptr;
    ZuiToggle* _servoToggle = nullptr;
    ZuiPlug* _shuttlePlug = nullptr;
    ZuiPlug* _jogPlug = nullptr;
    ZuiRowCol* _jogShuttleRow = nullptr;
    ZuiButton* _captureButton = nullptr;
    ZuiButton* _purgeButton = nullptr;
    ZuiButton* _recordButton = nullptr;
    ZuiButton* _renderButton = nullptr;
    ZuiButton* _saveSequenceButton = nullptr;
    int _numButtons = NumButtons;
    ZuiToggle* _captureStateToggle = nullptr;
    ZuiPlug* _captureStatePlug = nullptr;
    ZuiPlug* _vtrInCapStatePlug = nullptr;
    ZuiToggle* _viewToggle = nullptr;
    ZuiPlug* _viewStatePlug = nullptr;
    ZuiButton* _distributedLabel = nullptr;
    ZuiToggle* _distributedToggle = nullptr;
    ZuiPlug* _distRenderPlug = nullptr;
    ZuiButton* _noVtrLabel = nullptr;
    ZuiProgressBar* _progressBar = nullptr;
    ZuiProgressBar* _progressBar2 = nullptr;
    EventWidget* _eventWidget = nullptr;
    ZuiPlug* _timecodeDragOnPlug = nullptr;
    ZuiPlug* _timecodeDragVelocityPlug = nullptr;
    int _wasPlaying = 0;
    ZuiPlug* _ourTimePlug = nullptr;
    ZuiRefBuffer* _directBuffer = nullptr;
    int _blinkCount = 0;
    int _savedUpdateMode = 0;
};
