// Binary attachments and raw buffers.
//
// ZuiBData is a small set of named, typed binary attachments that travels with an image:
// readers attach what they know of the file (its name, format, codec) and writers and other
// operators read it back. The set holds no table until its first attachment.
//
// ZuiBuffer is a growable raw byte buffer whose memory comes from the memory cache manager's
// limited pool.
#pragma once

#include "ZuiName.h"
#include "ZuiToken.h" // ZuiId, the type id of a value

#include <cstddef>
#include <utility>

struct ZuiBDataEntry;
struct ZuiBDataHash;

class ZuiBData {
public:
    // Well-known attachment names.
    static const ZuiName imageName;  // "NAM"
    static const ZuiName formatName; // "FMT"
    static const ZuiName codecName;  // "CDC"

    ZuiBData() : m_hash(nullptr) {}
    ~ZuiBData();
    ZuiBData(const ZuiBData& other);
    ZuiBData& operator=(const ZuiBData& other);

    // Replaces the attachment of a name by a private copy of size bytes of data. A null data
    // or a size of 0 removes the attachment.
    void set(const ZuiName& name, ZuiId type, const void* data, size_t size);
    // The data of the attachment of a name, null when absent; *size (when size is given)
    // receives its size, 0 when absent.
    const void* get(const ZuiName& name, size_t* size = nullptr) const;
    // The type id of the attachment of a name, 0 when absent.
    ZuiId getType(const ZuiName& name) const;
    // Whether the set holds no attachment.
    bool isEmpty() const;

private:
    void removeAll();

    ZuiBDataHash* m_hash;
};

class ZuiBuffer {
public:
    ZuiBuffer() : m_data(nullptr), m_capacity(0), m_owned(0) {}
    ~ZuiBuffer() { deallocate(); }
    ZuiBuffer(const ZuiBuffer&) = delete;
    ZuiBuffer& operator=(const ZuiBuffer&) = delete;

    // Makes room for n bytes. An owned buffer grows (never shrinks) and keeps its contents;
    // a buffer that owns nothing takes n fresh bytes, or becomes empty for n = 0.
    void allocate(size_t n);
    // Room for width x height x channels x bytes; a product that does not fit in a size_t
    // is reported and leaves the buffer as it was.
    void allocate(size_t width, size_t height, size_t channels, size_t bytes);
    // An owned buffer frees its memory and owns nothing; the capacity value stays but is not
    // used again until the next allocation.
    void deallocate();

    // Exchanges the memory of two buffers.
    void swap(ZuiBuffer& other) {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_owned, other.m_owned);
    }

    void* getData() const { return m_data; }
    size_t getCapacity() const { return m_capacity; }
    bool isOwned() const { return m_owned != 0; }

private:
    void* m_data;
    size_t m_capacity;
    int m_owned;
};
