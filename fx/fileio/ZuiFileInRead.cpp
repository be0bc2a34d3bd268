// FileIn's evaluation of a frame: the identity (and the choice between a translator's reader
// and the native stream), the file name of the frame, the proxy size, the source range, and
// the native stream's header and rows, read strictly forward.
#include "ILimage.h"
#include "FLsystem.h"
#include "ZuiFile.h"
#include "ZuiFileIn.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiResize.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuxImageReader.h"
#include "ZuxImageWriter.h"
#include "ZuxImageTranslator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// The channel mask of the stream's channel flags.
int channelsOf(unsigned flags) {
    int ch = (flags & ILimage::C_NOCOLOR) ? 0 : (flags & ILimage::C_COLOR) ? 0xE : 4;
    if (flags & ILimage::C_ALPHA) ch |= 1;
    if (flags & ILimage::C_DEPTH) ch |= 0x10;
    return ch;
}

int clampTo(int v, int m) {
    return v <= 0 ? 0 : v >= m ? m : v;
}

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A name whose text the user did not write as a command, or as one of the file object's
// internal forms (memory regions, memory pipes, descriptors), is a path: expanding variables
// must never turn it into one of those.
ZuiName asPath(const ZuiName& expanded) {
    const char* s = expanded.text();
    if (s[0] == '|' || startsWith(s, "pipe:") || startsWith(s, "mem:") || startsWith(s, "mpipe:") ||
        startsWith(s, "mmap:") || startsWith(s, "fd:"))
        return ZuiName("./") + expanded;
    return expanded;
}

} // namespace

void ZuiFileIn::useTranslator(ZuxImageTranslator* t) {
    if (t && t == m_translator) return;
    dropReader();
    m_translator = t;
    if (!t) return;
    m_reader = t->createReader();
    if (m_reader)
        wireReader();
    else
        m_translator = nullptr; // a format the native stream reads itself
}

// The reader becomes an inner node: fed with the frame's file name and local time, its image
// answering _fOut's description, its parameters shown as this node's controls.
void ZuiFileIn::wireReader() {
    m_reader->setParent(this);
    ZuiIPlug* r = m_reader->getOut();
    getFOut()->connect(r);
    m_reader->getImageName()->connect(getCurImageName());
    const int computed[] = {ZuiIPlug::CacheId, ZuiIPlug::Width,  ZuiIPlug::Height,
                            ZuiIPlug::Bytes,   ZuiIPlug::Active, ZuiIPlug::Dod,
                            ZuiIPlug::OBuf,    ZuiIPlug::BPixel, ZuiIPlug::BData,
                            ZuiIPlug::TimeRange};
    for (int sub : computed) getFOut()->sub(sub)->addDependency(r->sub(sub));
    r->time()->connect(getLocalTime());
    ZuiPArray<ZuiPlug> inputs;
    for (ZuiPlug* p : m_reader->getPlugs())
        if (p->getIO() == ZuiPlug::Input) inputs.append(p);
    addControls(inputs);
}

void ZuiFileIn::dropReader() {
    if (!m_reader) return;
    delete m_reader;
    m_reader = nullptr;
    m_translator = nullptr;
    deleteControls();
    getImageName()->setError(0);
    getCurImageName()->setError(0);
}

void ZuiFileIn::cleanup() {
    delete m_image;
    m_image = nullptr;
    m_windowSet = 0;
    m_errorState = 0;
}

void ZuiFileIn::error() {
    const int enable = getFOut()->enable()->asInt();
    if (enable)
        ZuiSys::error("%E%s: %s\n", getCurImageName()->asString().text(),
                      m_image ? m_image->strerror() : "no image stream");
    cleanup();
    m_errorState = 1;
    if (enable) getImageName()->setError(1);
}

