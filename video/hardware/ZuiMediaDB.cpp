// The media database: its table, its file "ZU_MediaDB.txt", its new file names, and the
// trimming that deletes old material.
#include "ZuiMediaDB.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiMDA.h"
#include "ZuiMemPool.h"
#include "ZuiSafeSave.h"
#include "ZuiSys.h"
#include "ZuiVHUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The loader compares this text exactly, so changing it makes existing files fail to load; they
// are then copied aside by keepUnreadFile before the next write.
const char* const ZuiMediaDB::version = "v1.1";
const char* const ZuiMediaDB::fileName = "ZU_MediaDB.txt";
// The position of a character is its 6-bit value. decode works the values out from character
// ranges and does not look here, so the two must change together. There is no '/', which lets
// encoded text be part of a file name.
const char* const ZuiMediaDB::alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#@";

// One database is shared by all holders; it is created by the first getReference and deleted by
// the last releaseReference.
ZuiMediaDB* ZuiMediaDB::s_instance = nullptr;
int ZuiMediaDB::s_references = 0;

namespace {

// The lines starting with '#' are skipped by the loader. The text ends in the middle of a line,
// and serialize puts the version right after it.
const char* const header = "#\r\n# Velar Works Media Database\r\n#\r\nZUMD: ";
const int lineSize = 16384; // a line read, with its terminating NUL
const int tokenSize = 8192; // a token read, with its terminating NUL
const char atomMark = 0x17; // the first byte of an atom

// The constructor of this static object registers the defaults before main runs, so intSetting
// finds them when the database is first made.
struct Settings {
    Settings() {
        ZuiGlobals::def(ZuiName("sys.mediaDBMaxEntries"), 10000);
        ZuiGlobals::def(ZuiName("sys.mediaDBAutosaveInterval"), 300);
    }
} settings;

int intSetting(const char* key) {
    return ZuiGlobals::ref(ZuiName(key), ZuiPlug::IntType, 1)->asInt();
}

// The local form of a path, or the empty text when it has none.
std::string local(const std::string& path) {
    char out[ZuiFile::maxPath];
    return ZuiFile::localFileName(out, path.c_str()) ? out : "";
}

// Keys are stored and looked up in atom form; comparing a plain name with a stored atom would miss
// entries that are present.
ZuiName atomOf(const ZuiName& key) {
    return key.isAtom() ? key : key.compress();
}

// Whether a text of n bytes reads back the same from its line: not empty, without a line
// end, a NUL or a character of `banned`, and not starting with one the reader skips.
bool writableText(const char* t, size_t n, const char* skipped, const char* banned) {
    // The test for n > 0 has to come before strchr, which would also match the terminating NUL of
    // an empty text. Comparing strlen with n finds a NUL inside the text.
    return n > 0 && strlen(t) == n && !strchr(skipped, t[0]) && !strpbrk(t, "\r\n") &&
           !strpbrk(t, banned);
}

// Reads the digits at the cursor: how many there were (0 for none), and their number, made
// of the first 18 only (already beyond any index or count a file could hold).
int readDigits(const char** cursor, long* value) {
    long v = 0;
    int n = 0;
    // The cursor moves past all the digits, even those left out of the number, so the rest of the
    // line is still read from the right place. Eighteen digits fit a 64-bit long.
    for (const char* p = *cursor; ZuiMediaDB::isDigit(*p); p++, n++)
        if (n < 18) v = v * 10 + (*p - '0');
    *cursor += n;
    *value = v;
    return n;
}

} // namespace

// The table of key names a write builds: the names met so far in index order, found again
// through 4096 buckets of their texts' addresses. (Reading keeps the key atom of each line
// read in a plain array.)
class ZuiMediaDB::Persist {
public:
    virtual ~Persist() {}

