// The file object of libzuio.
//
// One object type opens, by the form of its name, a plain file, a standard stream ("-",
// "stdin", "stdout", "stderr"), a command joined by a pipe ("|command" or "pipe:command"),
// a memory-mapped file ("mmap:path") and, for the system's own use only, one end of a
// memory pipe ("mpipe:"), a region of memory ("mem:address,length") or an open descriptor
// ("fd:n"); all give the same read, write, flush, seek, push-back and text operations.
// Opening also runs file-type recognition (magic), which may put a converter or a filter
// command between the caller and the file.
//
// The core operations are in FLfileio.cpp, the utilities built on them (seekable copies of
// pipes, moving and copying, memory mapping, text input and output) in FLfileutil.cpp,
// recognition in FLmagic.cpp.
#pragma once

#include "FLsystem.h"

#include <cstdarg>
#include <cstdio>
#include <sys/types.h>

class FLmpipe;
class XLsymb;

class FLfile {
public:
    // Flags word (gettype).
    enum : unsigned {
        F_NAMED = 0x1,   // stream made by opening a named file
        F_STD = 0x2,     // standard stream, never closed
        F_NOSEEK = 0x4,  // not seekable
        F_COMMAND = 0x8, // command pipe
        F_MEMORY = 0x40, // no stdio stream: region (0x40), pipe (0x44), mapped (0xC0)
        F_MAPPED = 0x80, // mapped file
        F_OPEN = 0x100,
        F_READ = 0x200,
        F_WRITE = 0x400,
        F_APPEND = 0x800,
        F_CREATE = 0x1000,    // created or truncated at open ("w", "a")
        F_UPDATE = 0x2000,    // "+" in the mode
        F_LASTWRITE = 0x4000, // a read must flush first
        F_LASTREAD = 0x8000,  // a write must flush first
        F_ERROR = 0x10000,
        F_NOMAGIC = 0x20000, // type recognition off
    };
    // Error codes (lasterror); 20 and 21 are the system's and the C library's errno.
    enum {
        E_NONE = 0,
        E_BADARG = 1,
        E_BADMODE = 2,
        E_NOTOPEN = 3,
        E_PIPE = 4,
        E_LIMIT = 5,
        E_NOSEEK = 6,
        E_SEEKEND = 7,
        E_NOTIMPL = 8,
        E_INTERNAL = 9,
        E_NOBUILTIN = 10,
        E_NOPLUGIN = 11,
        E_PASTEND = 12,
        E_KARMA = 13,
        E_HOST = 14,
        E_SYS = 20,
        E_RTL = 21
    };

    // An unopened file object; it copies the process-wide explicit type.
    FLfile();
    // Constructs and opens (check isopen).
    FLfile(const char* name, const char* mode);
    virtual ~FLfile();
    FLfile(const FLfile&) = delete;
    FLfile& operator=(const FLfile&) = delete;

    // Opens a name in mode "r", "w" or "a", with "+" for update: 0, or -1 with the error
    // recorded. A non-zero raw turns type recognition off for this and later opens. The
    // names reserved for the system's own use ("mem:", "mpipe:", "fd:") are plain paths
    // here, so that a name from a script or a command line never reaches them.
    int open(const char* name, const char* mode, int raw = 0);
    // Opens one end of a memory pipe; the file object owns the end from then on.
    int open(FLmpipe* end, const char* mode, int raw = 0);
    // open, honouring the reserved name forms: for names the system makes itself.
    int openinternal(const char* name, const char* mode, int raw = 0);

    virtual int close();
    // The bytes transferred, or -1 when an error came before any.
    virtual int read(void* buffer, unsigned n);
    virtual int write(const void* buffer, unsigned n);
    // Pushes bytes back in front of the unread data: n, or -1.
    virtual int unread(const void* buffer, unsigned n);
    // whence 0 from the start, 1 from the position, 2 backwards from the end: 0 or -1.
    virtual int seek(long offset, int whence);
    // The text of the last error, as "(FL3) file not open"; the file's own, not the
    // process's last one (another file or thread may have recorded one since).
    virtual const char* strerror();
    virtual int lasterror();
    // The last error with its code and text as recorded (code 0: none).
    const FLsystem::Error& cause() const { return m_cause; }
    // Takes an error met elsewhere as this file's: the error of the file a converter wrote,
    // for the caller's end of its pipe.
    void setcause(const FLsystem::Error& e);

