// The parser: expressions by precedence and associativity, statements, declarations and
// whole texts, written as the trees' bracketed form (tree_form.h) worked out from the
// grammar; the parse errors with their exact messages; included files; the definitions
// handed on to the semantic pass; and nesting bounded with one clear error.
#include "TestDir.h"
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"
#include "capture.h"
#include "child_check.h"
#include "tree_form.h"
#include "script_names.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using K = ZuiToken;

// A compiler and a scope of its own; included files leave peers in the scope's ring, which
// go with it.
struct Compilation {
    ZuiScope* scope = new ZuiScope(nullptr, 0);
    std::unique_ptr<ZuiCmplr> compiler{new ZuiCmplr};
    MessageCapture messages;
    int result = 0;

    explicit Compilation(const std::string& text, const char* name = "t") {
        compiler->setSource(N(text), N(name));
        result = compiler->parse(scope, nullptr);
    }
    ~Compilation() {
        compiler.reset();
        // The scope keeps the scopes of the texts it included.
        delete scope;
    }
    ZuiExpr* list() const { return compiler->getStatements(); }
    std::string form() const { return treeList(list()); }
};

// The tree of a text that parses without a message.
std::string tree(const std::string& text) {
    Compilation c(text);
    EXPECT_EQ(c.result, 0) << text;
    EXPECT_EQ(c.messages.text(), "") << text;
    return c.form();
}

// The messages of a text that fails.
std::string messages(const std::string& text, const char* name = "t") {
    Compilation c(text, name);
    EXPECT_EQ(c.result, -1) << text;
    return c.messages.text();
}

