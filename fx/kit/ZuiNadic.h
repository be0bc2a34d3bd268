// The N-input operator base: an operator that reads any number of named image inputs and
// writes one image. It gives every input a depth converter (to the common depth, the largest
// of the inputs') and a crop of its own, fetches every input's pixels into a buffer per input
// (for the requested strip, or for the whole frame), works out the output's channels and
// domain of definition from the inputs, and calls fillOutputBuffer, which a derived class
// overrides to compose the output strip from the input buffers. The output has the size,
// background pixel and time range of input 0, and leaves converted to the depth in "oBytes"
// (by default the common depth) through an image cache of its own.
//
// The contract to a derived class:
//
//  1. Its constructor calls addInput once per input, in the order that gives the inputs their
//     indices (the first call names the existing input "In"), then setMode if it wants a mode
//     other than 0.
//  2. Its eval sets the identity of pOut() (the base never does), from the internal inputs'
//     identities and its own parameters, may compute any other plug itself, and then passes
//     every plug, computed or not, to ZuiNadic::eval. The base leaves alone a plug that is
//     already valid, except pOut()'s cacheId, for which it always checks whether an input
//     changed its identity (which in mode 2 drops that input's held rows).
//  3. Its fillOutputBuffer is called only after every input delivered its pixels, for a
//     request whose descriptor is set and whose channels are not none. On entry:
//      - the strip to fill is the ZuiIBuf that pOut()'s iBuf points at: rows [firstRow,
//        firstRow + rowCount) of pOut()'s region of interest, its width a row, at pOut()'s
//        depth (getBytes()), for the channels of pOut()'s mask;
//      - mode 0 (the default): input buffer 0 (inputBuffer(0)) is a copy of that descriptor,
//        so input 0's pixels already are in the output strip; buffers 1 and up are stores of
//        the node with the same rows, the region's width a row, row skips 0;
//      - mode 2: every input buffer covers the whole frame (pOut()'s width by height pixels,
//        first row 0, row skips 0) and holds every channel pOut()'s active names (channels
//        an input lacks completed: red and blue from green for a grey input, the others from
//        its background pixel); the stores are kept across requests until an input's identity
//        or the frame size changes, or a request for no channels arrives;
//      - any other mode: as mode 0, but input 0 is in a store of its own too;
//      - all input colour is at the common depth getBytes() (1, 2 or 4 bytes a channel); a
//        buffer's colour pointer is null when none of its input's requested channels is a
//        colour, its depth pointer null when depth was not requested.
//     It writes the output strip in place and reports nothing; it may split the work over
//     the worker pool. The base then answers the strip.
//
// Writing a leaf.
//
// An operator of any number of named inputs that works on its inputs' buffers rather than on
// a Foreground strip derives from ZuiNadic (fx/composite/ZuiNadic.h, whose header states
// the whole contract). Its constructor calls addInput(name) once per input (the first renames
// "In"; each input gets a depth converter to the common depth getBytes(), the largest of the
// inputs', and a crop) and setMode(2) for whole-frame work; its eval sets the identity of
// pOut() and passes every plug on to ZuiNadic::eval; and its fillOutputBuffer() writes
// the strip that pOut()'s iBuf describes from inputBuffer(k):
//
// - mode 0: input 0 is already in the output strip; the other inputs are in stores of the
//   strip's rows;
// - mode 2: every input buffer is the whole frame, first row 0, completed to the output's
//   channels, and kept from request to request until an input's identity or the frame size
//   changes, or a request for no channels arrives.
//
// The output has input 0's size, background pixel and time range and the union of the inputs'
// domains, and leaves at the depth oBytes (by default the common depth) through an image cache.
// The test fx/composite/tests/test_nadic.cpp derives a probe operator, the channel-wise
// largest of its inputs, in both modes.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"

#include <vector>

class ZuiBytes;

#define ZUI_NADIC_PLUGS(P)                                                                         \
    P(POut, "pOut", Image, nullptr, Output | Hidden)                                               \
    P(OBytes, "oBytes", Int, nullptr, Hidden)                                                      \
    P(IBytes, "_iBytes", Int, nullptr, Output | Hidden)

class ZuiNadic : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_NADIC_PLUGS)
    ZuiNadic();
    ~ZuiNadic() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();

    // Adds input k (the number of inputs so far) under `name`: a visible image input (the
    // first call renames "In") and the internal input the node reads, behind a depth
    // converter and a crop.
    void addInput(const ZuiName& name);
    void setMode(int mode) { m_mode = mode; }
    int getMode() const { return m_mode; }
    // Fills the input buffers for the request on pOut(): 0, or -1 when an input delivered
    // nothing.
    int fillInputBuffers();
    // The derived class's kernel (the contract above); the base's does nothing.
    virtual void fillOutputBuffer() {}
    // The common depth of the inputs (1, 2 or 4).
    int getBytes() { return getIBytes()->asInt(); }

    ZuiIPlug* pOut() const { return getPOut(); }
    int inputCount() const { return int(m_inputs.size()); }
    ZuiIPlug* internalInput(int k) const { return m_inputs[size_t(k)]; }
    ZuiIPlug* visibleInput(int k) const { return m_visible[size_t(k)]; }
    const ZuiIBuf& inputBuffer(int k) const { return m_buffers[size_t(k)]; }
    // The depth converter between pOut() and the image cache that serves "Out".
    ZuiBytes* getOutputBytes() const { return m_outBytes; }
    // The image cache between that converter and "Out".
    ZuiICache* getOutputCache() const { return m_outCache; }

private:
    // What the node holds of one input.
    struct Record {
        ZuiName id;               // the identity its held rows were fetched for
        ZuiBuffer color, depth;   // its stores
        size_t colorSize = 0;     // the bytes of the colour store in use
        ZuiIRect region;          // the region handed to the input
        int rows = 0;             // mode 2: the rows fetched
        int held = 0;             // mode 2: the channels the stores hold
        void drop() {
            color.deallocate();
            depth.deallocate();
            colorSize = 0;
            rows = 0;
            id = ZuiName();
        }
    };
    int indexOf(ZuiPlug* p, ZuiPlug* (ZuiIPlug::*sub)() const) const;
    int fillFrames();
    int fillStrips();

    int m_mode = 0;
    int m_allCached = 0;
    ZuiIRect m_dod;
    ZuiBytes* m_outBytes;
    ZuiICache* m_outCache;
    std::vector<ZuiIPlug*> m_inputs, m_visible;
    std::vector<ZuiIBuf> m_buffers;
    std::vector<Record*> m_records;
};
