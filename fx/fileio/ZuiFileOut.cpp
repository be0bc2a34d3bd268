// The file output node's plugs and pass-through.
#include "ZuiFileOut.h"

#include "ZuiClassName.h"
#include "ZuiSys.h"

ZUI_DEFINE_NODE_CLASS(ZuiFileOut, "FileOut", ZuiMonadic);

ZuiFileOut::ZuiFileOut() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_imageName->set(ZuiName());
    m_imageName->setNotify(1);
    m_fileFormat = addPlug(ZuiName("fileFormat"), ZuiPlug::StringType, ZuiPlug::Input);
    m_fileFormat->set(ZuiName());
    m_previewMode = addPlug(ZuiName("_previewMode"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_previewMode->set(0);
    m_out->connect(m_in);
}

ZuiFileOut::~ZuiFileOut() {}

int ZuiFileOut::endExec() {
    if (m_settings->render()->asInt() && m_out->getEnable() > 0)
        ZuiSys::error("%E%N: cannot write %s: writing image files is not available yet\n", this,
                      m_imageName->asString().text());
    return ZuiMonadic::endExec();
}
