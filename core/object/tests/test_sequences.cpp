// Tests of the grouping of file names into sequences: which names form a sequence, how its
// frames are written as ranges and placeholders, padding groups, the choice of the frame
// number among several digit runs, frame numbers too large to sequence, the callback's
// lists, and frame lists printed into range texts.
#include "ZuiFile.h"

#include "capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Takes its own copy, so the caller's list keeps its order. Comparing two sorted lists ignores the
// order of the reports but still counts duplicates.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The length is passed along with the bytes, so the name is taken as the whole string and not
// measured again.
ZuiArray<ZuiName> namesOf(const std::vector<std::string>& v) {
    ZuiArray<ZuiName> a;
    for (const std::string& s : v) a.append(ZuiName::getString(s.data(), unsigned(s.size())));
    return a;
}

std::vector<std::string> texts(const ZuiArray<ZuiName>& a) {
    std::vector<std::string> v;
    for (const ZuiName& n : a) v.push_back(n.text());
    return v;
}

// Runs the form of the call that appends finished sequence names to an array. The tests that need
// members or user data call the callback form with record() instead.
std::vector<std::string> sequencify(const std::vector<std::string>& names) {
    ZuiArray<ZuiName> out;
    ZuiFile::sequencify(namesOf(names), out);
    return texts(out);
}

// The names "<prefix><n><suffix>" for each n.
std::vector<std::string> frames(const char* prefix, std::vector<const char*> numbers,
                                const char* suffix) {
    // The numbers are texts, not integers, because leading zeros matter: "0001" and "1" have to
    // reach the grouping as written.
    std::vector<std::string> v;
    for (const char* n : numbers) v.push_back(std::string(prefix) + n + suffix);
    return v;
}

// One input list and the names it must collapse into; the description labels the failing case in
// the trace.
struct GroupCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expected; // in any order
};

