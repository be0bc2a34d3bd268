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

extern "C" ZuiPlug* VFileIn(int count, ...) {
    va_list args;
    va_start(args, count);
    ZuiPlug* out = zuiMakeFileIn(new ZuiVFileIn, count, args, 1);
    va_end(args);
    return out;
}
