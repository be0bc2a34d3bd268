// Plug types: the plug kinds other than the five basic value types (image plugs, rectangle
// plugs, vertex plugs) are pointer plugs of their own classes. Each such kind registers a
// ZuiPlugType, by a static object of its library, so that the script language knows the kind
// by name: its script type is defined in the global scope under the plug type's name, and
// findType answers the script type of any plug.
//
// Registration is lazy: a new plug type waits in a pending list until the next look-up
// initialises it, so plug types of libraries loaded later are picked up.
#pragma once

#include "ZuiName.h"
#include "ZuiType.h"

class ZuiNode;
class ZuiPlug;

class ZuiPlugType {
public:
    // Records the name and waits, at the head of the pending list, for the next look-up.
    explicit ZuiPlugType(const ZuiName& name);
    virtual ~ZuiPlugType();
    ZuiPlugType(const ZuiPlugType&) = delete;
    ZuiPlugType& operator=(const ZuiPlugType&) = delete;

    // A node suited to the kind.
    virtual ZuiNode* createNode() = 0;
    // An input plug of the kind.
    virtual ZuiPlug* createPlug(const ZuiName& name) = 0;
    // The kind's script type, built on the first call.
    virtual ZuiType getType() = 0;
    // The class name that plugs of the kind answer from className.
    virtual ZuiName plugClassName() = 0;

    const ZuiName& getName() const { return m_name; }
    // The script type once initialised, the invalid type before.
    const ZuiType& getScriptType() const { return m_type; }

    // Initialises every pending plug type.
    static void initTypes();
    // The script type of the plug kind whose plugs have this class name; the invalid type
    // when there is none.
    static ZuiType findType(const ZuiName& className);
    // The script type of a plug: that of its kind, else a plug of its value type (pointer to
    // void for pointer plugs); const unless the plug is global. The invalid type for null.
    static ZuiType findType(const ZuiPlug* p);

private:
    ZuiName m_name;
    ZuiType m_type;
    ZuiPlugType* m_next;
};
