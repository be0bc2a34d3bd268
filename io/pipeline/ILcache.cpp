// The line cache's stores and the process-wide totals and limit.
#include "ILcache.h"

#include "FLsema.h"
#include "FLsystem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Built on first use, so a store made while globals are still being constructed already finds a
// working lock.
FLsema& totalslock() {
    static FLsema lock;
    return lock;
}
int64_t memtotal = 0, filetotal_ = 0;
std::atomic<int64_t> limit{0};
std::atomic<bool> limitset{false};

// Transfers to or from a file in pieces that readns and writens can count.
template <class Buf, class Fn> int transfer(int fd, Buf* buf, int64_t n, int64_t offset, Fn fn) {
    if (fd < 0 || lseek(fd, off_t(offset), SEEK_SET) < 0) {
        if (fd >= 0) FLsystem::setsyserror();
        return -1;
    }
    // The count goes to fn as an int, so 2.5 GiB travels in pieces of 1, 1 and 0.5 GiB; one short
    // piece fails the whole transfer.
    const int64_t piece = 1 << 30;
    for (int64_t done = 0; done < n;) {
        int part = int(n - done < piece ? n - done : piece);
        if (fn(fd, buf + done, part) != part) return -1;
        done += part;
    }
    return 0;
}

} // namespace

// The constructor returns no error: when malloc fails, fd stays -1 and memory null, and check then
// refuses the store's transfers.
ILcache::ILcache(int64_t s) : next(nullptr), pred(nullptr), fd(-1), memory(nullptr), size(s) {
    if (size < 0) size = 0;
    FLsema& lock = totalslock();
    lock.lock();
    int64_t held = memtotal;
    lock.unlock();
    // With a limit of 100 and 60 held, a store of 40 still goes to memory and one of 41 to a file.
    if (size + held > getcachesize()) {
        fd = FLsystem::tmpfile("ilcf");
        if (fd < 0) {
            FLsystem::perror("cache");
        } else if (size > 0 && (lseek(fd, off_t(size - 1), SEEK_SET) < 0 ||
                                FLsystem::writens(fd, "", 1) != 1 || lseek(fd, 0, SEEK_SET) < 0)) {
            FLsystem::setsyserror();
            FLsystem::perror("cache");
        }
    }
    lock.lock();
    // If no temporary file could be made, fd is still negative and the store goes to memory in
    // spite of the limit.
    if (fd >= 0) {
        filetotal_ += size;
    } else {
        // The extra byte keeps a store of size 0 from asking malloc for nothing, which may give
        // null; the total counts size alone.
        memory = static_cast<char*>(std::malloc(size_t(size) + 1));
        if (memory) memtotal += size;
    }
    lock.unlock();
}

ILcache::~ILcache() {
    FLsema& lock = totalslock();
    lock.lock();
    if (fd >= 0) {
        close(fd);
        filetotal_ -= size;
    } else if (memory) {
        std::free(memory);
        memtotal -= size;
    }
    lock.unlock();
    if (pred) pred->next = next;
    if (next) next->pred = pred;
}

int ILcache::check(const void* buf, int64_t n, int64_t offset) const {
    if (!buf || n == 0) return 0;
    // Comparing n with size - offset avoids an overflow of offset + n. With size 100 and offset
    // 90, 10 bytes pass and 11 are refused.
    if (n < 0 || offset < 0 || offset > size || n > size - offset) return -1;
    if (fd < 0 && !memory) return -1;
    return 1;
}

int ILcache::read(void* buf, int64_t n, int64_t offset) {
    int c = check(buf, n, offset);
    if (c <= 0) return c;
    if (memory) {
        std::memcpy(buf, memory + offset, size_t(n));
        return 0;
    }
    return transfer(fd, static_cast<char*>(buf), n, offset, FLsystem::readns);
}

int ILcache::write(const void* buf, int64_t n, int64_t offset) {
    int c = check(buf, n, offset);
    if (c <= 0) return c;
    if (memory) {
        std::memcpy(memory + offset, buf, size_t(n));
        return 0;
    }
    return transfer(fd, static_cast<const char*>(buf), n, offset, FLsystem::writens);
}

int64_t ILcache::getcachesize() {
    if (!limitset.load()) setcachefraction(0.5f);
    return limit.load();
}

void ILcache::setcachesize(int64_t s) {
    // The limit is stored before the flag, so a thread that sees the flag set also reads a limit
    // that has been set.
    limit.store(s);
    limitset.store(true);
}

void ILcache::setcachefraction(float f, const char* meminfo) {
    long long mem = 16777216, total = -1;
    bool found = false;
    if (FILE* in = std::fopen(meminfo, "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, in)) {
            if (std::strncmp(line, "Mem:", 4) == 0) {
                found = std::sscanf(line, "Mem:%lld", &mem) == 1;
                break;
            }
            long long kb;
            // MemTotal is only remembered while the search for a Mem: line goes on. 8388608 kB
            // becomes 8589934592 bytes, and a fraction of 0.5 then gives a limit of 4294967296.
            if (total < 0 && std::sscanf(line, "MemTotal:%lld", &kb) == 1) total = kb * 1024;
        }
        std::fclose(in);
    }
    if (!found && total > 0) mem = total;
    setcachesize(int64_t(double(mem) * double(f)));
}

int64_t ILcache::memorytotal() {
    totalslock().lock();
    int64_t v = memtotal;
    totalslock().unlock();
    return v;
}

int64_t ILcache::filetotal() {
    totalslock().lock();
    int64_t v = filetotal_;
    totalslock().unlock();
    return v;
}