TEST(Sequences, NamesCollapseIntoSequenceNames) {
    // Frames 1, 3, 5, 6 give 1-5x2,6: the step of 2 holds up to 5, and 6 starts anew. Two frames
    // followed by others that do not continue their step are listed one by one, so 1, 2, 5, 6, 7
    // gives 1,2,5-7. A number without leading zeros can join a padding only if it has at least
    // that many digits: 1000 joins 0998 and 0999, but 7 cannot join 0008.
    const GroupCase cases[] = {
        {"padded to 4", frames("a.", {"0001", "0002", "0003"}, ".tif"), {"a.1-3#.tif"}},
        {"unpadded",
         frames("a.", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, ".tif"),
         {"a.1-10@.tif"}},
        {"unpadded numbers join the padding of the others",
         frames("a.", {"0998", "0999", "1000", "1001"}, ".tif"),
         {"a.998-1001#.tif"}},
        {"an unpadded number shorter than the padding stays apart",
         frames("a.", {"7", "0008", "0009"}, ".tif"),
         {"a.7@.tif", "a.8-9#.tif"}},
        {"two paddings", frames("a.", {"01", "02", "1"}, ".tif"), {"a.1@.tif", "a.1-2@@.tif"}},
        {"padding 3", frames("a.", {"003", "001", "002"}, ".tif"), {"a.1-3@@@.tif"}},
        {"padding 5", frames("a.", {"00001", "00002"}, ".tif"), {"a.1-2@@@@@.tif"}},
        {"a step of 2, then a frame that breaks it",
         frames("f.", {"1", "3", "5", "6"}, ".tif"),
         {"f.1-5x2,6@.tif"}},
        {"pairs that do not go on",
         frames("f.", {"1", "2", "5", "6", "7"}, ".tif"),
         {"f.1,2,5-7@.tif"}},
        {"a pair with a step of 4", frames("f.", {"5", "1"}, ".tif"), {"f.1,5@.tif"}},
        {"a pair, then a far frame", frames("f.", {"10", "1", "2"}, ".tif"), {"f.1,2,10@.tif"}},
        {"a step of 3", frames("f.", {"10", "1", "4", "7"}, ".tif"), {"f.1-10x3@.tif"}},
        {"a one-frame run keeps its digits",
         frames("f.", {"0001", "0002", "0003", "0007"}, ".tif"),
         {"f.1-3,0007#.tif"}},
        {"no suffix", frames("shot_", {"1", "2"}, ""), {"shot_1-2@"}},
        {"no prefix", frames("", {"1", "2"}, ".dpx"), {"1-2@.dpx"}},
        // Names that differ in anything but one run's digits are apart.
        {"two sequences of one class",
         {"shot1.0001.tif", "shot1.0002.tif", "shot2.0001.tif"},
         {"shot1.1-2#.tif", "shot2.0001#.tif"}},
        {"the run with more distinct values numbers the frames",
         {"take1_v1.tif", "take2_v1.tif", "take3_v1.tif", "take1_v2.tif"},
         {"take1-3@_v1.tif", "take1@_v2.tif"}},
        {"equally many distinct values: the rightmost run",
         {"a1.b1.tif", "a2.b2.tif"},
         {"a1.b1@.tif", "a2.b2@.tif"}},
        {"different texts", {"a.1.tif", "b.2.tif"}, {"a.1.tif", "b.2.tif"}},
        {"different suffixes", {"a.1.tif", "a.2.dpx"}, {"a.1.tif", "a.2.dpx"}},
        {"a single numbered name", {"a.0001.tif"}, {"a.0001.tif"}},
        {"no digits", {"readme.txt"}, {"readme.txt"}},
        {"digits only before the last slash",
         {"dir1/a.tif", "dir2/a.tif"},
         {"dir1/a.tif", "dir2/a.tif"}},
        {"directories that differ in digits are apart",
         {"v1/a.1.tif", "v2/a.2.tif"},
         {"v1/a.1.tif", "v2/a.2.tif"}},
        {"directories are kept",
         {"/shots/v1/a.1.tif", "/shots/v1/a.2.tif"},
         {"/shots/v1/a.1-2@.tif"}},
        // An unpadded 100 goes to the smallest of the paddings that tie for the most names.
        {"a tie of paddings",
         frames("a.", {"01", "02", "001", "002", "100"}, ".tif"),
         {"a.01,2,100@@.tif", "a.1-2@@@.tif"}},
        {"nothing", {}, {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are sorted because numbered names are reported in the order of a hash table,
        // which these cases do not fix.
        EXPECT_EQ(sorted(sequencify(c.names)), sorted(c.expected));
    }
}

// A name's 0xFF byte never passes for a digit run: the keys of these names must differ.
TEST(Sequences, KeysDoNotConfuseAByteWithADigitRun) {
    // With the digit run replaced by a 0xFF byte, all three names become a, 0xFF, 0xFF, .tif, so a
    // key made of those bytes alone would put them in one class. The literal is split after \xFF
    // because a hex escape takes every hex digit that follows, and the 1 would become part of it.
    std::vector<std::string> names = {"a\xFF"
                                      "1.tif",
                                      "a1\xFF.tif", "a2\xFF.tif"};
    // The name whose digit follows the byte stays alone. The other two differ only in the digit
    // before it, so they form frames 1 and 2.
    EXPECT_EQ(sorted(sequencify(names)), sorted({"a\xFF"
                                                 "1.tif",
                                                 "a1-2@\xFF.tif"}));
}

// A copy of one callback call. The lists are copied out, so the checks made after sequencify()
// returns do not depend on the arrays the callback was handed.
struct Reported {
    std::string name;
    bool sequence;
    std::vector<std::string> members;
    std::vector<void*> data;
    void* firstData;
};

// The callback given to ZuiFile::sequencify; arg is the vector of Reported to append to. A null
// member list marks a name reported alone.
void record(void* arg, ZuiName name, const ZuiArray<ZuiName>* members, const ZuiPArray<void>* data,
            void* firstData) {
    Reported r{name.text(), members != nullptr, {}, {}, firstData};
    // The two lists come together or not at all. This holds also when the caller passes no data: a
    // sequence then still gets a non-null data list.
    EXPECT_EQ(members == nullptr, data == nullptr);
    if (members) r.members = texts(*members);
    if (data)
        for (void* d : *data) r.data.push_back(d);
    static_cast<std::vector<Reported>*>(arg)->push_back(r);
}

TEST(Sequences, TheCallbackGetsMembersInFrameOrderWithTheirData) {
    std::vector<std::string> input = {"notes.txt", "a.0003.tif", "a.0001.tif", "b.5.tif",
                                      "todo",      "a.0002.tif", "c.1.tif"};
    // Only the addresses of the slots are used, as tags telling which input name an entry came
    // from; the values are never read.
    int slots[7];
    ZuiPArray<void> data;
    // The loop variable must be a reference, or each entry would hold the address of the loop's
    // copy. Entry i belongs to input name i.
    for (int& s : slots) data.append(&s);
    std::vector<Reported> got;
    ZuiFile::sequencify(namesOf(input), &data, record, &got);

    ASSERT_EQ(got.size(), 5u);
    // Names without digits come first, in input order.
    EXPECT_EQ(got[0].name, "notes.txt");
    EXPECT_EQ(got[1].name, "todo");
    // Numbered names come in hash order, so they are looked up by name from here on.
    std::map<std::string, Reported> m;
    for (const Reported& r : got) m[r.name] = r;
    // The count is asserted before the lookup because operator[] would insert an empty record for
    // a missing name and hide the real failure.
    ASSERT_EQ(m.count("a.1-3#.tif"), 1u);
    const Reported& a = m["a.1-3#.tif"];
    EXPECT_TRUE(a.sequence);
    EXPECT_EQ(a.members, (std::vector<std::string>{"a.0001.tif", "a.0002.tif", "a.0003.tif"}));
    // Frames 1, 2 and 3 stood at input positions 2, 5 and 1, so the data must be reordered along
    // with the names. The first data is that of the lowest frame, not of the first name in the
    // input.
    EXPECT_EQ(a.data, (std::vector<void*>{&slots[2], &slots[5], &slots[1]}));
    EXPECT_EQ(a.firstData, &slots[2]);
    // Lone names get null lists and their own data.
    for (const char* lone : {"notes.txt", "todo", "b.5.tif", "c.1.tif"}) {
        SCOPED_TRACE(lone);
        ASSERT_EQ(m.count(lone), 1u);
        EXPECT_FALSE(m[lone].sequence);
    }
    EXPECT_EQ(m["notes.txt"].firstData, &slots[0]);
    EXPECT_EQ(m["b.5.tif"].firstData, &slots[3]);
    EXPECT_EQ(m["c.1.tif"].firstData, &slots[6]);
}

// Whatever the mix, every name is reported exactly once, alone or as a member.
TEST(Sequences, EveryNameIsReportedOnce) {
    std::vector<std::string> input;
    for (int i = 1; i <= 40; i++) {
        // 3 and 41 have no common factor, so the 40 products leave 40 different remainders, 1 to
        // 40. At i = 16 the remainder of 48 is 7, which makes the name that is added once more
        // after the loop.
        input.push_back("plate." + std::to_string(i * 3 % 41) + ".exr");
        char padded[32];
        // The four-digit and two-digit names have the same text around their digit runs, so each
        // class mixes three versions with two paddings.
        snprintf(padded, sizeof padded, "bg_v%d.%04d.tif", i % 3, i * 7 % 50);
        input.push_back(padded);
        snprintf(padded, sizeof padded, "bg_v%d.%02d.tif", i % 3, i);
        input.push_back(padded);
        // Gives note.txt and notes.txt twenty times each, so repeated names without digits are
        // covered too.
        input.push_back("note" + std::string(i % 2 ? "" : "s") + ".txt");
    }
    input.push_back("plate.7.exr"); // a repeated name is reported twice
    std::vector<Reported> got;
    ZuiFile::sequencify(namesOf(input), nullptr, record, &got);
    std::vector<std::string> seen;
    for (const Reported& r : got) {
        if (r.sequence)
            seen.insert(seen.end(), r.members.begin(), r.members.end());
        else
            seen.push_back(r.name);
    }
    // A lost name and a name reported twice both make the sorted lists differ.
    EXPECT_EQ(sorted(seen), sorted(input));
}

// Classes are met in the order of a 277-bucket table keyed by the name with each digit run
// replaced by one 0xFF byte: buckets in increasing order of the name hash of that key, the
// newest class first within a bucket. A class of one name reports that name alone, so the
// order of the reports is the order of the classes.
TEST(Sequences, ClassesAreMetInTheBucketOrderOfTheirKeys) {
    // The bucket and the position in the input are kept beside the name, as they are the two sort
    // keys.
    struct Expected {
        std::string name;
        unsigned bucket;
        int met;
    };
    std::vector<std::string> input;
    std::vector<Expected> expected;
    // The letter repeats after 26 names, but the number of k grows then: i = 0 gives shota_k. and
    // i = 26 gives shota_kk. No two keys are equal, so each name is a class of its own.
    for (int i = 0; i < 60; i++) {
        // One digit run between a prefix and a suffix that differ from name to name.
        std::string prefix = "shot" + std::string(1, char('a' + i % 26)) + "_" +
                             std::string(size_t(1 + i / 26), 'k') + ".";
        std::string suffix = i % 2 ? ".exr" : ".tif";
        input.push_back(prefix + std::to_string(i + 1) + suffix);
        std::string key = prefix + "\xFF" + suffix;
        // The hash is taken over the key, not the name, so the frame number has no influence on
        // the bucket.
        unsigned bucket = ZuiName::hash(key.data(), unsigned(key.size())) % 277;
        expected.push_back(Expected{input.back(), bucket, i});
    }
    // Of two classes in one bucket, the one met later comes first: if the names of i = 3 and i =
    // 40 shared a bucket, 40 would precede 3.
    std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.met > b.met;
    });
    std::vector<std::string> want;
    for (const Expected& e : expected) want.push_back(e.name);
    // Nothing is sorted here, unlike in the other tests, since the order itself is checked.
    EXPECT_EQ(sequencify(input), want);
}

