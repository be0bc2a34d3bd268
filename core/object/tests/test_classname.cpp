// The class-name registry: parent and equivalence records with their duplicate rule, the
// children lists, the C built-in, the printed tree, and registration from static
// initialisers. Each test uses class names of its own, as the tables live for the process.
#include "ZuiClassName.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both overloads go through ZuiName::getString, so a literal and a text put together from parts
// give names that can be compared with each other.
ZuiName N(const char* s) {
    return ZuiName::getString(s);
}
ZuiName N(const std::string& s) {
    return ZuiName::getString(s.c_str());
}

// Registered while this executable is initialised, after libzucc's own classes.
const ZuiName staticClass = ZuiClassName::registerClassName(N("TcStaticClass"), N("ZuiGrpNode"));

// Classes declared with the class macros, registered while this executable is initialised.
class TcKitNode : public ZuiNode {
public:
    ZUI_NODE_CLASS();
};

class TcKitChild : public TcKitNode {
public:
    ZUI_NODE_CLASS();
};

class TcKitPlug : public ZuiPlug {
public:
    // The constructor fixes the plug's name, type and direction, so the test can write a plain new
    // TcKitPlug.
    TcKitPlug() : ZuiPlug(ZuiName("kit"), IntType, Input) {}
    ZUI_CLASS_NAME();
};

ZUI_DEFINE_NODE_CLASS(TcKitNode, "TcKitNode", ZuiNode);
// The registered name differs from the C++ class name on purpose. TcKitChild must answer
// TcKitChildName, which shows that the text given here counts and not the identifier. The parent
// is given as a C++ class and ends up registered under that class's own name.
ZUI_DEFINE_NODE_CLASS(TcKitChild, "TcKitChildName", TcKitNode);
ZUI_DEFINE_CLASS_NAME(TcKitPlug, "TcKitPlug", ZuiPlug);

// Returns the child names as plain strings in the order findChildren gives them, so that tests can
// compare order as well as content. findChildren appends names made with new that belong to the
// caller, so each is deleted once its text is copied.
std::vector<std::string> childrenOf(const char* cls) {
    ZuiPArray<ZuiName> found;
    ZuiClassName::findChildren(N(cls), found);
    std::vector<std::string> out;
    for (ZuiName* n : found) {
        out.push_back(n->text());
        delete n;
    }
    return out;
}

std::string printed(const char* cls, int indent) {
    testing::internal::CaptureStdout();
    ZuiClassName::printNode(N(cls), indent);
    return testing::internal::GetCapturedStdout();
}

