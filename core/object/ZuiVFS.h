// Virtual file systems.
//
// A loaded library that serves files which are not plain files (a database, an archive, a
// remote store) derives from ZuiVFS and ZuiVFSFile and makes one instance of its file system,
// which registers itself at the end of its constructor. From then on ZuiFile::open asks
// ZuiVFS::findVFS whether a file system claims the (local) path it opens: the file systems
// are asked newest first, each by its own matchPath, and when one claims the path the
// ZuiFile's operations go to the ZuiVFSFile that file system's open returns. The answers
// are cached per path.
//
// ZuxSampleVFS is an example file system that serves ordinary files and logs every call as
// an info message; nothing makes one unless asked to.
//
// Locks: the file-system list, the path cache and each file system's list of open files
// have a spin lock each, held for bookkeeping only. matchPath runs under no lock: a look-up
// takes the list as it stands and asks its file systems one by one, so a matchPath may take
// its time or open files itself without holding up other threads. A file system being
// unregistered waits until the matchPath calls in progress on it have returned (so its own
// matchPath must not unregister it).
#pragma once

#include "ZuiLock.h"
#include "ZuiName.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

class ZuiFile;
class ZuiVFSFile;

class ZuiVFS {
public:
    // An unregistered file system: the constructor of the most derived class calls
    // registerVFS() as its last step, once the object can answer (other threads may ask it
    // at once), and its destructor calls unregister() as its first.
    ZuiVFS();
    // Unregisters the file system and closes all its files, in case the derived class did
    // not; by then the derived members are gone, so the derived destructor should have.
    virtual ~ZuiVFS();
    ZuiVFS(const ZuiVFS&) = delete;
    ZuiVFS& operator=(const ZuiVFS&) = delete;

    virtual ZuiName rootName() const = 0;
    // Non-zero when the file system claims the path.
    virtual int matchPath(const ZuiName& path) = 0;
    // Opens a file of a claimed path; *error (when error is not null) receives 0 on success,
    // else a non-zero code that ZuiFile::open answers. Null on failure.
    virtual ZuiVFSFile* open(const ZuiName& path, const char* mode, int* error) = 0;
    // Deletes every open file of the file system. The ZuiFile objects that held them are
    // left closed (their file system forgotten), so closing or destroying them later is
    // harmless. Must not run while other threads use these files.
    virtual void closeAllFiles();

    // The file system that claims a path, or null. A path once claimed keeps its answer
    // until its cache entry is dropped (the cache keeps the most recently used paths) or
    // its file system is destroyed; paths that no file system claims are asked again each
    // time. With no file system registered nothing is interned or cached.
    static ZuiVFS* findVFS(const char* path);
    // The number of paths in the cache.
    static uint64_t getCacheCount();

protected:
    // Puts the file system at the head of the list: it is asked before the older ones.
    // Calling it again does nothing.
    void registerVFS();
    // Takes the file system out of the list and its paths out of the cache, waits until no
    // thread is in its matchPath any more, then closes all its files. Calling it again does
    // nothing.
    void unregister();

private:
    friend class ZuiVFSFile;

    ZuiVFS* m_prev; // in the process-wide list, newest first
    ZuiVFS* m_next;
    bool m_registered;
    // The look-ups that hold the file system to ask it (see unregister).
    std::atomic<int> m_asking;
    ZuiLockWord m_lock;  // guards the list of open files
    ZuiVFSFile* m_files; // the newest open file
};

// A file of a virtual file system: its operations follow the C library's conventions.
class ZuiVFSFile {
public:
    // Puts the file at the head of its file system's list of open files.
    explicit ZuiVFSFile(ZuiVFS* owner);
    // Takes the file out of that list (unless closeAllFiles already did).
    virtual ~ZuiVFSFile();
    ZuiVFSFile(const ZuiVFSFile&) = delete;
    ZuiVFSFile& operator=(const ZuiVFSFile&) = delete;

    virtual size_t read(void* buf, size_t n) = 0;
    virtual size_t write(const void* buf, size_t n) = 0;
    virtual int seek(long offset, int whence) = 0;
    virtual long tell() = 0;
    virtual int flush() = 0;
    virtual int vprintf(const char* fmt, va_list args) = 0;

    ZuiVFS* getVFS() const { return m_owner; }
    int getLastError() const { return m_lastError; }
    void setLastError(int e) { m_lastError = e; }

private:
    friend class ZuiVFS;
    friend class ZuiFile;

    ZuiVFS* m_owner;
    int m_lastError;
    ZuiVFSFile* m_prev; // in the owner's list of open files
    ZuiVFSFile* m_next;
    bool m_listed;     // whether the file is in that list
    ZuiFile* m_holder; // the ZuiFile whose stream this is, if any
};

// An example file system: claims the paths that match its pattern list (ZuiGlobbing) and
// serves them as ordinary files, printing one info message per call. It registers itself
// when made.
class ZuxSampleVFS : public ZuiVFS {
public:
    // The name shows in the messages. With a root name, the path opened starts where the
    // text of the pattern list first occurs in the requested path (the requested path
    // itself when it does not occur); without one, it is the requested path.
    ZuxSampleVFS(const char* name, const char* patterns, const char* rootName);
    ~ZuxSampleVFS() override;

    ZuiName rootName() const override { return m_root; }
    int matchPath(const ZuiName& path) override;
    ZuiVFSFile* open(const ZuiName& path, const char* mode, int* error) override;

    ZuiName getName() const { return m_name; }

private:
    ZuiName m_name;
    ZuiName m_patterns;
    ZuiName m_root;
};

class ZuxSampleVFSFile : public ZuiVFSFile {
public:
    // Takes over the plain file, already open.
    ZuxSampleVFSFile(ZuxSampleVFS* owner, const ZuiName& path, ZuiFile* file);
    // Closes and deletes the plain file.
    ~ZuxSampleVFSFile() override;

    size_t read(void* buf, size_t n) override;
    size_t write(const void* buf, size_t n) override;
    int seek(long offset, int whence) override;
    long tell() override;
    int flush() override;
    int vprintf(const char* fmt, va_list args) override;

private:
    ZuiName vfsName() const;

    ZuiName m_path; // as requested
    ZuiFile* m_file;
};
