// The media database: for frames kept on the fast media disk, a table from an identity key
// to the file holding the material, with each entry's last access time. It names new
// files, trims itself when it grows past a maximum count, deletes old material when the
// disk runs short, and lives in one text file, "ZU_MediaDB.txt", in the directory
// "ZUDBCache" under the media root sys.fastMediaPath. One instance is shared by reference
// count: the main program holds one for its whole run, a capture one around itself; the
// last reference writes the file when it changed.
//
// The file ("\r\n" line ends):
//
//     #
//     # Velar Works Media Database
//     #
//     ZUMD: v1.1
//     NUMPERSISTENTRIES: <P>
//     P <i> <text>            for i = 0 .. P - 1
//     <empty line>
//     NUMENTRIES: <n>
//     E <i> "<file>" <time>   per entry, in key order
//
// Keys are atoms (ZuiName::compress). A P line holds the text of one key name in which
// every atom refers, by its index in this table, to a name written on an earlier line; so
// each name is written once, before the names that use it, and an E line names its key by
// index.
//
// Made safe: nothing is made on disk before the first write or the first new file name;
// the file is written to a temporary beside it and renamed over it (ZuiSafeSave), and a
// file that could not be read whole is kept as a copy before it is first replaced; files
// are deleted only where they resolve, links followed, inside the database's directory.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <ctime>
#include <string>
#include <vector>

class ZuiFile;

class ZuiMediaDBEntry {
public:
    enum Status {
        NotInDB = 0,   // made, not inserted yet
        Held = 1,      // in use: not flushable
        Flushable = 2, // trimming may remove it
        Removing = 4,  // being removed with its file
    };

    // The key is kept in compressed form (an atom of the key name).
    ZuiMediaDBEntry(const ZuiName& key, std::string fileName, long time);

    const ZuiName& getKey() const { return m_key; }
    const char* getFileName() const { return m_fileName.c_str(); }
    size_t getFileNameLength() const { return m_fileName.size(); }
    long getTime() const { return m_time; }
    void setTime(long t) { m_time = t; }
    int getPersistentIndex() const { return m_persistentIndex; }
    void setPersistentIndex(int i) { m_persistentIndex = i; }
    Status getStatus() const { return m_status; }
    // The database's setEntryStatus also marks it changed.
    void setStatus(Status s) { m_status = s; }

private:
    ZuiName m_key;
    std::string m_fileName;
    long m_time;
    int m_persistentIndex = 0;
    Status m_status = NotInDB;
};

class ZuiMediaDB {
public:
    // The version text of the file, "v1.1".
    static const char* const version;
    // The file's name in the database directory, "ZU_MediaDB.txt".
    static const char* const fileName;
    // The 64 characters of the name encoder.
    static const char* const alphabet;
    typedef void (*Progress)(void* data, float fraction);

    // Takes a reference, making the instance (and so reading the file) on the first one.
    static ZuiMediaDB* getReference();
    // Drops the reference held in *holder and clears it; a null holder or pointer does
    // nothing. The last reference deletes the instance, which writes the file when dirty.
    static void releaseReference(ZuiMediaDB** holder);
    // The references held, and the instance (null when none is held).
    static int referenceCount() { return s_references; }
    static ZuiMediaDB* instance() { return s_instance; }

    virtual ~ZuiMediaDB();
    ZuiMediaDB(const ZuiMediaDB&) = delete;
    ZuiMediaDB& operator=(const ZuiMediaDB&) = delete;

    // The entry of a key (its time set to now, the database marked dirty), or null.
    ZuiMediaDBEntry* query(const ZuiName& key);
    // The entry of a key as query finds it, else a new one as create makes it.
    ZuiMediaDBEntry* queryCreate(const ZuiName& key);
    // A new entry with a new file name and the present time, inserted without looking for
    // an existing one; null when no disk space can be found.
    ZuiMediaDBEntry* create(const ZuiName& key);
    // The same, not inserted: the caller inserts it with addEntry or frees it with
    // deleteUninitializedEntry (which clears the caller's pointer).
    ZuiMediaDBEntry* createNoAdd(const ZuiName& key);
    void deleteUninitializedEntry(ZuiMediaDBEntry** entry);
    // Inserts by key (an equal key is not replaced), flushable; the database takes it.
    void addEntry(ZuiMediaDBEntry* entry);
    void setEntryStatus(ZuiMediaDBEntry* entry, ZuiMediaDBEntry::Status status);
    // Held entries become flushable; 0.
    int newSession();

