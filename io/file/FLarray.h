// Growable arrays of libzuio: one pointer to an FLamem block, null while empty, whose header
// holds the count. Each append resizes the block by one element, which moves the data only
// when the size class changes (every 4 elements up to 16, then on every append): meant for
// the many short arrays of expression trees and variables, not for long ones.
//
// FLarray<float> and FLarray<void*> each take their blocks from one class-wide allocator,
// `mem`, made on first use; FLparray<P> is a typed face over FLarray<void*>.
#pragma once

#include "FLmem.h"

#include <cstring>

template <class T> class FLarray {
public:
    // The class-wide allocator: elements of sizeof(T) bytes, 4 size classes of 4 elements,
    // 8 blocks to a page.
    static FLamem* mem;
    static FLamem* allocator() {
        static FLamem* made = mem = new FLamem(sizeof(T), 4, 4, 8);
        return made;
    }

    FLarray() : m_data(nullptr) {}
    FLarray(const FLarray& o) : m_data(nullptr) { copy(o); }
    FLarray& operator=(const FLarray& o) {
        if (this != &o) {
            clear();
            copy(o);
        }
        return *this;
    }
    ~FLarray() { clear(); }

    unsigned count() const { return FLamem::blk_len(m_data); }
    T* data() const { return m_data; }
    T& operator[](unsigned i) { return m_data[i]; }
    const T& operator[](unsigned i) const { return m_data[i]; }

    // Adds v at the end: 0, or -1 when memory runs out (the array is unchanged).
    int append(const T& v) {
        unsigned n = count();
        if (!resize(n + 1)) return -1;
        m_data[n] = v;
        return 0;
    }
    // Sets the count to n; new elements are zero: 0, or -1 when memory runs out.
    int setcount(unsigned n) {
        unsigned old = count();
        if (n == old) return 0;
        if (!resize(n)) return -1;
        if (n > old) std::memset(static_cast<void*>(m_data + old), 0, (n - old) * sizeof(T));
        return 0;
    }
    // Removes element i, moving the ones after it down.
    void remove(unsigned i) {
        unsigned n = count();
        if (i >= n) return;
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, (n - i - 1) * sizeof(T));
        resize(n - 1);
    }
    void clear() {
        if (m_data) allocator()->free(m_data);
        m_data = nullptr;
    }
    // Exchanges the blocks of two arrays.
    void swap(FLarray& o) {
        T* d = m_data;
        m_data = o.m_data;
        o.m_data = d;
    }

private:
    bool resize(unsigned n) {
        if (n == 0) {
            clear();
            return true;
        }
        T* d = static_cast<T*>(allocator()->realloc(m_data, n));
        if (FLamem::blk_len(d) != n) return false;
        m_data = d;
        return true;
    }
    void copy(const FLarray& o) {
        unsigned n = o.count();
        if (n && resize(n)) std::memcpy(static_cast<void*>(m_data), o.m_data, n * sizeof(T));
    }

    T* m_data;
};

template <> FLamem* FLarray<void*>::mem;
template <> FLamem* FLarray<float>::mem;

// An array of pointers of type P (itself a pointer type) on the shared pointer allocator.
template <class P> class FLparray {
public:
    unsigned count() const { return m_a.count(); }
    P operator[](unsigned i) const { return static_cast<P>(m_a[i]); }
    void set(unsigned i, P p) { m_a[i] = p; }
    int append(P p) { return m_a.append(p); }
    int setcount(unsigned n) { return m_a.setcount(n); }
    void remove(unsigned i) { m_a.remove(i); }
    void clear() { m_a.clear(); }
    void swap(FLparray& o) { m_a.swap(o.m_a); }

private:
    FLarray<void*> m_a;
};
