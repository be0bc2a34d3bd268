// Grouping file names into sequences, and frame lists into range texts.
//
// 1. Each name's last path component is cut into its digit runs. Names whose texts are the
//    same once every run is taken out (their key) form a class; a name without digits is
//    reported alone at once.
// 2. In a class, the run position with the most distinct digit texts (the rightmost on a
//    tie) is the frame number; the text before and after it names a sequence.
// 3. The frames of a sequence are split by zero-padding, each padding group sorted and cut
//    into arithmetic runs, and written as one sequence name such as a.1-5x2,6@.tif.
//
// Classes and sequences are found through hash maps and emitted in the bucket order of the
// system's 277-bucket name tables, newest first within a bucket; nothing is interned but the
// names handed to the callback.
#include "ZuiFile.h"

#include "ZuiMath.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const unsigned nBucket = 277;     // of the class and sequence tables
const unsigned maxPadding = 4095; // longer runs count as this long
const uint64_t maxFrame = uint64_t(1) << 62;

// A digit run: offsets into the name's text, end exclusive.
struct Run {
    uint32_t start, end;
};

// The digit runs of a name's last path component, and its key: the name with each run
// replaced by the pair 0xFF '0'. A 0xFF of the name itself becomes the pair 0xFF 0xFF, so
// that keys are equal only for names that differ in nothing but the digits of their runs.
// The class's bucket comes from the plain key (each run replaced by one 0xFF, the name's own
// bytes as they are), so that classes are met in the order of a table keyed by that text.
void crunch(const ZuiName& name, std::vector<Run>& runs, std::string& key, std::string& plain) {
    const char* s = name.text();
    const uint32_t n = name.length();
    const char* slash = strrchr(s, '/');
    uint32_t component = slash ? uint32_t(slash - s) + 1 : 0;
    runs.clear();
    key.clear();
    plain.clear();
    for (uint32_t i = 0; i < n;) {
        if (i >= component && zuiIsDigit(s[i])) {
            uint32_t j = i;
            while (j < n && zuiIsDigit(s[j])) j++;
            runs.push_back(Run{i, j});
            key += '\xFF';
            key += '0';
            plain += '\xFF';
            i = j;
            continue;
        }
        if (s[i] == '\xFF') key += '\xFF';
        plain += s[i];
        key += s[i++];
    }
}

unsigned bucketOf(const std::string& key) {
    return ZuiName::hash(key.data(), unsigned(key.size())) % nBucket;
}

// Maps keys to records, and remembers the bucket order of a 277-bucket name table.
template <class T> class Table {
public:
    T* find(const std::string& key) {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    T* make(const std::string& key) { return make(key, bucketOf(key)); }
    T* make(const std::string& key, unsigned bucket) {
        std::unique_ptr<T>& slot = m_map[key];
        slot.reset(new T);
        m_buckets[bucket].push_back(slot.get());
        return slot.get();
    }
    // Calls fn for every record: buckets in order, newest first within a bucket.
    template <class F> void each(F fn) {
        for (auto& bucket : m_buckets)
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) fn(**it);
    }

private:
    std::unordered_map<std::string, std::unique_ptr<T>> m_map;
    std::vector<T*> m_buckets[nBucket];
};

// The names of one key, in the order they were met, with their runs (nRuns per name).
struct Class {
    std::vector<ZuiName> names;
    std::vector<void*> data;
    std::vector<Run> runs;
    unsigned nRuns = 0;
};

struct Frame {
    ZuiName name;
    void* data;
    int64_t number;
    Run run;
    uint32_t length() const { return run.end - run.start; }
    bool padded() const { return length() >= 2 && name.text()[run.start] == '0'; }
};

struct Sequence {
    std::string prefix, suffix;
    std::vector<Frame> frames;
};

// The decimal value of a run of digits; false when it is above 2^62 (the digits are read
// only until the value passes that limit, so any number of digits is safe).
bool frameNumber(const char* s, const Run& r, int64_t& value) {
    uint64_t v = 0;
    for (uint32_t i = r.start; i < r.end; i++) {
        unsigned d = unsigned(s[i] - '0');
        if (v > (maxFrame - d) / 10) return false;
        v = v * 10 + d;
    }
    value = int64_t(v);
    return true;
}

class Sequencer {
public:
    Sequencer(ZuiFile::SequencifyCallback cb, void* arg) : m_cb(cb), m_arg(arg) {}

