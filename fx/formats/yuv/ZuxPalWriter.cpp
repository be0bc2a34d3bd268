// The PAL writer (ZuxPalWriter.h).
#include "ZuxPalWriter.h"

#include "ZuxYuvTranslator.h"

ZUI_DEFINE_NODE_CLASS(ZuxPalWriter, "ZuxPalWriter", ZuxYuvWriter);

ZuxPalWriter::ZuxPalWriter() {
    getYuvFormat()->setFlag(ZuiPlug::Hidden, 1);
    // This inherited plug's value is all that makes the writer PAL; no writing code is overridden
    // here.
    getYuvFormat()->set(ZuxYuvTranslator::palName().text());
}

ZuxPalWriter::~ZuxPalWriter() = default;