// The file name of the current frame: variables expanded, the frame number from the local
// time, in local form. A command ('|' or "pipe:" as typed) is passed as it is: its shell
// expands its own variables, and frame numbers never enter command text.
ZuiName ZuiFileIn::resolveFileName() {
    const ZuiName typed = getImageName()->asString();
    ZuiName n = typed;
    std::vector<char> buf(ZuiFile::maxPath);
    const bool command = typed.text()[0] == '|' || startsWith(typed.text(), "pipe:");
    if (!command) {
        n = asPath(ZuiFile::replaceEnvVars(typed.text()));
        if (ZuiFile::uncFileName(buf.data(), n.text())) n = ZuiName(buf.data());
    }
    if (command || !std::strpbrk(n.text(), "#@%")) {
        m_fileName = n;
        m_frameValid = 1;
    } else {
        m_fileName = ZuiFile::replaceFrameNumber(n, getLocalTime()->asFloat(), m_frameValid);
    }
    // The frame-dependent name follows the local time; a still picture does not, and its
    // proxy-sized image is kept from frame to frame, except while the last frame of a batch
    // range renders. A sequence is not forced when the node caches little.
    ZuiICache* cache = m_resize->getCache();
    if (m_fileName != n) {
        getCurImageName()->addDependency(getLocalTime());
        if (m_settings->cacheMode()->asInt() <= 1) cache->forceFanOut = 0;
    } else if (getCurImageName()->hasDependency(getLocalTime(), 0)) {
        getCurImageName()->removeDependency(getLocalTime());
        cache->forceFanOut = setting("script.lastFrame", ZuiPlug::IntType)->asInt() == 0 ? 1 : 0;
    } else {
        cache->forceFanOut = 1;
    }
    const char* local =
        ZuiFile::localFileName(buf.data(), m_fileName.text()) ? buf.data() : m_fileName.text();
    // A file this run writes is in place before it is read (the batch render finishes a
    // frame's files while the next frame renders).
    if (!command) ZuxImageWriter::settleFile(local);
    // The batch render reads the next frame's file into the file cache while this one is
    // worked: the frame after, by the same name's next number, once this frame's pixels are
    // asked for (eval).
    m_nextFile.clear();
    if (!command && m_fileName != n) {
        int nextValid = 0;
        const ZuiName next =
            ZuiFile::replaceFrameNumber(n, getLocalTime()->asFloat() + 1.0f, nextValid);
        std::vector<char> nextBuf(ZuiFile::maxPath);
        if (nextValid && next != m_fileName)
            m_nextFile =
                ZuiFile::localFileName(nextBuf.data(), next.text()) ? nextBuf.data() : next.text();
    }
    return ZuiName(local);
}

ZuiName ZuiFileIn::identity(const ZuiName& format) {
    const long date = (m_frameValid && !m_reader)
                          ? long(ZuiSys::fileDate(getCurImageName()->asString().text()))
                          : -1L;
    const ZuiName readerId = m_reader ? m_reader->getOut()->getCacheId().expand() : ZuiName();
    // Named by the frame's file, the format found, the alpha made, the file's date and its
    // reader's identity: what the arguments come to for this frame, not the arguments.
    return makeIdentity("%s(\"%s\",\"%s\",%d,/*%ld %d %s*/)", className().text(),
                        m_fileName.text(), format.text(), m_autoAlphaOn, date, m_frameValid,
                        readerId.text());
}

void ZuiFileIn::setSourceRange() {
    ZuiName prefix, suffix, range, format, offset, placeholder;
    ZuiFile::splitFileName(getImageName()->asString(), prefix, suffix, range, format, offset,
                           placeholder);
    void* rp = m_reader ? m_reader->getOut()->timeRange()->asPtr() : nullptr;
    if (!range.isNull()) {
        ZuiIArray<float> frames;
        const int k = ZuiFile::rangeToArray(frames, range.text());
        m_sourceRange = ZuiTimeRange(1.0f, float(k + 1));
        rp = &m_sourceRange;
    } else {
        m_sourceRange = ZuiTimeRange::infiniteTimeRange;
        if (!rp) rp = &m_sourceRange;
    }
    getFOut()->timeRange()->set(rp);
}

