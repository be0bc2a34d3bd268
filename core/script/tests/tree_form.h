// A compact bracketed form of expression trees, for tests: a node is its text; a node with
// operands is text[left right], a missing operand written _; a list of more than one node
// (a next chain) is {a b c}. a = b = c reads =[a =[b c]].
#pragma once

#include "ZuiExpr.h"

#include <string>

inline std::string treeList(const ZuiExpr* e);

inline std::string treeNode(const ZuiExpr* e) {
    std::string s(e->text.text(), e->text.length());
    if (e->left || e->right) s += "[" + treeList(e->left) + " " + treeList(e->right) + "]";
    return s;
}

inline std::string treeList(const ZuiExpr* e) {
    if (!e) return "_";
    if (!e->next) return treeNode(e);
    std::string s = "{";
    for (const ZuiExpr* n = e; n; n = n->next) {
        if (n != e) s += " ";
        s += treeNode(n);
    }
    return s + "}";
}
