// Tile compressors of the native image stream, chosen by a numeric id stored in the file:
// Pack (0, plain big-endian samples), RLE (1, byte-plane run lengths), QRL (2, run lengths of
// whole colour pixels, then alpha) and QR4 (3, run lengths of whole 4-byte pixels). A coder
// that would not make the tile smaller stores it plain, so a payload of exactly the plain
// length is always Pack data.
//
// A compressor sees rows of pixels `stride` pixels apart (0 or less: the tile width), each
// pixel `channels` samples of `bytes` bytes in native order; only the channels selected by
// the mask are stored. Decoders check every count against the payload length and the tile,
// so a corrupt payload is an error (-1), never a read or write out of bounds.
#pragma once

class ILcompressor {
public:
    // A compressor of one channel of 1-byte samples. The first object made with an id is the
    // registered prototype of that id.
    explicit ILcompressor(int id);
    virtual ~ILcompressor();
    ILcompressor(const ILcompressor&) = delete;
    ILcompressor& operator=(const ILcompressor&) = delete;

    // Codes w x h pixels into out: the bytes written (at most the plain length), or -1 for a
    // sample size other than 1, 2 or 4. flag: samples are stored little-endian (decoders).
    virtual int deflate(void* out, const void* in, int w, int h, int stride, int flag) = 0;
    // Decodes insize bytes into w x h pixels at out, writing the selected channels: the
    // tile's plain size (w x h x channels x bytes; x 1 for QRL and QR4), or -1.
    virtual int inflate(void* out, const void* in, int insize, int w, int h, int stride, int flag) = 0;
    virtual const char* name() const = 0;
    // A new object of the same kind and id.
    virtual ILcompressor* dup() const = 0;

    // A new copy of the registered compressor with the id, owned by the caller; null when
    // none is registered.
    static ILcompressor* find(int id);

    void init(int channels, unsigned mask, int bytes);
    int getBytes() const { return m_bytes; }
    int getId() const { return m_id; }
    int channels() const { return m_channels; }
    unsigned mask() const { return m_mask; }
    int selected() const { return m_selected; }

protected:
    // Whether the mask selects channel c (a mask has 32 bits; channels past them are not).
    bool selects(int c) const { return c < 32 && ((m_mask >> c) & 1u) != 0; }
    // The plain length of a w x h tile: w x h x selected channels x bytes.
    long plainSize(int w, int h) const { return long(w) * h * m_selected * m_bytes; }
    // A fallback compressor of the id, set to this one's channels, mask and sample size.
    ILcompressor* fallback(ILcompressor*& slot, int id);

    int m_id;
    int m_channels;
    unsigned m_mask;
    int m_bytes;
    int m_selected;

private:
    ILcompressor* m_next;
    bool m_registered;
};