TEST(Parser, ExpressionsByPrecedenceAndAssociativity) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        // Assignments group to the right, every other operator to the left.
        {"a = b = c", "=[a =[b c]]"},
        {"a += b -= c", "+=[a -=[b c]]"},
        {"a - b - c", "-[-[a b] c]"},
        {"x @ y @ z", "@[@[x y] z]"},
        {"x @@ y @ z", "@[@@[x y] z]"},
        // "@" shares the level of the assignments: an assignment takes it whole.
        {"a = b @ c", "=[a @[b c]]"},
        {"x @ y = z", "=[@[x y] z]"},
        {"a ? b : c ? d : e", "?[a :[b ?[c :[d e]]]]"},
        {"a ? b ? c : d : e", "?[a :[?[b :[c d]] e]]"},
        {"a = b ? c : d", "=[a ?[b :[c d]]]"},
        {"a, b = c, d", ",[,[a =[b c]] d]"},
        {"a + b * c - d / e % f", "-[+[a *[b c]] %[/[d e] f]]"},
        {"a << b + c < d == e & f ^ g | h && i || j",
         "||[&&[|[^[&[==[<[<<[a +[b c]] d] e] f] g] h] i] j]"},
        {"a && b || c && d", "||[&&[a b] &&[c d]]"},
        {"a * (b + c)", "*[a ([_ {+[b c] )}]]"},
        // "<-" is never read: a<-b compares with minus b.
        {"a<-b", "<[a -[_ b]]"},
        // Casts against parenthesised primaries.
        {"(int) x", ")[int[_ (] x]"},
        {"(x)", "([_ {x )}]"},
        {"(x) + 1", "+[([_ {x )}] 1]"},
        {"(x) - 1", "-[([_ {x )}] 1]"},
        {"(int) -x", ")[int[_ (] -[_ x]]"},
        {"(int)(float) x", ")[int[_ (] )[float[_ (] x]]"},
        {"(unsigned char * const) p", ")[char[unsigned ([*[const _] _]] p]"},
        {"(int) x + y", "+[)[int[_ (] x] y]"},
        // Prefix operators keep their operand in right, postfix ones in left.
        {"++x", "++[_ x]"},
        {"x++", "++[x _]"},
        {"x++ + ++x", "+[++[x _] ++[_ x]]"},
        {"-x++", "-[_ ++[x _]]"},
        {"!~*&x", "![_ ~[_ *[_ &[_ x]]]]"},
        {"- (x)", "-[_ ([_ {x )}]]"},
        {"sizeof (int)", "sizeof[_ )[int[_ (] _]]"},
        {"sizeof x", "sizeof[_ x]"},
        {"sizeof (x)", "sizeof[_ ([_ {x )}]]"},
        // Calls, indexing, members.
        {"f()", "([f )]"},
        {"f(a)", "([f {a )}]"},
        {"f(a, b)", "([f {,[a b] )}]"},
        {"f(a)(b)", "([([f {a )}] {b )}]"},
        {"a[i][j]", "[[[[a {i ]}] {j ]}]"},
        {"a.b->c", "->[.[a b] c]"},
        {"p->x++", "++[->[p x] _]"},
        {"f(float g = 2, b)", "([f {,[float[_ g[_ =[_ 2]]] b] )}]"},
        // Other primaries.
        {"[1, 2]", "[[_ {,[1 2] ]}]"},
        {"::x + $HOME", "+[::[_ x] $[_ HOME]]"},
        {"{{ a; b }}", "{{[{a b} }}]"},
        {"{{ }}", "{{[_ }}]"},
        {"x = 'c' + \"s\" + 1.5 + 0x1F", "=[x +[+[+['c' \"s\"] 1.5] 0x1F]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST(Parser, Statements) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        // The dangling else goes to the inner if.
        {"if (a) if (b) x = 1; else x = 2;", "if[([_ {a )}] if[([_ {b )}] else[=[x 1] =[x 2]]]]"},
        {"if (a) { x = 1; } else x = 2;", "if[([_ {a )}] else[{[_ =[x 1]] =[x 2]]]"},
        // What follows the condition's ")" is the statement's.
        {"if (p) *p = 0;", "if[([_ {p )}] =[*[_ p] 0]]"},
        {"while (p) (q)++;", "while[([_ {p )}] ++[([_ {q )}] _]]"},
        {"while (i < n) i++;", "while[([_ {<[i n] )}] ++[i _]]"},
        {"do x++; while (x < 3);", "do[++[x _] while[_ ([_ {<[x 3] )}]]]"},
        {"for (i = 0; i < n; i++) x += i;", "for[{=[i 0] ;[<[i n] ++[i _]]} +=[x i]]"},
        {"for (;;) ;", "for[{; ;} ;]"},
        {"for (int i = 0; i < 3; ) f(i);", "for[{int[_ i[_ =[_ 0]]] ;[<[i 3] _]} ([f {i )}]]"},
        {"switch (n) { case 1: break; default: n = 3; }",
         "switch[([_ {n )}] {[_ {case[1 break[_ ;]] default[_ =[n 3]]}]]"},
        {"L: x = 1; goto L;", "{:[{L =[x 1]} _] goto[_ {L ;}]}"},
        {"while (1) { break; continue; }", "while[([_ {1 )}] {[_ {break[_ ;] continue[_ ;]}]]"},
        {"return;", "return[_ ;]"},
        {"return a + b;", "return[_ {+[a b] ;}]"},
        {";", ";"},
        {"; ;", "{; ;}"},
        {"{ a; { b } }", "{[_ {a {[_ b]}]"},
        // A label is an identifier followed by ":"; any other identifier starts an
        // expression.
        {"a : b; a - b;", "{:[{a b} _] -[a b]}"},
        // The last statement before "}", "}}" or the end needs no ";".
        {"a = 1", "=[a 1]"},
        {"{ a = 1 }", "{[_ =[a 1]]"},
        {"x = {{ a = 1 }}", "=[x {{[=[a 1] }}]]"},
        {"a; b; c", "{a b c}"},
        {"", "_"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST(Parser, Declarations) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        // b's dimensions: the last first; each "[" node's right is its size.
        {"int a = 1, b[2][3], *c;", "int[_ {a[_ =[_ 1]] b[[[[[_ 2] 3] _] c[* _]}]"},
        {"int * const p, **q;", "int[_ {p[*[const _] _] q[*[* _] _]}]"},
        {"unsigned char c;", "char[unsigned c]"},
        {"const volatile int v;", "int[volatile[const _] v]"},
        {"int a[];", "int[_ a[[ _]]"},
        {"static int x;", "static[_ int[_ x]]"},
        {"register float r = 1, s;", "register[_ float[_ {r[_ =[_ 1]] s}]]"},
        {"typedef int T;", "typedef[_ int[_ T]]"},
        {"string s = \"a\";", "string[_ s[_ =[_ \"a\"]]]"},
        {"int;", "int"},
        // The initial value stops before "@", "@@", assignments and commas.
        {"float x = a + b, y;", "float[_ {x[_ =[_ +[a b]]] y}]"},
        {"struct S { int a; float b; } s;", "struct[S[_ {int[_ a] float[_ b] }}] s]"},
        {"struct S { int a; } s; struct S t;", "{struct[S[_ {int[_ a] }}] s] S[struct t]}"},
        {"union U { int i; float f; };", "union[U[_ {int[_ i] float[_ f] }}] _]"},
        {"curve c = 2;", "curve[_ c[_ =[_ 2]]]"},
        // Function declarations and their argument lists.
        {"int f();", "int[_ f[_ ([_ void]]]"},
        {"int f(int a,);", "int[_ f[_ ([_ int[_ a]]]]"},
        {"float f(float a, ....);", "float[_ f[_ ([_ {float[_ a] ....}]]]"},
        {"float f(float a = 1.0, ...);", "float[_ f[_ ([_ {float[_ a[_ =[_ 1.0]]] ...}]]]"},
        {"int f(int *, float [3]);", "int[_ f[_ ([_ {int[_ identifier[* _]] "
                                     "float[_ identifier[[[_ 3] _]]}]]]"},
        {"int f(implicit int n, int * implicit m);",
         "int[_ f[_ ([_ {int[implicit n] int[_ m[*[implicit _] _]]}]]]"},
        {"float f(float), g(int);", "float[_ {f[_ ([_ float[_ identifier]]] "
                                    "g[_ ([_ int[_ identifier]]]}]"},
        // Function definitions: the return type at the end of the declarator's marks, the
        // arguments in the body's left.
        {"float f(float x, int y) { return x + y; }",
         "f[float {[([_ {float[_ x] int[_ y]}] return[_ {+[x y] ;}]]]"},
        {"float * g() { }", "g[*[float _] {[([_ void] _]]"},
        {"static int h() { }", "static[_ h[int {[([_ void] _]]]"},
        // Link statements: "C" when no library is named.
        {"extern float g(float);", "extern[C float[_ g[_ ([_ float[_ identifier]]]]]"},
        {"extern \"libm.so\" { float f(float x = 1.0, ...); }",
         "extern[\"libm.so\" {[_ float[_ f[_ ([_ {float[_ x[_ =[_ 1.0]]] ...}]]]]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree(c.text), c.tree) << c.text;
}

TEST(Parser, NamesOfTypesInTheScopeAreTypeWords) {
    // A type named in the scope or above starts declarations and casts; any other name is
    // an expression.
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"T x;", "T[_ x]"},
        {"T * p = 0;", "T[_ p[* =[_ 0]]]"},
        {"(T) y", ")[T[_ (] y]"},
        {"(U)", "([_ {U )}]"},
        {"(U) - y", "-[([_ {U )}] y]"},
        {"f(T t = 1)", "([f {T[_ t[_ =[_ 1]]] )}]"},
        {"int A::x;", "::[A[int _] x]"},
    };
    for (const Case& c : cases) {
        ZuiScope* outer = new ZuiScope(nullptr, 0);
        outer->defType(N("T"), ZuiType::getType(K::Float));
        ZuiScope* scope = new ZuiScope(outer, 0);
        {
            MessageCapture messages;
            ZuiCmplr compiler;
            compiler.setSource(N(c.text), N("t"));
            EXPECT_EQ(compiler.parse(scope, nullptr), 0) << c.text;
            EXPECT_EQ(treeList(compiler.getStatements()), c.tree) << c.text;
            EXPECT_EQ(messages.text(), "") << c.text;
        }
        delete scope;
        delete outer;
    }
}

