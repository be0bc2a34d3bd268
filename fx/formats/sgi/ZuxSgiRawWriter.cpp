// The verbatim SGI writer.
#include "ZuxSgiRawWriter.h"

// Changes nothing but a plug's starting state; how rows are written is left to ZuxSgiWriter.
ZUI_DEFINE_NODE_CLASS(ZuxSgiRawWriter, "ZuxSgiRawWriter", ZuxSgiWriter);

ZuxSgiRawWriter::ZuxSgiRawWriter() {
    getCompression()->set(0);
    getCompression()->setFlag(ZuiPlug::Hidden, 1);
}

ZuxSgiRawWriter::~ZuxSgiRawWriter() = default;