void ZuiFileIn::openStream() {
    const ZuiName fmt = getFileFormat()->asString();
    FLsystem::set_install_location(ZuiSys::installPath());
    // An explicit format is the type the file object reads instead of recognising one.
    if (fmt.length() && ZuiSys::strcasecmp(fmt.text(), "auto") != 0) FLfile::setext(fmt.text());
    m_image = new ILimage(getCurImageName()->asString().text(), "r");
    FLfile::setext(nullptr);
    m_windowSet = 0;
    int w = 0, h = 0, b = 1;
    ZuiScript::getDefaultDimensions(w, h, b);
    if (!m_image->isopen()) {
        error();
        getFOut()->width()->set(w);
        getFOut()->height()->set(h);
        getFOut()->bytes()->set(b);
        getFOut()->active()->set(0);
        getFOut()->bData()->set(static_cast<void*>(&m_ownBData));
        getFOut()->bPixel()->set(static_cast<void*>(&m_bPixel));
        m_dod = ZuiIRect(0, 0, 0, 0);
        getFOut()->dod()->set(static_cast<void*>(&m_dod));
        return;
    }
    m_nextLine = 0;
    uint32_t size = 0;
    void* data = nullptr;
    const char* format = "Orvik";
    if (m_image->get(ILimage::K_FIELD, uint32_t(IL_FMT), &size, &data) == 0 && data && size &&
        std::memchr(data, 0, size))
        format = static_cast<const char*>(data);
    // What the converter found wrong with the file without giving it up: a warning of the
    // frame, once for its identity (the stream is opened again for earlier rows).
    if (!m_warned && m_image->get(ILimage::K_FIELD, uint32_t(IL_WRN), &size, &data) == 0 && data &&
        size && std::memchr(data, 0, size)) {
        m_warned = 1;
        if (getFOut()->enable()->asInt())
            ZuiSys::error("%W%s: %s\n", getCurImageName()->asString().text(), static_cast<const char*>(data));
    }
    m_bData.set(ZuiBData::imageName, 2, m_fileName.text(), m_fileName.length() + 1);
    m_bData.set(ZuiBData::formatName, 2, format, std::strlen(format) + 1);
    getFOut()->bData()->set(static_cast<void*>(&m_bData));
    getFOut()->bPixel()->set(static_cast<void*>(&m_bPixel));
}

// The description of the frame from the stream's header; -1 after a failed key.
int ZuiFileIn::readHeader() {
    int w = 0, h = 0, b = 0, d[4] = {0, 0, 0, 0};
    unsigned flags = 0;
    if (m_image->get(ILimage::K_SIZE, &w, &h) != 0 || m_image->get(ILimage::K_BYTES, &b) != 0 ||
        m_image->get(ILimage::K_CHANNELS, &flags) != 0 || m_image->get(ILimage::K_DOD, d) != 0) {
        error();
        return -1;
    }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    getFOut()->width()->set(w);
    getFOut()->height()->set(h);
    getFOut()->bytes()->set(b > 3 ? 4 : b >= 2 ? 2 : 1);
    int ch = 0;
    if (m_frameValid) {
        m_dod = ZuiIRect(clampTo(d[0], w), clampTo(d[1], h), clampTo(d[0] + d[2], w),
                         clampTo(d[1] + d[3], h));
        ch = channelsOf(flags);
    } else {
        m_dod = ZuiIRect(0, 0, 0, 0);
    }
    if (m_dod.x1 < m_dod.x2 && m_dod.y1 < m_dod.y2 && (ch & 0xE) && !(ch & 1) && m_autoAlphaOn)
        ch |= 1;
    getFOut()->dod()->set(static_cast<void*>(&m_dod));
    getFOut()->active()->set(ch);
    getFOut()->bData()->set(static_cast<void*>(&m_bData));
    getFOut()->bPixel()->set(static_cast<void*>(&m_bPixel));
    return 0;
}