TEST(Parser, DeclaratorChainsAsBuilt) {
    Compilation c("int a = 1, b[2][3], *c;");
    ZuiExpr* t = c.list();
    ASSERT_EQ(t->id, K::Int);
    EXPECT_TRUE(t->flags & ZuiExpr::TypeExpr);
    ZuiExpr* a = t->right;
    ZuiExpr* b = a->next;
    ZuiExpr* p = b->next;
    EXPECT_EQ(S(a->text), "a");
    EXPECT_EQ(a->right->id, K::Assign);
    EXPECT_EQ(S(a->right->right->text), "1");
    ASSERT_EQ(b->left->id, K::LBracket);
    EXPECT_EQ(S(b->left->right->text), "3");
    ASSERT_EQ(b->left->left->id, K::LBracket);
    EXPECT_EQ(S(b->left->left->right->text), "2");
    EXPECT_EQ(b->left->left->left, nullptr);
    EXPECT_EQ(p->left->id, K::Star);
    EXPECT_EQ(p->next, nullptr);
}

// An error located at a line and column of a one-line text "t", without tabs: the message,
// the line, and the marker under the column (two blanks, then column - 1).
std::string at(unsigned line, unsigned column, const std::string& message,
               const std::string& sourceLine) {
    return "error: t, line " + std::to_string(line) + ": " + message + "\n  " + sourceLine + "\n" +
           std::string(column + 1, ' ') + "^\n";
}

