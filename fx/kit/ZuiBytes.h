// The depth converter: changes the bytes per colour channel of an image between 8-bit (1),
// 16-bit (2) and float (4). Depth values are floats at every depth and pass unchanged.
//
// It is a shortcut operator: a chain of converters folds into the last one, which converts
// straight from the first one's input, so intermediate depths never quantise the image.
// When the depth asked for is the depth of the (effective) input, the node passes its input
// through: it hands each request to the input unchanged, the input fills the caller's buffer
// itself and the image keeps the input's identity. Otherwise it asks the input for the rows
// at the input's depth and converts them. The identity computation chooses the mode, and
// every strip request brings the identity up to date first.
//
// Widening (to more bytes) needs no memory of its own: the input writes into the caller's
// buffer with a row skip stretched so that each input row starts where the caller's row
// starts, and the conversion expands each row in place, walking backwards. Narrowing reads
// the input's rows from one temporary strip. The conversion is split by rows over the
// fork-join pool unless the node's threading switch is off.
//
// Many operators build one inside themselves (file input and output, writers, multi-input
// operators, Conform): they connect its "In", set or connect "outBytes" and read "Out".
#pragma once

#include "ZuiShortcut.h"

// "outBytes": the bytes per channel asked for; its default, the expression "bytes", keeps the
// input's depth.
#define ZUI_BYTES_PLUGS(P) P(OutBytes, "outBytes", Int, "bytes", Id)

class ZuiBytes : public ZuiShortcut {
public:
    ZUI_PLUG_TABLE(ZUI_BYTES_PLUGS)
    ZuiBytes();
    ~ZuiBytes() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    // Folds only other depth converters (and classes derived from them).
    int validateShortcut(ZuiShortcut* f) override;

    bool getBytesThreading() const { return m_threading; }
    void setBytesThreading(bool on) { m_threading = on; }

    // Whether the last identity computation chose to convert (else the node passes through).
    bool isConverting() const { return m_converting; }

    // The depth a requested bytes per channel stands for: 1 up to 1, 2 for 2 and 3, else 4.
    static int depthCode(int n) { return n <= 1 ? 1 : n <= 3 ? 2 : 4; }

    // Converts the colour channels `ch` (a mask of alpha, blue, green, red) of `w` by
    // `src.rowCount` pixels from `src`, at inB bytes per channel, into `dst`, at outB. When
    // widening, src may address the start of each row of dst (in-place expansion); when
    // narrowing, src is separate memory. Any channel set other than alpha, green, green and
    // alpha, or red, green and blue converts all four channels. With `threaded` the rows are
    // split over the fork-join pool.
    static void convert(const ZuiIBuf& src, int inB, const ZuiIBuf& dst, int outB, int w, int ch,
                        bool threaded);

private:
    ZuiName computeIdentity();
    ZuiIBuf* evalOBuf();

    ZuiIBuf m_request;       // the rows asked of the input while converting
    bool m_threading = true; // split the conversion over the worker pool
    bool m_converting = false;
};

// Script function: a depth converter under the current root reading `image`, its
// "outBytes" set from the text (a number or an expression); answers its output.
ZUI_CREATOR_DECL(Bytes, ZUI_MONADIC_PLUGS, ZUI_BYTES_PLUGS);
