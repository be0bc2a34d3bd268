// The TIFF writer node: writes the image it is given as a stripped TIFF (16 rows per strip)
// through libtiff at the image's own depth (8-bit, 16-bit or 32-bit float samples), bottom-up
// or top-down, in the byte order asked for, under a temporary name that replaces the target
// only once the file is complete. The rows of a delivery (with several workers eight best
// sizes of rows, ZuiIPlug::setStripScale) are packed into the file's layout by the workers.
// So only a few strips of the image are ever in memory, and top-down files, whose strips
// arrive last row first, need no reordering copy.
// - Uncompressed: the rows are delivered into one of the writer's own buffers and packed where
//   they lie (rows delivered in other memory are packed into the buffer); a full strip goes to
//   the file from there, its rows gathered in one write, made by a thread of the file's own
//   while the next delivery is made into another buffer. The header is padded to a page
//   boundary, so that those writes cover whole pages.
// - Compressed: every row is packed into its place in a ring of file strips (16 rows each,
//   in file order) with room for the strips one delivery reaches; the full strips are coded
//   by the workers, each through a libtiff handle of its own writing into memory, and their
//   coded bytes go to the file in order.
// The file and its libtiff handle make the frame's record (ZuxFrameFile): after the last
// delivery the record is handed over (finishLater), and the writes of its last strips, the
// directory, the close and the rename are done on threads of their own while the next frame
// is made (into delivery buffers those writes do not hold).
#pragma once

#include "ZuxImageWriter.h"
#include "ZuxTiffTranslator.h"

#include <tiffio.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ZuxTiffWriter : public ZuxImageWriter {
public:
    // "ZuxTiffWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxTiffWriter();
    ~ZuxTiffWriter() override;
    // The rows of a file strip.
    static constexpr int stripRows = 16;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getCodec() const { return m_codec; }
    ZuiPlug* getOrientation() const { return m_orientation; }
    ZuiPlug* getForceTopDown() const { return m_forceTopDown; }
    ZuiPlug* getByteOrder() const { return m_byteOrder; }

    // Forgets the frame written: the next delivery writes the file again.
    void cleanup();

    // The bytes of every TIFF writer's delivery buffers, which together keep within a quarter
    // of the cache memory beyond the first three of each writer; for tests and diagnostics.
    static size_t deliveryBytesHeld();

protected:
    void newIdentity() override;
    // libtiff's handle on the file goes before the file.
    void closeFrame() override;
    // Opens the frame's file through libtiff and sets its tags.
    void startFile() override;
    void stripMemory(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                     int n) override;
    void writeStrip(ZuiIBuf& strip) override;
    void releaseStrips() override;
    // Frees the delivery buffers in the order they were given out, each once its rows are
    // written; those holding rows of a strip not complete stay.
    void releaseWrittenStrips() override;

