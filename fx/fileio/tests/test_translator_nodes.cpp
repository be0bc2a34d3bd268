// File nodes choosing translators: FileIn and FileOut pick the reader or writer of the
// translator their format or their file name (for reading, also the file's first bytes)
// selects, keep it while the translator stays, replace it and its controls when another is
// chosen, and report a format nobody knows; the writer receives each frame through the
// output base.
#include "ZuiFile.h"
#include "ZuiFileIn.h"
#include "ZuiFileOut.h"
#include "ZuxImageReader.h"
#include "ZuxImageTranslator.h"
#include "ZuxImageWriter.h"

#include "TestDir.h"
#include "capture.h"
#include "fileout_kit.h"
#include "fx_kit.h"
#include "input_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A writer that keeps the rows it is given, 8 bits a channel, and counts the frames.
class KeepingWriter : public ZuxImageWriter {
public:
    int eval(ZuiPlug* p) override {
        ZuiIPlug* s = m_secOut;
        if (p == s->cacheId()) {
            p->set(makeIdentity("KeepingWriter(%s,%s)", m_secIn->getCacheId().text(),
                                m_imageName->asString().text()));
        } else if (p == s->roi()) {
            m_rect = ZuiIRect(0, 0, s->getWidth(), s->getHeight());
            p->set(static_cast<void*>(&m_rect));
        } else if (p == s->mask()) {
            p->set(15);
        }
        return ZuxImageWriter::eval(p);
    }
    void bgnOutput(void*& colour, float*&, int&, int&, int y, int) override {
        if (y == m_rect.y1) {
            frames++;
            files.push_back(m_imageName->asString().text());
            rows.assign(size_t(m_rect.width()) * 4 * size_t(m_rect.height()), 0);
        }
        if (ownMemory)
            colour = rows.data() + size_t(y - m_rect.y1) * size_t(m_rect.width()) * 4;
    }
    void endOutput(int failed) override {
        if (!failed) rowsDone += m_secOut->getOBuf()->rowCount;
    }
    unsigned char at(int x, int y, int c) const {
        return rows[(size_t(y) * size_t(m_rect.width()) + size_t(x)) * 4 + size_t(c)];
    }

    int frames = 0, rowsDone = 0;
    // Whether the rows are given memory of the writer's own (else the chain upstream's).
    bool ownMemory = true;
    std::vector<std::string> files;
    std::vector<unsigned char> rows;

private:
    ZuiIRect m_rect;
};

// A writer with one parameter, which FileOut shows as its control.
class TiffLikeWriter : public KeepingWriter {
public:
    TiffLikeWriter() {
        quality = addPlug(ZuiName("quality"), ZuiPlug::IntType, ZuiPlug::Input);
        quality->set(50);
    }
    ZuiPlug* quality;
};

class JPegLikeWriter : public KeepingWriter {
public:
    JPegLikeWriter() {
        comment = addPlug(ZuiName("comment"), ZuiPlug::StringType, ZuiPlug::Input);
        comment->set(ZuiName());
    }
    ZuiPlug* comment;
};

template <class Writer> class WriterTranslator : public ZuxImageTranslator {
public:
    WriterTranslator(const char* name, const char* formats) : m_name(name), m_formats(formats) {}
    ZuiName getName() const override { return ZuiName(m_name); }
    ZuiName getReadableFormats() const override { return ZuiName(m_formats); }
    ZuiName getWritableFormats() const override { return ZuiName(m_formats); }
    ZuxImageWriter* createWriter() const override {
        made++;
        return new Writer;
    }
    mutable int made = 0;

private:
    const char* m_name;
    const char* m_formats;
};

