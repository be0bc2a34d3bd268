// The base of the writer nodes that translators make (ZuxImageTranslator.h): an output node
// (ZuiIOutput.h) that writes the image it is given into the file its imageName names. FileOut
// makes the writer of the translator it found its own child, feeds its In with the image after
// FileOut's own crop and depth nodes and imageName with the frame's file name, and shows the
// writer's other public inputs as its own controls; the writer never appears in a script.
//
// The secondary chain runs through a true crop to the image's frame, and re-interlaces. The
// base answers what a writer leaves unanswered of _secondaryOutput's three sub-plugs, from
// hooks a writer may override:
//  - cacheId: identity(), by default fileIdentity() (the class name, the secondary input's
//    identity and the file name); a writer whose controls shape the file passes them to
//    fileIdentity as its params text and adds them to cacheId's dependencies. A new identity
//    drops the file of the previous one, clears imageName's error and calls newIdentity();
//  - rRoi: frameRect(), by default the whole image (0, 0, width, height);
//  - mask: channelMask(), by default the active channels of m_writableChannels.
//
// The base runs the frame's file through the strips it is delivered, bottom rows first:
//  - startFile() before the first strip of an identity: open the file (openFile, which makes
//    the temporary under the target's name, ZuiTempName.h, and opens m_file on it) and write
//    the header;
//  - stripMemory() for every strip: point the strip at memory; by default the base's own,
//    four channels of the delivered depth and a depth plane when depth is written, rows
//    contiguous;
//  - writeStrip() with every delivered strip: write its rows, and finishFile() with the last.
// A writer of a format thus supplies startFile and writeStrip, and overrides the other hooks
// only where its format needs more.
// A failure goes through failFile, which reports it naming the file, closes and discards the
// file and ignores the rest of the identity; an interrupted frame (endOutput(1)) or a new
// pass delivering rows below those written drops the file silently, and the next strip
// starts it again. closeFrame() is where a writer lets go of what it holds on the file before
// the file is closed and discarded, releaseStrips() where it frees the strip memory once
// nothing more is written (the base's own included, by default).
//
// getInternalPixelFormat tells which channels to write: -1 for the channels as they come,
// else the channel mask of the pixelFormat text.
//
// The frame's file lives in a record of its own (ZuxFrameFile): the temporary, the stream
// open on it and whatever a writer keeps there. A writer whose file's last writes, close and
// rename can go on without the node (the TIFF writer's) hands the record over with
// finishLater once the last rows are delivered: a thread of the record's own ends the file
// while the next frame renders. The files are put in place in the order they were handed
// over, and a failure is reported on the evaluating thread as it would have been there and
// then: before any later message (a message hook), when the same writer hands over a file
// beyond the number it may have being finished at once (one, unless it says more), at
// settleFrames and when the writer goes. Only while overlapFrames is on (the batch render of
// a frame range) do the files outlast the frame; otherwise finishLater waits for the file.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFile.h"
#include "ZuiIOutput.h"
#include "ZuiTempName.h"

#include <memory>
#include <string>
#include <vector>

class ZuiBytes;
class ZuiNCrop;

// Strip memory of a writer: streamed blocks of the cache pool (ZuiMemPool::c_mallocStreamed),
// which from 2 MB on are mappings of their own. A frame's buffers are
// freed when its file is complete, and the pool keeps freed blocks for the next allocation of
// their size, so the next frame's buffers of the same size are not faulted in and cleared
// again. Contents are not cleared.
class ZuxStripBytes {
public:
    ZuxStripBytes() = default;
    ~ZuxStripBytes() { release(); }
    ZuxStripBytes(const ZuxStripBytes&) = delete;
    ZuxStripBytes& operator=(const ZuxStripBytes&) = delete;

    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // At least n bytes; what was held is given up (not copied) when more are needed.
    unsigned char* reserve(size_t n);
    void swap(ZuxStripBytes& other);
    void release();

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// One frame's file: the temporary under the target's name and the stream open on it; a
// writer may derive from it to keep there what its file's last writes need. Destroying it
// closes the stream and drops the temporary unless the file was put in place.
class ZuxFrameFile {
public:
    ZuxFrameFile() = default;
    virtual ~ZuxFrameFile();
    ZuxFrameFile(const ZuxFrameFile&) = delete;
    ZuxFrameFile& operator=(const ZuxFrameFile&) = delete;

    // After the hand-over, on the record's own thread: the file's last writes. False when
    // they failed, with `what` the text to report after the file's name.
    virtual bool finish(std::string& what);

    ZuiTempName out;
    ZuiFile file;
};

class ZuxImageWriter : public ZuiIOutput {
public:
    // "ZuxImageWriter", registered under "ZuiIOutput".
    ZUI_NODE_CLASS();

    ZuxImageWriter();
    ~ZuxImageWriter() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                   int n) override;
    void endOutput(int failed) override;
    // After the base's delivery: a pass that renders an image of no pixels (nothing was
    // delivered, no file started) fails the frame, as writing any other frame would.
    int endExec() override;

    ZuiPlug* getImageName() const { return m_imageName; }
    ZuiPlug* getPixelFormat() const { return m_pixelFormat; }
    int getInternalPixelFormat() const { return m_internalPixelFormat->asInt(); }
    ZuiNCrop* getCrop() const { return m_crop; }

    // The channel mask a pixelFormat text asks for: -1 for "as-is" in any case.
    static int pixelFormatMask(const ZuiName& text);

