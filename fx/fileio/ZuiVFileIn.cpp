// The VFileIn node: FileIn with an 8-bit depth converter spliced before its retiming.
#include "ZuiVFileIn.h"

#include "ZuiBytes.h"
#include "ZuiResize.h"

ZuiVFileIn::ZuiVFileIn() {
    m_bytes = new ZuiBytes;
    addChild(m_bytes);
    // _Out lets go of the resize output first, so that no fan-out comes between them.
    m_out->disconnect(0);
    m_bytes->getIn()->connect(getResize()->getOut());
    m_out->connect(m_bytes->getOut());
    m_bytes->getOutBytes()->set(1);
}

ZuiVFileIn::~ZuiVFileIn() {}

ZUI_DEFINE_NODE_CLASS(ZuiVFileIn, "VFileIn", ZuiFileIn);

// The node is named after the format's text, as it always was.
ZUI_COUNTED_CREATOR(VFileIn, Node, ZUI_TEXTS_TAIL, ZUI_FILEIN_CALL) {
    return zuiMakeFileIn(new ZuiVFileIn, call,
                         {textImageName, textFileFormat, textAutoAlpha, textDeInterlacing},
                         textFileFormat);
}
