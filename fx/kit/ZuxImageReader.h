// The base of the reader nodes that translators make (ZuxImageTranslator.h): an image
// operator without inputs that produces the image of the file its imageName names. FileIn
// makes the reader of the translator it found its own child, feeds imageName with the
// frame's file name and Out's time with its local time, and shows the reader's other public
// inputs as its own controls; the reader never appears in a script.
//
// The base holds the image's attachments, background pixel, domain of definition and time
// range, which Out's bData, bPixel, rDod and timeRange point at: a concrete reader fills these
// members. It also answers the image output, m_imageOut (Out, or a hidden output a reader
// feeds through inner nodes, made with addImageOutput), from the hooks below, for every plug
// the concrete reader's eval left unanswered:
// - cacheId: forgetFile(), imageName's error cleared, then identity() (by default
//   fileIdentity(): the class name, the file name and the file's modification time);
// - rWidth, rHeight, bytes, active, rDod: readHeader(), then m_width, m_height, m_bytes,
//   m_mask and m_dod;
// - oBuf: serve().
// What a reader leaves unchanged of these reads as an empty image: 0 by 0 pixels, 1 byte per
// channel, no channels, an empty domain; pixel requests are answered null.
//
// The base also orients what the reader serves into the system's order, rows counted from
// the image's bottom:
// - a format that decodes its rows top row first declares TopRowFirst (setRowOrder): serve()
//   then reads its request through rowRequest(), whose rows count from the top and walk the
//   consumer's memory from its last row up, so that the rows land in the system's order
//   without a copy;
// - a format whose files may be stored column by column serves the image as stored on a
//   hidden output, which an inner turn node hands on to Out by the quarter turns each file
//   needs (turnStoredImage, setQuarterTurns).
#pragma once

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiOrient;

class ZuxImageReader : public ZuiFx {
public:
    // "ZuxImageReader", registered under "ZuiFx".
    ZUI_NODE_CLASS();

    ZuxImageReader();
    ~ZuxImageReader() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getImageName() const { return m_imageName; }

    // Brings the identity up to date (a new one forgets the previous file), then reads the
    // header if this identity has not read it yet.
    void readHeader();

    // Whether the file a frame will read next may be read ahead into the system's file cache
    // while this frame is worked (the batch render of a frame range turns it on, and off at
    // its end, which waits for a reading under way and drops one not yet begun). Off,
    // readAhead does nothing.
    static void readAheadFrames(bool on);
    // Reads the whole plain file at `path` into the system's file cache on threads of its
    // own, without opening it for the reader or telling anything: two files at a time, taken
    // in the order asked, each of the last paths asked for once (every input of the render
    // asks for its own next file). Nothing else of the file changes: a frame reads and
    // reports it as it would have.
    static void readAhead(const char* path);

protected:
    // A hidden output named name, described as Out is: the members above for its bData,
    // bPixel and timeRange, its identity following imageName, its size, depth, channels and
    // domain following its identity. It becomes the image output.
    ZuiIPlug* addImageOutput(const char* name);
    // The text "<class>(\"<file>\"<params> /*<date>*/)", compressed; a reader without a file
    // name shows it as noName.
    ZuiName fileIdentity(const char* params = "", const char* noName = "");

    // The order in which the concrete reader fills rows: the system's (row 0 the bottom) or
    // the file's, top row first.
    enum RowOrder { BottomRowFirst, TopRowFirst };
    void setRowOrder(RowOrder order) { m_rowOrder = order; }
    bool topRowFirst() const { return m_rowOrder == TopRowFirst; }
    // The image output's pixel request in the reader's row order, after readHeader(): the
    // request itself, or for TopRowFirst a descriptor of the same memory whose first row is
    // the file row of the request's top row and whose rows step downwards. Its columns are
    // the request's. Null without a request.
    ZuiIBuf* rowRequest();

    // Makes the inner turn node that hands the image as stored, served on the reader's hidden
    // output `stored` (the image output), on to Out; called once, by the constructor.
    ZuiOrient* turnStoredImage(ZuiIPlug* stored);
    // The quarter turns (ZuiOrient's nTurn) from the image as stored to Out, for this file.
    void setQuarterTurns(int n);

    // Forgets the previous file: called for a new identity, before its text.
    virtual void forgetFile() {}
    // The identity of the image output.
    virtual ZuiName identity() { return fileIdentity(); }
    // Reads the header into the members below, once per identity.
    virtual void readHeaderOnce() {}
    // Fills the image output's pixel request and answers it.
    virtual ZuiIBuf* serve() { return nullptr; }

    ZuiPlug* m_imageName;
    ZuiIPlug* m_imageOut;
    ZuiBData m_bData;
    ZuiBPixel m_bPixel;
    ZuiIRect m_dod;
    ZuiTimeRange m_timeRange;
    // The header's answers: the size, bytes per channel and channels of the image.
    int m_width = 0, m_height = 0, m_bytes = 1, m_mask = 0;

private:
    void describe(ZuiIPlug* o);

    RowOrder m_rowOrder = BottomRowFirst;
    ZuiIBuf m_fileRows; // the request in the file's rows (TopRowFirst)
    ZuiOrient* m_turn = nullptr;
};