TEST(Parser, ErrorMessages) {
    struct Case {
        std::string text, messages;
    } cases[] = {
        {"else x;",
         at(1, 1, "else without if", "else x;") + at(1, 6, "expected a statement", "else x;")},
        // A missing token: reported just after the token before, then skipped to.
        {"f(a", at(1, 4, "expected a )", "f(a")},
        {"f(a; b) + 1;", at(1, 4, "expected a )", "f(a; b) + 1;")},
        {"float x = a @ b;", at(1, 12, "expected a ;", "float x = a @ b;")},
        {"x. 1;", at(1, 3, "expected an identifier", "x. 1;")},
        {"a = 1 b = 2", at(1, 6, "missing ;", "a = 1 b = 2")},
        // Just after a literal that spans lines.
        {"a = \"x\ny\" b", at(2, 3, "missing ;", "y\" b")},
        {"x = ;", at(1, 4, "expected an expression after =", "x = ;")},
        {"x = (int);", at(1, 10, "cast expression has no operand", "x = (int);")},
        {"int x = ;", at(1, 9, "missing initializer", "int x = ;")},
        {"int f(int a, 5);", at(1, 14, "argument declaration expected", "int f(int a, 5);") +
                                 at(1, 13, "expected a )", "int f(int a, 5);")},
        {"while (1) x = 1; break; continue;",
         at(1, 18, "break outside of loop", "while (1) x = 1; break; continue;") +
             at(1, 25, "continue outside of loop", "while (1) x = 1; break; continue;")},
        {"switch (a) { while (1) { case 1: ; } }",
         at(1, 31, "case outside of a switch statement", "switch (a) { while (1) { case 1: ; } }")},
        {"case : x;", at(1, 6, "case outside of a switch statement", "case : x;") +
                          at(1, 6, "missing constant expression after case", "case : x;")},
        {"while (1) }", at(1, 11, "missing statement", "while (1) }") +
                            at(1, 11, "expected a statement", "while (1) }")},
        {"struct S { };", at(1, 12, "empty declaration", "struct S { };")},
        {"struct S { int a; }; struct S { int b; };",
         at(1, 29, "type struct S already defined", "struct S { int a; }; struct S { int b; };")},
        // At the end of the text only the first fault is reported.
        {"struct S { struct", at(1, 18, "expected an identifier", "struct S { struct")},
        {"if (f(a +", at(1, 10, "expected an expression after +", "if (f(a +")},
        {"int f( { }", at(1, 7, "expected a )", "int f( { }")},
        // The bare word include starts an included file that never ends.
        {"include\nx = 1;", at(2, 7, "expected an end of include", "x = 1;")},
        // Errors of the lexer count too.
        {"a = 0x;", at(1, 5, "invalid hex constant", "a = 0x;")},
    };
    for (const Case& c : cases) EXPECT_EQ(messages(c.text), c.messages) << c.text;
}

TEST(Parser, MessagesShowTheSourceLineWithItsTabsExpanded) {
    std::string text;
    for (int i = 0; i < 11; i++) text += "x = 1;\n";
    text += "\ty = 2; )\nz = 3;\n";
    EXPECT_EQ(messages(text, "/scripts/shots/c.orv"),
              "error: c.orv, line 12: expected a statement\n"
              "          y = 2; )\n"
              "                 ^\n");
}

TEST(Parser, LoopsAndSwitchesThatTheParserAccepts) {
    // break and continue inside a switch outside any loop, default outside any switch.
    for (const char* text :
         {"switch (a) { case 1: break; }", "switch (a) { continue; }", "default: x = 1;",
          "do { if (a) break; } while (b);", "for (;;) { switch (a) { case 1: continue; } }"}) {
        Compilation c(text);
        EXPECT_EQ(c.result, 0) << text;
        EXPECT_EQ(c.messages.text(), "") << text;
    }
}

