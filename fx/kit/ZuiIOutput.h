// The base of the nodes that deliver rendered pixels outside the node graph: the memory
// output, the translator writers (ZuxImageWriter.h) and the video-tape output.
//
// An output node passes its input through on "Out", so it can stand at the end of a tree or
// in its middle. Beside that, the hidden secondary output "_secondaryOutput" pulls the same
// image, through an inner re-interlacing node, strip by strip into memory the subclass may
// choose, and hands every finished strip to the subclass:
//  - bgnOutput(colour, depth, skips, y, n) before rows y .. y+n-1 are produced: the subclass
//    may point colour and depth at memory of its own (in the ZuiIBuf layout);
//  - endOutput(0) once they are ready, described by the ZuiIBuf that _secondaryOutput's oBuf
//    points at; endOutput(1) when the pull produced nothing, which ends the frame.
// The base keeps the waterline, the first row not yet delivered for the current identity,
// so that no row is delivered twice in a pass. Each pull of "Out" first delivers the rows up
// to the end of the pulled strip rounded up to 8 (to the end of the region when the strip
// reaches the end of Out's region), in strips of the secondary output's best tile height;
// endExec delivers whatever is still missing. Nothing is delivered while the settings'
// render switch or Out's enable is off, when an interrupt is pending, or in the first pass
// of field rendering (script.currentField 1).
//
// A subclass answers three sub-plugs of _secondaryOutput in its eval before passing every
// plug on to ZuiIOutput::eval: cacheId (the identity of what is delivered: a change restarts
// delivery at the top), rRoi (a pointer to the rectangle to deliver; unanswered, nothing is
// delivered) and mask (the channels).
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiReInterlace;

class ZuiIOutput : public ZuiMonadic {
public:
    // "ZuiIOutput", registered under "ZuiMonadic"; no script function makes it.
    ZUI_NODE_CLASS();

    ZuiIOutput();
    ~ZuiIOutput() override;

    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    int endExec() override;

    // Before rows y .. y+n-1 of the secondary output are produced. On entry colour and depth
    // are null and both skips 0; a subclass may point them at n rows of its own memory, with
    // the skips as the extra elements at the end of each row. The base does nothing.
    virtual void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                           int n);
    // After the rows were pulled: failed 0, ready; failed 1, the pull produced nothing and no
    // further strip follows in this pass. The base does nothing.
    virtual void endOutput(int failed);

    ZuiIPlug* getSecondaryOutput() const { return m_secOut; }
    ZuiIPlug* getSecondaryInput() const { return m_secIn; }
    ZuiPlug* getEnableReInterlacing() const { return m_enableRI; }
    ZuiReInterlace* getReInterlace() const { return m_reInterlace; }
    // The first row not yet delivered for the identity getWrittenId; -1 before any delivery.
    int getWaterline() const { return m_waterline; }
    const ZuiName& getWrittenId() const { return m_writtenId; }

protected:
    // The answer of the plug Out passes on: the input's, through the fan-out that serves both
    // Out and the secondary chain.
    ZuiPlug* passedOBuf() const;
    // Delivers the rows of the secondary output up to row y (see above).
    void moveWaterline(int y);

    ZuiIPlug* m_secOut;
    ZuiIPlug* m_secIn;
    ZuiPlug* m_enableRI;
    ZuiReInterlace* m_reInterlace;
    int m_waterline = -1;
    ZuiName m_writtenId;
    // The descriptor handed upstream for the strip being delivered.
    ZuiIBuf m_stripBuf;
};
