// Saving a file safely: the new content is written under a temporary name in the target's
// directory and renamed over the target only once every write (and the close, and the flush
// to disk where the caller asks for it) succeeded, so that a failed or interrupted save never
// leaves a cut-short file under the target's name and never destroys the previous file.
// Scripts, the disk cache's index, the image writers and the media database save through it.
//
//     ZuiSafeSave s;
//     if (s.begin(target) != 0) report(target, s.reason());
//     ... s.write(...), or s.close() and open s.name() through a file layer ...
//     if (ok) { if (s.commit() != 0) report(target, s.reason()); } else s.discard();
//
// or, for a text made in memory, s.save(target, data, size) in one call.
//
// The temporary is made exclusively by mkstemp (mode 0600, so nobody can slip a link in its
// place) and named ".zu" + six random characters + "." + the target's base name: hidden from
// directory listings and sequence scans, and ending in the target's suffixes, so that a file
// layer choosing filters (gzip) by the suffixes sees the same type as for the target. On
// commit the new file gets the permissions of the regular file it replaces, or those of a new
// file (the process's creation mask, unless the caller gives a mode); on ext4, the writing out
// of a file that replaces another is started before the rename, which would otherwise start it
// with the directory locked. With FreeReplacedLater the replaced file is held open across the
// rename and let go of by a thread of its own, so that freeing its blocks does not hold up
// the commit; the target's name, content and permissions are the same either way.
//
// Interrupted and killed saves leave nothing behind: SIGINT and SIGTERM (where the program
// has no handler of its own) remove every temporary being written before the signal ends the
// process, and removeAll does the same for other fatal ends. A temporary that SIGKILL left is
// removed by the next begin of the same target: only files of this naming beside it, of this
// user, that no living saver holds (each saver holds a lock on its temporary). The directory
// is listed for them by the first begin in it and again only once something other than this
// process's saves has changed it, so that the frames of a long render into one directory do
// not each list it.
//
// Nothing here reports a message: every call answers 0 or -1, and error() and reason() give
// the last failure (errno and the system's text) for the caller's message. A failure of
// commit, write or close leaves the temporary removed once commit or discard runs; the
// destructor discards an uncommitted temporary.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

class ZuiSafeSave {
public:
    enum Flags {
        // Flush the new file's data to the disk (fsync) before the rename.
        Durable = 1,
        // A target that is a symbolic link has the file it points at replaced (the link
        // stays); otherwise the link itself is replaced.
        FollowLink = 2,
        // The file the rename replaces is let go of on a thread of the process's own, after
        // the rename: the last close of a replaced file frees its blocks, which on a file
        // system that discards freed blocks waits for the disk, and a writer of one file
        // after another (the frames of a render) would wait for it at every commit.
        FreeReplacedLater = 4,
    };

    ZuiSafeSave() = default;
    ~ZuiSafeSave();
    ZuiSafeSave(const ZuiSafeSave&) = delete;
    ZuiSafeSave& operator=(const ZuiSafeSave&) = delete;

    // Prepares the saving of `target`: makes the temporary file, open for reading and
    // writing on fd(). newMode is the mode a target that does not exist yet gets; -1 for the
    // creation mask's. 0, or -1: EISDIR when the target is a directory (before anything is
    // made), else the failure to make the temporary (the directory is missing or not
    // writable, ...). A pending temporary of an earlier begin is discarded first.
    int begin(const char* target, int flags = 0, int newMode = -1);
    // Prepares writing `target` itself, for names that are no plain files (commands, the
    // standard output, devices): nothing to rename, commit only closes.
    int beginInPlace(const char* target);
    // Whether a begin succeeded and neither commit nor discard came since.
    bool active() const { return m_active; }
    // Whether the target is written in place (no temporary).
    bool inPlace() const { return m_active && m_temp.empty(); }
    // The name to write: the temporary's path, or the target itself in place.
    const char* name() const { return m_temp.empty() ? m_target.c_str() : m_temp.c_str(); }
    // The target (the file a followed link points at, with FollowLink).
    const char* target() const { return m_target.c_str(); }
    // The descriptor open on the temporary; -1 in place or once closed.
    int fd() const { return m_fd; }
    // Writes all n bytes to fd(), retrying short writes: 0, or -1.
    int write(const void* data, size_t n);
    // Closes fd() (for a writer that opens name() itself): 0, or -1 when the close failed
    // (a delayed write error).
    int close();
    // For a writer that makes the temporary anew under name() (a file layer that removes a
    // file it opens for writing and makes a new one): runs `make`, which does so, as a change
    // of this save in the directory, and locks the new file as begin locked the first, so
    // that another process does not take it for a leftover. Without a temporary (in place)
    // it only runs `make`.
    void remake(const std::function<void()>& make);
    // The content is complete: flushes it to disk when Durable, gives the file its
    // permissions, closes it and renames it over the target. 0, or -1 with the temporary
    // removed and the target untouched. In place it only closes.
    int commit();
    // Drops the content: closes and removes the temporary; the target keeps what it held.
    void discard();
    // begin, write and commit of n bytes: 0, or -1 with nothing left behind.
    int save(const char* target, const void* data, size_t n, int flags = 0, int newMode = -1);

    // The errno of the last failure, and its text ("No space left on device").
    int error() const { return m_error; }
    const char* reason() const { return m_reason.c_str(); }

    // The mode bits a new file gets from the process's file-creation mask, read from the
    // kernel: umask() answers the mask only by replacing it, and for that moment every file
    // another thread creates would get the wrong mode. Without the kernel's answer the
    // strictest mask stands in, so that a new file is never more open than the user meant.
    static mode_t newFileMode();

    // Removes every temporary being written in the process; safe in a signal handler.
    static void removeAll();
    // How many times begin has listed a directory for leftover temporaries in this process.
    static unsigned long directoryListings();

private:
    int fail(int err);
    // Drops the temporary from the live list and releases its lock.
    void release();

    std::string m_target;
    std::string m_temp;
    std::string m_reason;
    int m_error = 0;
    int m_fd = -1;
    int m_lockFd = -1; // holds the lock on the temporary
    int m_slot = -1;   // its slot among the live temporaries
    int m_flags = 0;
    int m_newMode = -1;
    bool m_active = false;
};
