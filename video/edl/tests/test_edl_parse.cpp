// The EDL parser on files laid out as tape editing systems write them: titles, frame-count
// mode notes, cuts and two-line dissolves, clip names, vari-speed and audio notes, lines that
// are not events, line ends and long lines, hostile bytes and numbers, and the dump.
#include "edl_kit.h"

#include <gtest/gtest.h>

namespace {

// Where this value stands for both source in and source out, the source range is empty and the
// event's length comes from its record timecodes alone.
const char* const kRecIn = "01:00:00:00";

// Two cuts and a dissolve: event 002 cuts to AX01 for no frames, then dissolves to AX02 over
// 30 frames, with clip names after the pair.
std::string dissolveEdl() {
    // The FCM note comes before the events, so timecodes count 30 frames to the second: the
    // dissolve's 030 is one second and its four seconds of record time are 120 frames. The first
    // name note has two blanks after its colon, which must not end up in the clip name.
    return "TITLE: DISSOLVE TEST\n"
           "FCM: NON-DROP FRAME\n" +
           edlEventLine("001", "AX01", "AA/V", "C", "01:00:00:00", "01:00:05:00", "01:00:00:00",
                        "01:00:05:00") +
           edlEventLine("002", "AX01", "V", "C", "01:00:05:00", "01:00:05:00", "01:00:05:00",
                        "01:00:05:00") +
           edlEventLine("002", "AX02", "V", "D    030", "02:00:00:00", "02:00:04:00",
                        "01:00:05:00", "01:00:09:00") +
           "* FROM CLIP NAME:  shot one\n"
           "* TO CLIP NAME: shot two\n";
}

} // namespace

// Checks the results of parseFile: 1 for a null name, 2 for a path with no file behind it, 3 for
// text holding a NUL byte, and 0 for plain text even when it has no event at all.
TEST(EdlParse, ResultsNamesAndTitles) {
    TestDir dir;
    ZuiEdl empty;
    EXPECT_EQ(1, empty.parseFile(ZuiName()));
    EXPECT_EQ(2, empty.parseFile(ZuiName((dir / "missing.edl").c_str())));
    EXPECT_EQ(0u, empty.getTitles().getCount());

    const struct {
        const char* file;
        const char* name;
    } names[] = {{"show.reel1.edl", "show.reel1"}, {"noext", "noext"}, {"cut.EDL", "cut"}};
    for (const auto& n : names) {
        const ParsedEdl p = parseEdlText(dir, "TITLE: ONLY TITLES\nsecond line\n", n.file);
        EXPECT_EQ(0, p.result);
        // Just the last extension is dropped, in upper or lower case: "show.reel1.edl" keeps its
        // ".reel1", "cut.EDL" becomes "cut" and "noext" stays whole.
        EXPECT_STREQ(n.name, p.edl->getName().text());
        EXPECT_EQ(p.path, p.edl->getSourceFilename().text());
        // Before the first event every line is kept as a title, whether or not it starts with
        // TITLE.
        ASSERT_EQ(2u, p.edl->getTitles().getCount());
        EXPECT_STREQ("TITLE: ONLY TITLES", p.edl->getTitles()[0].text());
        EXPECT_STREQ("second line", p.edl->getTitles()[1].text());
        EXPECT_EQ(0u, p.eventCount());
        // 25 FPS is the mode when no FCM note was read, so the tests without such a note count 25
        // frames to the second.
        EXPECT_STREQ("25 FPS", p.edl->getRecFcm().text());
    }

    // A NUL byte anywhere, even on an unterminated last line: no EDL text, nothing kept.
    const std::string withNul[] = {
        std::string("TITLE: X\n") + edlEventLine("001", "AX01", "V", "C", kRecIn, kRecIn, kRecIn,
                                                 kRecIn) +
            std::string("AUD 3\0 4\n", 9),
        std::string("TITLE: X\nlast\0", 15)};
    // The strings are built with explicit lengths because a plain C string would end at its first
    // NUL. The 15 of the second covers 13 characters, the written NUL and the literal's own
    // terminator.
    for (const std::string& text : withNul) {
        const ParsedEdl p = parseEdlText(dir, text);
        EXPECT_EQ(3, p.result);
        // The first text has a good title and a good event line ahead of its NUL, so the zero
        // counts show that a NUL found late also discards what came before it.
        EXPECT_EQ(0u, p.eventCount());
        EXPECT_EQ(0u, p.edl->getTitles().getCount());
        EXPECT_TRUE(p.edl->getName().isNull());
    }
}

