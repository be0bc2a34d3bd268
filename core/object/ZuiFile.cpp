// Buffered files over the C library's streams. Every operation dispatches on the file system
// that opened the file: a virtual file system's file, or the C stream of a plain file. The
// path and file-name operations of the class live in ZuiFilePath.cpp, ZuiFileName.cpp and
// ZuiFileSeq.cpp.
#include "ZuiFile.h"

#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuiVFS.h"

#include <cerrno>
#include <cstring>
#include <string>
#if defined(__linux__)
#include <fcntl.h>
#include <sys/vfs.h>
#endif

namespace {

// The setting sys.asyncIO, made sure to exist as an int setting when the library loads; the
// file unit keeps its plug, though nothing here reads it yet.
ZuiPlug* asyncIO;
struct Loader {
    Loader() { asyncIO = ZuiGlobals::ref(ZuiName("sys.asyncIO"), ZuiPlug::IntType, 1); }
} loader;

} // namespace

ZuiFile::ZuiFile() : m_stream(nullptr), m_vfsFile(nullptr), m_vfs(nullptr), m_routing(1) {}

ZuiFile::~ZuiFile() {
    ZuiFile::close();
}

int ZuiFile::open(const char* path, const char* mode) {
    char local[maxPath];
    const char* localPath = path && *path ? localFileName(local, path) : nullptr;
    close();
    m_vfs = nullptr;
    if (m_routing && localPath) {
        if (ZuiVFS* vfs = ZuiVFS::findVFS(localPath)) {
            m_vfs = vfs;
            int error = 0;
            ZuiVFSFile* f = vfs->open(ZuiName(localPath), mode ? mode : "", &error);
            if (!f) return error ? error : -1;
            f->m_holder = this;
            m_vfsFile = f;
            return error;
        }
    }
    return openPlain(localPath, mode);
}

int ZuiFile::openPlain(const char* localPath, const char* mode) {
    if (!localPath || !*localPath) return -1;
    // Only the letters the C library needs; 'e' asks for close-on-exec so that the programs
    // the system starts do not inherit its files.
    std::string m;
    bool letter = false;
    for (const char* p = mode ? mode : ""; *p; p++) {
        if (*p == 'r' || *p == 'w' || *p == 'a') {
            m += *p;
            letter = true;
        } else if (*p == '+' && letter) {
            m += '+';
        }
    }
    if (m.empty()) m = "r";
    m += 'e';
    m_stream = fopen(localPath, m.c_str());
    return m_stream ? 0 : -1;
}

int ZuiFile::descriptor() const {
    return m_stream && !m_vfsFile ? fileno(m_stream) : -1;
}

int ZuiFile::close() {
    if (m_vfsFile) {
        // The file's destructor closes it.
        ZuiVFSFile* f = m_vfsFile;
        m_vfsFile = nullptr;
        f->m_holder = nullptr;
        delete f;
        return 0;
    }
    if (!m_stream) return 0;
    bool failed = ferror(m_stream) != 0;
    int rc = fclose(m_stream);
    m_stream = nullptr;
    return rc != 0 ? rc : failed ? -1 : 0;
}

// Each operation below goes to the virtual file system's file when one opened the file.

size_t ZuiFile::read(void* buf, size_t n) {
    if (!buf || n == 0) return 0;
    if (m_vfsFile) return m_vfsFile->read(buf, n);
    if (!m_stream) return 0;
    return fread(buf, 1, n, m_stream);
}

size_t ZuiFile::write(const void* buf, size_t n) {
    if (!buf || n == 0) return 0;
    if (m_vfsFile) return m_vfsFile->write(buf, n);
    if (!m_stream) return 0;
    return fwrite(buf, 1, n, m_stream);
}

char* ZuiFile::gets(char* buf, unsigned maxChars) {
    if (!buf || maxChars == 0) return nullptr;
    unsigned n = 0;
    char c;
    while (n < maxChars) {
        if (read(&c, 1) != 1) break;
        if (c == '\n' || c == '\r') {
            if (n == 0) continue;
            break;
        }
        buf[n++] = c;
    }
    if (n == 0) return nullptr;
    buf[n] = 0;
    return buf;
}

