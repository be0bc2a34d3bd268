// Shared by the EDL tests: EDL files written into a scratch directory and parsed, with the
// messages the parse printed.
#pragma once

#include "TestDir.h"
#include "ZuiEdl.h"
#include "capture.h"

#include <fstream>
#include <memory>
#include <string>

// An EDL parsed from text written as <scratch>/<file>; `messages` holds what it printed.
struct ParsedEdl {
    std::unique_ptr<ZuiEdl> edl;
    int result;
    std::string messages;
    std::string path;
    const ZuiEdlEvent& event(unsigned i) const { return *edl->getEvents()[i]; }
    unsigned eventCount() const { return edl->getEvents().getCount(); }
};

inline std::string writeEdlFile(const TestDir& dir, const std::string& text,
                                const std::string& file = "test.edl") {
    const std::string path = dir / file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline ParsedEdl parseEdlText(const TestDir& dir, const std::string& text,
                              const std::string& file = "test.edl") {
    ParsedEdl p;
    p.path = writeEdlFile(dir, text, file);
    p.edl.reset(new ZuiEdl);
    MessageCapture capture;
    p.result = p.edl->parseFile(ZuiName(p.path.c_str()));
    p.messages = capture.text();
    return p;
}

// A CMX 3600 style event line.
inline std::string edlEventLine(const std::string& num, const std::string& reel,
                                const std::string& track, const std::string& trx,
                                const std::string& srcIn, const std::string& srcOut,
                                const std::string& recIn, const std::string& recOut) {
    std::string line = num + "  " + reel;
    line.append(reel.size() < 8 ? 8 - reel.size() + 1 : 1, ' ');
    line += track;
    line.append(track.size() < 5 ? 5 - track.size() + 1 : 1, ' ');
    line += trx;
    line.append(trx.size() < 8 ? 8 - trx.size() + 1 : 1, ' ');
    return line + srcIn + " " + srcOut + " " + recIn + " " + recOut + "\n";
}
