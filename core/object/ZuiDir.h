// Directory operations and wildcard matching.
//
// ZuiDir gives the file browser of the user interface and the rest of the system a few
// directory operations on names that may hold environment references: every operation that
// takes a ZuiName expands it first ($NAME and ${NAME} through ZuiFile::replaceEnvVars, then
// every '\' becomes '/'). ZuiDir::FileInfo is the record of one directory entry, filled by
// stat and list.
//
// ZuiGlobbing tells whether a text matches any pattern of a pattern list ('*', '?', classes
// such as [a-c] and [^a-c], '\' escapes); the sample virtual file system claims its paths
// with it, and the main program finds the options that match a help request with it.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <cstdint>
#include <ctime>
#include <string>

class ZuiDir {
public:
    // The record of one directory entry. A new record has every field zero or empty.
    class FileInfo {
    public:
        FileInfo();
        virtual ~FileInfo();
        // A new record, a copy of this one.
        virtual FileInfo* clone() const;

        int64_t size;      // in bytes; 0 for a directory
        int isDirectory;   // 1 for a directory, else 0
        time_t changeTime; // as the file status gives them, in seconds
        time_t modificationTime;
        time_t accessTime;
        uint32_t mode; // type and permission bits of the file status
        uint32_t uid;
        uint32_t gid;
        std::string name; // the path given to stat, or the entry's own name after list
        // Free for the caller's own use (the file browser keeps a display text there); no
        // operation of ZuiDir fills it.
        std::string note;
    };

    // 1 when the expanded name begins with '/'.
    static int isPathAbsolute(const ZuiName& name);
    // The current directory ending in '/'; the null name when the system cannot tell.
    static ZuiName getCurrentDirectory();
    // Changes the working directory of the process to the expanded name (ZuiSys::setCwd);
    // 0 on success.
    static int setCurrentDirectory(const ZuiName& name);
    // The expanded name up to and including the '/' before its last element (a '/' at the
    // very end is ignored): /a/b and /a/b/ give /a/, /a gives /, a\b\c gives a/b/; a name
    // without such a '/' gives the null name.
    static ZuiName getParentDirectory(const ZuiName& name);
    // 1 when the expanded name exists and is a directory.
    static int isDirectory(const ZuiName& name);
    // The name "/".
    static ZuiName getNormalizedRoot();

    // Fills info from the file status of the path (symbolic links followed), the path
    // expanded first when expand is non-zero. The record's name receives the path and every
    // other field is cleared first; on failure (-1) it is left so. 0 on success.
    static int stat(const char* path, FileInfo& info, int expand);
    // Appends one record per entry of the expanded directory, in the order the system lists
    // them; "." and ".." only when dot is non-zero. An entry whose status cannot be read (a
    // dangling link, a file that vanished meanwhile) is left out. A record's name is the
    // entry's own name. Answers the array's count, records that were in it before included;
    // -1, with the array untouched, when the name is not a directory that can be opened.
    // The caller owns the records.
    static int list(const char* directory, ZuiPArray<FileInfo>& out, int dot);

    // The expansion of names: environment references replaced, '\' turned into '/'.
    static ZuiName expand(const char* name);
};

class ZuiGlobbing {
public:
    // 1 when the text matches at least one pattern of the list, else 0.
    //
    // The list is split into patterns at blanks, tabs and carriage returns outside double
    // quotes; a double quote switches quoting on or off and is not part of a pattern; \"
    // puts a double quote into the pattern. Empty patterns are never tried.
    //
    // A pattern matches the whole text, case-sensitively: '?' is any one character, '*' any
    // run of characters, [...] one character of a class (members, ranges a-z, '^' first to
    // negate; an unclosed class ends the pattern), and '\' makes the next character ordinary
    // when at least one more character follows that one (a '\' before the last character of
    // the pattern or at its end is itself ordinary). A run of several '*' at the end of the
    // pattern needs at least one character; a single one also matches the empty rest.
    //
    // The time taken grows with the product of the lengths, never exponentially.
    static int matches(const char* text, const char* patterns);
    // Whether one pattern (taken as it stands, not as a list) matches the text.
    static int matchOne(const char* text, const char* pattern);
};
