// A process or thread to be waited for at the end (FLsystem::register_wproc): the waited
// list holds them newest first, and destroying one waits for its handle.
#pragma once

class FLwproc {
public:
    // Links a new entry for the handle at the head of the waited list.
    explicit FLwproc(long handle);
    // Waits for the handle (FLsystem::waitpid) and takes the entry off the list.
    ~FLwproc();
    FLwproc(const FLwproc&) = delete;
    FLwproc& operator=(const FLwproc&) = delete;

    // The newest entry, or null.
    static FLwproc* first();

private:
    FLwproc* m_next;
    FLwproc* m_prev;
    long m_handle;
};
