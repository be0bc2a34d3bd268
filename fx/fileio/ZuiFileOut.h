// The file output node: it passes its input on and, when its settings' render switch is on,
// writes each rendered frame to the file its imageName names (the frame number substituted
// for the name's placeholder). The flipbook views derive from it.
//
// Inner graph: In -> Bytes (the depth written) -> Crop (cut to the frame) -> "_cropIn", which
// feeds both the node's output (through "_node1Out") and the re-interlacer, whose output
// "_node2Out" feeds "_fileOut", the plug the native road writes. A file is written along one of two roads, chosen per
// frame: a translator of the library's own (a writer node wired in as an inner node), or the
// native image stream, written here strip by strip while the render loop pulls "Out"
// (ZuiFileOutWrite.cpp). A name beginning with '|' is a command that reads one native stream
// for the whole sequence on its standard input; "-" is the standard output.
//
// A plain file is written under a temporary name in its directory and renamed over the
// target when the frame is complete (ZuiTempName), so a failed or interrupted frame leaves
// the previous file, never a truncated one.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiPlugTable.h"
#include "ZuiTempName.h"

#include <vector>

class ILimage;
class ZuiBytes;
class ZuxImageTranslator;
class ZuxImageWriter;

// The file name (null: nothing is written) and the format ("Auto": chosen by the name's
// suffix), the script function's arguments; the preview switch; the inner image plugs; the
// name of the current frame's file.
#define ZUI_FILEOUT_PLUGS(P)                                                                       \
    P(ImageName, "imageName", String, "", 0)                                                       \
    P(FileFormat, "fileFormat", String, "Auto", 0)                                                 \
    P(PreviewMode, "_previewMode", Int, "0", Hidden)                                               \
    P(Node1Out, "_node1Out", Image, nullptr, Output | Hidden)                                      \
    P(Node2Out, "_node2Out", Image, nullptr, Output | Hidden)                                      \
    P(FileOut, "_fileOut", Image, nullptr, Output | Hidden)                                        \
    P(CropIn, "_cropIn", Image, nullptr, Hidden)                                                   \
    P(CurImageName, "_curImageName", String, nullptr, Output | Hidden)

class ZuiFileOut : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_FILEOUT_PLUGS)
    // "FileOut", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiFileOut();
    ~ZuiFileOut() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int endExec() override;

    // Closes both streams and clears the frame's state.
    void cleanup();
    // Ends the current frame's file: a plain file is closed (and renamed over its target
    // when complete), a command's or the standard output's stream is kept for the next frame.
    void nextFrame();
    // Reports a write error of the native road ("%E<file>: <why>"; quietly ends the program
    // in preview mode) and ends the frame.
    void error(const char* why);
    // Moves this node's use of a file name in the name table to the current imageName.
    void updateFileNameTable();
    // Makes the writer of a named format (not "Auto") now, before any frame is rendered, so
    // that its controls take the pending setting texts and a saved script holds them; for a
    // format no translator writes, or an automatic one, nothing happens.
    void prepareWriter();
    // Names the node after an image name ("/shots/s1/comp.#.tif" names it comp, then
    // comp_1, ...); an expression or a name without a letter or digit leaves it.
    static void nameAfterImage(ZuiNode* node, const char* imageName);

    ZuiBytes* getBytes() const { return m_bytes; }
    ZuiMonadic* getCrop() const { return m_crop; }
    ZuiMonadic* getReInterlace() const { return m_reInterlace; }
    // The writer node of the translator road; null on the native road.
    ZuxImageWriter* getWriter() const { return m_writer; }
    // The state of the frame being written: rows in the stream, channels written (0 until
    // the header), 1 after a write error.
    int getRowsWritten() const { return m_rowsWritten; }
    int getChannels() const { return m_channels; }
    int getErrorState() const { return m_errorState; }
    // A flag of the node that its constructor sets to 1; the monitor view clears it.
    int getOwnWindow() const { return m_ownWindow; }
    void setOwnWindow(int on) { m_ownWindow = on; }

    // The interned "Auto".
    static const ZuiName autoName;

protected:
    ZuiBytes* m_bytes;
    ZuiMonadic* m_crop;
    ZuxImageTranslator* m_translator = nullptr; // the translator of the writer, not owned
    ZuxImageWriter* m_writer = nullptr; // owned (a child); null on the native road
    ILimage* m_stream = nullptr; // owned: the frame's stream
    ILimage* m_kept = nullptr;   // owned: a command's or standard output's stream between frames
    ZuiPlug* m_enableReInterlacing;
    ZuiMonadic* m_reInterlace;
    ZuiIBuf m_lineRequest;
    ZuiIRect m_roi;
    ZuiBPixel m_bg;
    int m_errorState = 0;
    int m_rowsWritten = 0;
    int m_channels = 0;
    int m_complete = 0; // the frame's image is whole (all rows, or an intended empty image)
    unsigned char m_inTableUpdate = 0;
    ZuiName m_tableName;
    ZuiTempName m_temp; // the temporary name of the current stream's plain file
    ZuiName m_deadCommand; // a command that stopped reading: not written to again
    std::vector<unsigned char> m_colorRows; // the strip buffers of the row writing
    std::vector<float> m_depthRows;
    int m_ownWindow = 1;

private:
    void evalCurImageName();
    void chooseRoad();
    // The translator road: the translator that writes the frame's file (by the file's suffix
    // with an automatic format, else by the format's name) with its writer wired in as an
    // inner node. 1 on the translator road; 0 when the translator makes no writer (a format
    // the native stream writes itself); -1 when no translator writes it.
    int useTranslator(const ZuiName& fileName, const ZuiName& format, bool automatic);
    // Deletes the writer node and the controls it gave the node.
    void dropWriter();
    int evalMask();
    void writeStrip();
    // Opens the frame's stream (the kept one of a command, else a new one): 0, or -1 after
    // error().
    int openStream(const ZuiName& fileName);
    // Writes the header of the frame's image (an empty one with `empty`): 0, or -1 after
    // error().
    int writeHeader(const ZuiName& fileName, bool empty);
    void writeEmptyImage();
    // The title of a frame sent to a command: the name of the node feeding this one.
    ZuiName commandTitle();
    // Closes a stream: the file renamed over its target when `keep` and the close succeeded,
    // else its temporary removed. 0, or -1 (reported unless quiet).
    int closeStream(ILimage* s, bool keep, const ZuiName& fileName);
    bool isAutomatic();
};

// The named parameters of FileOut; the texts that follow are the values of the format's
// controls.
#define ZUI_FILEOUT_CALL(T, I) I(In) T(ImageName) T(FileFormat)
extern "C" {
ZUI_COUNTED_DECL(FileOut);
}