TEST(Parser, LabelsAreDefinedWithTheirStatements) {
    Compilation c("L: x = 1;\nM: ;");
    ASSERT_EQ(c.result, 0);
    ZuiSymbol* l = c.scope->find(N("L"), ZuiScope::Labels, 1, nullptr);
    ZuiSymbol* m = c.scope->find(N("M"), ZuiScope::Labels, 1, nullptr);
    ASSERT_TRUE(l && m);
    EXPECT_EQ(l->getExpr(), c.list()->left->next);
    EXPECT_EQ(treeList(l->getExpr()), "=[x 1]");
    EXPECT_EQ(m->getExpr()->id, K::Semicolon);

    Compilation twice("L: a; L: b;");
    EXPECT_EQ(twice.result, -1);
    EXPECT_EQ(twice.messages.text(), "error: t, line 1: label L already defined in t, line 1: \n"
                                     "  L: a; L: b;\n        ^\n");
    ZuiSymbol* first = twice.scope->find(N("L"), ZuiScope::Labels, 1, nullptr);
    EXPECT_EQ(S(first->getExpr()->text), "a");
}

TEST(Parser, ScopesOfBlocksFunctionsAndStructs) {
    Compilation c("x = {{ y = 1 }};\n{ z; }\nfloat f() { w; }\nstruct S { int a; } s;");
    ASSERT_EQ(c.result, 0);
    ZuiExpr* x = c.list();
    ZuiExpr* block = x->next;
    ZuiExpr* f = block->next;
    ZuiExpr* s = f->next;
    ASSERT_TRUE(x->right->scope);
    EXPECT_EQ(x->right->scope->getParent(), c.scope);
    ASSERT_TRUE(block->scope);
    EXPECT_EQ(block->scope->getParent(), c.scope);
    // A function's body is nested in the scope of its arguments, nested in the scope of
    // the definition.
    ASSERT_TRUE(f->right->scope);
    ASSERT_TRUE(f->right->left->scope);
    EXPECT_EQ(f->right->scope->getParent(), f->right->left->scope);
    EXPECT_EQ(f->right->left->scope->getParent(), c.scope);
    // The tag names a struct type of the scope, whose members have a scope named after it;
    // the members are its fields as soon as the body is read.
    const ZuiType* t = c.scope->findType(N("S"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isStruct());
    EXPECT_EQ(t->getSize(), 4u);
    EXPECT_TRUE(t->findField(ZuiToken(K::Identifier, ZuiSrc(), N("a")), ZuiType::Silent, nullptr));
    ASSERT_TRUE(t->getScope());
    EXPECT_EQ(S(t->getScope()->getName()).substr(S(t->getScope()->getName()).rfind(':') + 1), "S");
    EXPECT_EQ(s->left->symbol, t->getSymbol());
    // The scope of the parse is current again.
    EXPECT_EQ(c.compiler->getScope(), c.scope);
}

TEST(Parser, DefinitionsAreInstalledWhereTheyAreMade) {
    Compilation c("typedef int T;\nT t;\nfloat f(float x) { return x; }\n"
                  "extern \"lib.so\" { int g() { } }\n{ static int h() { } }");
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.messages.text(), "");
    ZuiExpr* list = c.list();
    // The typedef name is a type of the text after it: "T t;" is a declaration.
    const ZuiType* t = c.scope->findType(N("T"));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, ZuiType::getType(K::Int));
    EXPECT_EQ(c.form(), "{typedef[_ int[_ T]] T[_ t] f[float {[([_ float[_ x]] "
                        "return[_ {x ;}]]] extern[\"lib.so\" {[_ g[int {[([_ void] _]]]] "
                        "{[_ static[_ h[int {[([_ void] _]]]]}");
    // Functions are known to the text after them, with their types and libraries.
    ZuiSymbol* f = c.scope->find(N("f"), ZuiScope::Functions, 1, nullptr);
    ASSERT_TRUE(f);
    ZuiExpr* fDef = list->next->next;
    EXPECT_EQ(f->getExpr(), fDef);
    EXPECT_EQ(fDef->symbol, f);
    EXPECT_EQ(f->type.getBase(), ZuiType::getType(K::Float));
    EXPECT_EQ(f->type.getNbArg(), 1);
    EXPECT_TRUE(f->linkName.isNull());
    // The body sees the arguments: its scope is nested in theirs.
    ZuiExpr* body = fDef->right;
    ASSERT_TRUE(body->left->scope);
    EXPECT_EQ(body->scope->getParent(), body->left->scope);
    EXPECT_EQ(body->left->scope->getParent(), c.scope);
    ZuiSymbol* g = c.scope->find(N("g"), ZuiScope::Functions, 1, nullptr);
    ASSERT_TRUE(g);
    EXPECT_EQ(S(g->linkName), "lib.so");
    // A definition in a block belongs to the block.
    ZuiScope* block = list->next->next->next->next->scope;
    EXPECT_TRUE(block->find(N("h"), ZuiScope::Functions, 1, nullptr));
    EXPECT_FALSE(c.scope->find(N("h"), ZuiScope::Functions, 1, nullptr));
}