TEST(ClassName, ASecondParentIsReportedAndTheFirstStands) {
    MessageCapture messages;
    int errors = ZuiSys::errorCount();
    // Registering the same pair twice is no duplicate: both calls return the class name and
    // nothing is reported.
    EXPECT_EQ(ZuiClassName::registerClassName(N("DupBlur"), N("DupMonadic")), N("DupBlur"));
    EXPECT_EQ(ZuiClassName::registerClassName(N("DupBlur"), N("DupMonadic")), N("DupBlur"));
    EXPECT_EQ(messages.text(), "");
    EXPECT_EQ(ZuiSys::errorCount(), errors);

    // A different parent is an error, yet the call still returns the class name. A caller can't
    // tell a refusal from the return value, only from the message and the error count.
    EXPECT_EQ(ZuiClassName::registerClassName(N("DupBlur"), N("DupFx")), N("DupBlur"));
    EXPECT_EQ(messages.text(), "internal error: duplicate class name DupBlur\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_EQ(ZuiClassName::findParent(N("DupBlur")), N("DupMonadic"));
    // The refused registration leaves the tree as it was.
    EXPECT_EQ(childrenOf("DupMonadic"), std::vector<std::string>{"DupBlur"});
    EXPECT_TRUE(childrenOf("DupFx").empty());
}

// KidA is registered again after KidB, but the repeat neither adds a second entry nor moves the
// first one. The list therefore reads KidC, KidB, KidA, by first registration.
TEST(ClassName, ChildrenAreListedNewestFirstWithoutDuplicates) {
    ZuiClassName::registerClassName(N("KidA"), N("KidParent"));
    ZuiClassName::registerClassName(N("KidB"), N("KidParent"));
    ZuiClassName::registerClassName(N("KidA"), N("KidParent"));
    ZuiClassName::registerClassName(N("KidC"), N("KidParent"));
    EXPECT_EQ(childrenOf("KidParent"), (std::vector<std::string>{"KidC", "KidB", "KidA"}));
    EXPECT_TRUE(childrenOf("KidA").empty());

    // Appended to what the array holds, each a copy of its own.
    ZuiPArray<ZuiName> found;
    // This name lives on the stack and the array only points to it. The cleanup loop below starts
    // at index 1 for that reason: deleting found[0] would free a local variable.
    ZuiName first = N("already there");
    found.append(&first);
    ZuiClassName::findChildren(N("KidParent"), found);
    ASSERT_EQ(found.getCount(), 4u);
    EXPECT_EQ(found[0], &first);
    EXPECT_EQ(*found[1], N("KidC"));
    EXPECT_NE(found[1], found[2]);
    for (unsigned i = 1; i < found.getCount(); i++) delete found[i];
}

// New values go to the head of the linked list. Adding v1, v2 and v1 again leaves v2 followed by
// v1, because the second v1 is already there.
TEST(ClassName, KeyEntryKeepsOneCopyOfEachValue) {
    KeyMultValueEntry key(N("KeyEntry"));
    key.addValue(N("v1"));
    key.addValue(N("v2"));
    key.addValue(N("v1"));
    ASSERT_NE(key.values, nullptr);
    EXPECT_EQ(key.values->name, N("v2"));
    ASSERT_NE(key.values->next, nullptr);
    EXPECT_EQ(key.values->next->name, N("v1"));
    EXPECT_EQ(key.values->next->next, nullptr);
    // The values are freed by hand, as the entry does not delete them itself. The next pointer is
    // read before the delete, since it lies in the node being freed.
    for (KeyMultValueEntry::Value* v = key.values; v;) {
        KeyMultValueEntry::Value* next = v->next;
        delete v;
        v = next;
    }
}

TEST(ClassName, ManyClassesShareTheBuckets) {
    // Far more classes and parents than buckets: every chain holds several entries, and
    // every parent keeps exactly its own child.
    const int n = 2000;
    // The remainder spreads 2000 classes over 700 parents: parents 0 to 599 get three children
    // each and 600 to 699 get two.
    for (int i = 0; i < n; i++)
        ZuiClassName::registerClassName(N("Chain" + std::to_string(i)),
                                        N("ChainParent" + std::to_string(i % 700)));
    for (int i = 0; i < n; i++)
        ASSERT_EQ(ZuiClassName::findParent(N("Chain" + std::to_string(i))),
                  N("ChainParent" + std::to_string(i % 700)))
            << i;
    for (int p = 0; p < 700; p++) {
        std::vector<std::string> expect;
        // Counting down builds the expected list newest first, as findChildren returns it. For p =
        // 5 that is Chain1405, Chain705, Chain5.
        for (int i = n - 1; i >= 0; i--)
            if (i % 700 == p) expect.push_back("Chain" + std::to_string(i));
        ASSERT_EQ(childrenOf(("ChainParent" + std::to_string(p)).c_str()), expect) << p;
    }
}

TEST(ClassName, Equivalences) {
    MessageCapture messages;
    EXPECT_EQ(ZuiClassName::registerEquivName(N("EqAlias"), N("EqTarget"), N("EqParent")),
              N("EqAlias"));
    EXPECT_EQ(ZuiClassName::findEquiv(N("EqAlias")), N("EqTarget"));
    // The lookup works in one direction only: the alias leads to its target, while the target
    // knows nothing of the alias.
    EXPECT_EQ(ZuiClassName::findEquiv(N("EqTarget")), ZuiName::nullName);
    EXPECT_EQ(childrenOf("EqParent"), std::vector<std::string>{"EqAlias"});
    // An alias is not a parent record.
    EXPECT_EQ(ZuiClassName::findParent(N("EqAlias")), ZuiName::nullName);

    ZuiClassName::registerEquivName(N("EqAlias"), N("EqTarget"), N("EqParent"));
    EXPECT_EQ(messages.text(), "");
    // Here both the target and the parent differ from the first record. The refusal must leave
    // both sides alone, so the old target stays and EqParent2 gains no child.
    ZuiClassName::registerEquivName(N("EqAlias"), N("EqOther"), N("EqParent2"));
    EXPECT_EQ(messages.text(), "internal error: duplicate class name EqAlias\n");
    EXPECT_EQ(ZuiClassName::findEquiv(N("EqAlias")), N("EqTarget"));
    EXPECT_TRUE(childrenOf("EqParent2").empty());
}

// FindParent takes and returns C strings. A null pointer answers an unknown class, a root such as
// ZuiNode, an empty name and a null name alike, so callers can't tell these cases apart.
TEST(ClassName, FindParentBuiltIn) {
    struct Case {
        const char* cls;
        const char* parent; // null: none
    } cases[] = {
        {"NeverRegisteredClass", nullptr},
        {"ZuiNode", nullptr},
        {"ZuiGrpNode", "ZuiNode"},
        {"ZuiNodePlug", "ZuiPlug"},
        {"TcStaticClass", "ZuiGrpNode"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* p = FindParent(c.cls);
        if (c.parent)
            EXPECT_STREQ(p, c.parent) << (c.cls ? c.cls : "(null)");
        else
            EXPECT_EQ(p, nullptr) << (c.cls ? c.cls : "(null)");
    }
    EXPECT_EQ(staticClass, N("TcStaticClass"));
}

// A declared class answers its registered name, is registered under its parent's and makes
// objects of its own class, whatever the type it is reached through.
TEST(ClassName, DeclaredClasses) {
    EXPECT_EQ(ZuiClassName::findParent(N("TcKitNode")), N("ZuiNode"));
    EXPECT_EQ(ZuiClassName::findParent(N("TcKitChildName")), N("TcKitNode"));
    EXPECT_EQ(childrenOf("TcKitNode"), std::vector<std::string>{"TcKitChildName"});
    EXPECT_EQ(ZuiClassName::findParent(N("TcKitPlug")), N("ZuiPlug"));
    EXPECT_EQ(TcKitChild::thisClassName(), N("TcKitChildName"));

    ZuiNode* child = new TcKitChild;
    EXPECT_EQ(child->className(), N("TcKitChildName"));
    // The call goes through a ZuiNode pointer, so the cast below proves that instantiate picks the
    // class of the object and not that of the pointer. The new object belongs to the caller.
    ZuiNode* copy = child->instantiate();
    EXPECT_NE(dynamic_cast<TcKitChild*>(copy), nullptr);
    EXPECT_EQ(copy->className(), N("TcKitChildName"));
    ZuiNode* parent = new TcKitNode;
    ZuiNode* parentCopy = parent->instantiate();
    // The opposite check: a TcKitNode must make a plain TcKitNode, not an object of the derived
    // class.
    EXPECT_EQ(dynamic_cast<TcKitChild*>(parentCopy), nullptr);
    EXPECT_EQ(parentCopy->className(), N("TcKitNode"));
    for (ZuiNode* n : {child, copy, parent, parentCopy}) delete n;

    ZuiPlug* plug = new TcKitPlug;
    EXPECT_EQ(plug->className(), N("TcKitPlug"));
    delete plug;
    // The roots of the library's classes answer theirs too.
    EXPECT_EQ(ZuiNode::thisClassName(), N("ZuiNode"));
    EXPECT_EQ(ZuiPlug::thisClassName(), N("ZuiPlug"));
}

TEST(ClassName, PrintedTree) {
    ZuiClassName::registerClassName(N("PrRoot"), ZuiName::nullName);
    ZuiClassName::registerClassName(N("PrA"), N("PrRoot"));
    ZuiClassName::registerClassName(N("PrB"), N("PrRoot"));
    ZuiClassName::registerClassName(N("PrA1"), N("PrA"));
    ZuiClassName::registerClassName(N("PrA2"), N("PrA"));

    // A plus marks a name that has children, and each level adds two blanks. Siblings come out as
    // PrA, PrB, the reverse of the newest-first order of findChildren.
    EXPECT_EQ(printed("PrRoot", 0), "+PrRoot\n"
                                    "  +PrA\n"
                                    "    PrA1\n"
                                    "    PrA2\n"
                                    "  PrB\n");
    // The indent applies to the top line and the levels add to it: 3 blanks for PrA, then 5 for
    // its children.
    EXPECT_EQ(printed("PrA", 3), "   +PrA\n"
                                 "     PrA1\n"
                                 "     PrA2\n");
    EXPECT_EQ(printed("PrB", 1), " PrB\n");
    // A name that was never registered is printed like a class without children, with no error.
    EXPECT_EQ(printed("PrUnknown", 0), "PrUnknown\n");

    // The library's own root: at the left margin, its children two blanks in, theirs four.
    std::string tree = printed("ZuiNode", 0);
    EXPECT_EQ(tree.compare(0, 9, "+ZuiNode\n"), 0) << tree;
    // Other classes hang under ZuiNode too, so the test looks for single lines and not for the
    // whole text. The second search starts at the group line, so TcStaticClass has to come after
    // it.
    size_t group = tree.find("\n  +ZuiGrpNode\n");
    ASSERT_NE(group, std::string::npos) << tree;
    EXPECT_NE(tree.find("\n    TcStaticClass\n", group), std::string::npos) << tree;
}

// Each class is the other's parent, so following children blindly would never end. A name met
// again below itself is printed once more, with its plus, but its children are not followed. CyA
// thus gives three lines and CySelf two.
TEST(ClassName, PrintedTreeEndsOnACycle) {
    ZuiClassName::registerClassName(N("CyA"), N("CyB"));
    ZuiClassName::registerClassName(N("CyB"), N("CyA"));
    ZuiClassName::registerClassName(N("CySelf"), N("CySelf"));
    EXPECT_EQ(printed("CyA", 0), "+CyA\n  +CyB\n    +CyA\n");
    EXPECT_EQ(printed("CySelf", 0), "+CySelf\n  +CySelf\n");
}

} // namespace
