// Writing a file under a temporary name beside it: every image writer writes a frame into a
// new file in the target's directory and renames it over the target only when the frame is
// complete, so that a failed or interrupted write never leaves a truncated file under the
// final name and never destroys the previous one.
//
//     ZuiTempName t;
//     if (t.begin(target) != 0) report(target, t.reason());
//     ... write t.fd(), or t.close() and open t.name() through the file layer ...
//     if (ok) { if (t.commit() != 0) report(target, t.reason()); } else t.discard();
//
// The temporary file is made exclusively by mkstemp (mode 0600, so nobody can slip a link in
// its place) and named ".zu" + six random characters + "." + the target's base name: hidden
// from directory listings and sequence scans, and ending in the target's suffixes, so that
// the file layer's type recognition (which chooses filters such as gzip by the suffixes)
// sees the same type as for the target. Names the file layer does not open as plain files
// (commands "|cmd" and "pipe:cmd", the standard streams "-", "stdout", "stderr", "mmap:"
// names, URLs, names the file layer remaps) and existing targets that are not regular files
// or links (devices, named pipes) are written in place: nothing to rename.
//
// The helper reports nothing itself: every call answers 0 or -1, and reason() gives the text
// of the last failure for the caller's message.
#pragma once

#include <cstddef>
#include <string>

class ZuiTempName {
public:
    ZuiTempName() = default;
    // Discards an uncommitted temporary.
    ~ZuiTempName();
    ZuiTempName(const ZuiTempName&) = delete;
    ZuiTempName& operator=(const ZuiTempName&) = delete;

    // Prepares the writing of `target`: makes the temporary file (open for reading and
    // writing on fd()), or settles on writing in place. 0, or -1 (the directory is missing
    // or not writable, the target is a directory, ...). A pending temporary of an earlier
    // begin is discarded first.
    int begin(const char* target);
    // Whether begin succeeded and neither commit nor discard came since.
    bool active() const { return m_active; }
    // Whether the target is written in place (no temporary).
    bool inPlace() const { return m_active && m_temp.empty(); }
    // The name to write: the temporary's path, or the target itself in place.
    const char* name() const { return m_temp.empty() ? m_target.c_str() : m_temp.c_str(); }
    const char* target() const { return m_target.c_str(); }
    // The descriptor open on the temporary; -1 in place or once closed.
    int fd() const { return m_fd; }
    // Writes all n bytes to fd(), retrying short writes: 0, or -1.
    int write(const void* data, size_t n);
    // Closes fd() (for a writer that opens name() itself, or at the end): 0, or -1 when the
    // close failed (a delayed write error).
    int close();
    // The frame is complete: closes fd(), gives the file the permissions of the file it
    // replaces (or those a new file gets from the creation mask) and renames it over the
    // target. 0, or -1 with the temporary removed and the target untouched. In place it
    // only closes.
    int commit();
    // Drops the frame: closes and removes the temporary; the target keeps what it held.
    void discard();
    // The text of the last failure ("No space left on device").
    const char* reason() const { return m_reason.c_str(); }

    // Whether a name is written in place (see above); exposed for writers that open their
    // own streams.
    static bool writesInPlace(const char* target);

private:
    int fail(int err);

    std::string m_target;
    std::string m_temp;
    std::string m_reason;
    int m_fd = -1;
    bool m_active = false;
};