// Record and source timecodes have separate modes. The loop sets both at once before any event;
// the second half changes the source mode between two events and expects the record mode to stay.
TEST(EdlParse, FrameCountModes) {
    TestDir dir;
    const std::string cut =
        edlEventLine("001", "AX01", "V", "C", "01:00:00:00", "01:00:01:00", kRecIn, "01:00:01:00");
    const std::string cut2 =
        edlEventLine("002", "AX01", "V", "C", "01:00:00:00", "01:00:01:00", "01:00:01:00",
                     "01:00:02:00");
    // Before the first event an FCM note sets both modes.
    const struct {
        const char* word;
        const char* mode;
    } words[] = {{"NON-DROP FRAME", "30 FPS ND"}, {"NONDROP", "30 FPS ND"}, {"DROP FRAME", "30 FPS DF"},
                 {"pal", "25 FPS"},             {"FILM", "24 FPS"},      {"24", "24 FPS"},
                 {"VIDEO", "25 FPS"}};
    // "NON-DROP FRAME" contains "DROP FRAME", so a search for the shorter phrase alone would give
    // the wrong mode. The other words cover a lower-case spelling and a bare frame rate.
    for (const auto& w : words) {
        const ParsedEdl p = parseEdlText(dir, std::string("FCM: ") + w.word + "\n" + cut);
        ASSERT_EQ(1u, p.eventCount()) << w.word;
        EXPECT_STREQ(w.mode, p.edl->getRecFcm().text()) << w.word;
        EXPECT_STREQ(w.mode, p.event(0).getSrcFcm().text()) << w.word;
        // The FCM line was recognized: it is a title line all the same.
        EXPECT_EQ(1u, p.edl->getTitles().getCount());
    }
    // After an event only later source timecodes change; a starred FCM line is no note.
    const ParsedEdl p = parseEdlText(dir, "FCM: NON-DROP FRAME\n" + cut + "FCM: FILM\n" +
                                              "* FCM: PAL\n" + cut2);
    ASSERT_EQ(2u, p.eventCount());
    EXPECT_STREQ("30 FPS ND", p.edl->getRecFcm().text());
    EXPECT_STREQ("30 FPS ND", p.event(0).getSrcFcm().text());
    EXPECT_STREQ("24 FPS", p.event(1).getSrcFcm().text());
    // One event is counted in two modes: 3600 seconds of source at 24 give 86400 frames, while
    // 3601 seconds of record at 30 give 108030.
    EXPECT_EQ(24 * 3600, p.event(1).getSrcIn());   // source in the 24 FPS mode
    EXPECT_EQ(30 * 3601, p.event(1).getRecIn());   // record in the 30 FPS mode
    const ZuiPArray<ZuiEdlComment>& notes = p.event(0).getComments();
    // Both FCM lines stand between the two events, so both are kept as comments of the first, in
    // file order; they differ in the recognized flag, not in where they are stored.
    ASSERT_EQ(2u, notes.getCount());
    EXPECT_TRUE(notes[0]->recognized);
    EXPECT_STREQ("* FCM: PAL", notes[1]->text.text());
    EXPECT_FALSE(notes[1]->recognized);
}

