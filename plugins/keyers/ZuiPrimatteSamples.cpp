// The Primatte node's colour samples: the scrub in progress (distinct colours in a table of
// 277 buckets keyed by the colour's text, with a running average), the average-sample colour
// the panel shows, and the sample text that keeps an operator's samples in a saved script:
// the deflated 16-bit values (most significant byte first) behind a header word holding
// their byte length, in the digit container that the paint and roto texts use.
#include "ZuiPrimatte.h"

#include "ZuiDigits.h"
#include "ZuiMath.h"
#include "ZuiSys.h"

#include <cstring>

void ZuiPrimatte::clearHashTable() {
    for (auto& bucket : m_buckets) std::vector<Entry>().swap(bucket);
    m_sum[0] = m_sum[1] = m_sum[2] = 0;
    m_count = 0;
}

void ZuiPrimatte::addScrubSample(float r, float g, float b) {
    const Entry e = {ZuiF2Sn(r), ZuiF2Sn(g), ZuiF2Sn(b)};
    const ZuiName key = ZuiName::sprintf("%05d%05d%05d", e.r, e.g, e.b);
    std::vector<Entry>& bucket =
        m_buckets[ZuiName::hash(key.text(), unsigned(std::strlen(key.text()))) % numBuckets];
    for (const Entry& o : bucket)
        if (o.r == e.r && o.g == e.g && o.b == e.b) return;
    bucket.push_back(e);
    m_sum[0] += r;
    m_sum[1] += g;
    m_sum[2] += b;
    m_count++;
    m_avg.r = m_sum[0] / float(m_count);
    m_avg.g = m_sum[1] / float(m_count);
    m_avg.b = m_sum[2] / float(m_count);
    m_table[AvgScrub]->set(static_cast<void*>(&m_avg));
}

void ZuiPrimatte::finScrubSamples() {
    const int type = getTypePlug()->asInt();
    if (type == Center) {
        setSamples(m_curr, {1, ZuiF2Sn(m_avg.r), ZuiF2Sn(m_avg.g), ZuiF2Sn(m_avg.b)});
    } else if (type != DecolorAll) {
        std::vector<uint16_t> values(1, 0);
        int n = 0;
        for (const auto& bucket : m_buckets)
            for (const Entry& e : bucket) {
                if (n == maxSamples) break;
                values.insert(values.end(), {e.r, e.g, e.b});
                n++;
            }
        values[0] = uint16_t(n);
        setSamples(m_curr, values);
    }
    clearHashTable();
    getActivePlug()->set(1);
    m_table[KeyParms]->unset();
}

void ZuiPrimatte::updateAvgScrub() {
    const Samples& s = samples(m_curr);
    const int n = s[0];
    long double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) sum[c] += s[size_t(1 + 3 * i + c)];
    for (int c = 0; c < 3; c++) {
        const float v = n ? float(sum[c] * (1.0L / 65535) / n) : 0.0f;
        (c == 0 ? m_avg.r : c == 1 ? m_avg.g : m_avg.b) = v;
    }
    m_table[AvgScrub]->set(static_cast<void*>(&m_avg));
}

void ZuiPrimatte::encodeIdx(char* out, unsigned const* words) {
    const uint32_t w[3] = {words[0], words[1], words[2]};
    ZuiDigits::encodeGroup(out, w);
}

void ZuiPrimatte::decodeIdx(unsigned* words, char const* in) {
    uint32_t w[3];
    ZuiDigits::decodeGroup(w, in);
    for (int k = 0; k < 3; k++) words[k] = w[k];
}

std::string ZuiPrimatte::writeOpScrub(int k) const {
    const Samples& s = samples(k);
    // An operator without samples keeps its count alone, which reads back as no sample.
    const size_t values = s[0] ? 3 * size_t(s[0]) + 1 : 1;
    std::vector<uint8_t> bytes(2 * values);
    for (size_t i = 0; i < values; i++) {
        bytes[2 * i] = uint8_t(s[i] >> 8);
        bytes[2 * i + 1] = uint8_t(s[i] & 255);
    }
    std::string text;
    if (ZuiDigits::deflateToText(uint32_t(bytes.size()), bytes.data(), bytes.size(), text) !=
        ZuiDigits::Ok)
        return "";
    return text;
}

void ZuiPrimatte::readOpScrub(const char* text, int k) {
    if (k < 0 || k >= getNbOps()) return;
    ZuiPlug* scrub = opPlug(k, ScrubP);
    const size_t length = std::strlen(text);
    uint32_t bytes = 0;
    // The byte length must describe a count and whole samples, within the most samples an
    // operator holds.
    if (ZuiDigits::headerOf(text, length, bytes) != ZuiDigits::Ok || bytes < 2 || bytes % 2 ||
        bytes > maxSampleBytes || (bytes / 2 - 1) % 3 != 0) {
        ZuiSys::error("%E%P: Primatte - corrupted input data (length)\n", scrub);
        setSamples(k, {0, 0, 0, 0});
        return;
    }
    std::vector<uint8_t> raw;
    const ZuiDigits::Result r = ZuiDigits::inflateFromText(text, length, bytes, raw);
    if (r == ZuiDigits::BadLength) {
        ZuiSys::error("%E%P: Primatte - corrupted input data (length)\n", scrub);
        setSamples(k, {0, 0, 0, 0});
        return;
    }
    if (r != ZuiDigits::Ok) {
        ZuiSys::error("%E%P: Primatte - corrupted input array (inflate)\n", scrub);
        setSamples(k, {0, 0, 0, 0});
        return;
    }
    std::vector<uint16_t> values(bytes / 2);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]);
    if (values[0] != (values.size() - 1) / 3) {
        ZuiSys::error("%E%P: Primatte - corrupted input array (values)\n", scrub);
        setSamples(k, {0, 0, 0, 0});
        return;
    }
    setSamples(k, values);
}