    void add(const ZuiName& name, void* data) {
        crunch(name, m_runs, m_key, m_plainKey);
        if (m_runs.empty()) {
            alone(name, data);
            return;
        }
        Class* c = m_classes.find(m_key);
        if (!c) {
            c = m_classes.make(m_key, bucketOf(m_plainKey));
            c->nRuns = unsigned(m_runs.size());
        }
        c->names.push_back(name);
        c->data.push_back(data);
        c->runs.insert(c->runs.end(), m_runs.begin(), m_runs.end());
    }

    void finish() {
        m_classes.each([this](Class& c) { processClass(c); });
    }

private:
    void alone(const ZuiName& name, void* data) { m_cb(m_arg, name, nullptr, nullptr, data); }

    // The run position that numbers the frames: the one with the most distinct digit texts,
    // the rightmost on a tie.
    unsigned chosenRun(const Class& c) {
        if (c.nRuns == 1) return 0;
        unsigned best = 0;
        size_t bestCount = 0;
        std::unordered_set<std::string_view> distinct;
        for (unsigned k = 0; k < c.nRuns; k++) {
            distinct.clear();
            for (size_t i = 0; i < c.names.size(); i++) {
                const Run& r = c.runs[i * c.nRuns + k];
                distinct.insert(std::string_view(c.names[i].text() + r.start, r.end - r.start));
            }
            if (distinct.size() >= bestCount) {
                bestCount = distinct.size();
                best = k;
            }
        }
        return best;
    }

    void processClass(Class& c) {
        if (c.names.size() == 1) {
            alone(c.names[0], c.data[0]);
            return;
        }
        unsigned k = chosenRun(c);
        Table<Sequence> sequences;
        for (size_t i = c.names.size(); i-- > 0;) {
            const ZuiName& name = c.names[i];
            const char* s = name.text();
            const Run& r = c.runs[i * c.nRuns + k];
            int64_t number;
            if (!frameNumber(s, r, number)) {
                ZuiSys::error("%Wimage number too large to be dealt with by the sequencer:%s\n", s);
                alone(name, c.data[i]);
                continue;
            }
            std::string prefix(s, r.start), suffix(s + r.end, name.length() - r.end);
            std::string key = prefix + suffix;
            Sequence* seq = sequences.find(key);
            if (!seq) {
                seq = sequences.make(key);
                seq->prefix = std::move(prefix);
                seq->suffix = std::move(suffix);
            }
            seq->frames.push_back(Frame{name, c.data[i], number, r});
        }
        sequences.each([this](Sequence& seq) { processSequence(seq); });
    }

    // Splits a sequence's frames by padding and emits each group, in increasing padding.
    void processSequence(Sequence& seq) {
        std::vector<unsigned> histogram(maxPadding + 1, 0);
        uint32_t longestUnpadded = 0;
        for (const Frame& f : seq.frames) {
            if (f.padded())
                histogram[std::min(f.length(), maxPadding)]++;
            else
                longestUnpadded = std::max(longestUnpadded, f.length());
        }
        // bestUpTo[L]: the padding of 1 .. L with the highest count, the smallest on a tie.
        std::vector<unsigned> bestUpTo(std::min(longestUnpadded, maxPadding) + 1, 1);
        for (unsigned L = 2; L < bestUpTo.size(); L++) {
            unsigned b = bestUpTo[L - 1];
            bestUpTo[L] = histogram[L] > histogram[b] ? L : b;
        }
        std::map<unsigned, std::vector<const Frame*>> groups;
        for (const Frame& f : seq.frames) {
            unsigned L = std::min(f.length(), maxPadding);
            groups[f.padded() ? L : bestUpTo[L]].push_back(&f);
        }
        for (auto& g : groups) emit(seq, g.first, g.second);
    }