int ZuiFile::seek(long offset, int whence) {
    if (m_vfsFile) return m_vfsFile->seek(offset, whence);
    if (!m_stream) return -1;
    return fseek(m_stream, offset, whence);
}

long ZuiFile::tell() {
    if (m_vfsFile) return m_vfsFile->tell();
    if (!m_stream) return -1;
    return ftell(m_stream);
}

bool ZuiFile::reserve(long offset, long length) {
#if defined(__linux__)
    const int fd = descriptor();
    if (fd < 0 || offset < 0 || length <= 0) return false;
    // A refusal is no failure of the file's: errno stays as it was for the writes that follow.
    const int was = errno;
    // Only where allocating ahead was measured to pay: the ext family's file systems, which
    // otherwise reserve each page as a write reaches it. A memory file system clears every
    // page it allocates ahead before the writes fill it, which costs more than it saves (ten
    // 2K 16-bit frames written at eight workers: 82 -> 122 ms).
    constexpr long extFamily = 0xEF53;
    struct statfs fs;
    bool done = fstatfs(fd, &fs) == 0 && long(fs.f_type) == extFamily;
    // The file system's own request, never an emulation that writes zeros.
    done = done && fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0;
    errno = was;
    return done;
#else
    (void)offset;
    (void)length;
    return false;
#endif
}

int ZuiFile::flush() {
    if (m_vfsFile) return m_vfsFile->flush();
    if (!m_stream) return -1;
    return fflush(m_stream);
}

int ZuiFile::setvbuf(char* buf, unsigned size) {
    if (!m_stream) return 0;
    if (size == 0) return ::setvbuf(m_stream, nullptr, _IONBF, 0);
    return ::setvbuf(m_stream, buf, _IOFBF, size);
}

int ZuiFile::printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vprintf(fmt, args);
    va_end(args);
    return n;
}

int ZuiFile::vprintf(const char* fmt, va_list args) {
    if (!fmt) return -1;
    if (m_vfsFile) return m_vfsFile->vprintf(fmt, args);
    if (!m_stream) return -1;
    return vfprintf(m_stream, fmt, args);
}

int ZuiFile::vfsControl(int on) {
    if (isOpen()) {
        ZuiSys::error("%EZuiFile::vfsControl cannot be called on an open file\n");
        return -1;
    }
    m_routing = on;
    return on;
}

// -----------------------------------------------------------------------------------------
// The file-name use table

ZuiHashTable<ZuiFile::FileNameEntry> ZuiFile::fileNames(277);

namespace {

// Pipe commands and standard input or output are not files that two nodes can clash on.
bool counted(const ZuiName& name) {
    if (name.isNull()) return false;
    if (name.removeSpaces(3).text()[0] == '|') return false;
    return std::strcmp(name.text(), "-") != 0;
}

} // namespace

int ZuiFile::incrementFileName(const ZuiName& name, IO direction) {
    if (!counted(name)) return 0;
    FileNameEntry* e = fileNames.lookup(name);
    if (!e) {
        fileNames.set(name, FileNameEntry{name, 0, 0});
        e = fileNames.lookup(name);
    }
    if (direction == Input)
        e->nInput++;
    else
        e->nOutput++;
    int reported = 0;
    if (e->nOutput > 1) {
        ZuiSys::error("%Eoutput fileName, \"%s\" is used multiple times.\n", name.text());
        reported = 1;
    }
    if (e->nOutput && e->nInput) {
        ZuiSys::error("%Eoutput fileName, \"%s\" is also used for an input fileName.\n",
                      name.text());
        reported = 1;
    }
    return reported;
}

int ZuiFile::decrementFileName(const ZuiName& name, IO direction) {
    if (!counted(name)) return 0;
    FileNameEntry* e = fileNames.lookup(name);
    if (!e) return 0;
    // A count never goes below 0, so an unmatched decrement cannot fake a conflict later.
    int& n = direction == Input ? e->nInput : e->nOutput;
    if (n > 0) n--;
    return e->nOutput >= 2 || (e->nOutput && e->nInput) ? 1 : 0;
}