// Two lines with the same event number become two events, the outgoing cut and the incoming
// dissolve, and the notes after the pair have to be shared out between them.
TEST(EdlParse, DissolvePairAndClipNames) {
    TestDir dir;
    const ParsedEdl p = parseEdlText(dir, dissolveEdl());
    EXPECT_EQ("", p.messages);
    ASSERT_EQ(3u, p.eventCount());
    const ZuiEdlEvent& first = p.event(0);
    EXPECT_EQ(1, first.getEventNum());
    // The code AA/V turns on video and the first two audio tracks.
    EXPECT_TRUE(first.isTrackActive(ZuiEdlEvent::Video));
    EXPECT_TRUE(first.isTrackActive(ZuiEdlEvent::Audio1));
    EXPECT_TRUE(first.isTrackActive(ZuiEdlEvent::Audio2));
    EXPECT_FALSE(first.isTrackActive(ZuiEdlEvent::Audio3));
    EXPECT_EQ(30 * 3600, first.getSrcIn());
    // Five seconds of record time at 30 frames: 5 x 30 = 150.
    EXPECT_EQ(150, first.getDuration());

    // The cut before the dissolve is lengthened by the dissolve's 30 frames.
    const ZuiEdlEvent& out = p.event(1);
    const ZuiEdlEvent& in = p.event(2);
    EXPECT_EQ(2, out.getEventNum());
    EXPECT_EQ(2, in.getEventNum());
    EXPECT_EQ(ZuiEdlEvent::Cut, out.getTrxType());
    // By its own timecodes this cut lasts no frames, so the whole length comes from the line after
    // it: 0 + 30.
    EXPECT_EQ(30, out.getDuration());
    EXPECT_EQ(ZuiEdlEvent::Dissolve, in.getTrxType());
    EXPECT_EQ(30, in.getTrxDuration());
    // The incoming event keeps its own record range, 4 x 30 = 120; the 30 frames of the dissolve
    // are not added to it as well.
    EXPECT_EQ(120, in.getDuration());
    // The FROM name goes to the outgoing event and the TO name to the incoming one, although both
    // lines follow the second event.
    EXPECT_STREQ("shot one", out.getClipName().text());
    EXPECT_STREQ("shot two", in.getClipName().text());
    // As text, both name lines are kept with the event read last, in file order, including the one
    // whose name went to the event before.
    ASSERT_EQ(2u, in.getComments().getCount());
    EXPECT_TRUE(in.getComments()[0]->recognized);
    EXPECT_STREQ("* TO CLIP NAME: shot two", in.getComments()[1]->text.text());

    // A wipe: its code is the rest of its transition field.
    const ParsedEdl w = parseEdlText(
        dir, edlEventLine("001", "AX01", "V", "C", kRecIn, kRecIn, kRecIn, "01:00:01:00") +
                 edlEventLine("002", "AX02", "V", "W012 020", kRecIn, kRecIn, "01:00:01:00",
                              "01:00:02:00"));
    ASSERT_EQ(2u, w.eventCount());
    EXPECT_EQ(ZuiEdlEvent::Wipe, w.event(1).getTrxType());
    // The leading zero does not make the number octal: "012" is 12, not 10.
    EXPECT_EQ(12, w.event(1).getWipeCode());
    EXPECT_EQ(20, w.event(1).getTrxDuration());
    // This text has no FCM note, so the cut's one second is 25 frames, and the wipe adds its 20.
    EXPECT_EQ(45, w.event(0).getDuration());
}

// An M2 note sets the speed of an event found by its reel, an AUD note switches on further audio
// tracks. A note that cannot be used must leave the event as it was.
TEST(EdlParse, SpeedAndAudioNotes) {
    TestDir dir;
    const std::string ev1 =
        edlEventLine("001", "AX01", "V", "C", "01:00:00:00", "01:00:04:00", kRecIn, "01:00:04:00");
    const std::string ev2 = edlEventLine("002", "AX02", "A", "C", "02:00:00:00", "02:00:04:00",
                                         "01:00:04:00", "01:00:08:00");
    const std::string m2 = "M2   AX01       050.0                01:00:00:00\n";
    {
        const ParsedEdl p = parseEdlText(dir, ev1 + m2 + "AUD  3 4 9\n");
        EXPECT_EQ("", p.messages);
        ASSERT_EQ(1u, p.eventCount());
        // The speed is a ratio to the frame rate of the mode: 50.0 / 25 = 2.0.
        EXPECT_DOUBLE_EQ(2.0, p.event(0).getSpeed());
        EXPECT_TRUE(p.event(0).isTrackActive(ZuiEdlEvent::Audio3));
        EXPECT_TRUE(p.event(0).isTrackActive(ZuiEdlEvent::Audio4));
        // The 9 in the AUD line names no track and is passed over without a message, so tracks 3
        // and 4 are the only audio the video event gains.
        for (int t = ZuiEdlEvent::Audio1; t <= ZuiEdlEvent::Audio8; t++) {
            if (t != ZuiEdlEvent::Audio3 && t != ZuiEdlEvent::Audio4) {
                EXPECT_FALSE(p.event(0).isTrackActive(ZuiEdlEvent::TrackIndex(t))) << t;
            }
        }
    }
    // An M2 note may name the reel of the event before the current one; a reverse speed.
    {
        // The reel is matched without regard to case, "ax01" for AX01. The speed is -25.0 / 25 =
        // -1.0, and the newer event, on another reel, keeps 1.0.
        const ParsedEdl p = parseEdlText(dir, ev1 + ev2 + "M2   ax01   -025.0   01:00:00:00\n");
        EXPECT_EQ("", p.messages);
        EXPECT_DOUBLE_EQ(-1.0, p.event(0).getSpeed());
        EXPECT_DOUBLE_EQ(1.0, p.event(1).getSpeed());
    }
    // Warnings, each line ignored (and kept as text).
    const struct {
        // Each text holds one event and one line to be ignored: before the event in the first two
        // rows, after it in the others.
        std::string text, message;
    } rows[] = {
        {m2 + ev1, "warning: EDL: M2 vari-speed comment received before any edits (ignored)\n"},
        {"AUD 3\n" + ev1,
         "warning: EDL: AUD audio track comment received before any edits (ignored)\n"},
        {ev1 + "M2   ZZ99   050.0\n",
         "warning: EDL: M2 speed change could not be matched to reel name (ignored)\n"},
        {ev1 + "M2   AX01   nan\n", "warning: EDL: M2 speed value could not be used (ignored)\n"},
        {ev1 + "M2   AX01   -inf\n", "warning: EDL: M2 speed value could not be used (ignored)\n"},
        {ev1 + "M2   AX01   speedy\n",
         "warning: EDL: M2 speed value could not be used (ignored)\n"},
        // A speed whose source range would not fit an int.
        {ev1 + "M2   AX01   1e300\n", "warning: EDL: M2 speed value could not be used (ignored)\n"},
    };
    for (const auto& r : rows) {
        const ParsedEdl p = parseEdlText(dir, r.text);
        EXPECT_EQ(r.message, p.messages) << r.text;
        ASSERT_EQ(1u, p.eventCount()) << r.text;
        EXPECT_DOUBLE_EQ(1.0, p.event(0).getSpeed()) << r.text;
        // The ignored line is a title when it comes before the event and a comment when it comes
        // after, so the two counts add up to one either way.
        EXPECT_EQ(1u, p.edl->getTitles().getCount() + p.event(0).getComments().getCount());
    }
}