    // Whether files handed over (finishLater) may be finished while later frames render;
    // off by default. Turning it off settles every file handed over, their writers first
    // freeing their strip memory as the files' writes let go of it (the run's end).
    static void overlapFrames(bool on);
    // Waits for every file handed over, reporting the failures in the order of the
    // hand-over: on the thread that handed them, else nothing is done.
    static void settleFrames();
    // Waits for the files handed over up to the last one written to `name` (any form of the
    // path), so that a reader of the file in the same run finds it in place: on the thread
    // that handed them, else nothing is done.
    static void settleFile(const char* name);
    // A file handed over (finishLater), and its report on the handing thread.
    struct Handed;
    static void reportHanded(const Handed& h);

protected:
    // Puts a depth converter, a child of the writer, between the crop and the secondary
    // input, for a writer that takes its pixels at one depth; the writer sets or connects its
    // outBytes.
    ZuiBytes* addBytesNode();

    // The identity of what is written; the default is fileIdentity().
    virtual ZuiName identity();
    // "Class(input's identity, "file name"params)": params, when given, follows the file name
    // as it is (",%i" of a control, say).
    ZuiName fileIdentity(const char* params = nullptr);
    // A new identity: the previous file is dropped and m_failed cleared; forget the rest.
    virtual void newIdentity() {}
    // The rows to deliver; the default is the whole image.
    virtual ZuiIRect frameRect();
    // The channels to deliver; the default is the active ones among m_writableChannels.
    virtual int channelMask();
    // Lets go of what the writer holds on its file before the file is closed and discarded
    // (failFile, dropFile, a new identity, the end of the node).
    virtual void closeFrame() {}

    // Opens the frame's file and writes its header (see above); failures through failFile.
    virtual void startFile() {}
    // Points colour (and depth) at n rows of memory for rows y .. y+n-1, with their skips.
    // The default points them at the base's memory (m_stripColour, m_stripDepth), kept from
    // strip to strip and grown as needed: rows of frameRect's width, four channels of
    // _secondaryOutput's depth a pixel, a depth plane when the image has depth and
    // m_writableChannels takes it, no skips.
    virtual void stripMemory(void*& colour, float*& depth, int& colourSkip, int& depthSkip,
                             int y, int n);
    // Writes the rows of a delivered strip (_secondaryOutput's oBuf).
    virtual void writeStrip(ZuiIBuf& strip);
    // Frees the strip memory: the identity failed or its file is complete. The default frees
    // the base's.
    virtual void releaseStrips();
    // At the end of a batch render, while the files handed over are still being finished:
    // frees the strip memory their writes read as each part of it is written, so that the
    // freeing overlaps the writes that remain rather than following them all. The default
    // frees nothing.
    virtual void releaseWrittenStrips() {}
    // The last rows are written: the file is put in place (commitFile) and the frame is done.
    bool finishFile();
    // The frame's file record: the writer's own unless setFrameFile gave another.
    ZuxFrameFile& frameFile() { return m_frameFile ? *m_frameFile : m_ownFile; }
    // Makes `file` the record of the frame's file from now on (before openFile); the
    // record given before goes, dropping its file.
    void setFrameFile(std::unique_ptr<ZuxFrameFile> file);
    // The last rows of the frame's file (a record of setFrameFile) are delivered: the
    // record goes to a thread that runs its finish(), closes the file and puts it in place
    // (see above); the writer's own record serves from now on. False when the file was
    // settled at once and failed: reported, and the identity failed as with failFile. At most
    // `finishing` files of this writer are being finished at once: handing over one more
    // first waits for the oldest.
    bool finishLater(int finishing = 1);

    // The file name of imageName; "" for none.
    const char* fileName() const;
    // Starts the file of the frame: makes the temporary under the file name and, with a
    // mode, opens m_file on it (on the target itself where it is written in place, with
    // that mode; the new temporary for reading and writing, untruncated). False, after
    // failFile, when either failed.
    bool openFile(const char* mode);
    // The frame's file is complete: closes m_file and puts the file in place. False, after
    // failFile, when either failed.
    bool commitFile();
    // Reports what failed about the file (unless what is null), drops the file and ignores
    // the rest of this identity.
    void failFile(const char* what);
    // Drops an unfinished frame's file: the target keeps what it held, and the next strip
    // starts the file again.
    void dropFile();
    // The system's text for the last failure (errno, else an input/output error).
    static const char* errorText();
    // All n bytes at offset `at` of a descriptor (a writer's temporary file), retrying short
    // transfers: false on failure, errno set (a transfer that moves nothing is an
    // input/output error), so that errorText names what stopped it.
    static bool writeAt(int fd, const void* p, size_t n, off_t at);
    static bool readAt(int fd, void* p, size_t n, off_t at);

    ZuiPlug* m_imageName;
    ZuiPlug* m_pixelFormat;
    ZuiPlug* m_internalPixelFormat;
    ZuiNCrop* m_crop;
    // The frame's file: the temporary (or the target in place) and the stream open on it,
    // in the writer's own record (for writers that write it all on the evaluating thread),
    // or in a record of setFrameFile.
    ZuxFrameFile m_ownFile;
    std::unique_ptr<ZuxFrameFile> m_frameFile;
    ZuiTempName& m_out = m_ownFile.out;
    ZuiFile& m_file = m_ownFile.file;
    // A failure was reported for this identity: nothing more is written.
    bool m_failed = false;
    // Counts the identities, so that a late failure of a file handed over marks the writer
    // only while it still writes that identity.
    unsigned long m_identities = 0;
    // The file of this identity was started, and is complete.
    bool m_started = false, m_done = false;
    // The row above the rows written to the started file.
    int m_nextRow = 0;
    int m_writableChannels = 15;
    ZuiIRect m_roi;
    // The strip memory of the default stripMemory.
    std::vector<unsigned char> m_stripColour;
    std::vector<float> m_stripDepth;
};
