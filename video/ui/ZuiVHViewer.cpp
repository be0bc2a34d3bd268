// The video-out viewer's single instance.
#include "ZuiVHViewer.h"

ZuiVHViewer* ZuiVHViewer::getInstance() {
    static ZuiVHViewer* instance = new ZuiVHViewer;
    return instance;
}