    // The index of a key atom, its name and every name its text refers to added first (depth
    // first, left to right): -1 when its text cannot be written as a line.
    int add(const ZuiName& atom) {
        // A name already in the table keeps its index, so names that share a part refer to one P
        // line for it.
        if (int found = find(atom); found >= 0) return found;
        struct Pending {
            ZuiName atom, name;
            size_t at;
            std::string text; // what is written, atoms replaced by indexes
        };
        // An explicit stack takes the place of recursion, so deeply nested names do not use up the
        // call stack. The top is the innermost name not finished yet.
        std::vector<Pending> stack;
        auto push = [&](const ZuiName& a, const ZuiName& within) {
            // The name is resolved before push_back, because `within` can be a member of the stack
            // that push_back may move.
            const ZuiName name = ZuiName::fromAtom(a, within);
            // Just a leading blank is refused here, since P lines are not quoted and the loader
            // skips blanks before the text.
            if (name.isNull() || !writableText(name.text(), name.length(), " ", "")) return false;
            stack.push_back({a, name, 0, std::string()});
            return true;
        };
        if (!push(atom, ZuiName::nullName)) return -1;
        while (!stack.empty()) {
            Pending& p = stack.back();
            const char* t = p.name.text();
            const size_t n = p.name.length();
            while (p.at < n && t[p.at] != atomMark) p.text += t[p.at++];
            // A name gets its index after every name inside it has one. P lines therefore refer to
            // smaller indexes only, which loadLines requires. For a name holding one new atom, the
            // inner name becomes 0 and the outer one 1.
            if (p.at == n) {
                records.push_back({p.atom, std::move(p.text)});
                const unsigned b = bucket(p.atom);
                // The new record becomes the head of its bucket's chain; nextInBucket runs
                // parallel to records and holds the previous head.
                nextInBucket.push_back(buckets[b]);
                buckets[b] = int(records.size()) - 1;
                stack.pop_back();
                continue;
            }
            // An atom inside: its name goes first; a byte 0x17 that is no atom cannot be
            // told from one when read back.
            if (n - p.at < ZuiName::getAtomSize()) return -1;
            const ZuiName inner = ZuiName::getString(t + p.at, ZuiName::getAtomSize());
            const int index = find(inner);
            if (index >= 0) {
                // The code is the mark and five bytes of index, six in all, as long as the atom it
                // replaces. loadLines undoes this with the same lengths.
                char code[6] = {atomMark};
                ZuiName::encodeIdx(code + 1, unsigned(index));
                p.text.append(code, 6);
                p.at += 6;
            } else if (!push(inner, p.name)) {
                // When push succeeds instead, `at` has not moved and `p` may be dangling. The loop
                // fetches the top again, and once the inner name is finished this outer one meets
                // the same mark and finds its index.
                return -1;
            }
        }
        // The requested atom lies at the bottom of the stack and is finished last, so its record
        // is the last one.
        return int(records.size()) - 1;
    }
    int find(const ZuiName& atom) const {
        for (int i = buckets[bucket(atom)]; i >= 0; i = nextInBucket[size_t(i)])
            if (records[size_t(i)].atom == atom) return i;
        return -1;
    }
    struct Record {
        ZuiName atom;
        std::string text;
    };
    std::vector<Record> records;

private:
    static unsigned bucket(const ZuiName& atom) {
        // The shift leaves the top 12 bits of the 64-bit product, which is a number from 0 to
        // 4095.
        return unsigned((uintptr_t(atom.text()) * 0x9E3779B97F4A7C15ull) >> 52) % 4096;
    }
    std::vector<int> buckets = std::vector<int>(4096, -1);
    std::vector<int> nextInBucket;
};

// ---------------------------------------------------------------------------------------
// Entries and references

ZuiMediaDBEntry::ZuiMediaDBEntry(const ZuiName& key, std::string fileName, long time)
    : m_key(atomOf(key)), m_fileName(std::move(fileName)), m_time(time) {}

// Each call needs one releaseReference. The first call also loads the file and may trim entries.
ZuiMediaDB* ZuiMediaDB::getReference() {
    if (!s_instance) s_instance = new ZuiMediaDB;
    s_references++;
    return s_instance;
}

// The holder is cleared first, so a second release through the same pointer does nothing. The last
// release deletes the database, and its destructor writes unsaved changes.
void ZuiMediaDB::releaseReference(ZuiMediaDB** holder) {
    if (!holder || !*holder) return;
    *holder = nullptr;
    if (s_references > 0 && --s_references == 0) delete s_instance;
}

