// The file output node: its inner graph, the file name of each frame, the choice of road,
// the frame boundaries at which files are opened and closed, and the script function. The
// native road's writing (channels, header, rows, errors) is in ZuiFileOutWrite.cpp.
#include "ZuiFileOut.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiReInterlace.h"
#include "ZuiSys.h"
#include "ZuxImageTranslator.h"
#include "ZuxImageWriter.h"

#include "ILimage.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// Settings looked up once when the library is loaded.
struct Keys {
    ZuiPlug* uncFileNames;
    ZuiPlug* currentField;
    Keys()
        : uncFileNames(ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)),
          currentField(ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)) {
        ZuiGlobals::ref(ZuiName("script.format"), ZuiPlug::StringType, 1);
    }
} keys;

} // namespace

const ZuiName ZuiFileOut::autoName("Auto");

ZUI_DEFINE_NODE_CLASS(ZuiFileOut, "FileOut", ZuiMonadic);

ZuiFileOut::ZuiFileOut() {
    addPlugs();
    getImageName()->setNotify(1);
    getCurImageName()->setNotify(1);
    m_in->cacheId()->setNotify(1);

    // The depth converter keeps the input's depth unless a derived output asks for another;
    // the crop cuts the image to its frame (its window keeps the defaults "width" and
    // "height"), in pixels.
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);
    ZuiCrop* crop = new ZuiCrop;
    crop->setParent(this);
    crop->getSettings()->xPixelUnit()->set(1);
    crop->getSettings()->yPixelUnit()->set(1);
    m_crop = crop;
    ZuiReInterlace* re = new ZuiReInterlace;
    addChild(re);
    m_reInterlace = re;
    m_enableReInterlacing = re->getEnableReInterlacing();

    lockPlugs({m_out->cacheId(), m_out->oBuf(), getFileOut()->oBuf(), getFileOut()->roi()});
    m_bytes->getIn()->connect(m_in);
    m_crop->getIn()->connect(m_bytes->getOut());
    getCropIn()->connect(m_crop->getOut());
    getNode1Out()->connect(getCropIn());
    m_reInterlace->getIn()->connect(getCropIn());
    getNode2Out()->connect(m_reInterlace->getOut());
    m_out->connect(getNode1Out());
    getFileOut()->connect(getNode2Out());
    getFileOut()->cacheLevel()->connect(m_out->cacheLevel());
    getFileOut()->time()->connect(m_out->time());

    getFileOut()->enable()->addDependencies(
        {m_out->enable(), m_settings->render(), keys.currentField});
    getFileOut()->roi()->addDependencies({getFileOut()->width(), getFileOut()->height()});
    getCurImageName()->addDependency(getImageName());
    getFileOut()->mask()->addDependency(m_out->cacheId());
    m_out->oBuf()->addDependencies({getNode1Out()->oBuf(), getFileOut()->oBuf()});
    getFileOut()->oBuf()->addDependencies({getFileOut()->cacheId(), m_out->iBuf()});
    m_out->cacheId()->addDependencies(
        {getNode1Out()->cacheId(), getFileOut()->cacheId(), getCurImageName(), getFileFormat()});
}

ZuiFileOut::~ZuiFileOut() {
    cleanup();
    ZuiFile::decrementFileName(m_tableName, ZuiFile::Output);
    // The writer, like the other inner nodes, is a child: the base destroys it.
}

// ---------------------------------------------------------------------------------------
// Naming

void ZuiFileOut::nameAfterImage(ZuiNode* node, const char* imageName) {
    if (!node || !imageName || !*imageName || imageName[0] == ':') return;
    const char* slash = std::strrchr(imageName, '/');
    std::string base = slash ? slash + 1 : imageName;
    const size_t dot = base.find('.', 1);
    if (dot != std::string::npos) base.resize(dot);
    bool any = false;
    for (char c : base) any = any || std::isalnum(static_cast<unsigned char>(c));
    if (!any) return;
    if (node->setName(base.c_str(), ZuiNode::QuietName) == 0) return;
    for (int n = 1; n <= 999; n++)
        if (node->setName((base + "_" + std::to_string(n)).c_str(), ZuiNode::QuietName) == 0) return;
}

void ZuiFileOut::updateFileNameTable() {
    ZuiFile::decrementFileName(m_tableName, ZuiFile::Output);
    m_tableName = getImageName()->asString();
    ZuiFile::incrementFileName(m_tableName, ZuiFile::Output);
}

// ---------------------------------------------------------------------------------------
// The file name of the frame

namespace {

bool isCommand(const char* s) {
    return s[0] == '|' || std::strncmp(s, "pipe:", 5) == 0;
}

} // namespace

