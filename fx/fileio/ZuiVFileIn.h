// VFileIn: a FileIn whose frames always leave with 8-bit channels. It reads files as FileIn
// does and converts the result with a depth converter (Bytes) at the end of FileIn's inner
// chain, after the proxy resize:
//
//   _fOut -> DeInterlace -> Resize -> Bytes (8-bit) -> _Out -> retiming -> Out
//
// Its creator names the node after the format argument, not the file name.
#pragma once

#include "ZuiFileIn.h"

class ZuiBytes;

class ZuiVFileIn : public ZuiFileIn {
public:
    // "VFileIn", registered under "FileIn".
    ZUI_NODE_CLASS();

    ZuiVFileIn();
    ~ZuiVFileIn() override;

    ZuiBytes* getBytesNode() const { return m_bytes; }

private:
    ZuiBytes* m_bytes;
};

extern "C" {
// Makes a VFileIn node under the current root from the same texts as FileIn; the node is
// named after the fileFormat text.
ZUI_COUNTED_DECL(VFileIn);
}
