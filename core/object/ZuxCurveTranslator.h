// Curve translators write the animation of plugs to text files and read such files back as
// curve texts. A translator registers itself when it is constructed; three are built in, in
// this order: "Auto" (the plug's text unchanged), "Raw" (frame and value pairs) and the
// track translator "track" (the tracker's file: a name line, a header and one row per key
// with several plugs per file). Callers find a translator by format (a file suffix) or by
// name.
//
// An "Auto" file holds a plug expression: reading it gives a text that the plug compiles,
// so such a file is trusted like a script. "Raw" and track files are data: every token is
// read as a number and written back as one, and a file holding anything else is refused.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <string>

class ZuiPlug;

class ZuxCurveTranslator {
public:
    ZuxCurveTranslator();
    virtual ~ZuxCurveTranslator();
    ZuxCurveTranslator(const ZuxCurveTranslator&) = delete;
    ZuxCurveTranslator& operator=(const ZuxCurveTranslator&) = delete;

    virtual ZuiName getName() const { return ZuiName(); }
    // The formats read and written, several separated by "|".
    virtual ZuiName getReadableFormats() const { return ZuiName(); }
    virtual ZuiName getWritableFormats() const { return ZuiName(); }
    // One curve text read from a file; the null name when none.
    virtual ZuiName readCurve(const ZuiName& file, const ZuiName& format);
    // Several curve texts appended to out: 1 when data was found.
    virtual int readCurve(const ZuiName& file, const ZuiName& format, ZuiArray<ZuiName>* out);
    // 1 when the file was written, 0 otherwise.
    virtual int writeCurve(const ZuiName& file, const ZuiName& format, ZuiPlug* plug);
    virtual int writeCurve(const ZuiName& file, const ZuiName& format,
                           const ZuiPArray<ZuiPlug>& plugs);

    // The first translator whose readable formats hold the format (case-insensitively).
    static ZuxCurveTranslator* findTranslator(const ZuiName& format);
    // The first translator of that name.
    static ZuxCurveTranslator* getTranslator(const ZuiName& name);
    static const ZuiPArray<ZuxCurveTranslator>& getTranslators();

protected:
    // The file name to write: environment references replaced, ".txt" added to a name
    // without suffix; the null name for an empty name.
    static ZuiName fileToWrite(const ZuiName& file);
    // The whole file; false when it cannot be read.
    static bool readFile(const ZuiName& file, std::string& text);
};

class ZuxBuiltinCurveTranslator : public ZuxCurveTranslator {
public:
    ZuiName getReadableFormats() const override { return ZuiName("Auto"); }
    ZuiName getWritableFormats() const override { return ZuiName("Auto"); }
    ZuiName readCurve(const ZuiName& file, const ZuiName& format) override;
    int writeCurve(const ZuiName& file, const ZuiName& format, ZuiPlug* plug) override;
    using ZuxCurveTranslator::readCurve;
    using ZuxCurveTranslator::writeCurve;
};

class ZuxTextCurveTranslator : public ZuxCurveTranslator {
public:
    ZuiName getReadableFormats() const override { return ZuiName("Raw"); }
    ZuiName getWritableFormats() const override { return ZuiName("Raw"); }
    ZuiName readCurve(const ZuiName& file, const ZuiName& format) override;
    int writeCurve(const ZuiName& file, const ZuiName& format, ZuiPlug* plug) override;
    using ZuxCurveTranslator::readCurve;
    using ZuxCurveTranslator::writeCurve;
};

class ZuxTrackTranslator : public ZuxCurveTranslator {
public:
    ZuiName getName() const override { return ZuiName("track"); }
    int readCurve(const ZuiName& file, const ZuiName& format, ZuiArray<ZuiName>* out) override;
    int writeCurve(const ZuiName& file, const ZuiName& format,
                   const ZuiPArray<ZuiPlug>& plugs) override;
    using ZuxCurveTranslator::readCurve;
    using ZuxCurveTranslator::writeCurve;
    int numHeaderLines() const { return 2; }
};

// The readable and the writable formats of every translator, joined with "|".
extern "C" const char* CRFormatList();
extern "C" const char* CWFormatList();