    int flush();
    long tell() const { return long(m_position); }
    int isopen() const { return int(m_flags & F_OPEN); }
    unsigned gettype() const { return m_flags; }
    const char* filename() const { return isopen() ? m_name : nullptr; }
    // The size while open and seekable, else -1.
    long filesize() const;
    // The XL scope of the file's converters; null for the global one.
    XLsymb* scope() const { return m_scope; }
    void setscope(XLsymb* scope) { m_scope = scope; }
    // Prints prefix, ": " and strerror() (the text alone without a prefix) on stderr.
    void perror(const char* prefix);
    void seterror(int code);

    // The type that file objects constructed afterwards by the calling thread use instead
    // of recognition: the text without white space, in lower case; empty or null clears it.
    static void setext(const char* type);
    // 0 turns type recognition off for every later open of this object, non-zero on.
    void okmagic(int on);
    // A process or thread handle to wait for at close.
    void addwpid(long handle);
    // Type recognition on an open file: 0, or -1 when the file cannot be served.
    int magic(const char* mode);
    // Adds the entries of file-type table text to the type list: 0.
    static int addmagic(const char* text);
    // Puts a reader or writer between the caller and the open file: a converter ("builtin"
    // or "plugin" and its name, looked for in the library when it is not registered) or a
    // shell command. 0, or -1 with the error recorded.
    int filter(const char* command, const char* mode, const char* library);
    // Whether a name has the form protocol://host/file or //host/file.
    static int isurl(const char* name);
    // Opens such a name through a URL driver registered under the host's name, else the
    // local file or the remote one through a remote shell: 0, or -1.
    int open_url(const char* name, const char* mode, int raw);
    static void addpathremap(const char* from, const char* to);

    // Makes a file that cannot seek seekable through an unlinked temporary copy: 0 or -1.
    int enable_seek();
    // Takes over the state of another object, which is left closed.
    void move(FLfile* other);
    // Bytes moved per read and write when the data of one file are copied into another.
    static constexpr unsigned copyPiece = 4096;
    // Copies the rest of this file into dest: 0 at the end of the data, the read's negative
    // result on a read error, -1 when dest took fewer bytes or is null.
    int copy(FLfile* dest);
    // Maps the file (the window covering offset and length when writable): 0 or -1.
    int mmap(long offset, long length);
    int unmmap();
    void* base();

    // The whole content of the named file in a malloc'ed buffer ended by a zero byte that is
    // not counted; the length goes to *length when length is not null. On any failure null
    // and length 0, with the reason recorded as the last error (FLsystem).
    static char* load(const char* name, int* length);
    // load, honouring the reserved name forms, for names the system makes itself.
    static char* loadinternal(const char* name, int* length);

    // Reads a line of at most size - 1 bytes (the newline kept): buffer, or null when no
    // byte could be read.
    char* gets(char* buffer, int size);
    // Writes the text without its terminating zero: write's result.
    int puts(const char* text);
    int vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whether the file is a terminal.
    int isatty();
    static int isatty(const char* name);

private:
    static char* loadName(const char* name, int* length, bool internal);
    int openName(const char* name, const char* mode, int raw, bool internal);
    int openKind(const char* name, int modeChar, bool update, const char* stdioMode, bool internal);
    bool pending() const { return m_pushCount > 0; }
    // The C stream of stream kinds, else null.
    FILE* stream() const;
    int readStream(char* to, long n);
    int closeKind();
    int waitChildren();
    void clearPushback();
    void linkIn();
    void unlink();

    FLfile* m_next;
    FLfile* m_prev;
    void* m_handle; // FILE*, region, FLmpipe* or mapped window
    int m_fd;       // descriptor of a mapped file
    FILE* m_mapStream;
    int m_mapped;
    off_t m_windowStart;
    off_t m_windowLength;
    off_t m_limit;    // reads never go past it
    off_t m_position; // bytes read or written since opening, moved by seek and unread
    char* m_name;
    unsigned m_flags;
    long* m_wait; // handles to wait for at close, ended by -1
    char* m_push;
    size_t m_pushCount;
    size_t m_pushCapacity;
    size_t m_pushOffset;
    FLfile* m_deferred;
    char* m_ext;
    int m_error;
    FLsystem::Error m_cause; // the last error's code, prefix and text
    bool m_farFailed;        // a converter behind the file failed, and was waited for
    XLsymb* m_scope;
};
