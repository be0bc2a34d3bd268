// Growable arrays. ZuiVArray holds pointers, ZuiVIArray 32-bit values; both keep their
// capacity and count in the two 32-bit words right before the first element, and every empty
// array of a kind shares one static empty record. Pointer arrays grow by size classes
// (1, 2, then multiples of 4 up to 32 from per-class free lists, powers of two below 1024, then
// multiples of 1024); integer arrays are reallocated to exactly their count.
// ZuiPArray<T>, ZuiArray<T> and ZuiIArray<T> are typed faces without storage of their own.
// An array is not safe for use by two threads at once; only the storage it shares is locked.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class ZuiVArray {
public:
    // The shared empty record's first element: what every empty pointer array holds.
    static void** const null;

    ZuiVArray() : m_data(null) {}
    // Starts empty, then resize(n): n entries, not cleared.
    explicit ZuiVArray(unsigned n);
    ~ZuiVArray() { clear(); }
    ZuiVArray(const ZuiVArray& o);
    ZuiVArray& operator=(const ZuiVArray& o);

    unsigned getCount() const { return reinterpret_cast<const uint32_t*>(m_data)[-1]; }
    unsigned getCapacity() const { return reinterpret_cast<const uint32_t*>(m_data)[-2]; }
    bool isNull() const { return m_data == null; }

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
    // The shared empty record's first element: what every empty integer array holds.
    static uint32_t* const null;

    ZuiVIArray() : m_data(null) {}
    explicit ZuiVIArray(unsigned n);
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
    ZuiPArray() = default;
    explicit ZuiPArray(unsigned n) : ZuiVArray(n) {}
    T*& operator[](unsigned i) { return slots()[i]; }
    T* operator[](unsigned i) const { return slots()[i]; }
    void append(T* v) { ZuiVArray::append(toWord(v)); }
    int index(const T* v) const { return ZuiVArray::index(v); }
    void insert(T* v, int i) { ZuiVArray::insert(toWord(v), i); }
    void remove(const T* v) { ZuiVArray::remove(v); }
    void qremove(const T* v) { ZuiVArray::qremove(v); }
    T** begin() { return slots(); }
    T** end() { return begin() + getCount(); }
    T* const* begin() const { return slots(); }
    T* const* end() const { return begin() + getCount(); }

private:
    // The elements as pointers to T (T may be const: the array never writes through them).
    T** slots() const { return reinterpret_cast<T**>(static_cast<void*>(m_data)); }
    static void* toWord(T* v) { return const_cast<void*>(static_cast<const void*>(v)); }
};

// An array of a pointer-sized, trivially copyable value type T (such as ZuiName), compared
// by its bits.
template <class T> class ZuiArray : public ZuiVArray {
    static_assert(sizeof(T) == sizeof(void*), "ZuiArray holds pointer-sized values");
    static_assert(std::is_trivially_copyable<T>::value, "ZuiArray holds plain values");

public:
    ZuiArray() = default;
    explicit ZuiArray(unsigned n) : ZuiVArray(n) {}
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
    static void* toWord(const T& v) {
        void* w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    }
};

// An array of a 32-bit value type T (such as float or unsigned int), compared by its bits.
template <class T> class ZuiIArray : public ZuiVIArray {
    static_assert(sizeof(T) == 4, "ZuiIArray holds 32-bit values");
    static_assert(std::is_trivially_copyable<T>::value, "ZuiIArray holds plain values");

public:
    ZuiIArray() = default;
    explicit ZuiIArray(unsigned n) : ZuiVIArray(n) {}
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
        std::memcpy(&w, &v, sizeof w);
        return w;
    }
};