TEST(Parser, AFunctionDefinitionStandsAlone) {
    Compilation c("int a, f() { }");
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.messages.text(), "error: t, line 1: a function definition must be declared alone\n"
                                 "  int a, f() { }\n         ^\n");
    EXPECT_EQ(c.form(), "f[int {[([_ void] _]]");
}

TEST(Parser, CallArgumentsAsLists) {
    struct Case {
        const char* call;
        const char* list;
        unsigned released; // "," and ")" nodes
    } cases[] = {
        {"f(a, b, c)", "{a b c}", 3},
        {"f((a, b), c)", "{([_ {,[a b] )}] c}", 2},
        {"f(a = 1, g(x, y))", "{=[a 1] ([g {,[x y] )}]}", 2},
        {"f(a)", "a", 1},
        {"f()", ")", 0},
    };
    for (const Case& c : cases) {
        Compilation p(c.call);
        ZuiExpr* call = p.list();
        ASSERT_EQ(call->id, K::LParen);
        unsigned before = ZuiExpr::nAlloc();
        ZuiExpr* args = ZuiCmplr::cExprToArgList(call->right);
        call->right = args;
        EXPECT_EQ(treeList(args), c.list) << c.call;
        EXPECT_EQ(before - ZuiExpr::nAlloc(), c.released) << c.call;
    }
    EXPECT_EQ(ZuiCmplr::cExprToArgList(nullptr), nullptr);
}

TEST(Parser, NestingIsBounded) {
    auto nested = [](int n, const std::string& open, const std::string& inner,
                     const std::string& close) {
        std::string s;
        for (int i = 0; i < n; i++) s += open;
        s += inner;
        for (int i = 0; i < n; i++) s += close;
        return s;
    };
    // Well within the bound.
    for (const std::string& text :
         {nested(200, "(", "x", ")"), nested(200, "(a + ", "x", ")"), nested(200, "{", "x;", "}"),
          nested(200, "- ", "x", ""), nested(200, "a = ", "x", ""),
          nested(200, "a ? b : ", "x", ""), nested(100, "if (a) ", "x;", ""),
          nested(100, "{{", "x", "}}")}) {
        Compilation c(text);
        EXPECT_EQ(c.result, 0) << text.substr(0, 20);
        EXPECT_EQ(c.messages.text(), "") << text.substr(0, 20);
    }
    // Beyond it, however deep the text goes: one error, and the rest is not parsed.
    const int deep = 100000;
    std::string structs;
    for (int i = 0; i < deep; i++) structs += "struct S" + std::to_string(i) + " { ";
    structs += "int x;";
    for (int i = 0; i < deep; i++) structs += " } a;";
    for (const std::string& text :
         {nested(deep, "(", "x", ")"), nested(deep, "{", "x;", "}"), nested(deep, "- ", "x", ""),
          nested(deep, "++", "x", ""), nested(deep, "sizeof ", "x", ""),
          nested(deep, "(int)", "x", ""), nested(deep, "if (a) ", "x;", ""),
          nested(deep, "{{", "x", "}}"), structs, nested(deep, "f(", "x", ")"),
          nested(deep, "a[", "x", "]"), nested(deep, "x = ", "x", ""),
          nested(deep, "a ? ", "b", " : c"), nested(deep, "a ? b : ", "c", ""),
          nested(deep, "while (a) ", "x;", ""), nested(deep, "L: ", "x;", "")}) {
        Compilation c(text);
        EXPECT_EQ(c.result, -1) << text.substr(0, 20);
        const std::string m = c.messages.text();
        EXPECT_EQ(m.substr(0, m.find('\n')), "error: t, line 1: nesting deeper than 256 levels")
            << text.substr(0, 20);
        EXPECT_EQ(m.find("error", 1), std::string::npos) << text.substr(0, 20);
        EXPECT_EQ(c.compiler->getErrors(), 1u);
    }
}

