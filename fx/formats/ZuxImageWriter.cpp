// The writer base: the crop spliced into the secondary chain, and the pixel format.
#include "ZuxImageWriter.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiReInterlace.h"

// Places a crop between the re-interlacing node and the secondary input, and turns the pixel
// format text into a channel mask for the concrete writer. The constructor builds the chain,
// addBytesNode can lengthen it by a depth converter, and notify refreshes the mask when the text
// changes.
ZUI_DEFINE_NODE_CLASS(ZuxImageWriter, "ZuxImageWriter", ZuiIOutput);

ZuxImageWriter::ZuxImageWriter() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_pixelFormat = addPlug(ZuiName("pixelFormat"), ZuiPlug::StringType, ZuiPlug::Input, 1);
    m_pixelFormat->set("as-is");
    m_pixelFormat->setNotify(1);
    m_internalPixelFormat =
        addPlug(ZuiName("_internalPixelFormat"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    // Set by hand, because the text got its default before this plug existed and before
    // notification was on; "as-is" gives -1.
    m_internalPixelFormat->set(pixelFormatMask(m_pixelFormat->asString()));

    // Input, re-interlacing node, crop to the frame, secondary input, secondary output.
    m_crop = new ZuiNCrop;
    addChild(m_crop);
    m_crop->getPlug("_trueCrop")->set(1);
    m_secIn->disconnect();
    m_crop->getIn()->connect(m_reInterlace->getOut());
    m_secIn->connect(m_crop->getOut());

    m_secOut->cacheId()->addDependency(m_imageName);
    m_enableRI->set(1);
}

ZuxImageWriter::~ZuxImageWriter() = default;

// Connects from the crop on every call, so a second call would bypass the first converter instead
// of chaining to it.
ZuiBytes* ZuxImageWriter::addBytesNode() {
    ZuiBytes* bytes = new ZuiBytes;
    addChild(bytes);
    m_secIn->disconnect();
    bytes->getIn()->connect(m_crop->getOut());
    m_secIn->connect(bytes->getOut());
    return bytes;
}

int ZuxImageWriter::pixelFormatMask(const ZuiName& text) {
    if (text.lowerCase() == ZuiName("as-is")) return -1;
    return ZuiIBuf::strToMask(text.text());
}

int ZuxImageWriter::notify(ZuiPlug* p) {
    if (p == m_pixelFormat) m_internalPixelFormat->set(pixelFormatMask(p->asString()));
    return ZuiIOutput::notify(p);
}

int ZuxImageWriter::eval(ZuiPlug* p) {
    return ZuiIOutput::eval(p);
}