void ZuiFileOut::evalCurImageName() {
    ZuiName raw = getImageName()->asString();
    if (!raw.isNull() && !getImageName()->isDefined() && !std::strchr(raw.text(), '$') &&
        (raw.text()[0] == '/' || raw.text()[1] == ':') && keys.uncFileNames->asInt()) {
        char unc[ZuiFile::maxPath];
        if (ZuiFile::uncFileName(unc, raw.text()) && ZuiName(unc) != raw) {
            getImageName()->setNotify(0);
            getImageName()->set(ZuiName(unc));
            updateFileNameTable();
            getImageName()->setNotify(1);
        }
        raw = getImageName()->asString();
    }

    ZuiName name;
    if (raw.isNull()) {
        name = raw;
    } else if (isCommand(raw.text())) {
        // A command is the user's own shell text: run as written, with no variable, network
        // name or frame number spliced into it.
        name = raw;
        getCurImageName()->removeDependency(m_out->time());
    } else {
        ZuiName n = ZuiFile::replaceEnvVars(raw.text());
        char unc[ZuiFile::maxPath];
        if (ZuiFile::uncFileName(unc, n.text())) n = ZuiName(unc);
        // A variable's value never turns a path into a command.
        if (isCommand(n.text())) n = ZuiName::sprintf("./%s", n.text());
        int valid = 0;
        ZuiName framed = ZuiFile::replaceFrameNumber(n, m_out->getTime(), valid);
        if (framed != n) {
            if (!getCurImageName()->hasDependency(m_out->time(), 0))
                getCurImageName()->addDependency(m_out->time());
        } else {
            getCurImageName()->removeDependency(m_out->time());
        }
        char local[ZuiFile::maxPath];
        name = ZuiFile::localFileName(local, framed.text()) ? ZuiName(local) : framed;
    }
    getCurImageName()->set(name);
    nextFrame();
}

// ---------------------------------------------------------------------------------------
// The road

bool ZuiFileOut::isAutomatic() {
    const ZuiName f = getFileFormat()->asString();
    return f.isNull() || ZuiSys::strcasecmp(f.text(), autoName.text()) == 0;
}

void ZuiFileOut::dropWriter() {
    if (!m_writer) return;
    delete m_writer;
    m_writer = nullptr;
    deleteControls();
}

int ZuiFileOut::useTranslator(const ZuiName& fileName, const ZuiName& format, bool automatic) {
    ZuxImageTranslator* t = nullptr;
    if (!automatic)
        t = ZuxImageTranslator::findWriter(format, 0);
    else if (!fileName.isNull())
        t = ZuxImageTranslator::findWriter(fileName, 1);
    if (!t) return -1;
    if (t == m_translator) {
        // Back from a frame without a file: the writer writes again.
        if (m_writer && getNode1Out()->getInput() != m_writer->getOut())
            getNode1Out()->connect(m_writer->getOut());
        return 1;
    }
    m_translator = t;
    dropWriter();
    ZuxImageWriter* w = t->createWriter();
    if (!w) {
        // A format the native stream writes itself.
        m_translator = nullptr;
        getNode1Out()->connect(getCropIn());
        return 0;
    }
    m_writer = w;
    w->setParent(this);
    getNode1Out()->connect(w->getOut());
    w->getIn()->connect(getCropIn());
    w->getImageName()->connect(getCurImageName());
    cleanup();
    // The writer's own parameters become the node's controls, taking the pending setting
    // texts in the writer's plug order.
    ZuiPArray<ZuiPlug> inputs;
    for (ZuiPlug* p : w->getPlugs())
        if (p->getIO() == ZuiPlug::Input) inputs.append(p);
    addControls(inputs);
    return 1;
}

void ZuiFileOut::prepareWriter() {
    if (!isAutomatic()) useTranslator(ZuiName(), getFileFormat()->asString(), false);
}

void ZuiFileOut::chooseRoad() {
    const ZuiName c = getCurImageName()->asString();
    const ZuiName f = getFileFormat()->asString();
    const bool automatic = isAutomatic();
    if (c.isNull()) {
        // A frame without a file name writes nothing and says nothing. The writer of a named
        // format is made all the same, so that its controls (and the texts they take) exist
        // and are saved before the first named frame; it stays for the frames that have a
        // name, with its controls' values, but is passed by.
        if (!automatic) useTranslator(c, f, false);
        if (m_writer && getNode1Out()->getInput() != getCropIn()) {
            getNode1Out()->connect(getCropIn());
            // Nothing asks for the writer's image now: it delivers nothing at the pass's end.
            m_writer->getOut()->enable()->set(0);
        }
    } else if (useTranslator(c, f, automatic) < 0) {
        if (m_writer) {
            dropWriter();
            getNode1Out()->connect(getCropIn());
            getImageName()->setError(0);
            getCurImageName()->setError(0);
            cleanup();
        }
        m_translator = nullptr;
        if (!automatic) {
            ZuiSys::error("%Eunknown format: %s\n", f.text());
            getImageName()->setError(1);
        }
    }
    m_enableReInterlacing->set(m_writer ? 0 : 1);
    getFileFormat()->asVoid();
    getNode1Out()->cacheId()->asVoid();
    getFileOut()->cacheId()->asVoid();
    m_out->cacheId()->set(getNode1Out()->getCacheId());
}

// ---------------------------------------------------------------------------------------
// Evaluation and notification