// A reader of a one-level image of 5 x 4 pixels; `Param` names its one parameter, which
// FileIn shows as its control.
template <int Level> class LevelReader : public ZuxImageReader {
public:
    explicit LevelReader(const char* param) {
        this->param = addPlug(ZuiName(param), ZuiPlug::IntType, ZuiPlug::Input);
        this->param->set(1);
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->cacheId()) {
            p->set(makeIdentity("LevelReader%d(%s)", Level, m_imageName->asString().text()));
        } else if (p == o->width()) {
            p->set(5);
        } else if (p == o->height()) {
            p->set(4);
        } else if (p == o->active()) {
            p->set(14);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, 5, 4);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            const float v = Level / 255.0f;
            if (b) b->fill(o->getRoiWidth(), 1, ZuiBPixel(0, v, v, v), o->getMask() & 14);
            p->set(static_cast<void*>(b));
        }
        return ZuxImageReader::eval(p);
    }
    ZuiPlug* param;
};

// A translator reading files of its extensions, or beginning with its magic bytes.
template <int Level> class ReaderTranslator : public ZuxImageTranslator {
public:
    ReaderTranslator(const char* formats, const char* param, const char* magic)
        : m_formats(formats), m_param(param), m_magic(magic) {}
    ZuiName getReadableFormats() const override { return ZuiName(m_formats); }
    int checkHeader(ZuiFile& f) const override {
        char buf[8] = {};
        const size_t n = std::strlen(m_magic);
        return f.read(buf, n) == n && std::memcmp(buf, m_magic, n) == 0;
    }
    ZuxImageReader* createReader() const override {
        made++;
        return new LevelReader<Level>(m_param);
    }
    mutable int made = 0;

private:
    const char* m_formats;
    const char* m_param;
    const char* m_magic;
};

class TranslatorNodes : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        addBytesFunction(compiler);
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    std::vector<std::string> controlNames(ZuiFx* f) {
        std::vector<std::string> names;
        for (ZuiPlug* p : f->getControls()) names.push_back(p->getName().text());
        return names;
    }
};

} // namespace

TEST_F(TranslatorNodes, FileOutSwitchesWritersWithTheFormat) {
    WriterTranslator<TiffLikeWriter> tiff("Tiff", "Tiff{tif;tiff}");
    WriterTranslator<JPegLikeWriter> jpeg("JPeg", "JPeg{jpg;jpeg;jfif}");
    MessageCapture messages;
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(0, 0, 40, 30);
    TestGen* gen = makeGen(g);
    const std::string name = dir / "a.#.tif";
    ZuiIPlug* out = FileOut(4, gen->getOut(), name.c_str(), "Auto", "7");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(1);

    // By the file name's suffix: the Tiff writer, its parameter a control set from the text.
    out->getCacheId();
    TiffLikeWriter* w = dynamic_cast<TiffLikeWriter*>(f->getWriter());
    ASSERT_NE(w, nullptr) << messages.text();
    EXPECT_EQ(controlNames(f), std::vector<std::string>({"quality"}));
    EXPECT_EQ(w->quality->asInt(), 7);

    // A frame reaches the writer whole, through the output base, and nothing else is written.
    Puller p(out);
    p.begin(ZuiIRect(0, 0, g.width, g.height));
    ASSERT_TRUE(p.pullAll(8));
    f->endExec();
    EXPECT_EQ(w->frames, 1);
    EXPECT_EQ(w->rowsDone, g.height);
    ASSERT_EQ(w->files.size(), 1u);
    EXPECT_EQ(w->files[0], dir / "a.0001.tif");
    for (int y = 0; y < g.height; y += 3)
        for (int x = 0; x < g.width; x += 7)
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(w->at(x, y, c), unitValue<uint8_t>(genValue(g, x, y, c)));
    EXPECT_NE(access((dir / "a.0001.tif").c_str(), F_OK), 0);

    // The same translator by its format name or an extension: the same writer.
    for (const char* format : {"Tiff", "tif", "TIFF"}) {
        f->getFileFormat()->set(format);
        out->getCacheId();
        EXPECT_EQ(f->getWriter(), w) << format;
    }
    EXPECT_EQ(tiff.made, 1);

    // Another translator: a new writer, and its controls in place of the old ones.
    f->getFileFormat()->set("JPeg");
    out->getCacheId();
    JPegLikeWriter* j = dynamic_cast<JPegLikeWriter*>(f->getWriter());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(jpeg.made, 1);
    EXPECT_EQ(controlNames(f), std::vector<std::string>({"comment"}));
    EXPECT_EQ(f->getPlug("quality"), nullptr);
    EXPECT_EQ(j->getParent(), f);

    // A format no translator knows: reported, the writer gone, the name in error.
    f->getFileFormat()->set("Nope");
    out->getCacheId();
    EXPECT_EQ(messages.text(), "error: unknown format: Nope\n");
    EXPECT_EQ(f->getWriter(), nullptr);
    EXPECT_TRUE(controlNames(f).empty());
    EXPECT_TRUE(f->getImageName()->hasError());

    // Back to the file name, which now claims the JPeg translator.
    f->getFileFormat()->set("Auto");
    f->getImageName()->set((dir / "b.#.jpg").c_str());
    out->getCacheId();
    EXPECT_NE(dynamic_cast<JPegLikeWriter*>(f->getWriter()), nullptr);
    EXPECT_EQ(jpeg.made, 2);
    EXPECT_FALSE(f->getImageName()->hasError());
    f->cleanup();
}