// Each row breaks or just meets one condition of an event line: the width of a field, the
// transition letter, the event number or the form of a timecode.
TEST(EdlParse, LinesThatAreNotEvents) {
    TestDir dir;
    const char* tc = "01:00:00:00";
    const struct {
        const char* why;
        std::string line;
        bool event;
    } rows[] = {
        {"a five-character code not in the table", edlEventLine("001", "AX01", "XYZAB", "C", tc, tc, tc, tc), true},
        {"an eight-character reel", edlEventLine("001", "ABCDEFGH", "V", "C", tc, tc, tc, tc), true},
        {"a six-character track code", edlEventLine("001", "AX01", "AA/V/A", "C", tc, tc, tc, tc), false},
        {"a nine-character reel", edlEventLine("001", "ABCDEFGHI", "V", "C", tc, tc, tc, tc), false},
        {"a ten-character timecode", edlEventLine("001", "AX01", "V", "C", "1:00:00:00", tc, tc, tc), false},
        {"a key transition", edlEventLine("001", "AX01", "V", "K", tc, tc, tc, tc), false},
        {"a lower-case cut", edlEventLine("001", "AX01", "V", "c", tc, tc, tc, tc), false},
        {"event number 0", edlEventLine("000", "AX01", "V", "C", tc, tc, tc, tc), false},
        {"no event number", edlEventLine("abc", "AX01", "V", "C", tc, tc, tc, tc), false},
        {"an event number beyond int", edlEventLine("99999999999", "AX01", "V", "C", tc, tc, tc, tc), false},
        {"letters in a timecode", edlEventLine("001", "AX01", "V", "C", "01:0a:00:00", tc, tc, tc), false},
        {"blanks as separators", edlEventLine("001", "AX01", "V", "C", tc, tc, tc, "01 00 00 00"), false},
        {"an unknown separator", edlEventLine("001", "AX01", "V", "C", tc, tc, "01x00x00x00", tc), false},
        {"no record out", "001  AX01  V  C  01:00:00:00 01:00:00:00 01:00:00:00\n", false},
    };
    for (const auto& r : rows) {
        const ParsedEdl p = parseEdlText(dir, r.line);
        EXPECT_EQ(r.event ? 1u : 0u, p.eventCount()) << r.why;
        // No event precedes the line, so a rejected one falls back to being a title, while an
        // accepted one leaves no title behind.
        EXPECT_EQ(r.event ? 0u : 1u, p.edl->getTitles().getCount()) << r.why;
    }
    // After an event, a transition whose duration is no int: rejected, kept as a comment.
    const std::string cut = edlEventLine("001", "AX01", "V", "C", tc, tc, tc, "01:00:01:00");
    const ParsedEdl big = parseEdlText(
        dir, cut + edlEventLine("002", "AX02", "V", "D 99999999999", tc, tc, tc, tc));
    EXPECT_EQ(1u, big.eventCount());
    // The duration could not be read, so nothing is added to the cut's one second of 25 frames,
    // unlike the last case of this test.
    EXPECT_EQ(25, big.event(0).getDuration());
    EXPECT_FALSE(big.event(0).getComments()[0]->recognized);
    // A transition on the first event: a warning, and the line stays a title.
    const ParsedEdl first = parseEdlText(
        dir, "TITLE: T\n" + edlEventLine("001", "AX01", "V", "D    030", tc, tc, tc, tc) + cut);
    EXPECT_EQ("warning:  EDL: Invalid transition found at beginning of EDL (ignored)\n",
              first.messages);
    // The titles are "TITLE: T" and the refused transition. Refusing it does not stop the parse:
    // the cut after it becomes the first event.
    EXPECT_EQ(2u, first.edl->getTitles().getCount());
    EXPECT_EQ(1u, first.eventCount());
    // A rejected transition line still lengthens the event before it.
    const ParsedEdl late =
        parseEdlText(dir, cut + edlEventLine("002", "AX02", "V", "D    010", "xx", tc, tc, tc));
    EXPECT_EQ(1u, late.eventCount());
    // The line fails on its timecode "xx", yet its 10 transition frames still count: 25 + 10 = 35.
    EXPECT_EQ(35, late.event(0).getDuration());
}