    void emit(const Sequence& seq, unsigned padding, std::vector<const Frame*>& frames) {
        std::stable_sort(frames.begin(), frames.end(),
                         [](const Frame* a, const Frame* b) { return a->number < b->number; });
        std::string pieces;
        // The open arithmetic run: frames[first .. first + count), with its step.
        size_t first = 0, count = 0;
        int64_t step = 0;
        auto write = [&](size_t from, size_t n, int64_t by) {
            if (!pieces.empty()) pieces += ',';
            const Frame& a = *frames[from];
            const Frame& b = *frames[from + n - 1];
            char buf[64];
            if (a.number == b.number) {
                pieces.append(a.name.text() + a.run.start, a.length());
                return;
            }
            if (by == 1)
                snprintf(buf, sizeof buf, "%" PRId64 "-%" PRId64, a.number, b.number);
            else if (n == 2)
                snprintf(buf, sizeof buf, "%" PRId64 ",%" PRId64, a.number, b.number);
            else
                snprintf(buf, sizeof buf, "%" PRId64 "-%" PRId64 "x%" PRId64, a.number, b.number,
                         by);
            pieces += buf;
        };
        for (size_t i = 0; i < frames.size(); i++) {
            if (count == 0) {
                first = i;
                count = 1;
                continue;
            }
            int64_t diff = frames[i]->number - frames[i - 1]->number;
            if (count == 1) {
                step = diff;
                count = 2;
            } else if (diff == step) {
                count++;
            } else if (count == 2) {
                // A pair that the new frame does not continue: its first frame stands alone
                // and its second starts a new pair with the new frame.
                write(first, 1, 0);
                first++;
                step = diff;
            } else {
                write(first, count, step);
                first = i;
                count = 1;
            }
        }
        if (count) write(first, count, step);

        std::string name = seq.prefix + pieces;
        if (padding == 4)
            name += '#';
        else
            name.append(padding, '@');
        name += seq.suffix;

        ZuiArray<ZuiName> members;
        ZuiPArray<void> data;
        for (const Frame* f : frames) {
            members.append(f->name);
            data.append(f->data);
        }
        m_cb(m_arg, ZuiName::getString(name.data(), unsigned(name.size())), &members, &data,
             frames[0]->data);
    }

    ZuiFile::SequencifyCallback m_cb;
    void* m_arg;
    Table<Class> m_classes;
    std::vector<Run> m_runs; // scratch of add
    std::string m_key, m_plainKey;
};

void collect(void* arg, ZuiName name, const ZuiArray<ZuiName>*, const ZuiPArray<void>*, void*) {
    static_cast<ZuiArray<ZuiName>*>(arg)->append(name);
}

// The conversion letter of a frame format: exactly one placeholder of flags, a width and a
// precision of at most 3 digits each and one of d i u o x X e E f F g G, with only text and
// "%%" besides. 0 when the format is not such.
char frameConversion(const char* fmt) {
    char conversion = 0;
    for (const char* p = fmt; *p; p++) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        if (conversion) return 0;
        unsigned flags = 0;
        while (*p && strchr("-+ #0", *p) && flags < 5) p++, flags++;
        unsigned digits = 0;
        while (zuiIsDigit(*p)) p++, digits++;
        if (digits > 3) return 0;
        if (*p == '.') {
            p++;
            digits = 0;
            while (zuiIsDigit(*p)) p++, digits++;
            if (digits > 3) return 0;
        }
        if (!*p || !strchr("diuoxXeEfFgG", *p)) return 0;
        conversion = *p;
    }
    return conversion;
}

} // namespace

void ZuiFile::sequencify(const ZuiArray<ZuiName>& names, const ZuiPArray<void>* data,
                         SequencifyCallback callback, void* arg) {
    if (!callback) return;
    Sequencer s(callback, arg);
    for (unsigned i = 0; i < names.getCount(); i++)
        s.add(names[i], data && i < data->getCount() ? (*data)[i] : nullptr);
    s.finish();
}

void ZuiFile::sequencify(const ZuiArray<ZuiName>& names, ZuiArray<ZuiName>& out) {
    sequencify(names, nullptr, collect, &out);
}

void ZuiFile::arrayToRange(const ZuiIArray<float>& frames, const char* format,
                           ZuiArray<ZuiName>& out) {
    if (!format || !*format) return;
    char conversion = frameConversion(format);
    if (!conversion) {
        ZuiSys::error("%EZuiFile::arrayToRange: \"%s\" is not a frame format\n", format);
        return;
    }
    ZuiArray<ZuiName> names;
    std::string text;
    for (float f : frames) {
        // The format has been checked: one placeholder, of the type passed here.
        auto print = [&](auto value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            int n = snprintf(nullptr, 0, format, value);
            text.assign(size_t(n > 0 ? n : 0) + 1, '\0');
            snprintf(&text[0], text.size(), format, value);
#pragma GCC diagnostic pop
            text.resize(text.size() - 1);
        };
        if (conversion == 'd' || conversion == 'i')
            print(zuiToInt(f));
        else if (strchr("uoxX", conversion))
            print(unsigned(zuiToInt(f)));
        else
            print(double(f));
        names.append(ZuiName::getString(text.data(), unsigned(text.size())));
    }
    sequencify(names, out);
}
