// FileIn: the node that reads one image file or a numbered sequence of them.
//
// The file name may carry a frame placeholder ('#', '@' or a printf conversion), a frame
// offset and an embedded frame range (img.1-50x2#.tif; see ZuiFile.h). At every frame the
// node resolves the name for the local time of its retiming base (ZuiIInput), reads the file
// through a reader of a file-format translator when one fits, else through the native image
// stream (ILimage, which recognises compressed and foreign files itself), and fills its
// private image plug "_fOut". Two inner nodes sit between the reading and the base:
//
//   _fOut -> DeInterlace -> Resize (to the script's proxy size) -> _Out -> retiming -> Out
//
// The frame-range plugs firstFrame, lastFrame and increment mirror the embedded range of the
// name: editing them rewrites the range inside imageName, and a name without a range makes
// them follow the source range, read-only. They are never saved: the saved statement is
// FileIn(imageName, fileFormat, autoAlpha, deInterlacing), followed by an IRetime statement
// when the retiming is not the default.
//
// ZuiFileIn.cpp holds the node and its plug bookkeeping; ZuiFileInRead.cpp the evaluation of
// a frame (choice of reader, file name, native stream reading).
#pragma once

#include "ZuiArray.h"
#include "ZuiIInput.h"
#include "ZuiPlugTable.h"

#include <cstdarg>
#include <string>

class ILimage;
class ZuiResize;
class ZuxImageReader;
class ZuxImageTranslator;

// The name and its frame range (firstFrame to lastFrame by increment, never saved); the name
// as the range bookkeeping reads it ("_iName", connected to imageName); the format ("Auto":
// found from the file); the read image ("_fOut"); the automatic alpha; the de-interlacing; the
// proxy size ("_xRes", "_yRes"); the name of the current frame's file.
#define ZUI_FILEIN_PLUGS(P)                                                                        \
    P(ImageName, "imageName", String, nullptr, 0)                                                  \
    P(FirstFrame, "firstFrame", Float, "0", 0)                                                     \
    P(LastFrame, "lastFrame", Float, "0", 0)                                                       \
    P(Increment, "increment", Float, "1", 0)                                                       \
    P(IName, "_iName", String, nullptr, Hidden)                                                    \
    P(FileFormat, "fileFormat", String, "Auto", 0)                                                 \
    P(FOut, "_fOut", Image, nullptr, Output | Hidden)                                              \
    P(AutoAlpha, "autoAlpha", Int, "0", 0)                                                         \
    P(DeInterlacing, "deInterlacing", Int, "0", 0)                                                 \
    P(XRes, "_xRes", Float, nullptr, Output | Hidden)                                              \
    P(YRes, "_yRes", Float, nullptr, Output | Hidden)                                              \
    P(CurImageName, "_curImageName", String, nullptr, Output | Hidden)

class ZuiFileIn : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_FILEIN_PLUGS)
    // "FileIn", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiFileIn();
    ~ZuiFileIn() override;

    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    int bgnExec() override;
    int endExec() override;
    // The arguments of the statement: the frame-range plugs are never saved.
    ZuiPArray<ZuiPlug> getArguments() const override;

    // Makes the next frame of one node (every node when null) resolve its file name again,
    // so that a file rewritten since gets a new identity.
    static void checkFileDate(ZuiFileIn* node);
    // 1 when the name has no embedded range: the frame-range plugs only follow the source
    // range.
    int firstLastLocked() const { return (m_rangeFlags & NoRange) ? 1 : 0; }
    // Sets the frame-range plugs and, with updateName, rewrites the range inside imageName.
    void setFirstLast(float first, float last, int updateName, int firstChanged);
    // Keeps the process-wide table of file names in use up to date with imageName.
    void updateFileNameTable();
    // Closes the native stream and leaves the error state.
    void cleanup();
    // Reports the stream's error (while the node is wanted), closes it and enters the error
    // state, which lasts until the next identity or render pass.
    void error();

    // Renames a node after a file name: the last path component up to its first '.', then
    // with "_1" .. "_999" when taken; a name that is null, empty, an expression or without a
    // letter or digit leaves the node's default name.
    static void nameNodeAfterFile(ZuiNode* node, const char* text);

    ZuiResize* getResize() const { return m_resize; }
    ZuiNode* getDeInterlace() const { return m_deInterlace; }
    ILimage* getImage() const { return m_image; }
    ZuxImageReader* getReader() const { return m_reader; }
    const ZuiName& getFileName() const { return m_fileName; }
    int getErrorState() const { return m_errorState; }

protected:
    // Set by derived classes that rebuild their panels themselves.
    int m_quietRangePlugs = 0;

private:
    enum RangeFlags { Busy = 1, NoRange = 4, ListRange = 8 };

    // Takes the reader of the translator found for the frame (null: the native stream
    // reads the file), keeping the current one for the same translator.
    void useTranslator(ZuxImageTranslator* t);
    void wireReader();
    void dropReader();
    ZuiName resolveFileName();
    ZuiName identity(const ZuiName& format);
    void setSourceRange();
    void openStream();
    int readHeader();
    void readPixels(ZuiPlug* p);
    void endSteps(ZuiPlug* p);
    void rangeChanged();
    void setRangePlugsHidden(int hidden);
    void announcePlugSet();

    ZuiResize* m_resize;
    ZuiNode* m_deInterlace;
    ZuxImageTranslator* m_translator = nullptr;
    ZuxImageReader* m_reader = nullptr;
    ILimage* m_image = nullptr;
    ZuiBData m_ownBData;
    ZuiName m_fileName;
    // The batch render's next frame's file, read ahead when this frame's pixels are first
    // asked for (a node pulled for no channels, one that nothing reads, reads none); empty
    // once asked for or when there is none.
    std::string m_nextFile;
    ZuiName m_tableName;
    int m_errorState = 0, m_nextLine = 0, m_windowSet = 0, m_frameValid = 1, m_autoAlphaOn = 0;
    int m_warned = 0; // the stream's warnings were reported for this identity
    char m_inTableUpdate = 0;
    char m_rangeFlags = 0;

    static ZuiPArray<ZuiFileIn>& instances();
};

// The named parameters of FileIn and VFileIn; the texts that follow are the values of the
// format's controls.
#define ZUI_FILEIN_CALL(T, I) T(ImageName) T(FileFormat) T(AutoAlpha) T(DeInterlacing)

// What the creators of FileIn and its variants share: makes the node a child of the current
// root, sets the four plugs from `texts` (a null text keeps the default), makes the texts that
// follow in `call` settings (ZuiFx::addSetting), names the node after `name` and answers its
// image output.
ZuiIPlug* zuiMakeFileIn(ZuiFileIn* node, ZuiCreatorCall& call,
                        std::initializer_list<const char*> texts, const char* name);

extern "C" {
// Makes a FileIn node under the current root: the counted texts imageName, fileFormat,
// autoAlpha and deInterlacing, then the values of the format's controls. Answers the node's
// image output.
ZUI_COUNTED_DECL(FileIn);
}