// The rows of a strip, read forward from the stream into the consumer's memory.
void ZuiFileIn::readPixels(ZuiPlug* p) {
    ZuiIBuf* buf = getFOut()->getIBuf();
    const int mask = getFOut()->getMask();
    if (checkInterrupt()) buf = nullptr;
    if (!buf) {
        p->set(static_cast<void*>(nullptr));
        return;
    }
    const int width = getFOut()->getRoiWidth(), b = getFOut()->getBytes();
    if (!m_frameValid) {
        buf->fill(width, b, m_bPixel, mask);
        p->set(static_cast<void*>(buf));
        return;
    }
    // An earlier row than the stream has passed: read again from the start.
    if (m_image && buf->firstRow < m_nextLine) cleanup();
    if (!m_image && !m_errorState && !m_translator) openStream();
    if (!m_image) {
        buf->fill(width, b, m_bPixel, mask);
        p->set(static_cast<void*>(buf));
        return;
    }
    // Columns of the region outside the image are background; the stream delivers the
    // others, from the region's first column inside the image.
    const ZuiIRect roi = getFOut()->getRoi();
    const int height = getFOut()->getHeight(), imageWidth = getFOut()->getWidth();
    const int cx1 = std::max(roi.x1, 0), cx2 = std::min(roi.x2, imageWidth);
    if (m_nextLine == 0 && !m_windowSet) {
        m_windowSet = 1;
        m_image->set(ILimage::K_WINDOW, cx1, cx2 - 1);
    }
    int first = buf->firstRow, rows = buf->rowCount;
    unsigned flags = 0;
    m_image->get(ILimage::K_CHANNELS, &flags);
    const size_t cstep = (size_t(width) * 4 + size_t(buf->colorSkip)) * size_t(zuiChannelSize(b));
    const size_t zstep = size_t(width + buf->depthSkip);
    char* color = static_cast<char*>(buf->colorPtr);
    float* depth = (flags & ILimage::C_DEPTH) ? buf->depthPtr : nullptr;
    if (first < 0 || first + rows > height || cx1 != roi.x1 || cx2 != roi.x2) {
        buf->fill(width, b, m_bPixel, mask);
        const int skip = first < 0 ? -first : 0;
        const size_t left = size_t(cx1 - roi.x1);
        if (color) color += cstep * size_t(skip) + left * 4 * size_t(zuiChannelSize(b));
        if (depth) depth += zstep * size_t(skip) + left;
        rows = std::min(first + rows, height) - (first + skip);
        first += skip;
    }
    if ((color || depth) && rows > 0 && cx1 < cx2) {
        if (first > m_nextLine && m_image->skipline(first - m_nextLine) != 0) error();
        m_nextLine = first + rows;
        for (int y = 0; y < rows && m_image; y++) {
            if (m_image->getline(color, depth, nullptr) != 0) {
                error();
                break;
            }
            if (color) color += cstep;
            if (depth) depth += zstep;
        }
    }
    if (m_autoAlphaOn && (mask & 1) && m_image && !(flags & ILimage::C_ALPHA))
        buf->fill(width, b, ZuiBPixel(1, 0, 0, 0, 0), 1);
    p->set(static_cast<void*>(buf));
}

// What a sub-plug of _fOut answers when neither the native stream nor the reading above gave
// it a value: the reader's answer for a valid frame of a reader, else an empty frame of the
// script's default size.
void ZuiFileIn::endSteps(ZuiPlug* p) {
    getFOut()->cacheId()->asVoid();
    ZuiIPlug* r = m_reader ? m_reader->getOut() : nullptr;
    const bool valid = r && m_frameValid;
    int w = 0, h = 0, bytes = 1;
    ZuiScript::getDefaultDimensions(w, h, bytes);
    if (p == getFOut()->oBuf()) {
        ZuiIBuf* buf = valid ? r->getOBuf() : getFOut()->getIBuf();
        if (buf && valid && m_autoAlphaOn && (getFOut()->getMask() & 1) && !(r->getActive() & 1))
            buf->fill(getFOut()->getRoiWidth(), getFOut()->getBytes(), ZuiBPixel(1, 0, 0, 0, 0), 1);
        else if (buf && !valid)
            buf->fill(getFOut()->getRoiWidth(), getFOut()->getBytes(), m_bPixel,
                      getFOut()->getMask());
        p->set(static_cast<void*>(buf));
    } else if (p == getFOut()->width()) {
        p->set(r ? r->getWidth() : w);
    } else if (p == getFOut()->height()) {
        p->set(r ? r->getHeight() : h);
    } else if (p == getFOut()->bytes()) {
        p->set(r ? r->getBytes() : 1);
    } else if (p == getFOut()->active()) {
        int ch = valid ? r->getActive() : 0;
        const ZuiIRect dod = valid ? r->getDod() : ZuiIRect(0, 0, 0, 0);
        if (valid && dod.x1 < dod.x2 && dod.y1 < dod.y2 && (ch & 0xE) && !(ch & 1) &&
            m_autoAlphaOn)
            ch |= 1;
        p->set(ch);
    } else if (p == getFOut()->bPixel()) {
        p->set(valid ? r->bPixel()->asPtr() : static_cast<void*>(&m_bPixel));
    } else if (p == getFOut()->bData()) {
        if (valid) {
            ZuiBData* d = r->getBData();
            if (d) {
                d->set(ZuiBData::imageName, 2, m_fileName.text(), m_fileName.length() + 1);
                if (!d->get(ZuiBData::formatName) && m_translator) {
                    const ZuiName format = m_translator->getName();
                    d->set(ZuiBData::formatName, 2, format.text(), format.length() + 1);
                }
            }
            p->set(static_cast<void*>(d));
        } else {
            p->set(static_cast<void*>(&m_ownBData));
        }
    } else if (p == getFOut()->dod()) {
        if (valid) {
            p->set(r->dod()->asPtr());
        } else {
            m_dod = ZuiIRect(0, 0, 0, 0);
            p->set(static_cast<void*>(&m_dod));
        }
    }
}