private:
    // Pads the file after its header to a page boundary, where libtiff then puts the first
    // uncompressed strip, and has the file system allocate the strips' bytes from there;
    // false when the file could not be written.
    bool placeStrips();

    // A frame's file: libtiff's handle on it, the ring of file strips and the file's writes.
    // A full strip is handed over in file order (ioPut) and gets the next sequence number;
    // with the file's thread running (ioStart, uncompressed files) the thread writes it, else
    // ioPut writes it at once. Once a write fails the strips after it are not written:
    // ioFailedRow answers the file row of that write (-1 while none failed), with errno set
    // to its error. ioWaitFor waits until the strips up to sequence number `seq` are written
    // (or skipped); ioEnd ends the thread, skipping the strips not yet written (the frame is
    // dropped), which then count as written. Once the last strip is handed over, the record
    // goes (finishLater) and its finish() waits for the writes and closes the handle while
    // the next frame is made.
    // A full strip: its rows one after another at `data`, or (pieces[0] not null) each row
    // at its own address, in file order.
    struct FileStrip {
        const unsigned char* data;
        int first, rows;
        std::array<const unsigned char*, stripRows> pieces;
    };
    // How many of a file's strips handed over are written (or skipped), under its lock: the
    // file's thread counts them, and the delivery buffers whose rows they hold wait on it,
    // after the file's record has gone to be finished too.
    struct Written {
        std::mutex lock;
        std::condition_variable done;
        long count = 0;
        // Waits until the strips up to sequence number `seq` are written.
        void waitFor(long seq);
        bool reached(long seq);
    };
    struct Frame : ZuxFrameFile {
        ~Frame() override;
        bool finish(std::string& what) override;
        bool writeFileStrip(const FileStrip& strip, int& row);
        void ioStart();
        void ioLoop();
        long ioPut(const FileStrip& strip);
        void ioWaitFor(long seq);
        int ioFailedRow();
        void ioEnd();
        // Closes the handle, writing the rest of the file (its directory): false when
        // that failed.
        bool closeHandle();

        TIFF* tif = nullptr;
        ZuxTiffMessages messages; // libtiff's texts about tif, which the writer words itself
        size_t rowBytes = 0;      // a file row's bytes
        ZuxStripBytes ring;
        // The file's thread and what it shares with the delivering thread, under the lock of
        // ioWritten: the strips waiting, how many strips were handed over and how many are
        // written (or skipped), the first failed write. The libtiff handle and the rows of
        // the strips waiting are the thread's until they are written.
        std::thread io;
        std::condition_variable ioWake;
        std::deque<FileStrip> ioQueue;
        long ioHanded = 0;
        std::shared_ptr<Written> ioWritten = std::make_shared<Written>();
        bool ioStop = false;
        int ioFailed = -1, ioErrno = 0;
    };
    // The frame's record (the base's frameFile), while the writer writes it.
    Frame* m_frame = nullptr;
    // Reports a failed write of the frame's file and fails the identity; true when one
    // failed.
    bool reportFailedWrite();
    // Packs the n rows of a delivery, over the workers, each to its place in m_rowPlace;
    // `ours`: the delivered rows lie in the writer's own memory, which may be changed.
    void packRows(const ZuiIBuf& strip, int n, size_t rowStep, size_t rowBytes, bool ours);
    // Packs the rows of an uncompressed file's delivery in the delivery's buffer and hands
    // each strip they complete to the file.
    void deliverInPlace(ZuiIBuf& strip, int n, size_t rowStep, size_t rowBytes);
    // Forgets the strips partly delivered; every buffer free.
    void forgetDeliveries();
    // After a delivery: reports a failed write, and hands the record over after the last rows.
    void endDelivery(const ZuiIBuf& strip);
    // Codes the full strips of a delivery (m_full) over the workers and writes their coded
    // bytes in turn; false when a strip failed, with its first row in `row`.
    bool codeFullStrips(int& row);
    // Sets the strip scale of the deliveries for the present worker count.
    void scaleDeliveries();

    ZuiPlug* m_codec;
    ZuiPlug* m_orientation;
    ZuiPlug* m_forceTopDown;
    ZuiPlug* m_byteOrder;
    // The delivery buffers of an uncompressed file: each delivery is made into one of them
    // (m_delivery), not the last one's, and its rows stay there until their strips are
    // written: `seq` is the sequence number of the last strip handed over with rows in it
    // (-1 none) to the file whose writes `written` counts, `open` the strips not yet full
    // that have rows in it, `given` when it was last given out. A buffer is given out again
    // once `open` is 0 and strip `seq` is written, which for the last rows of a frame may be
    // while the next frame is made: the buffers serve frame after frame, and a frame's file
    // goes to be finished with its last strips still being written. A compressed file's
    // deliveries use the first alone.
    struct Delivery {
        ZuxStripBytes bytes;
        std::shared_ptr<Written> written;
        long seq = -1;
        int open = 0;
        unsigned long given = 0;
        // No strip of it is open, and its rows handed over are written.
        bool idle();
        // Waits until its rows handed over are written.
        void waitWritten();
        // Frees its bytes, taken off the count of every writer's delivery buffers.
        void release();
        ~Delivery() { release(); }
    };
    std::vector<std::unique_ptr<Delivery>> m_deliveries;
    int m_delivery = -1;
    unsigned long m_given = 0;
    // Waits until no file's thread still writes rows that lie in the delivery buffers.
    void waitForDeliveries();
    // The strips of an uncompressed file partly delivered: the file strip, the rows delivered,
    // each row's address by its row in the strip, and the `held` buffers holding them (their
    // indices in m_deliveries; a delivery's rows are consecutive, so a buffer comes once).
    struct OpenStrip {
        int strip = -1, rows = 0;
        std::array<const unsigned char*, stripRows> at{};
        std::array<int, stripRows> buffers{};
        int held = 0;
    };
    std::vector<OpenStrip> m_open;
    int m_width = 0, m_height = 0, m_bytes = 1, m_samples = 0, m_wanted = 0;
    bool m_topDown = true;
    bool m_raw = false;      // uncompressed: strips go to the file as they are packed
    int m_packOrder = -1;    // 0 when the packed samples are swapped into the file's order
    // The ring (the frame record's): m_slots file strips; for each slot the file strip it
    // holds (-1 none), the rows of it packed so far and the sequence number of the last strip
    // handed to the file from it (-1 none); for each row of a delivery, where it is packed.
    // A slot is m_slotBytes long: the frame's strip size when the ring was made.
    int m_slots = 0;
    size_t m_slotBytes = 0;
    std::vector<int> m_slotStrip, m_slotRows;
    std::vector<long> m_slotSeq;
    std::vector<unsigned char*> m_rowPlace;
    // A compressed file's strip coders, made as forks need them: a libtiff handle each with
    // the file's coding tags, on a file in memory where every strip coded lands after the
    // header; the full strips of a delivery and their coded bytes.
    struct Encoder {
        ZuxTiffMemory memory;
        ZuxTiffMessages messages;
        TIFF* tif = nullptr;
        uint64_t headerEnd = 0;
        ~Encoder();
    };
    std::vector<std::unique_ptr<Encoder>> m_encoders;
    std::vector<FileStrip> m_full;
    std::vector<std::vector<unsigned char>> m_coded;
    bool m_little = true; // the file's byte order
};