ZuiMediaDB::ZuiMediaDB() {
    std::string root =
        ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1)->asString().text();
    if (root.empty()) root = "./";
    if (root.back() != '/') root += '/';
    m_directory = root + "ZUDBCache";
    m_file = m_directory + "/" + fileName;
    // Nothing is made on disk here: the directory comes with the first write.
    m_loadFailed = !load();
    m_dirty = false;
    m_dirtyTime = time(nullptr);
    // This comes last because it needs the loaded entries and may mark the database dirty;
    // clearing m_dirty after it would lose the trimming at the next sync.
    checkDBSize();
}

ZuiMediaDB::~ZuiMediaDB() {
    // The write has to come before the entries are deleted, since serialize reads them.
    sync(true, nullptr, nullptr);
    for (ZuiMediaDBEntry* e : m_entries) delete e;
    if (s_instance == this) s_instance = nullptr;
}

// ---------------------------------------------------------------------------------------
// Look-up and insertion

unsigned ZuiMediaDB::search(const ZuiName& key, bool* found) const {
    // The key, if present, lies in the half-open range from lo to hi. Among equal keys the one the
    // halving meets first is returned.
    unsigned lo = 0, hi = m_entries.getCount();
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        const int c = key.strcmp(m_entries[mid]->getKey());
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    *found = false;
    // Here lo is where the key would go. With keys a, c, e and a search for d: mid 1 is c, so lo
    // becomes 2; mid 2 is e, so hi becomes 2; the result is 2, between c and e.
    return lo;
}

// The database takes ownership of the entry here. A key already present is not refused: the new
// entry goes in at the index of the one found.
void ZuiMediaDB::insert(ZuiMediaDBEntry* entry) {
    bool found;
    const unsigned at = search(entry->getKey(), &found);
    entry->setStatus(ZuiMediaDBEntry::Flushable);
    m_entries.insert(entry, int(at));
    markDirty();
}

ZuiMediaDBEntry* ZuiMediaDB::query(const ZuiName& key) {
    bool found;
    const unsigned at = search(atomOf(key), &found);
    if (!found) return nullptr;
    ZuiMediaDBEntry* e = m_entries[at];
    // The time of last use is what checkDBSize sorts by, so a look-up protects an entry from early
    // trimming. It also makes every hit a change to be saved.
    e->setTime(long(time(nullptr)));
    markDirty();
    return e;
}

// The result can still be null, when the key is new and the disk has no room for another file.
ZuiMediaDBEntry* ZuiMediaDB::queryCreate(const ZuiName& key) {
    if (ZuiMediaDBEntry* e = query(key)) return e;
    return create(key);
}

ZuiMediaDBEntry* ZuiMediaDB::makeEntry(const ZuiName& key) {
    // Making room can delete Flushable entries, so a pointer to one must not be kept across this
    // call unless it was set to Held first. The check runs before the name is generated because
    // trimming changes the entry count the name is built from.
    if (checkDiskSpace() == 2) return nullptr;
    return new ZuiMediaDBEntry(key, generateNewFileName(key), long(time(nullptr)));
}

ZuiMediaDBEntry* ZuiMediaDB::create(const ZuiName& key) {
    ZuiMediaDBEntry* e = makeEntry(key);
    if (e) insert(e);
    return e;
}

// The entry is not in the table, so it is neither found nor written. It belongs to the caller
// until it goes to addEntry or to deleteUninitializedEntry.
ZuiMediaDBEntry* ZuiMediaDB::createNoAdd(const ZuiName& key) {
    return makeEntry(key);
}

void ZuiMediaDB::deleteUninitializedEntry(ZuiMediaDBEntry** entry) {
    if (!entry) return;
    delete *entry;
    *entry = nullptr;
}

void ZuiMediaDB::addEntry(ZuiMediaDBEntry* entry) {
    if (entry) insert(entry);
}

void ZuiMediaDB::setEntryStatus(ZuiMediaDBEntry* entry, ZuiMediaDBEntry::Status status) {
    if (!entry) return;
    entry->setStatus(status);
    markDirty();
}