TEST(Parser, LongListsAndChainsNeedNoNesting) {
    std::string chain = "a", args = "f(a", decl = "int f(int a0";
    for (int i = 0; i < 100000; i++) chain += "-a";
    for (int i = 0; i < 50000; i++) args += ",a";
    for (int i = 1; i < 20000; i++) decl += ", int a" + std::to_string(i);
    args += ")";
    decl += ");";
    std::string statements;
    for (int i = 0; i < 50000; i++) statements += "x;";
    // The start-up code keeps what it compiled: it runs before the counts are taken.
    ZuiCmplr::initialize();
    for (const std::string& text : {chain, args, decl, statements}) {
        unsigned before = ZuiExpr::nAlloc();
        {
            Compilation c(text);
            EXPECT_EQ(c.result, 0) << text.substr(0, 20);
            EXPECT_EQ(c.messages.text(), "") << text.substr(0, 20);
        }
        EXPECT_EQ(ZuiExpr::nAlloc(), before);
    }
}

TEST(Parser, CommentsAndOtherHashLinesAreSkipped) {
    EXPECT_EQ(tree("#define X 1\n# whatever \\\n continued\nx /* c */ = // d\n 1 \x01;"), "=[x 1]");
}

class Includes : public ::testing::Test {
protected:
    TestDir dir;
    std::string path(const char* name) { return dir / name; }
};

TEST_F(Includes, AnIncludedFileIsOneStatementInAPeerScopeAndIsReadOnce) {
    writeFile(path("x.h"), "int y;\nz = 3;\n");
    const std::string line = "#include \"" + path("x.h") + "\"";
    Compilation c("a = 1;\n" + line + "\n#include <" + path("x.h") + ">\nb = 2;");
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.messages.text(), "");
    ZuiExpr* a = c.list();
    ZuiExpr* inc = a->next;
    ASSERT_TRUE(inc);
    ASSERT_EQ(inc->id, K::Include);
    EXPECT_EQ(S(inc->text), line);
    EXPECT_EQ(treeList(inc->right), "{int[_ y] =[z 3]}");
    EXPECT_EQ(treeList(inc->next), "=[b 2]");
    EXPECT_EQ(inc->next->src.line, 4u);
    // The include's scope is a peer of the including scope, marked as included text, and
    // the node does not own it.
    ASSERT_TRUE(inc->scope);
    EXPECT_NE(inc->scope, c.scope);
    EXPECT_EQ(inc->scope->getRing(), c.scope);
    EXPECT_EQ(c.scope->getRing(), inc->scope);
    EXPECT_TRUE(inc->scope->getFlags() & ZuiScope::IncludeText);
    EXPECT_TRUE(inc->flags & ZuiExpr::KeepScope);
    EXPECT_EQ(c.compiler->getScope(), c.scope);
    // The record of the including scope lists the file once, as written.
    ZuiSymbol* record = c.scope->find(ZuiScope::includeName, ZuiScope::Variables, 1, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(*static_cast<const char**>(record->value.ptr)), path("x.h") + ";");
    EXPECT_TRUE(
        c.scope->find(N("#include <" + path("x.h") + ">"), ZuiScope::Variables, 1, nullptr));
}

TEST_F(Includes, ErrorsOfNestedIncludesCountForTheIncludingText) {
    writeFile(path("outer.h"), "int o;\n#include \"" + path("inner.h") + "\"\np = 1;\n");
    writeFile(path("inner.h"), "int i;\nq = 0x;\n");
    Compilation c("#include \"" + path("outer.h") + "\"\nr = 2;", "/x/main.orv");
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.compiler->getErrors(), 1u);
    EXPECT_EQ(c.messages.text(), "error: inner.h, line 2: invalid hex constant\n  q = 0x;\n"
                                 "      ^\n");
    ZuiExpr* outer = c.list();
    ASSERT_EQ(outer->id, K::Include);
    ZuiExpr* inner = outer->right->next;
    ASSERT_EQ(inner->id, K::Include);
    EXPECT_EQ(treeList(inner->right), "{int[_ i] =[q 0x]}");
    EXPECT_EQ(treeList(inner->next), "=[p 1]");
    EXPECT_EQ(treeList(outer->next), "=[r 2]");
    EXPECT_EQ(S(outer->next->src.file), "/x/main.orv");
    // The inner include's scope is a peer of the outer one's, which is the including
    // scope's.
    EXPECT_EQ(inner->scope->getRing(), c.scope);
    EXPECT_EQ(outer->scope->getRing(), inner->scope);
    // Messages located in the files that ended still print their lines.
    ZuiSys::error("%LWlate\n", &inner->right->src);
    EXPECT_EQ(c.compiler->getWarnings(), 1u);
    EXPECT_NE(c.messages.text().find("warning: inner.h, line 1: late\n  int i;\n  ^\n"),
              std::string::npos);
}