TEST_F(TranslatorNodes, FileInSwitchesReadersWithTheFormatOrTheContents) {
    ReaderTranslator<100> tiff("Tiff{tif;tiff}", "gain", "II*");
    ReaderTranslator<200> sgi("Sgi{sgi;rgb}", "planes", "\x01\xda");
    MessageCapture messages;
    ZuiFileIn* n = dynamic_cast<ZuiFileIn*>(
        FileIn(4, (dir / "a.#.tif").c_str(), "Auto", "0", "0")->getOwner());
    ASSERT_NE(n, nullptr);
    ZuiIPlug* out = n->getPublicOut();
    Puller pull(out);
    auto frame = [&](float t) {
        pull.begin(ZuiIRect(0, 0, 5, 4), 14, t);
        return pull.pullAll() ? int(pull.at<uint8_t>(2, 2, 2)) : -1;
    };

    // By the suffix; the reader's parameter a control.
    EXPECT_EQ(frame(1), 100);
    EXPECT_NE(dynamic_cast<LevelReader<100>*>(n->getReader()), nullptr);
    EXPECT_EQ(controlNames(n), std::vector<std::string>({"gain"}));
    // Another translator by name: a new reader, its controls in place of the old ones.
    n->getFileFormat()->set("sgi");
    EXPECT_EQ(frame(1), 200);
    EXPECT_NE(dynamic_cast<LevelReader<200>*>(n->getReader()), nullptr);
    EXPECT_EQ(controlNames(n), std::vector<std::string>({"planes"}));
    EXPECT_EQ(n->getPlug(ZuiName("gain")), nullptr);
    EXPECT_EQ(sgi.made, 1);

    // No claimed suffix: the file's first bytes choose.
    const std::string raw = dir / "c.raw";
    std::ofstream(raw, std::ios::binary) << "II*\0 rest";
    n->getFileFormat()->set("Auto");
    n->getImageName()->set(raw.c_str());
    EXPECT_EQ(frame(1), 100);
    EXPECT_EQ(tiff.made, 2);

    // A format no translator knows: reported, the reader and its controls gone.
    n->getFileFormat()->set("Nope");
    frame(1);
    EXPECT_NE(messages.text().find("error: unknown format: Nope\n"), std::string::npos)
        << messages.text();
    EXPECT_EQ(n->getReader(), nullptr);
    EXPECT_TRUE(controlNames(n).empty());
    EXPECT_TRUE(n->getImageName()->hasError());
    // A format the native stream reads itself is no error; no reader serves it.
    const size_t mark = messages.text().size();
    n->getFileFormat()->set("Png");
    n->getImageName()->set((dir / "d.png").c_str());
    frame(1);
    EXPECT_EQ(messages.text().find("unknown format", mark), std::string::npos) << messages.text();
    EXPECT_EQ(n->getReader(), nullptr);
    EXPECT_EQ(sgi.made + tiff.made, 3);
}

