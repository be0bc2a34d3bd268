// The file output for video: a FileOut that writes 8 bits per channel and conforms the image
// to the video frame size of the script's format, in the way its "resolution" names: keep the
// image's size, cut to the video frame where larger ("Retain Size"), fit it into the frame
// keeping its proportions ("Fit To Video"), or scale it to the frame ("Scale To Video").
//
// Inner graph: In -> Bytes (8 bits) -> Select (branch 1 the image itself, 2 through Fit, 3
// through Resize) -> Crop (cut to at most the video frame) -> and on as in FileOut.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFileOut.h"

class ZuiSelect;
class ZuiFit;
class ZuiResize;

// After FileOut's arguments the resolution mode; the script format's name, which gives the
// video frame size.
#define ZUI_VFILEOUT_PLUGS(P)                                                                      \
    P(Resolution, "resolution", String, "Retain Size", 0)                                          \
    P(Format, "_format", String, nullptr, Hidden)

class ZuiVFileOut : public ZuiFileOut {
public:
    ZUI_PLUG_TABLE(ZUI_VFILEOUT_PLUGS)
    // "VFileOut", registered under "FileOut".
    ZUI_NODE_CLASS();

    ZuiVFileOut();
    ~ZuiVFileOut() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;

    // Conforms the crop, the resize and the fit to the video frame size: that of the format
    // of the script document above the node, else 720 by 576.
    void setCropResolution();

    ZuiSelect* getSelect() const { return m_select; }
    ZuiResize* getResize() const { return m_resize; }
    ZuiFit* getFit() const { return m_fit; }

    static const ZuiName retainSizeNm;
    static const ZuiName fitToVideoNm;
    static const ZuiName scaleToVideoNm;

protected:
    ZuiSelect* m_select;
    ZuiResize* m_resize;
    ZuiFit* m_fit;
};

extern "C" {
// The named parameters of VFileOut; the texts that follow are the values of the format's
// controls.
#define ZUI_VFILEOUT_CALL(T, I) I(In) T(ImageName) T(FileFormat) T(Resolution)
ZUI_COUNTED_DECL(VFileOut);
ZuiName xfxVFileOutSizeList();
}