// Held entries are passed over by both ways of trimming; this makes them available to trimming
// again. The status is not part of the file, and loading sets every entry to Flushable.
int ZuiMediaDB::newSession() {
    for (ZuiMediaDBEntry* e : m_entries) {
        if (e->getStatus() != ZuiMediaDBEntry::Held) continue;
        e->setStatus(ZuiMediaDBEntry::Flushable);
        markDirty();
    }
    return 0;
}

void ZuiMediaDB::markDirty() {
    // The time is that of the first unsaved change. Later changes do not move it, so steady use
    // cannot put off the autosave forever.
    if (!m_dirty) m_dirtyTime = time(nullptr);
    m_dirty = true;
}

// ---------------------------------------------------------------------------------------
// Trimming

void ZuiMediaDB::deleteFile(const ZuiMediaDBEntry* entry) const {
    // Only a file inside the database's directory, wherever its links lead: an entry of a
    // damaged or crafted file naming anything else is dropped with the file left alone.
    char dir[PATH_MAX], file[PATH_MAX];
    const std::string localDir = local(m_directory), localFile = local(entry->getFileName());
    // realpath also fails when the file does not exist, and then there is nothing to delete.
    if (localDir.empty() || localFile.empty() || !realpath(localDir.c_str(), dir) ||
        !realpath(localFile.c_str(), file))
        return;
    const size_t n = strlen(dir);
    // The '/' after the prefix matters: without it a directory "ZUDBCache2" would pass as being
    // inside "ZUDBCache".
    if (strncmp(file, dir, n) != 0 || file[n] != '/') return;
    unlink(file);
}

// Moves the kept entries down in one pass and in their old order, so the table stays sorted for
// search. Pointers to entries being removed are invalid afterwards.
void ZuiMediaDB::dropRemoved() {
    unsigned kept = 0;
    for (unsigned i = 0; i < m_entries.getCount(); i++) {
        ZuiMediaDBEntry* e = m_entries[i];
        if (e->getStatus() == ZuiMediaDBEntry::Removing)
            delete e;
        else
            m_entries[kept++] = e;
    }
    m_entries.resize(kept);
}

int ZuiMediaDB::checkDBSize() {
    const int m = intSetting("sys.mediaDBMaxEntries");
    const int n = int(m_entries.getCount());
    // A limit of zero or less switches this trimming off.
    if (m <= 0 || n < m) return 0;
    // Trimming goes a fifth below the limit, so that it does not run again at the next few
    // entries. With a limit of 10000 and 10500 entries, 500 + 2000 = 2500 are to go, leaving 8000.
    const size_t wanted = size_t(n - m) + size_t(m / 5);
    std::vector<ZuiMediaDBEntry*> flushable;
    for (ZuiMediaDBEntry* e : m_entries)
        if (e->getStatus() == ZuiMediaDBEntry::Flushable) flushable.push_back(e);
    std::stable_sort(flushable.begin(), flushable.end(),
                     [](const ZuiMediaDBEntry* a, const ZuiMediaDBEntry* b) {
                         return a->getTime() < b->getTime();
                     });
    // A shortage is reported, but the entries that can go are still removed.
    if (flushable.size() < wanted)
        ZuiSys::error("%W: Media DB is large but contains few flushable entries.\n");
    for (size_t i = 0; i < wanted && i < flushable.size(); i++) {
        flushable[i]->setStatus(ZuiMediaDBEntry::Removing);
        deleteFile(flushable[i]);
    }
    dropRemoved();
    markDirty();
    return 3;
}

// Returns 0 once the wanted space is free and 2 if it could not be reached. Unlike checkDBSize it
// picks its victims at random, not by age.
int ZuiMediaDB::shrinkDBToFree(int megabytes) {
    const std::string dir = local(m_directory);
    int free = ZuiVHUtils::getDiskFreeMB(dir.c_str());
    // A disk that cannot be measured frees nothing.
    if (free < 0) return 2;
    if (free >= megabytes) return 0;
    std::vector<ZuiMediaDBEntry*> choice;
    for (ZuiMediaDBEntry* e : m_entries)
        if (e->getStatus() == ZuiMediaDBEntry::Flushable) choice.push_back(e);
    const bool any = !choice.empty();
    ZuiRand random(static_cast<unsigned>(ZuiVHUtils::getUID()));
    // The space is measured again after each deletion, so no more is deleted than needed. A failed
    // measurement ends the loop and counts as not enough.
    while (!choice.empty() && free >= 0 && free < megabytes) {
        const size_t i = random.sample() % choice.size();
        choice[i]->setStatus(ZuiMediaDBEntry::Removing);
        deleteFile(choice[i]);
        choice.erase(choice.begin() + ptrdiff_t(i));
        free = ZuiVHUtils::getDiskFreeMB(dir.c_str());
    }
    // The entries are deleted after the loop, in a single pass over the table.
    dropRemoved();
    if (any) markDirty();
    return free >= megabytes ? 0 : 2;
}

