// The file object of the core, and the static file-name operations of the system.
//
// ZuiFile is a thin layer over the C library's buffered streams. Its operations are virtual
// and dispatch on the file system that opened the file, so that a virtual file system can
// stand in for the stream of a path it claims. Scripts, settings files, name databases,
// track files and the raw files of image readers and writers go through it.
//
// The class is also the home of the file-name operations, all static:
// - network path names: uncFileName turns a path into its network form //Host/path, and
//   localFileName turns a path or network name into this machine's local path (every open
//   goes through it); path lists are walked with nextPath, findFile and enumDirectory;
// - sequence file names: a name such as img.1-50x2#.tif is read as prefix, embedded frame
//   range, frame placeholder, frame offset and suffix; replaceFrameNumber makes the name of
//   one frame, rangeToArray expands frame-range texts, modifyRange rewrites the range;
// - environment references in names (replaceEnvVars), and the file-name use table with
//   which input and output nodes detect an output name used twice or also read.
#pragma once

#include "ZuiArray.h"
#include "ZuiHashTable.h"
#include "ZuiName.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// An ASCII decimal digit, whatever the locale: the file-name and sequence parsers' test.
inline bool zuiIsDigit(char c) {
    return c >= '0' && c <= '9';
}

class ZuiVFS;
class ZuiVFSFile;

class ZuiFile {
public:
    // The size in bytes of the caller's buffers of the path operations: paths hold at most
    // maxPath - 1 characters. A longer path is refused, never cut.
    static const size_t maxPath = 16384;

    ZuiFile();
    // Closes the file with this class's own close.
    virtual ~ZuiFile();
    ZuiFile(const ZuiFile&) = delete;
    ZuiFile& operator=(const ZuiFile&) = delete;

    // Opens the local form of the path (localFileName). Whatever was open is closed first.
    // With routing on, a virtual file system that claims the path opens it and its code is
    // answered (0 for success; -1 when it gives neither a file nor a code). Otherwise the mode
    // keeps only the letters r, w and a, and a
    // '+' that follows one of them ("wb+" opens with "w+"; no letter left opens with "r"),
    // and the result is 0 when the C library opened the file, -1 otherwise. A null, empty or
    // too long path fails without reaching the C library. Prints no message.
    virtual int open(const char* path, const char* mode);
    // Closes the file: 0 when nothing was open. For a C stream, -1 when closing failed or
    // when any earlier operation on the stream had failed (a lost buffered write is never
    // reported as a success). Closing twice is harmless.
    virtual int close();
    // The byte counts read or written; a short count is the only sign of an error or of the
    // end of the file. A closed file reads and writes nothing.
    virtual size_t read(void* buf, size_t n);
    virtual size_t write(const void* buf, size_t n);
    // Reads one line through read(), one byte at a time. Line feeds and carriage returns met
    // before the first other character are skipped, so empty lines are never answered; the
    // first one after a character ends the line and is consumed. At most maxChars characters
    // are stored and then a terminating zero: the buffer must hold maxChars + 1 bytes. A
    // longer line is cut after maxChars characters and its rest comes with the next call.
    // Answers buf, or null at the end of the file with nothing stored (and for maxChars 0).
    virtual char* gets(char* buf, unsigned maxChars);
    // As the C library's (0 on success for seek and flush); -1 on a closed file.
    virtual int seek(long offset, int whence);
    virtual long tell();
    virtual int flush();
    // For an open plain file: full buffering on buf with the given size, or none when the
    // size is 0; the C library's result. Otherwise nothing happens and the result is 0.
    virtual int setvbuf(char* buf, unsigned size);
    // Formatted output with the C library's directives (the format is the caller's own
    // text, never text read from a file or a script); characters written, negative on error.
    virtual int printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual int vprintf(const char* fmt, va_list args);
    // Switches the asking of virtual file systems on open on (non-zero) or off, answering
    // the value. Refused on an open file with a counted error message: -1, routing as it
    // was. A virtual file system that opens real files through a ZuiFile switches routing
    // off first, so that its own opens do not come back to it.
    virtual int vfsControl(int on);

