// System services that the whole system calls: the message function with its directives
// (every failure is reported through it), the error count and the exit path with at-exit
// callbacks, the install and user-files directories, the loading of shared libraries and the
// look-up of C symbols by name, and small services for files, directories, names and
// processes.
#pragma once

#include "ZuiName.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cstddef>

// The texts of the message directives whose owners live elsewhere in the library (nodes,
// plugs, tokens, types, source positions, lexers). Each is filled in by its owner; an unset
// hook prints nothing, but its argument is still consumed.
struct ZuiMessageHooks {
    ZuiName (*nodeName)(const void* node);      // %N: a node's full name
    ZuiName (*plugPath)(const void* plug);      // %P: a plug's full path
    ZuiName (*tokenName)(int id);               // %k: a token's name
    ZuiName (*typeName)(const void* type);      // %t: a type's full name
    ZuiName (*typeShortName)(const void* type); // %T: a type's short name
    // %S and %L: the source name and line of a source position (a ZuiSrc*); false when it
    // has none.
    bool (*sourcePosition)(const void* src, ZuiName* name, unsigned* line);
    // %L: the lexer reading a source, null when none; raising its error or warning count by
    // the kind letter; printing the offending source line of a located message.
    void* (*findLexer)(const void* src);
    void (*countInLexer)(void* lexer, char kind);
    void (*errorLine)(void* lexer, const void* src, FILE* f);
};

class ZuiSys {
public:
    // Messages. The format's directives are those of the system, not printf's: '%' is
    // followed by exactly one character (no flags, widths or precisions).
    static void error(const char* fmt, ...);
    static void verror(const char* fmt, va_list args);
    // Formats to f; a null f writes nothing but still consumes arguments and counts errors.
    static void vfprintf(FILE* f, const char* fmt, va_list args);
    static void pushErrorFile(FILE* f);
    static void popErrorFile();
    static ZuiMessageHooks& messageHooks();

    // The number of errors counted since start ("%E" and "%X" messages), or since the count
    // was last set. The count is the one truth: the setting sys.nError shows it whenever it is
    // read on the settings thread, and a write of sys.nError sets it.
    static int errorCount();
    // Sets the count (a negative count is 0); what a write of sys.nError does.
    static void setErrorCount(int n);

    // Exit.
    static int atexit(void (*fn)());
    [[noreturn]] static void exit(int code);

    // Paths.
    static void initialize(int argc, char** argv);
    static const char* installPath();
    static const char* executableName();
    static ZuiName userFilesPath();
    // The install directory of an executable path: its directory with a trailing '/', the
    // directory above it when that is a "bin" directory.
    static ZuiName installDirOf(const char* executable);
    // The executable as initialize finds it: the target of the symbolic link selfLink
    // (initialize passes "/proc/self/exe"), else $ZU_ORVIK_LOCATION/orvx.exe; when neither
    // is there it reports the failure and exits with 1.
    static ZuiName findExecutable(const char* selfLink);
    // The private per-user directory <parent>/orvik-<uid> (made with mode 0700 when missing)
    // that stands in for a missing home directory; the null name, with an error message,
    // when it is not a directory owned by the user and closed to group and others.
    static ZuiName privateUserDir(const char* parent);

    // Dynamic loading. Loads a shared library once (a second call answers the same handle),
    // lazily unless `now`; null, with the loader's message, when it cannot be loaded.
    // Backslashes read as slashes, ".dll" as ".so", and a name without a suffix gets ".so";
    // ".orc" script sources are skipped silently. A bare name (no '/') is taken from the
    // installation's lib folder when it is there, else found along the loader's path.
    static void* loadDso(const char* name, int now);
    // The address of an exported C symbol as a script binds it: in the library when one
    // is named (loaded when needed), otherwise ("C" or none) in the program, the libraries
    // loaded with global scope and those loaded by loadDso. There the script built-ins
    // named like C library functions (round, log2) are the system's own, exported as
    // zuc_round and zuc_log2.
    static void* findSymbol(const char* symbol, const char* library);

    // Files, directories and processes.
    static size_t read(int fd, void* buf, size_t n);
    static size_t write(int fd, const void* buf, size_t n);
    static char* load(int fd, size_t* size);
    static char* load(const char* path, size_t* size);
    static time_t fileDate(const char* path);
    // A new file of mode 0600 in dir ($TMPDIR or /tmp when dir is null) whose name starts
    // with prefix, already unlinked: answers its descriptor, -1 when it cannot be made.
    static int tmpfile(const char* dir, const char* prefix);
    static int mkpath(const char* path, int last);
    static char* getCwd(char* buf);
    static int setCwd(const char* dir);
    static const char* getHostName();
    static ZuiName userName();
    static ZuiName machineName();
    static void sleep(double seconds);
    // Runs a program with an argument vector (null-terminated, program name excluded), in
    // the background unless wait is set; answers its exit status when waited for, 0 when
    // started in the background, -1 when it could not be started.
    static int spawnExecutable(const char* program, const char* const* args, bool wait);
    static int checkpid(unsigned pid);
    static int strcasecmp(const char* a, const char* b);
    static int strncasecmp(const char* a, const char* b, unsigned n);
    static const float* getB2F();
    static const float* getS2F();
};

// Script built-ins.
extern "C" {
void zuExit(int code);
const char* getInstallPath();
ZuiName getUserFilesPath();
}
