// The reader base: the members the image output's description points at, its dependencies,
// and the answers of the image output from the concrete reader's hooks.
#include "ZuxImageReader.h"

#include "ZuiSys.h"

ZUI_DEFINE_NODE_CLASS(ZuxImageReader, "ZuxImageReader", ZuiFx);

ZuxImageReader::ZuxImageReader() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_imageOut = m_out;
    describe(m_out);
}

ZuxImageReader::~ZuxImageReader() = default;

void ZuxImageReader::describe(ZuiIPlug* o) {
    o->bData()->set(static_cast<void*>(&m_bData));
    o->bPixel()->set(static_cast<void*>(&m_bPixel));
    o->timeRange()->set(static_cast<void*>(&m_timeRange));
    o->cacheId()->addDependency(m_imageName);
    o->cacheId()->addDependents({o->width(), o->height(), o->bytes(), o->active(), o->dod()});
    o->oBuf()->addDependency(o->iBuf());
}

ZuiIPlug* ZuxImageReader::addImageOutput(const char* name) {
    m_imageOut = new ZuiIPlug(ZuiName(name), ZuiPlug::Output);
    addPlug(m_imageOut, 1);
    describe(m_imageOut);
    return m_imageOut;
}

ZuiName ZuxImageReader::fileIdentity(const char* params, const char* noName) {
    const char* name = m_imageName->asString().text();
    return makeIdentity("%s(\"%s\"%s /*%d*/)", className().text(), name ? name : noName, params,
                        int(ZuiSys::fileDate(name)));
}

void ZuxImageReader::readHeader() {
    // A new file name runs the identity first, which forgets the previous file.
    m_imageOut->cacheId()->asVoid();
    readHeaderOnce();
}

int ZuxImageReader::eval(ZuiPlug* p) {
    // Only the plug asked for, and only when the concrete reader left it unanswered.
    ZuiIPlug* o = m_imageOut;
    if (p->isValid()) return ZuiNode::eval(p);
    const int* header = p == o->width()    ? &m_width
                        : p == o->height() ? &m_height
                        : p == o->bytes()  ? &m_bytes
                        : p == o->active() ? &m_mask
                                           : nullptr;
    if (p == o->cacheId()) {
        forgetFile();
        m_imageName->setError(0);
        p->set(identity());
    } else if (header) {
        readHeader();
        p->set(*header);
    } else if (p == o->dod()) {
        readHeader();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiNode::eval(p);
}