int ZuiMediaDB::checkDiskSpace() {
    const std::string dir = local(m_directory);
    if (ZuiVHUtils::getDiskFreeMB(dir.c_str()) >= 1200) return 0;
    // The first call aims well above the 1200 that triggered it, so that the next new entries do
    // not trim again at once. If it fails, it has already used up the flushable entries, and the
    // second call asks whether the lower mark was reached at least.
    if (shrinkDBToFree(5600) == 0 || shrinkDBToFree(1200) == 0) return 3;
    return 2;
}

// ---------------------------------------------------------------------------------------
// New file names

std::string ZuiMediaDB::generateNewFileName(const ZuiName& key) {
    // The entry count spreads the files over directories of a thousand: at 12345 entries the
    // directory is "000012" and the file name starts with "000345_".
    const int n = int(m_entries.getCount());
    char number[16];
    snprintf(number, sizeof number, "/%06d", n / 1000);
    const std::string dir = m_directory + number;
    ZuiSys::mkpath(local(dir).c_str(), 1);
    const ZuiName atom = atomOf(key);
    // Three bytes become four characters, a last partial group also takes four, and one more is
    // for the NUL. For 7 bytes: 7 / 3 * 4 + 5 = 13, which is three groups and the NUL.
    std::vector<char> encoded(atom.length() / 3 * 4 + 5);
    encode(encoded.data(), atom.text());
    char name[64];
    snprintf(name, sizeof name, "/%06d_", n % 1000);
    // After trimming, the same count can come up again for the same key; the number at the end is
    // what tells such names apart.
    return dir + name + encoded.data() + "_" +
           std::to_string(ZuiVHUtils::getUID() & uint64_t(INT64_MAX));
}

// Missing bytes of the last group count as zero and no padding is marked. "A" is 0x41, giving the
// 6-bit values 16, 16, 0, 0 and the text "GG00". The caller provides room for four characters per
// group begun, and the NUL.
void ZuiMediaDB::encode(char* out, const char* in) {
    const size_t n = strlen(in);
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < n) v |= uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
        if (i + 2 < n) v |= uint32_t(static_cast<unsigned char>(in[i + 2]));
        for (int shift = 18; shift >= 0; shift -= 6) out[o++] = alphabet[v >> shift & 63];
    }
    out[o] = 0;
}

// Writes three bytes for every four characters begun, then a NUL. "GG00" gives "A" followed by
// zero bytes, which end it as a C string. A character outside the alphabet counts as 63, like '@'.
void ZuiMediaDB::decode(char* out, const char* in) {
    const size_t n = strlen(in);
    size_t o = 0;
    for (size_t i = 0; i < n; i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; k++) {
            const unsigned char c = i + k < n ? static_cast<unsigned char>(in[i + k]) : '0';
            const uint32_t d = c >= '0' && c <= '9'   ? c - '0'
                               : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                               : c >= 'a' && c <= 'z' ? c - 'a' + 36
                               : c == '#'             ? 62
                                                      : 63;
            v = v << 6 | d;
        }
        out[o++] = char(v >> 16);
        out[o++] = char(v >> 8);
        out[o++] = char(v);
    }
    out[o] = 0;
}

void ZuiMediaDB::dump() const {
    printf("ZuiMediaDB::dump()\n");
    for (const ZuiMediaDBEntry* e : m_entries)
        printf("%s  =  %s\n", e->getKey().text(), e->getFileName());
    printf("\n");
}

// ---------------------------------------------------------------------------------------
// Writing

bool ZuiMediaDB::isSyncDesired() const {
    return m_dirty && time(nullptr) > m_dirtyTime + intSetting("sys.mediaDBAutosaveInterval");
}

