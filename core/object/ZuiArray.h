// Growable arrays. ZuiVArray holds pointers, ZuiVIArray 32-bit values; both keep their
// capacity and count in the two 32-bit words right before the first element, and every empty
// array of a kind shares one static empty record. Pointer arrays grow by size classes
// (multiples of 4 up to 32 from per-class free lists, powers of two below 1024, then
// multiples of 1024); integer arrays are reallocated to exactly their count.
// ZuiPArray<T>, ZuiArray<T> and ZuiIArray<T> are typed faces without storage of their own.
#pragma once

#include <cstdint>

class ZuiVArray {
public:
    static void* const null; // the shared empty record's first element

    explicit ZuiVArray(unsigned n = 0);
    ~ZuiVArray() { clear(); }
    ZuiVArray(const ZuiVArray& o);
    ZuiVArray& operator=(const ZuiVArray& o);

    unsigned getCount() const { return reinterpret_cast<const uint32_t*>(m_data)[-1]; }
    unsigned getCapacity() const { return reinterpret_cast<const uint32_t*>(m_data)[-2]; }
    bool isNull() const { return m_data == static_cast<void**>(null); }

    void clear();
    void resize(unsigned n);
    void qresize(unsigned n);
    void swap(int i, int j);
    void copy(const ZuiVArray& o);
    void append(void* v);
    int index(const void* v) const;
    void insert(void* v, int i);
    void removeByIndex(unsigned i);
    void remove(const void* v);
    void qremove(const void* v);
    void merge(const ZuiVArray& o);

    void*& operator[](unsigned i) { return m_data[i]; }
    void* operator[](unsigned i) const { return m_data[i]; }
    void** data() { return m_data; }
    void* const* data() const { return m_data; }

    // The capacity that a count of n gets.
    static unsigned capacityFor(unsigned n);

protected:
    void** m_data;
};

class ZuiVIArray {
public:
    static uint32_t* const null;

    explicit ZuiVIArray(unsigned n = 0);
    ~ZuiVIArray() { clear(); }
    ZuiVIArray(const ZuiVIArray& o);
    ZuiVIArray& operator=(const ZuiVIArray& o);

    unsigned getCount() const { return m_data[-1]; }
    unsigned getCapacity() const { return m_data[-2]; }
    bool isNull() const { return m_data == null; }

    void clear();
    void resize(unsigned n);
    void qresize(unsigned n);
    void swap(int i, int j);
    void copy(const ZuiVIArray& o);
    void append(uint32_t v);
    int index(uint32_t v) const;
    void insert(uint32_t v, int i);
    void removeByIndex(unsigned i);
    void remove(uint32_t v);
    void qremove(uint32_t v);
    void merge(const ZuiVIArray& o);

    uint32_t& operator[](unsigned i) { return m_data[i]; }
    uint32_t operator[](unsigned i) const { return m_data[i]; }
    uint32_t* data() { return m_data; }
    const uint32_t* data() const { return m_data; }

protected:
    uint32_t* m_data;
};

// An array of pointers to T.
template <class T> class ZuiPArray : public ZuiVArray {
public:
    explicit ZuiPArray(unsigned n = 0) : ZuiVArray(n) {}
    T*& operator[](unsigned i) { return reinterpret_cast<T*&>(m_data[i]); }
    T* operator[](unsigned i) const { return static_cast<T*>(m_data[i]); }
    void append(T* v) { ZuiVArray::append(v); }
    int index(const T* v) const { return ZuiVArray::index(v); }
    void insert(T* v, int i) { ZuiVArray::insert(v, i); }
    void remove(const T* v) { ZuiVArray::remove(v); }
    void qremove(const T* v) { ZuiVArray::qremove(v); }
    T** begin() { return reinterpret_cast<T**>(m_data); }
    T** end() { return begin() + getCount(); }
    T* const* begin() const { return reinterpret_cast<T* const*>(m_data); }
    T* const* end() const { return begin() + getCount(); }
};

// An array of a pointer-sized, trivially copyable value type T (such as ZuiName).
template <class T> class ZuiArray : public ZuiVArray {
    static_assert(sizeof(T) == sizeof(void*), "ZuiArray holds pointer-sized values");

public:
    explicit ZuiArray(unsigned n = 0) : ZuiVArray(n) {}
    T& operator[](unsigned i) { return reinterpret_cast<T&>(m_data[i]); }
    const T& operator[](unsigned i) const { return reinterpret_cast<const T&>(m_data[i]); }
    void append(const T& v) { ZuiVArray::append(toWord(v)); }
    int index(const T& v) const { return ZuiVArray::index(toWord(v)); }
    void insert(const T& v, int i) { ZuiVArray::insert(toWord(v), i); }
    void remove(const T& v) { ZuiVArray::remove(toWord(v)); }
    void qremove(const T& v) { ZuiVArray::qremove(toWord(v)); }
    T* begin() { return reinterpret_cast<T*>(m_data); }
    T* end() { return begin() + getCount(); }
    const T* begin() const { return reinterpret_cast<const T*>(m_data); }
    const T* end() const { return begin() + getCount(); }

private:
    static void* toWord(const T& v) { return *reinterpret_cast<void* const*>(&v); }
};

// An array of a 32-bit value type T (such as float or unsigned int).
template <class T> class ZuiIArray : public ZuiVIArray {
    static_assert(sizeof(T) == 4, "ZuiIArray holds 32-bit values");

public:
    explicit ZuiIArray(unsigned n = 0) : ZuiVIArray(n) {}
    T& operator[](unsigned i) { return reinterpret_cast<T&>(m_data[i]); }
    const T& operator[](unsigned i) const { return reinterpret_cast<const T&>(m_data[i]); }
    void append(T v) { ZuiVIArray::append(toWord(v)); }
    int index(T v) const { return ZuiVIArray::index(toWord(v)); }
    void insert(T v, int i) { ZuiVIArray::insert(toWord(v), i); }
    void remove(T v) { ZuiVIArray::remove(toWord(v)); }
    void qremove(T v) { ZuiVIArray::qremove(toWord(v)); }
    T* begin() { return reinterpret_cast<T*>(m_data); }
    T* end() { return begin() + getCount(); }
    const T* begin() const { return reinterpret_cast<const T*>(m_data); }
    const T* end() const { return begin() + getCount(); }

private:
    static uint32_t toWord(T v) {
        uint32_t w;
        __builtin_memcpy(&w, &v, 4);
        return w;
    }
};