    bool isOpen() const { return m_stream != nullptr || m_vfsFile != nullptr; }
    // The descriptor of an open plain file, for positioned reads (pread) that leave the
    // stream's position alone; -1 for a closed file or one of a virtual file system.
    int descriptor() const;
    // Asks the file system to allocate bytes [offset, offset + length) of an open plain file
    // ahead of the writes that will fill them, leaving the file's size and bytes as they
    // are: writes into a new file then find their blocks allocated instead of reserving them
    // page by page (a 25 MB frame is written in about a third less time). Only for bytes the
    // caller will write: any left unwritten past the end stay allocated while the file
    // lives. Made only on the file systems where it pays (the ext family): false elsewhere,
    // when the file system cannot (the writes then allocate as they go, as without it), for
    // any other file, and on systems without the request.
    bool reserve(long offset, long length);
    int routing() const { return m_routing; }
    // The virtual file system that opened the file last, or null for a plain file (and once
    // that file system is destroyed).
    ZuiVFS* getVFS() const { return m_vfs; }
    // The open file of a virtual file system, or null.
    ZuiVFSFile* getVFSFile() const { return m_vfsFile; }

    // ---------------------------------------------------------------------------------------
    // Network path names and path search. Out buffers hold maxPath bytes and may be the
    // path itself. A result that would not fit (a path longer than maxPath - 1 characters)
    // is refused: the answer is null and the buffer holds the empty text.

    // The network name //Host/path of a path. Existing directories at the start of the path
    // are resolved to their real names (symbolic links followed); the mount table maps
    // local mount points to the network names they mount. Names of standard input or
    // output ("-..."), pipe commands ("|...") and network names are only normalised. Never
    // changes the working directory.
    static char* uncFileName(char* out, const char* path);
    // The local path of a path or network name on this machine: this host's network names
    // lose their host part, others go through the mount table or the /hosts directory.
    // "-..." and "|..." names and the empty text are copied unchanged.
    static char* localFileName(char* out, const char* path);
    // 1 when the path exists and is a directory.
    static int isDirectory(const char* path);
    // The start of the next element of a list of directories separated by ':' or ';', or
    // null at its end. *end (when end is not null) receives the character after the element
    // (null at the end). Elements are not terminated: callers copy from start to end.
    static const char* nextPath(const char* list, const char** end);
    // The local path of the first file (not a directory) found: the name itself when it
    // passes access() with the mode, else each directory of the list followed by "/" and the
    // name (existence only). Null with an empty buffer when none is found.
    static char* findFile(char* out, const char* name, const char* pathList, int mode);
    // Calls back with "directory/entry" for the entries of each directory of the list, in
    // the order the system lists them; "." and ".." are skipped when dot is 0 for a list of
    // one directory (a list of several passes them on). A non-zero answer of the callback
    // stops that directory without counting the entry. Answers the number of entries
    // counted; -1 for a directory that cannot be opened, added into the sum of a list.
    typedef int (*EnumCallback)(void* arg, const char* path);
    static int enumDirectory(const char* pathList, EnumCallback callback, void* arg, int dot);

    // Where the path conversions learn about this machine: the mount table read (default
    // "/etc/fstab"), this machine's host name (default ZuiSys::getHostName(); written with
    // an upper-case first letter and the rest in lower case) and the directory whose
    // existence turns on the /hosts convention (default "/hosts"). A null argument restores
    // the default. The mount map is built once, on first use after a change, under a lock.
    static void setMountTable(const char* path);
    static void setHostName(const char* name);
    static void setHostsDirectory(const char* path);

    // ---------------------------------------------------------------------------------------
    // Sequence file names and frame ranges.
    //
    // A name reads as prefix, embedded frame range, placeholder, frame offset and suffix, in
    // this order. The placeholder is the first run of '#' and '@' (a single '#' stands for 4
    // digits, n characters for n zero-padded digits, one '@' for no padding), or the first
    // printf placeholder made only of flags, a width and a precision of at most 3 digits each
    // and one of d i u o x X e E f F g G; any other '%' is plain text. The offset is a signed
    // decimal number right after the placeholder (img.#+10.tif); the embedded range is a
    // frame-range text right before it (img.1-50x2#.tif), which is in no frame's name.

