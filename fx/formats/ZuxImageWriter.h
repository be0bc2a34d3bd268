// The base of the writer nodes that translators make (ZuxImageTranslator.h): an output node
// (ZuiIOutput.h) that writes the image it is given into the file its imageName names. FileOut
// makes the writer of the translator it found its own child, feeds its In with the image after
// FileOut's own crop and depth nodes and imageName with the frame's file name, and shows the
// writer's other public inputs as its own controls; the writer never appears in a script.
//
// The secondary chain runs through a true crop to the image's frame, and re-interlaces. A
// concrete writer answers _secondaryOutput's cacheId, rRoi (0, 0, width, height) and mask in
// its eval before ZuxImageWriter::eval, and opens, fills and closes its file in bgnOutput and
// endOutput. getInternalPixelFormat tells which channels to write: -1 for the channels as
// they come, else the channel mask of the pixelFormat text.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIOutput.h"

class ZuiBytes;
class ZuiNCrop;

class ZuxImageWriter : public ZuiIOutput {
public:
    // "ZuxImageWriter", registered under "ZuiIOutput".
    ZUI_NODE_CLASS();

    ZuxImageWriter();
    ~ZuxImageWriter() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getImageName() const { return m_imageName; }
    ZuiPlug* getPixelFormat() const { return m_pixelFormat; }
    int getInternalPixelFormat() const { return m_internalPixelFormat->asInt(); }
    ZuiNCrop* getCrop() const { return m_crop; }

    // The channel mask a pixelFormat text asks for: -1 for "as-is" in any case.
    static int pixelFormatMask(const ZuiName& text);

protected:
    // Puts a depth converter, a child of the writer, between the crop and the secondary
    // input, for a writer that takes its pixels at one depth; the writer sets or connects its
    // outBytes.
    ZuiBytes* addBytesNode();

    ZuiPlug* m_imageName;
    ZuiPlug* m_pixelFormat;
    ZuiPlug* m_internalPixelFormat;
    ZuiNCrop* m_crop;
};