// A writer pulled straight on its Out, with nothing between it and its input: the caller's
// strips are filled with the input's rows and answered, while the writer keeps the same
// rows for its file.
TEST_F(TranslatorNodes, AWriterPulledDirectlyFillsTheCallersStrips) {
    // Frames of one strip of the writer's and of several (1024 pixels a row: 16 rows a
    // strip), pulled in strips smaller, equal and larger than the writer's, and writers that
    // give memory of their own for the rows or leave it to the chain upstream.
    struct Case {
        int width, rows;
        bool own;
    } cases[] = {{40, 1, true},   {40, 5, true},   {40, 30, true}, {1024, 5, true},
                 {1024, 16, true}, {1024, 20, true}, {40, 5, false}, {1024, 5, false}};
    for (const Case& k : cases) {
        const std::string what = std::to_string(k.width) + " wide, strips of " +
                                 std::to_string(k.rows) + (k.own ? "" : ", no memory");
        GenParams g;
        g.width = k.width;
        g.height = 30;
        g.dod = ZuiIRect(0, 0, k.width, 30);
        TestGen* gen = makeGen(g);
        KeepingWriter* w = make<KeepingWriter>();
        w->ownMemory = k.own;
        w->getImageName()->set((dir / "direct.tif").c_str());
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        Puller* p = make<Puller>(w->getOut());
        top->bgnExec();
        p->begin(ZuiIRect(0, 0, g.width, g.height));
        for (int y = 0; y < g.height; y += k.rows) {
            const int n = std::min(k.rows, g.height - y);
            ASSERT_EQ(p->pull(y, n), &p->req) << what << ", row " << y;
        }
        w->endExec();
        EXPECT_EQ(w->frames, 1) << what;
        EXPECT_EQ(w->rowsDone, g.height) << what;
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x += 3)
                for (int c = 0; c < 4; c++) {
                    const uint8_t want = unitValue<uint8_t>(genValue(g, x, y, c));
                    ASSERT_EQ(p->at<uint8_t>(x, y, c), want)
                        << what << ": the caller's pixel " << x << "," << y;
                    if (k.own) {
                        ASSERT_EQ(w->at(x, y, c), want)
                            << what << ": the written pixel " << x << "," << y;
                    }
                }
    }
}

// With its render switch off (the interface), a file output on the translator road passes its
// input on to whoever looks at its output, frame after frame, and its writer writes nothing.
TEST_F(TranslatorNodes, AFileOutThatDoesNotRenderStillPassesItsImage) {
    WriterTranslator<TiffLikeWriter> tiff("Tiff", "Tiff{tif;tiff}");
    GenParams g;
    g.width = 40;
    g.height = 30;
    g.dod = ZuiIRect(0, 0, 40, 30);
    TestGen* gen = makeGen(g);
    ZuiIPlug* out = FileOut(3, gen->getOut(), (dir / "shown.#.tif").c_str(), "Auto");
    ZuiFileOut* f = static_cast<ZuiFileOut*>(out->getOwner());
    f->getSettings()->render()->set(0);
    for (int frame = 1; frame <= 2; frame++) {
        SCOPED_TRACE(frame);
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, g.width, g.height), 15, float(frame));
        ASSERT_TRUE(p->pullAll(8));
        for (int y = 0; y < g.height; y += 3)
            for (int x = 0; x < g.width; x += 7)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(p->at<uint8_t>(x, y, c), unitValue<uint8_t>(genValue(g, x, y, c)));
        f->endExec();
        p->in->disconnect();
    }
    TiffLikeWriter* w = dynamic_cast<TiffLikeWriter*>(f->getWriter());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frames, 0);
    EXPECT_NE(access((dir / "shown.0001.tif").c_str(), F_OK), 0);
}
