// The base of the reader nodes that translators make (ZuxImageTranslator.h): an image
// operator without inputs that produces the image of the file its imageName names. FileIn
// makes the reader of the translator it found its own child, feeds imageName with the
// frame's file name and Out's time with its local time, and shows the reader's other public
// inputs as its own controls; the reader never appears in a script.
//
// The base holds the image's attachments, background pixel, domain of definition and time
// range, which Out's bData, bPixel, rDod and timeRange point at: a concrete reader fills these
// members. It answers, in eval, Out's cacheId (the class name, the file name, the file's
// modification time and its own parameters, compressed), rWidth, rHeight, bytes, active, rDod
// and oBuf, and passes every plug on to ZuxImageReader::eval. What it leaves unanswered of
// rWidth, rHeight, bytes, active and rDod reads as an empty image: 0 by 0 pixels, 1 byte per
// channel, no channels, an empty domain.
#pragma once

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuxImageReader : public ZuiFx {
public:
    // "ZuxImageReader", registered under "ZuiFx".
    ZUI_NODE_CLASS();

    ZuxImageReader();
    ~ZuxImageReader() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getImageName() const { return m_imageName; }

protected:
    ZuiPlug* m_imageName;
    ZuiBData m_bData;
    ZuiBPixel m_bPixel;
    ZuiIRect m_dod;
    ZuiTimeRange m_timeRange;
};