TEST(EdlParse, LineEndsAndLongLines) {
    TestDir dir;
    const std::string lines[] = {
        "TITLE: ENDS", edlEventLine("001", "AX01", "V", "C", kRecIn, kRecIn, kRecIn, "01:00:01:00"),
        "* a note"};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (const char* end : ends) {
        std::string text;
        // The copy lets the "\n" at the end of the event line be taken off, so that just the line
        // end under test separates the lines.
        for (std::string l : lines) {
            if (!l.empty() && l.back() == '\n') l.pop_back();
            text += l + end + end; // blank lines between are skipped
        }
        // Apart from its absent line end this is a good event line. It is not read, which is why
        // the count below is one and not two.
        text += "002  AX01  V  C  01:00:00:00 01:00:00:00 01:00:01:00 01:00:02:00"; // no end
        const ParsedEdl p = parseEdlText(dir, text);
        EXPECT_EQ(0, p.result);
        ASSERT_EQ(1u, p.eventCount()) << "line end " << int(end[0]);
        EXPECT_EQ(1u, p.edl->getTitles().getCount());
        ASSERT_EQ(1u, p.event(0).getComments().getCount());
        // The exact text also shows that no "\r" is left at the end of a line.
        EXPECT_STREQ("* a note", p.event(0).getComments()[0]->text.text());
    }
    // A line of 300 characters is read as one of 255 and one of 45.
    const ParsedEdl p = parseEdlText(dir, std::string(300, 'x') + "\n");
    ASSERT_EQ(2u, p.edl->getTitles().getCount());
    EXPECT_EQ(255u, p.edl->getTitles()[0].length());
    EXPECT_EQ(45u, p.edl->getTitles()[1].length());
}

// Compares the whole dump text, so a change to a column, a blank or the order of lines shows up
// here.
TEST(EdlParse, Dump) {
    TestDir dir;
    ParsedEdl p = parseEdlText(dir, "TITLE: DUMP\n" +
                                        edlEventLine("001", "AX01", "AA/V", "C", "01:00:00:00",
                                                     "01:00:05:00", kRecIn, "01:00:05:00") +
                                        "M2   AX01       050.0                01:00:00:00\n" +
                                        "FROM CLIP NAME: one\n" +
                                        edlEventLine("002", "AX02", "A", "D    030",
                                                     "02:00:00:00", "02:00:04:00",
                                                     "01:00:05:00", "01:00:09:00") +
                                        "odd line\n",
                               "dump.edl");
    // Created after the parse, so that what it holds is the output of dump.
    MessageCapture capture;
    p.edl->dump();
    const std::string expected =
        "EDL: Name: \"dump\"\n     Source Filename: \"" + p.path +
        "\"\n"
        "    Type: 0  RecFcm: 25 FPS    Titles:\n"
        "TITLE: DUMP\n"
        "----clip name: \"one\"\n"
        // capture out: 2.0 x (125 + 30) frames after the source in
        "0001 AX01 V12.. C        01:00:00:00 01:00:12:10 (2.00) 01:00:00:00 01:00:06:05\n"
        "!! M2   AX01       050.0                01:00:00:00\n"
        "!! FROM CLIP NAME: one\n"
        "0002 AX02 .1... D    030 02:00:00:00 02:00:04:00        01:00:05:00 01:00:09:00\n"
        "?? odd line\n";
    EXPECT_EQ(expected, capture.text());
}