// Returns 0 when there was nothing to write or it was not due yet. After a failed write the
// database stays dirty, so a later sync tries again.
int ZuiMediaDB::sync(bool force, Progress progress, void* data) {
    if (m_dirty && (force || isSyncDesired())) return serialize(progress, data);
    return 0;
}

// Copies a file that did not load completely before serialize replaces it, since entries that were
// not read would otherwise be lost. False stops the write.
bool ZuiMediaDB::keepUnreadFile() {
    if (!m_loadFailed || m_unreadKept) return true;
    const std::string file = local(m_file);
    struct stat st;
    if (file.empty() || lstat(file.c_str(), &st) != 0) {
        m_unreadKept = true; // nothing there to keep
        return true;
    }
    size_t size = 0;
    char* bytes = ZuiSys::load(file.c_str(), &size);
    if (!bytes) return false;
    // The first name free beside it: an earlier copy is never replaced.
    bool kept = false;
    for (int i = 0; i < 1000 && !kept; i++) {
        const std::string copy = file + ".bak" + (i ? std::to_string(i) : std::string());
        // O_EXCL makes the test for a free name and the creation one step, so a copy made by
        // another process in between is not overwritten. The names tried are ".bak", ".bak1" and
        // so on up to ".bak999".
        const int fd =
            open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        kept = ZuiSys::write(fd, bytes, size) == size;
        // close is called first, so the descriptor is released even after a short write.
        kept = close(fd) == 0 && kept;
        if (!kept) {
            unlink(copy.c_str());
            break;
        }
        ZuiSys::error("%W: Media DB: \"%s\" could not be read whole; it is kept as \"%s\".\n",
                      file.c_str(), copy.c_str());
    }
    ZuiMemPool::t_free(bytes);
    m_unreadKept = kept;
    return kept;
}