    // The parts of a name; without a placeholder the prefix is the whole name and the other
    // parts null. The format is the placeholder text for a printf placeholder and the
    // equivalent printf format for a run ("%04d" for "#", "%d" for "@").
    static void splitFileName(const ZuiName& name, ZuiName& prefix, ZuiName& suffix, ZuiName& range,
                              ZuiName& format, ZuiName& offset, ZuiName& placeholder);
    // The embedded frame range of a name, null when none.
    static ZuiName getRange(const ZuiName& name);
    // Empties frames and appends the frames of a range text ("1-100x2,110"; items a, a-b,
    // a-bxs) in order; answers the count. One item gives at most 1000000 frames; text that
    // is not a finite number reads as 0.
    static int rangeToArray(ZuiIArray<float>& frames, const char* text);
    // The file name of one frame: the frame (plus the offset) mapped through the embedded
    // range, if any, and printed into the placeholder. valid becomes 0 when the frame lay
    // outside the embedded range (the nearest end of the range is used), else 1.
    static ZuiName replaceFrameNumber(const ZuiName& name, float frame, int& valid);
    // Rounds a range inwards to whole frames, clamps negative ends to 0 and makes the step
    // positive; a value that is not a finite number counts as 0.
    static void normalizeFrameRange(float& first, float& last, float& step);
    // The name with the embedded range of the normalised first, last and step (first and
    // last are updated); the name itself when it has no placeholder or the range is the same.
    static ZuiName modifyRange(const ZuiName& name, float& first, float& last, float step);
    // The text with $NAME and ${NAME} replaced by the environment variable's value (nothing
    // when unset).
    static ZuiName replaceEnvVars(const char* text);

    // ---------------------------------------------------------------------------------------
    // Grouping file names into sequences (ZuiFileSeq.cpp).
    //
    // Names that differ only in one run of digits of their last path component form a
    // sequence, named by one sequence file name: img.0001.tif, img.0002.tif and img.0003.tif
    // become img.1-3#.tif; img.1.tif .. img.10.tif become img.1-10@.tif; frames with other
    // steps or gaps give ranges such as 1-5x2,6 and 1,2,5-7. Frames of different zero-padding
    // go to different sequences; an unpadded number joins the padding most of its sequence's
    // padded numbers have (among the paddings not longer than itself). Names that belong to
    // no sequence are reported as they are.

    // Receives one result: a sequence name with its members sorted by frame number and their
    // data in the same order, or a lone name with null lists. firstData is the data of the
    // first member (of the name itself for a lone name). The lists live only during the call.
    typedef void (*SequencifyCallback)(void* arg, ZuiName name, const ZuiArray<ZuiName>* members,
                                       const ZuiPArray<void>* data, void* firstData);
    // Reports every name exactly once, alone or inside exactly one sequence. data, when not
    // null, holds one entry per name. Names without digits come first, in input order; the
    // rest follow in an order of the grouping's own, so callers that show results sort them.
    // A frame number above 2^62 is reported alone, with a warning.
    static void sequencify(const ZuiArray<ZuiName>& names, const ZuiPArray<void>* data,
                           SequencifyCallback callback, void* arg);
    // The same grouping; every reported name is appended to out.
    static void sequencify(const ZuiArray<ZuiName>& names, ZuiArray<ZuiName>& out);
    // Prints each frame with the format and appends the grouped texts to out: with "%d",
    // 1, 2, 3, 10 give "1-3,10@"; with "%04d", 1, 2, 3 give "1-3#". The format holds exactly
    // one printf placeholder (flags, at most 3 digits of width and of precision, and one of
    // d i u o x X e E f F g G) and otherwise only text and "%%"; d and i print the frame
    // truncated to an int, u o x X as an unsigned, the others as a double. An empty or null
    // format does nothing; any other format is refused with an error message.
    static void arrayToRange(const ZuiIArray<float>& frames, const char* format,
                             ZuiArray<ZuiName>& out);

    // The file-name use table: how often each image file name is read (Input) and written
    // (Output, any value other than Input) by the nodes of the scripts. Used by the thread
    // that edits the scripts only; takes no lock.
    enum IO : int { Input = 1, Output = 2 };
    struct FileNameEntry {
        ZuiName name;
        int nInput;
        int nOutput;
    };
    static ZuiHashTable<FileNameEntry> fileNames;
    // Counts a use of a name. Answers 1 after reporting an output name used more than once
    // or also read, else 0. Null names, pipe commands and "-" are not counted (0).
    static int incrementFileName(const ZuiName& name, IO direction);
    // Takes a use of a name out of the table. Answers 1 when the name is still in conflict
    // (an output used twice, or used as output and input), else 0; no message.
    static int decrementFileName(const ZuiName& name, IO direction);

private:
    friend class ZuiVFS; // forgets the files of a file system that closes them all

    int openPlain(const char* localPath, const char* mode);

    FILE* m_stream;        // the open C stream of a plain file
    ZuiVFSFile* m_vfsFile; // the open file of a virtual file system
    ZuiVFS* m_vfs;         // the file system that opened the file, null for a plain file
    int m_routing;         // non-zero: open asks the virtual file systems first
};
