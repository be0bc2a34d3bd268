// LookupFile: per-channel transfer curves read from a text table, on the lookup base
// (ZuiLookup.h). Each row of the file samples the red, green, blue and (optionally) alpha
// curves at equally spaced inputs from 0 to 1, in steps of the table (a file of 1024 rows
// holding 0 to 1023 is the identity); the curves are linear between samples. `channels`
// chooses the channels the file drives.
//
// The file is read in one pass, a row at most 63 characters long (a longer line is read as
// several rows): a line starting with '#' is a comment; a line of three or four numbers is a
// row (alpha 0 when three); anything else, an empty line among them, ends the table. A file
// that cannot be opened, or holds fewer than two rows, prints a plain message, marks
// `lookupFile` in error and leaves every channel unchanged.
//
// The file's identity (_fileId) is its name and modification time; each render pass looks
// at the time again, so a file rewritten on disk gives new ids, new tables and new pixels.
#pragma once

#include "ZuiLookup.h"

#include <vector>

#define ZUI_LOOKUP_FILE_PLUGS(P)                                                                   \
    P(LookupFileName, "lookupFile", String, "", 0)                                                 \
    P(Channels, "channels", String, "rgb", 0)                                                      \
    P(ReadFile, "readFile", Int, nullptr, Hidden)                                                  \
    P(UncFileName, "uncFileName", String, nullptr, Hidden)                                         \
    P(FileId, "_fileId", String, nullptr, Hidden)

class ZuiLookupFile : public ZuiLookupOp<ZuiLookupFile> {
public:
    ZUI_PLUG_TABLE(ZUI_LOOKUP_FILE_PLUGS)
    ZuiLookupFile();
    ~ZuiLookupFile() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    ZuiPlug* pFileName() const { return getLookupFileName(); }
    ZuiPlug* pChannels() const { return getChannels(); }
    ZuiPlug* pReadFile() const { return getReadFile(); }
    ZuiPlug* pUncFileName() const { return getUncFileName(); }
    // The number of rows of the table read last (0 when none).
    int getRowCount() const { return m_rows; }

private:
    void readTable();
    void dropTables();

    int m_mask = 0;
    int m_rows = 0;
    // One table per channel, 0 alpha .. 3 red, each of m_rows samples; empty when none.
    std::vector<float> m_tables[4];
    // The modification time the identity was made with.
    long long m_fileDate = 0;
};

ZUI_CREATOR_DECL(LookupFile, ZUI_MONADIC_PLUGS, ZUI_LOOKUP_FILE_PLUGS);
