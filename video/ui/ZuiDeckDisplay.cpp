// The deck control's playback from disk and the device's frames in the viewer: ending the
// playback and the deck's live view, the playlists the playback would show, and the direct
// painting of device frames into the viewer through a buffer of the control's own.
#include "ZuiDeckControl.h"

#include "ZuiDeckSettings.h"

#include "ZuiRefBuffer.h"
#include "ZuiVHUtils.h"

#include "ZuiPlug.h"

void ZuiDeckControl::stopPlayingFromDisk() {
    if (!_hardware || _hardware->getOperationMode() != ZuiVideoHardware::ModeDisplaying) return;
    _hardware->endDisplay();
    dcDisableDirectBuffer();
    zuiDeckSettings().updateMode->set(_savedUpdateMode);
    if (_viewStatePlug->asInt() == 1) {
        quietSet(_buttonPlugs[3], 1);
        quietSet(_buttonPlugs[4], 0);
    }
    updateButtonsVisible();
}

void ZuiDeckControl::stopViewingVtr() {
    if (_hardware && _hardware->getOperationMode() == ZuiVideoHardware::ModeViewing) _hardware->endViewing();
}

// The frames of a clip are not gathered into a playlist in this system.
int ZuiDeckControl::generatePlaylist() {
    return -1;
}

int ZuiDeckControl::generatePlaylistVtrIn() {
    return -1;
}

void ZuiDeckControl::dcPaintDirectBuffer(ZuiRefBuffer* frame, int width, int height, float zoom) {
    if (!frame || !frame->getBuffer() || width <= 0 || height <= 0) return;
    const long long bytes = (long long)width * height * 4;
    // A device frame smaller than its size says is not read past its end.
    if (bytes > frame->getBufferSize() || bytes > 0x7fffffff) return;
    const int size = int(bytes);
    if (!_directBuffer || !_directBuffer->getBuffer() || _directBuffer->getBufferSize() < size) {
        delete _directBuffer;
        _directBuffer = new ZuiRefBuffer(size, 65536, false, true);
        if (!_directBuffer->getBuffer()) {
            dcDisableDirectBuffer();
            return;
        }
    }
    ZuiVHUtils::fastMemcpy(_directBuffer->getBuffer(), frame->getBuffer(), unsigned(size));
    if (ZuiViewer* v = viewer()) v->paintDirectBuffer(_directBuffer->getBuffer(), width, height, zoom);
}

void ZuiDeckControl::dcDisableDirectBuffer() {
    if (ZuiViewer* v = viewer())
        if (ZuiWidget::isLive(v)) v->disableDirectBuffer();
    delete _directBuffer;
    _directBuffer = nullptr;
}