int ZuiMediaDB::serialize(Progress progress, void* data) {
    const unsigned n = m_entries.getCount();
    Persist table;
    unsigned unwritable = 0;
    // The first pass gives every key its index, because the P lines must be complete before the
    // first E line can refer to them.
    for (unsigned i = 0; i < n; i++) {
        if (progress && i % 16 == 0) progress(data, 0.5f * float(i) / float(n));
        ZuiMediaDBEntry* e = m_entries[i];
        int index = table.add(e->getKey());
        // The file name is written between quotes, so a quote inside it would end it too early,
        // and the loader would skip a blank or a quote at its start.
        if (!writableText(e->getFileName(), e->getFileNameLength(), " \"", "\"")) index = -1;
        if (index < 0) unwritable++;
        e->setPersistentIndex(index);
    }

    std::string text = std::string(header) + version + "\r\n";
    const size_t p = table.records.size();
    // The share of P lines among all lines of the second half of the progress. With 300 P lines
    // and 100 entries it is 0.75, so the P lines end at 0.875. The test avoids dividing by zero in
    // an empty database.
    const float f = p + n ? float(p) / float(p + n) : 0.0f;
    char line[64];
    snprintf(line, sizeof line, "NUMPERSISTENTRIES: %zu\r\n", p);
    text += line;
    // The loader takes a line's position as its index and ignores the number printed, so the lines
    // have to come in index order.
    for (size_t i = 0; i < p; i++) {
        snprintf(line, sizeof line, "P %zu ", i);
        text += line;
        text += table.records[i].text;
        text += "\r\n";
        if (progress && (i + 1) % 16 == 0)
            progress(data, 0.5f + 0.5f * f * float(i + 1) / float(p));
    }
    snprintf(line, sizeof line, "\r\nNUMENTRIES: %u\r\n", n - unwritable);
    text += line;
    for (unsigned i = 0; i < n; i++) {
        const ZuiMediaDBEntry* e = m_entries[i];
        if (e->getPersistentIndex() >= 0) {
            snprintf(line, sizeof line, "E %d \"", e->getPersistentIndex());
            text += line;
            text += e->getFileName();
            snprintf(line, sizeof line, "\" %ld\r\n", e->getTime());
            text += line;
        }
        if (progress && i % 16 == 0)
            progress(data, 0.5f + 0.5f * (f + (1 - f) * float(i) / float(n)));
    }
    if (unwritable)
        ZuiSys::error("%W: Media DB: %d entries whose key or file name cannot be written as a "
                      "line were left out of the file.\n",
                      int(unwritable));

    // A temporary beside the file, renamed over it once whole: a failed or interrupted write
    // keeps the previous database.
    const std::string dir = local(m_directory), file = local(m_file);
    ZuiSafeSave save;
    // The order matters: the directory must exist before anything is written to it, and the unread
    // file must be kept before save replaces it.
    if (dir.empty() || file.empty() || ZuiSys::mkpath(dir.c_str(), 1) != 0 || !keepUnreadFile() ||
        save.save(file.c_str(), text.data(), text.size(), ZuiSafeSave::Durable) != 0) {
        ZuiSys::error("%EFailed to write media database file.\n");
        return 1;
    }
    if (progress) progress(data, 1.0f);
    m_dirty = false;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Reading

bool ZuiMediaDB::readLine(ZuiFile* file, char* buffer, int maximum) {
    // Fills the caller's buffer with the next line and returns false, or returns true at the end
    // of the file. A line longer than the buffer comes back in pieces, the rest as the next line.
    if (m_readBuffer.empty()) m_readBuffer.assign(65536, 0);
    int n = 0;
    for (;;) {
        if (m_readPos == m_readEnd) {
            m_readPos = 0;
            m_readEnd = file->read(m_readBuffer.data(), m_readBuffer.size());
            if (m_readEnd == 0) {
                // A last line without its line end is not read.
                buffer[0] = 0;
                return true;
            }
        }
        const char c = m_readBuffer[m_readPos++];
        if (c == '\r' || c == '\n') {
            // This also takes up the "\n" of a "\r\n", which looks like an empty line after the
            // "\r".
            if (n == 0) continue; // empty lines are skipped
            buffer[n] = 0;
            return false;
        }
        buffer[n++] = c;
        if (n == maximum - 1) {
            buffer[n] = 0;
            return false;
        }
    }
}

void ZuiMediaDB::skipLeadingSeps(const char** cursor, const char* separators) {
    while (**cursor && strchr(separators, **cursor)) ++*cursor;
}

// Returns the token's length, 0 at the end of the text and -1 for a token that does not fit. `out`
// must have room for tokenSize bytes.
int ZuiMediaDB::getNextToken(const char** cursor, const char* separators, char* out) {
    skipLeadingSeps(cursor, separators);
    const char* start = *cursor;
    const char* end = start;
    while (*end && !strchr(separators, *end)) end++;
    const size_t n = size_t(end - start);
    if (n >= size_t(tokenSize)) {
        out[0] = 0;
        return -1;
    }
    memcpy(out, start, n);
    out[n] = 0;
    *cursor = end;
    return int(n);
}

bool ZuiMediaDB::isInString(const char* text, char c) {
    // The test of c is needed because strchr finds the terminating NUL of any text.
    return c && text && strchr(text, c);
}

bool ZuiMediaDB::stringIsAll(const char* text, char c) {
    if (!text || !*text) return false;
    for (; *text; text++)
        if (*text != c) return false;
    return true;
}

bool ZuiMediaDB::load() {
    ZuiFile file;
    // A file that does not exist also counts as a failed load; keepUnreadFile then sees that there
    // is nothing to copy.
    if (file.open(m_file.c_str(), "r") != 0) return false;
    m_readPos = m_readEnd = 0;
    bool ok = loadLines(file);
    // A read error ends the lines as the end of the file would; the close tells it.
    ok = file.close() == 0 && ok;
    // Assigning a new vector gives the memory back, and the empty buffer tells readLine to
    // allocate it again.
    m_readBuffer = std::vector<char>();
    return ok;
}

bool ZuiMediaDB::loadLines(ZuiFile& file) {
    // No count read from the file sizes anything beyond what the file can hold: a P line
    // takes 6 bytes at least.
    file.seek(0, SEEK_END);
    const long fileSize = file.tell();
    file.seek(0, SEEK_SET);

    std::vector<char> buffer(lineSize);
    char token[tokenSize];
    bool versionRead = false, countRead = false;
    long declared = 0;
    std::vector<ZuiName> table; // the key atom of each P line
    std::vector<ZuiMediaDBEntry*> read;
    bool ok = true;
    auto isKeyword = [&](const char* word) { return ZuiSys::strcasecmp(token, word) == 0; };
    while (ok && !readLine(&file, buffer.data(), lineSize)) {
        const char* p = buffer.data();
        if (*p == '#') continue;
        if (getNextToken(&p, " :", token) < 0) {
            ok = false;
        } else if (isKeyword("ZUMD")) {
            skipLeadingSeps(&p, " :\"");
            const char* end = strchr(p, '"');
            const size_t n = end ? size_t(end - p) : strlen(p);
            ok = !versionRead && n == strlen(version) && strncmp(p, version, n) == 0;
            versionRead = true;
        } else if (!isKeyword("NUMPERSISTENTRIES") && !isKeyword("P") && !isKeyword("NUMENTRIES") &&
                   !isKeyword("E")) {
            // Lines with other keywords are passed over, even ahead of the version line.
            continue; // an unknown line
        } else if (!versionRead) {
            ok = false;
        } else if (isKeyword("NUMPERSISTENTRIES")) {
            skipLeadingSeps(&p, " :\"");
            const bool negative = *p == '-';
            if (negative || *p == '+') p++;
            long count = 0;
            readDigits(&p, &count);
            ok = !countRead;
            countRead = true;
            declared = negative ? 0 : std::min<long>(count, INT_MAX);
            // The declared count is bounded by the file's size before memory is reserved, so a
            // huge number in a small file costs nothing.
            table.reserve(size_t(std::min<long>(declared, fileSize / 6 + 1)));
        } else if (isKeyword("P")) {
            // The token read here is the printed index, which is not used. More P lines than
            // declared are an error.
            ok = long(table.size()) < declared && getNextToken(&p, " ", token) >= 0;
            skipLeadingSeps(&p, " ");
            ok = ok && *p;
            // The text with each atom's index replaced by that line's key atom.
            std::string text;
            for (; ok && *p; p++) {
                if (*p != atomMark) {
                    text += *p;
                    continue;
                }
                // All six bytes must be there, and the index must belong to a line already read,
                // so a name cannot refer to itself or to a later one.
                ok = strnlen(p, 6) == 6 && ZuiName::decodeIdx(p + 1) < table.size();
                if (!ok) break;
                text.append(table[ZuiName::decodeIdx(p + 1)].text(), ZuiName::getAtomSize());
                // Five here and one by the loop step over the six bytes of the code.
                p += 5;
            }
            if (ok)
                table.push_back(ZuiName::getString(text.data(), unsigned(text.size())).compress());
        } else if (isKeyword("NUMENTRIES")) {
            ok = countRead && long(table.size()) == declared;
        } else { // E
            // Entries need the complete table, so an E line that comes before the last declared P
            // line fails the load.
            ok = countRead && long(table.size()) == declared;
            skipLeadingSeps(&p, " :\"");
            long index = 0, time = 0;
            ok = ok && readDigits(&p, &index) > 0 && index < long(table.size());
            skipLeadingSeps(&p, " \"");
            ok = ok && getNextToken(&p, "\"", token) > 0;
            skipLeadingSeps(&p, "\" ");
            // A time that is absent reads as 0, which makes the entry the first choice for
            // trimming by age.
            readDigits(&p, &time);
            if (ok) {
                read.push_back(new ZuiMediaDBEntry(table[size_t(index)], token, time));
                read.back()->setStatus(ZuiMediaDBEntry::Flushable);
            }
        }
    }
    // What was read before a failure stays. Sorted once (equal keys in file order) rather
    // than inserted one by one.
    std::stable_sort(read.begin(), read.end(),
                     [](const ZuiMediaDBEntry* a, const ZuiMediaDBEntry* b) {
                         return a->getKey().strcmp(b->getKey()) < 0;
                     });
    // Appending relies on the table being empty, as it is in the constructor, and on the sort
    // using the comparison that search uses. The database is not marked dirty, since nothing
    // differs from the file.
    for (ZuiMediaDBEntry* e : read) m_entries.append(e);
    return ok;
}