    // Trims to four fifths of sys.mediaDBMaxEntries when the count reached it, oldest
    // flushable entries first, with their files: 0, or 3 when it trimmed.
    int checkDBSize();
    // Before a new entry: 0 with 1200 MB free; else frees toward 5600, then 1200 MB: 3 when
    // one succeeded, 2 when both failed.
    int checkDiskSpace();
    // Deletes flushable entries chosen at random, with their files, until the database
    // directory's file system has `megabytes` free: 0 when it has, else 2.
    int shrinkDBToFree(int megabytes);

    // Writes the file when dirty and either forced or isSyncDesired: serialize's result, 0
    // when nothing was written.
    int sync(bool force, Progress progress, void* data);
    // Dirty for longer than sys.mediaDBAutosaveInterval seconds.
    bool isSyncDesired() const;
    // Writes the file: 0, or 1 after "%EFailed to write media database file.\n" (the
    // database stays dirty).
    int serialize(Progress progress, void* data);
    void markDirty();
    bool isDirty() const { return m_dirty; }

    // A new file path for a key: <directory>/<n / 1000>/<n % 1000>_<encoded key>_<unique>,
    // numbers of six digits, n the entry count; its directory is made.
    std::string generateNewFileName(const ZuiName& key);
    // The name encoder: every started group of 3 bytes gives 4 characters of the alphabet;
    // decode gives 3 bytes for every started group of 4 characters. out holds the result
    // and a terminating NUL.
    static void encode(char* out, const char* in);
    static void decode(char* out, const char* in);

    // Prints the entries, "key  =  file" a line, on the standard output.
    void dump() const;

    // The database's directory ("<root>/ZUDBCache") and file.
    const std::string& getDirectory() const { return m_directory; }
    const std::string& getFile() const { return m_file; }
    // The entries in key order.
    const ZuiPArray<ZuiMediaDBEntry>& getEntries() const { return m_entries; }
    // Whether the last read of the file stopped at a failure (a missing file included).
    bool loadFailed() const { return m_loadFailed; }

    // Reading aids. readLine reads the next line that is not empty into buffer (at most
    // maximum - 1 characters; a longer line's rest comes next); true at the end of the file,
    // where a last line without a line end is not read. getNextToken skips separators and
    // copies up to the next one into out (8192 bytes): its length, or -1 for a token over
    // 8191 characters.
    bool readLine(ZuiFile* file, char* buffer, int maximum);
    static int getNextToken(const char** cursor, const char* separators, char* out);
    static void skipLeadingSeps(const char** cursor, const char* separators);
    static bool isInString(const char* text, char c);
    // True for a non-empty text made only of c.
    static bool stringIsAll(const char* text, char c);
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

private:
    class Persist;

    ZuiMediaDB();
    // Reads the file; whether it was read to its end without a failure.
    bool load();
    bool loadLines(ZuiFile& file);
    // The position of the key, or where it belongs; *found tells which.
    unsigned search(const ZuiName& key, bool* found) const;
    void insert(ZuiMediaDBEntry* entry);
    ZuiMediaDBEntry* makeEntry(const ZuiName& key);
    // Deletes the entry's file when it resolves inside the database directory.
    void deleteFile(const ZuiMediaDBEntry* entry) const;
    // Removes the entries marked Removing from the table and frees them.
    void dropRemoved();
    // Keeps the file that could not be read whole before it is first replaced.
    bool keepUnreadFile();

    std::string m_directory;
    std::string m_file;
    ZuiPArray<ZuiMediaDBEntry> m_entries;
    bool m_dirty = false;
    time_t m_dirtyTime = 0;
    bool m_loadFailed = false;
    bool m_unreadKept = false;
    // readLine's buffer of the file being read.
    std::vector<char> m_readBuffer;
    size_t m_readPos = 0;
    size_t m_readEnd = 0;

    static ZuiMediaDB* s_instance;
    static int s_references;
};
