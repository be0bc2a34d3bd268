// The EDL and capture manager panel: an empty panel named "EDL Manager" for now.
#include "ZuiEdlManager.h"

ZUI_DEFINE_NODE_CLASS(ZuiEdlManager, "ZuiEdlManager", ZuiContainer);

ZuiEdlManager::ZuiEdlManager() {
    setName("EDL Manager");
}