int ZuiFileOut::eval(ZuiPlug* p) {
    if (p == getCurImageName()) {
        evalCurImageName();
    } else if (p == m_out->cacheId()) {
        chooseRoad();
    } else if (p == m_out->oBuf()) {
        // The road is settled before a strip goes along it: a consumer that pulls rows without
        // reading the identity first (a viewer) would otherwise have the writer wired in while
        // its strip is on the way, and get nothing.
        m_out->cacheId()->asVoid();
        getFileOut()->oBuf()->asVoid();
        p->set(getImageName()->hasError() ? nullptr : getNode1Out()->oBuf()->asPtr());
    } else if (p == getFileOut()->roi()) {
        m_roi = getCurImageName()->asString().isNull()
                    ? ZuiIRect(0, 0, 0, 0)
                    : ZuiIRect(0, 0, getFileOut()->getWidth(), getFileOut()->getHeight());
        p->set(static_cast<void*>(&m_roi));
    } else if (p == getFileOut()->enable()) {
        p->set(m_out->getEnable() > 0 && m_settings->render()->asInt() != 0 ? 1 : 0);
    } else if (p == getFileOut()->mask()) {
        p->set(evalMask());
    } else if (p == getFileOut()->oBuf()) {
        p->set(static_cast<void*>(nullptr));
        writeStrip();
    }
    return ZuiMonadic::eval(p);
}

int ZuiFileOut::notify(ZuiPlug* p) {
    if (p == getImageName()) {
        if (!m_inTableUpdate) {
            m_inTableUpdate = 1;
            updateFileNameTable();
            m_inTableUpdate = 0;
        }
    } else if (p == m_in->cacheId() || p == getCurImageName()) {
        nextFrame();
    }
    return ZuiMonadic::notify(p);
}

// ---------------------------------------------------------------------------------------
// Frame boundaries

namespace {

bool isStreamName(const ZuiName& n) {
    return !n.isNull() && (n.text()[0] == '|' || n.text()[0] == '-');
}

} // namespace

int ZuiFileOut::closeStream(ILimage* s, bool keep, const ZuiName& fileName) {
    int failed = 0;
    std::string why;
    if (s->isopen()) {
        if (s->flush() != 0 || s->close() != 0) {
            failed = 1;
            why = s->strerror();
        }
    }
    delete s;
    if (m_temp.active()) {
        if (keep && !failed) {
            if (m_temp.commit() != 0) {
                failed = 1;
                why = m_temp.reason();
            }
        } else {
            m_temp.discard();
        }
    }
    if (failed && keep)
        ZuiSys::error("%E%s: %s\n", fileName.isNull() ? "" : fileName.text(), why.c_str());
    return failed ? -1 : 0;
}

void ZuiFileOut::nextFrame() {
    if (keys.currentField->asInt() == 1) return;
    const ZuiName c = getCurImageName()->asString();
    if (m_stream) {
        ILimage* s = m_stream;
        m_stream = nullptr;
        if (isStreamName(c) && !m_temp.active()) {
            if (s->flush() != 0) ZuiSys::error("%E%s: %s\n", c.text(), s->strerror());
            m_kept = s;
        } else {
            closeStream(s, m_complete != 0, c);
        }
    } else if (m_kept && !isStreamName(c)) {
        ILimage* s = m_kept;
        m_kept = nullptr;
        closeStream(s, true, ZuiName(s->filename()));
    }
    m_rowsWritten = m_errorState = m_channels = m_complete = 0;
    getImageName()->setError(0);
}

void ZuiFileOut::cleanup() {
    if (m_stream) {
        if (m_kept == m_stream) m_kept = nullptr;
        ILimage* s = m_stream;
        m_stream = nullptr;
        closeStream(s, m_complete != 0, getCurImageName()->asString());
    } else if (m_kept) {
        ILimage* s = m_kept;
        m_kept = nullptr;
        closeStream(s, true, ZuiName(s->filename()));
    }
    m_temp.discard();
    m_deadCommand = ZuiName();
    m_rowsWritten = m_errorState = m_channels = m_complete = 0;
}

int ZuiFileOut::endExec() {
    if (!(m_rowsWritten >= getFileOut()->getHeight() || m_channels != 0 || checkInterrupt() ||
          m_errorState || keys.currentField->asInt() != 0 || getFileOut()->getEnable() <= 0 ||
          getCurImageName()->asString().isNull())) {
        if (m_writer)
            getNode1Out()->oBuf()->asVoid();
        else if (!m_stream)
            writeEmptyImage();
    }
    nextFrame();
    return ZuiMonadic::endExec();
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_COUNTED_CREATOR(FileOut, Node, ZUI_TEXTS_TAIL, ZUI_FILEOUT_CALL) {
    ZuiFileOut* f = new ZuiFileOut;
    ZuiIPlug* out =
        ZuiFx::setUpCreated(f, {imageIn}, {textImageName, textFileFormat}, ZuiFx::NullKeepsDefault);
    while (call.left() > 0) f->addSetting(call.nextText());
    // A named format's writer takes its texts at once, so that a script loaded and saved
    // again before any frame keeps them.
    f->prepareWriter();
    ZuiFileOut::nameAfterImage(f, textImageName);
    return out;
}