// The limit applies to the value, not to the number of digits: 4611686018427387904, which is 2^62,
// is still sequenced and the next number is not, while forty digits that spell 1 are accepted. A
// refused name keeps its text without a placeholder, and the remaining frames are grouped as if it
// were absent.
TEST(Sequences, FrameNumbersAbove2To62AreReportedAlone) {
    const std::string huge = std::string(40, '9');
    const std::string paddedOne = std::string(39, '0') + "1",
                      paddedTwo = std::string(39, '0') + "2";
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> expected;
        std::vector<std::string> warned;
    } cases[] = {
        {"18 digits",
         frames("a.", {"100000000000000001", "100000000000000002"}, ".tif"),
         {"a.100000000000000001-100000000000000002@.tif"},
         {}},
        {"2^62 itself",
         frames("a.", {"1", "4611686018427387904"}, ".tif"),
         {"a.1,4611686018427387904@.tif"},
         {}},
        {"one above 2^62",
         frames("a.", {"1", "2", "4611686018427387905"}, ".tif"),
         {"a.1-2@.tif", "a.4611686018427387905.tif"},
         {"a.4611686018427387905.tif"}},
        {"19 digits",
         frames("a.", {"1", "2", "5000000000000000000"}, ".tif"),
         {"a.1-2@.tif", "a.5000000000000000000.tif"},
         {"a.5000000000000000000.tif"}},
        {"more digits than 64 bits hold",
         {"a.1.tif", "a.2.tif", "a." + huge + ".tif"},
         {"a.1-2@.tif", "a." + huge + ".tif"},
         {"a." + huge + ".tif"}},
        {"many digits of a small number",
         {"a." + paddedOne + ".tif", "a." + paddedTwo + ".tif"},
         {"a.1-2" + std::string(40, '@') + ".tif"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must exist before sequencify() runs, so that the warnings land in it.
        MessageCapture capture;
        EXPECT_EQ(sorted(sequencify(c.names)), sorted(c.expected));
        std::string expectedMessages;
        for (const std::string& w : c.warned)
            expectedMessages +=
                "warning: image number too large to be dealt with by the sequencer:" + w + "\n";
        // The whole text is compared, so a case that lists no warned names also requires that
        // nothing is printed.
        EXPECT_EQ(capture.text(), expectedMessages);
    }
}

// The call must not clear the array it is given; the entry already there stays in front of the new
// one.
TEST(Sequences, TheOutputArrayIsAppendedTo) {
    ZuiArray<ZuiName> out;
    out.append(ZuiName("earlier"));
    ZuiFile::sequencify(namesOf(frames("a.", {"1", "2"}, "")), out);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"earlier", "a.1-2@"}));
}