// The scope that includes keeps the included texts' scopes, nested ones too, also when an
// included text fails to parse: clearing it (or deleting it) frees them all.
TEST_F(Includes, IncludedScopesGoWithTheScopeThatIncludes) {
    writeFile(path("outer.h"), "int o;\n#include \"" + path("inner.h") + "\"\n");
    writeFile(path("inner.h"), "int i;\nq = (;\n");
    writeFile(path("good.h"), "int g;\n");
    for (const char* file : {"good.h", "outer.h"}) {
        Compilation c("#include \"" + path(file) + "\"\nr = 2;");
        ASSERT_NE(c.scope->getRing(), c.scope) << file;
        c.compiler.reset();
        c.scope->clear();
        EXPECT_EQ(c.scope->getRing(), c.scope) << file;
    }
}

TEST_F(Includes, FaultyIncludeLines) {
    struct Case {
        std::string text, messages;
    } cases[] = {
        {"#include \"/nonexistent/q.h\"\nx;",
         "error: t, line 1: unable to open file /nonexistent/q.h\n"
         "  #include \"/nonexistent/q.h\"\n  ^\n"},
        {"#include <x.h\nx;", "error: t, line 1: missing >\n  #include <x.h\n               ^\n"},
        {"#include \"x.h\nx;",
         "error: t, line 1: missing \"\n  #include \"x.h\n               ^\n"},
        {"#include x.h\nx;", "error: t, line 1: missing >\n  #include x.h\n              ^\n"},
        // A directory or a device is no file to include.
        {"#include </dev/null>\nx;",
         "error: t, line 1: unable to open file /dev/null\n  #include </dev/null>\n  ^\n"},
        {"#include <" + dir.path() + ">\nx;", "error: t, line 1: unable to open file " +
                                                  dir.path() + "\n  #include <" + dir.path() +
                                                  ">\n  ^\n"},
    };
    for (const Case& c : cases) {
        Compilation p(c.text);
        EXPECT_EQ(p.result, -1) << c.text;
        EXPECT_EQ(p.messages.text(), c.messages) << c.text;
        EXPECT_EQ(p.form(), "x") << c.text;
    }
}

// The include path is computed once per process, from the environment of its first use: the
// child sets it before any compilation (child_check.h).
void relativeNamesAlongThePath(const std::string& lib, const std::string& work) {
    // The installation's include directory stays on the path for the start-up code.
    const std::string path = lib + ":" + lib + ";" + ZU_IMAGE_INCLUDE;
    CHILD_CHECK(setenv("ZU_INCLUDE_PATH", path.c_str(), 1) == 0, "setenv");
    const std::string includePath = S(ZuiCmplr::getIncludePath());
    CHILD_CHECK(chdir(work.c_str()) == 0, "chdir");
    {
        Compilation c("#include <rel.h>\n#include \"here.h\"\nx;");
        CHILD_CHECK(c.messages.text() == "error: t, line 2: unable to open file here.h\n"
                                         "  #include \"here.h\"\n  ^\n",
                    "the messages: " << c.messages.text());
        CHILD_CHECK(c.list() && c.list()->id == K::Include, "an include first");
        CHILD_CHECK(treeList(c.list()->right) == "fromPath",
                    "the included text: " << treeList(c.list()->right));
    }
    // Each directory once.
    const std::string tail = lib.substr(lib.rfind('/'));
    size_t first = includePath.find(tail + ";");
    CHILD_CHECK(first != std::string::npos, "the folder on the path: " << includePath);
    CHILD_CHECK(includePath.find(tail + ";", first + 1) == std::string::npos,
                "the folder once: " << includePath);
    exit(0);
}

TEST_F(Includes, RelativeNamesAreFoundAlongTheIncludePathOnly) {
    const std::string lib = path("lib"), work = path("work");
    ASSERT_EQ(mkdir(lib.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    writeFile(lib + "/rel.h", "fromPath;");
    writeFile(work + "/here.h", "fromWorkingDirectory;");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(relativeNamesAlongThePath(lib, work), ::testing::ExitedWithCode(0), "");
}

} // namespace