int ZuiFileIn::eval(ZuiPlug* p) {
    if (p == getFOut()->oBuf() && !m_nextFile.empty() && getFOut()->getMask() != 0) {
        ZuxImageReader::readAhead(m_nextFile.c_str());
        m_nextFile.clear();
    }
    if (p == getFOut()->cacheId()) {
        if (!getIName()->getInput()) getIName()->connect(getImageName());
        const ZuiName cur = getCurImageName()->asString();
        const ZuiName fmt = getFileFormat()->asString();
        m_autoAlphaOn = getAutoAlpha()->asInt() != 0 ? 1 : 0;
        int isAuto = fmt.isNull() || fmt.length() == 0 ||
                     ZuiSys::strcasecmp(fmt.text(), "Auto") == 0;
        ZuxImageTranslator* t = nullptr;
        if (getFOut()->enable()->asInt() != 0)
            t = isAuto ? ZuxImageTranslator::findReader(cur, 1)
                       : ZuxImageTranslator::findReader(fmt, 0);
        else
            isAuto = 1; // a node nobody wants reports nothing
        useTranslator(t);
        // A new identity reads its file afresh: the stream still open on the previous frame's
        // file would answer that file's header for this one. (The change of the file name
        // comes while the name is evaluated, when notify leaves it alone.)
        cleanup();
        if (m_reader) {
            getImageName()->setError(0);
            getCurImageName()->setError(0);
        } else if (!t && !isAuto) {
            ZuiSys::error("%Eunknown format: %s\n", fmt.text());
            getImageName()->setError(1);
        }
        const ZuiName id = identity(fmt);
        m_errorState = 0;
        m_warned = 0;
        p->set(id);
    } else if (p == getCurImageName()) {
        p->set(resolveFileName());
    } else if (p == getXRes() || p == getYRes()) {
        getXRes()->set(float(getFOut()->getWidth()) *
                       setting("script.xProxyScale", ZuiPlug::FloatType)->asFloat());
        getYRes()->set(float(getFOut()->getHeight()) *
                       setting("script.yProxyScale", ZuiPlug::FloatType)->asFloat());
    } else if (p == getFOut()->timeRange()) {
        setSourceRange();
    } else if (p->getParent() == getFOut() && !m_errorState && !m_reader) {
        if (!getFOut()->cacheId()->isValid()) getFOut()->cacheId()->asVoid();
        if (!m_image && !m_translator && !m_errorState && p != getFOut()->oBuf()) openStream();
        if (p == getFOut()->oBuf())
            readPixels(p);
        else if (m_image)
            readHeader();
    }
    if (p->getParent() == getFOut() && !p->isValid()) endSteps(p);
    if (m_reader && m_reader->getImageName()->hasError()) getImageName()->setError(1);
    return ZuiIInput::eval(p);
}