// -----------------------------------------------------------------------------------------
// Frame lists

struct RangeCase {
    // Frames are floats even for integer formats; the format is in the style of printf.
    std::vector<float> frames;
    const char* format;
    std::vector<std::string> expected; // in any order
};

// The frames are printed through the format and the resulting names grouped like file names. With
// "100%% %d" the names are "100% 1" and "100% 2": only the last digit run varies, so the 100
// remains plain text. With %x, 10 and 11 print as a and b, which have no digits to group by.
TEST(FrameLists, FramesArePrintedAndGrouped) {
    const RangeCase cases[] = {
        {{1, 2, 3, 10}, "%d", {"1-3,10@"}},
        {{1, 2, 3}, "%04d", {"1-3#"}},
        {{3, 1, 2}, "%i", {"1-3@"}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "%d", {"1-10@"}},
        {{1, 3, 5, 7, 9}, "%d", {"1-9x2@"}},
        // Frames are truncated for an int format.
        {{1.9f, 2.2f, 3.7f}, "%d", {"1-3@"}},
        {{1, 2}, "f%d.tif", {"f1-2@.tif"}},
        {{1, 2}, "100%% %d", {"100% 1-2@"}},
        {{1, 2, 3}, "%03u", {"1-3@@@"}},
        // Hexadecimal letters have no digits; 1.5 is a lone name.
        {{10, 11}, "%x", {"a", "b"}},
        {{1.5f}, "%.1f", {"1.5"}},
        {{7}, "%d", {"7"}},
        {{}, "%d", {}},
        // An empty format does nothing.
        {{1, 2, 3}, "", {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.format);
        ZuiIArray<float> in;
        for (float f : c.frames) in.append(f);
        ZuiArray<ZuiName> out;
        MessageCapture capture;
        ZuiFile::arrayToRange(in, c.format, out);
        EXPECT_EQ(sorted(texts(out)), sorted(c.expected));
        // An empty format gives no names and no error, which sets it apart from the refused
        // formats in the next test.
        EXPECT_EQ(capture.text(), "");
    }
    ZuiIArray<float> in;
    in.append(1);
    ZuiArray<ZuiName> out;
    // A null format is treated like an empty one: nothing is appended.
    ZuiFile::arrayToRange(in, nullptr, out);
    EXPECT_EQ(out.getCount(), 0u);
}

// A format must hold exactly one conversion for a number. The list has conversions of other kinds,
// two in one format, a length modifier, a width taken from an argument, widths and precisions of
// 1000, and formats with no conversion at all; %%d is one of these, as it prints a percent sign
// and a d.
TEST(FrameLists, FormatsThatAreNotOneFramePlaceholderAreRefused) {
    const char* refused[] = {"%s",     "%n",      "%p",  "%c",  "%d%d", "%ld",      "%*d",
                             "%1000d", "%.1000f", "abc", "%%d", "%",    "%-+ #0-5d"};
    // The error count belongs to the whole process, so only its growth is checked.
    int errors = ZuiSys::errorCount();
    for (const char* format : refused) {
        SCOPED_TRACE(format);
        ZuiIArray<float> in;
        in.append(1);
        in.append(2);
        ZuiArray<ZuiName> out;
        MessageCapture capture;
        ZuiFile::arrayToRange(in, format, out);
        EXPECT_EQ(out.getCount(), 0u);
        EXPECT_EQ(capture.text(), std::string("error: ZuiFile::arrayToRange: \"") + format +
                                      "\" is not a frame format\n");
    }
    // One error for each format, although every list holds two frames: the format is refused once
    // per call, not once per frame.
    EXPECT_EQ(ZuiSys::errorCount(), errors + int(sizeof refused / sizeof *refused));
}

} // namespace
