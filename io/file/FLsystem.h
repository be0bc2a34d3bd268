// The operating-system layer of libzuio, a class of static operations. This file holds the
// process-wide last error: a code, a prefix naming the family it comes from ("FL" file
// object, "SF" chunk file, "IL" image stream, "R" the C library's errno) and a text.
//
// It also declares the rest of the layer: temporary files and descriptors (FLsysio.cpp),
// child processes and threads (FLprocess.cpp), the install location and module loading
// (FLmodule.cpp).
//
// Process and thread handles are longs: a child process is its process id (above 0), a
// thread started by sproc a number below -1; -1 is no handle and is never waited for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FLmpipe;
class XLsymb;

class FLsystem {
public:
    // An error as it is recorded: a code, the prefix of its family and a text, cut as
    // seterror cuts them. A code of 0 is no error.
    struct Error {
        int code = 0;
        char prefix[9] = "";
        char text[65] = "";
    };
    // An error of that code, prefix and text; the error of the C library's code e: prefix
    // "R" and the system's text.
    static Error error(int code, const char* prefix, const char* text);
    static Error rtlerror(int e);

    // Records an error; the prefix is cut to 8 characters and the text to 64.
    static void seterror(int code, const char* prefix, const char* text);
    static void seterror(const Error& e);
    // The error last recorded, and the one the calling thread recorded last (code 0 when
    // it recorded none).
    static Error lasterror();
    static Error threaderror();
    // Records the C library's error: errno, prefix "R", its text.
    static void setrtlerror();
    static void setsyserror();
    static int errorcode();

    // "(" prefix code ") " text, cut as seterror cuts them, in a buffer of the calling
    // thread that the next call overwrites; for example "(SF8) corrupted file structure".
    static const char* fmterror(int code, const char* prefix, const char* text);
    // fmterror of the last error.
    static const char* strerror();
    // Prints s, ": " and strerror() on the standard error stream; without s only the error.
    static void perror(const char* s);

    // Temporary files, in the directory of FLTMPDIR, else TMPDIR, else /tmp. tmpname
    // creates an empty file of mode 0600 under a new name beginning with the prefix and
    // writes that name into buffer (at least TMPNAME_MAX bytes), so that nobody else can
    // take the name; the caller removes the file. It returns buffer, or null (error
    // recorded); a null buffer does nothing. tmpfile makes such a file for reading and
    // writing, removes its name at once and returns its descriptor (close-on-exec), or -1.
    enum { TMPNAME_MAX = 4096 };
    static char* tmpname(char* buffer, const char* prefix);
    static int tmpfile(const char* prefix);

    // read or write until n bytes are done, retrying interrupted calls; at the end of the
    // data or on an error (recorded) the bytes done. n below 1 returns n.
    static int readns(int fd, void* buffer, int n);
    static int writens(int fd, const void* buffer, int n);
    // on non-zero: children inherit fd; 0: it is closed in children. 0, or -1.
    static int inherit(int fd, int on);
    // A pipe (size unused), both ends close-on-exec unless inheritable: 0, or -1.
    static int pipe(int fds[2], int size, int inheritable);
    // As the C calls, the new descriptor close-on-exec unless inheritable. dup gives the
    // descriptor or -1, dup2 gives 0 or -1.
    static int dup(int fd, int inheritable);
    static int dup2(int oldfd, int newfd, int inheritable);
    // One memory pipe of `size` bytes: its read end and its write end. 0, or -1.
    static int mpipe(FLmpipe** readEnd, FLmpipe** writeEnd, int size);

    // Starts a command line: with any of the characters ;!$*?`&(){}~<> it runs through
    // /bin/sh -c; otherwise it is split into words (quotes and backslashes as the shell
    // reads them) and '|' joins stages by pipes. The process id of the last stage, or -1.
    // Standard input and output of the first and last stage are the program's own.
    static long spawn(const char* command);
    // spawn, with the first stage reading descriptor `in` and the last writing `out`
    // (-1 for the program's own standard input or output). Nothing of the calling process
    // is redirected.
    static long spawnio(const char* command, int in, int out);
    // Starts the program argv[0] (looked for along PATH when it has no '/') with the words
    // as its arguments, no shell reading them, standard input from descriptor `in` and
    // standard output to `out` (-1: the program's own). The process id, or -1 with the error
    // recorded.
    static long spawnargv(const std::vector<std::string>& argv, int in, int out);
    // Waits for a thread started by sproc (0, status as of a process that exited with the
    // thread's setthreadstatus value) or for a child process (the C
    // waitpid's result, status its raw status). The earlier stages of a pipeline started
    // by spawn are waited for with its last one. With `cause`, a thread's setthreaderror
    // comes back there (code 0 when the thread gave none, and for processes).
    static int waitpid(long handle, int* status);
    static int waitpid(long handle, int* status, Error* cause);
    // spawn and waitpid: the raw wait status, or -1.
    static int system(const char* command);
    // A stream on a pipe to the command's standard input (mode not beginning with 'r',
    // opened "wb") or from its standard output ("rb"), or null when the pipe or the command
    // could not be made. *pid gets the process id, or -1.
    static FILE* popen(const char* command, const char* mode, long* pid);
    // Starts a joinable thread running fn(arg); its handle, or -1 when it could not start.
    static long sproc(void (*fn)(void*), void* arg, int unused = 0);
    // The exit status (0 to 255) of the calling thread started by sproc; 0 unless set.
    static void setthreadstatus(int status);
    // What made the calling thread started by sproc fail, for whoever waits for it.
    static void setthreaderror(const Error& cause);
    static void init_threads();
    // Keeps a handle to be waited for by wait_wproc, which waits for all, newest first.
    static void register_wproc(long handle);
    static void wait_wproc();
    static unsigned sleep(unsigned seconds);
    // Suspends the calling thread for n milliseconds.
    static int usleep(long n);

    // Host look-up, the one every network client of the layer uses: the official name of
    // a host name or address text and its first IPv4 address (network order; 0 when it has
    // none). False when the host does not resolve. A resolver put in place by
    // sethostresolver answers instead of the system's (tests answer without a name
    // service); null restores the system's. The previous resolver is returned.
    typedef bool (*HostResolver)(const char* host, std::string* official, uint32_t* address);
    static bool lookuphost(const char* host, std::string* official, uint32_t* address);
    static HostResolver sethostresolver(HostResolver resolver);

    // The install location, an absolute path kept with one trailing "/"; a relative path
    // is refused (null, the location unchanged); null clears it. get_install_location
    // gives the kept text, else "/usr/velar/orvik/".
    static const char* set_install_location(const char* path);
    static const char* get_install_location();
    // Loads a shared library (".so", ".dll") or an XL script file (".asc"): 0, -1 on
    // failure, -2 when a script file cannot be read. A relative name is looked for in the
    // install location's "plugins/" directory, then in the user's.
    static int loadmodule(const char* name, XLsymb* scope);
    // Loads a shared library once (a relative path is under the install location) and
    // calls its ZUdsoInit when it has one: the handle, or null.
    static void* loaddso(const char* path);
    // Loads every module of a directory tree: 0, or -1 when it cannot be opened.
    static int loaddsodir(const char* directory, XLsymb* scope);
};
