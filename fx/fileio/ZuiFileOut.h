// The file output node: it passes its input through and, when its settings' render switch
// is on, writes each rendered frame to the file its imageName names (a name beginning with
// '|' being a command that reads the frame on its standard input). The flipbook views
// derive from it.
//
// What is here is the node's plugs, its pass-through and its class: the writing of frames
// (translators and the native image stream) is not built yet, so a frame that this node is
// asked to write is reported as an error and counted, never passed over in silence.
#pragma once

#include "ZuiClassName.h"

#include "ZuiFx.h"

class ZuiFileOut : public ZuiMonadic {
public:
    // "FileOut", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiFileOut();
    ~ZuiFileOut() override;
    int endExec() override;

    ZuiPlug* getImageName() const { return m_imageName; }
    ZuiPlug* getFileFormat() const { return m_fileFormat; }
    ZuiPlug* getPreviewMode() const { return m_previewMode; }
    // A flag of the node that its constructor sets to 1; the monitor view clears it.
    int getOwnWindow() const { return m_ownWindow; }
    void setOwnWindow(int on) { m_ownWindow = on; }

protected:
    ZuiPlug* m_imageName;
    ZuiPlug* m_fileFormat;
    ZuiPlug* m_previewMode;
    int m_ownWindow = 1;
};
