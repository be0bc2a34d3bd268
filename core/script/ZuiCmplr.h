// ZuiCmplr is the compiler of the script language. It is its own lexer (ZuiLex): the text,
// the current token and the error and warning counts are the lexer's.
//
// Its work is split by job, one source file each:
// - ZuiCmplr.cpp, the driver: the token reader of the parsers (comments skipped, "#include"
//   lines opening nested sources in scopes of their own) and parse(), which hands the tree
//   of a whole text on to the semantic pass;
// - ZuiParser.cpp, the parser: expressions by precedence, type specifiers, declarations
//   and statements, into the trees described below; typedef names, struct members and
//   function definitions are installed as they are read (through ZuiDeclare.cpp), since
//   later text depends on them;
// - the semantic pass, which types the trees and binds their names for the code generator:
//   ZuiSemantic.cpp (the walk: identifiers, assignments, members, blocks and statements),
//   ZuiTyping.cpp (operator typing and the conversion nodes), ZuiDeclare.cpp (type
//   specifiers and declarations), ZuiCallCheck.cpp (calls and binding by name) and
//   ZuiSubstitute.cpp (the text kept by plugs, with the script's variables spliced in);
// - ZuiSimplify.cpp and ZuiCodegen.cpp, the code generator, which reshape checked trees with
//   the helpers of ZuiExprEdit.h;
// - ZuiExecute.cpp, compile-and-run: execute() takes a whole text through every pass and
//   evaluates it, and initialize() runs the start-up code.
//
// Tree shapes (fields of ZuiExpr; "e" is an expression, "(e)" the "(" node of a
// parenthesised one, "s" a statement):
//   "(" e ")" and "[" e "]"       "(" / "[" node, right e with the closing-mark node appended
//                                 to e's next chain
//   "::" name, "$" name           the operator, right the identifier
//   "{{" statements "}}"          "{{", owning a scope; left the statements, right "}}"
//   f "(" args ")"                "(", left f, right the arguments (one comma expression)
//                                 with ")" appended, or a lone ")" for none
//   e "[" i "]"                   "[", left e, right i with "]" appended, or a lone "]"
//   e "." name, e "->" name       the operator, left e, right the identifier
//   e "++", e "--"                the operator, left e
//   prefix op e                   the operator, right e (also sizeof, alignof, typeof, whose
//                                 right may be a cast node without operand)
//   "(" type marks ")" e          ")", left the type chain, right e; the chain's head has
//                                 the "(" node as its right, standing as the declarator of
//                                 the cast: its left holds the "*", "const" and "volatile"
//                                 marks as a declarator's
//   a op b                        the operator, left a, right b; a "?" b ":" c is "?" with
//                                 left a and right a ":" node (left b, right c)
//   type chain                    type words linked through left, the last read at the head,
//                                 which carries the type-expression flag. "struct" or
//                                 "union" naming a type: the tag's identifier node, left the
//                                 keyword's node. Defining one: the keyword's node, left the
//                                 tag's node (whose left continues the chain) and the tag's
//                                 right the member declarations with a "}" node appended
//   statement list                the statements linked through next
//   e ";"                         e;  ";" alone: a ";" node
//   "{" list "}"                  "{", right the list, owning a scope (none for the block of
//                                 an extern)
//   "if" (e) s [ "else" s2 ]      "if", left (e), right s or an "else" node (left s, right s2)
//   "while"/"switch" (e) s        the keyword, left (e), right s
//   "do" s "while" (e) ";"        "do", left s, right a "while" node whose right is (e)
//   "for" (init cond; incr) s     "for", left init (a declaration or expression statement)
//                                 whose next is a ";" node (left cond, right incr), right s
//   "break"/"continue" ";"        the keyword, right a ";" node
//   "goto" name ";"               "goto", right the identifier, whose next is a ";" node
//   "return" [e] ";"              "return", right e with a ";" node at the end of its list,
//                                 or the ";" node alone
//   name ":" s                    ":", left the label's identifier, whose next is s
//   "case" e ":" s                "case", left e, right s; "default" ":" s: right s
//   declaration                   the type chain, right the declarators linked through next;
//                                 with a storage class, its keyword node over it (right)
//   declarator                    identifier node (unnamed in argument lists: id
//                                 "identifier", no position), left the marks ("*", "const",
//                                 "volatile", "implicit", first at the head, and in front of
//                                 them one "[" node per dimension, the last first, its right
//                                 the size), right an "=" node (right the value) or, for a
//                                 function, a "(" node whose right is the argument list
//   argument list                 one declaration per argument linked through next, ended
//                                 maybe by "..." or "...."; for none a "void" node (type
//                                 flag, no position)
//   function definition           the declarator; left its marks with the type chain at
//                                 their end; right a "{" node whose left is the "(" node of
//                                 the arguments (owning their scope, the parent of the
//                                 body's) and whose right is the body; for a function
//                                 returning a plug the body is a string constant holding
//                                 its source text (the body of the node it makes)
//   extern ["lib"] decl or block  "extern", left the library's string constant ("C" made
//                                 up when none is written), right the declaration or block
//   included file                 "include", right the file's statements; its scope is the
//                                 include's (not owned)
#pragma once

#include "ZuiArray.h"
#include "ZuiLex.h"
#include "ZuiSys.h"
#include "ZuiType.h"
#include "ZuiUCode.h"
#include "ZuiValue.h"

#include <string>
#include <vector>

class ZuiExpr;
class ZuiPlug;
class ZuiScope;
class ZuiSymbol;

class ZuiCmplr : public ZuiLex {
public:
    // How deep constructs may nest (parentheses, operands of prefix operators and casts,
    // statements, struct bodies). Deeper text is one error, and the rest is not parsed.
    static constexpr int maxNesting = 256;

    // Symbol flags owned by the compiler (ZuiSymbol names the others).
    enum SymbolFlags : unsigned {
        SymCompiled = 0x10,   // a script function whose body has been checked or generated
        SymUsed = 0x20,       // read somewhere
        SymFailed = 0x40,     // a script function whose body counted errors
        SymEnvConst = 0x80,   // the text of an environment variable, read at compile time
        SymExternFunc = 0x200 // an exported C function, bound by name at its first call
    };

    ZuiCmplr();
    ~ZuiCmplr();
    ZuiCmplr(const ZuiCmplr&) = delete;
    ZuiCmplr& operator=(const ZuiCmplr&) = delete;

    // --- The driver (ZuiCmplr.cpp) ---

    // Parses the lexer's text in the scope (the global scope when null) for the plug whose
    // expression it is (null for none) into the statement list: 0, or -1 when errors were
    // counted, those of included files among them. Parsing stops at the first token that
    // starts no statement ("expected a statement").
    int parse(ZuiScope* scope, ZuiPlug* plug);
    // The next token for the parsers: comments and unknown characters skipped, an
    // "#include" line opened as a nested source in a new scope, which the token "include"
    // starts and "end of include" ends.
    int getToken();
    ZuiExpr* getStatements() const { return m_statements; }
    ZuiScope* getScope() const { return m_scope; }
    ZuiPlug* getCompiledPlug() const { return m_compiledPlug; }
    // The constant symbol of a literal token, shared by every text of the process: it lives
    // in the global scope under the literal's text and holds the value (integers widened to
    // the whole cell, sign-extended for the signed types; a float in the first four bytes
    // with the rest zero; a string's decoded, interned text). Messages (overflow, excess
    // characters) are located at the literal.
    ZuiSymbol* defConst(const ZuiToken& literal);
    // The directories searched for included files, each followed by ';': the user files
    // and installation "include" directories, then those of ZU_INCLUDE_PATH, each once, in
    // network form. Computed once.
    static ZuiName getIncludePath();

    // --- Compiling and running whole texts, and the start-up code (ZuiExecute.cpp) ---
    // Compiles the lexer's text in the scope and runs it: parse, semantic pass, conversion
    // of the last statement to the wanted type (none when the type is invalid or void), code
    // generation, evaluation on the default stack. The value of the last statement goes to
    // value. Answers the error count: 0 for success; a text that fails is not run.
    int execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value);
    // The same for a text under a source name, and for a script file.
    int execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value, const ZuiName& text,
                const ZuiName& name);
    int execute(ZuiScope* scope, const ZuiType& type, ZuiValue& value, const char* fileName);
    // The slot of the statement list, for converting its last statement in place.
    ZuiExpr** statementSlot() { return &m_statements; }
    // Runs the start-up code once per process: the prelude header, then every shared
    // library and every header of the "startup" directory of each include directory. A
    // failure ends the process with status 1.
    static void initialize();
    // The start-up text as run (empty until initialize has run).
    static ZuiName getStartupText();
    // The start-up files of one directory, appended in name order: headers (".h", ".H")
    // and shared libraries (".so"); regular files only, hidden entries passed over, and a
    // header whose path an include line cannot carry ('>' or a line break) skipped with a
    // warning naming it. The interface's start-up code scans its directories with it too.
    static void scanStartupDirectory(const char* dir, std::vector<std::string>& headers,
                                     std::vector<std::string>& libraries);

    // --- Code generation (ZuiCodegen.cpp) and simplification (ZuiSimplify.cpp) ---
    // The tree checked by the semantic pass is given its micro-operations in place: every
    // node that runs gets a code, and the tree is reshaped where the interpreter's walk
    // needs it (operands spliced, loads and branches inserted).

    // Modes of generation: the value of a node, the address of a place (a variable's
    // address, a plug), or the operand of unary '&'.
    enum GenMode { ValueMode = 0, AddressMode = 1, AddressOfMode = 2 };
    // The whole statement list (after laying out the frame of the compiler's scope): the
    // error count, -1 when there is nothing to generate.
    int ucode();
    // A list: each node is simplified and generated. popMode 0 keeps the last value, 1
    // keeps none (but the last statement of the compiler's own list), -1 keeps every value.
    int ucode(ZuiExpr** list, int mode, int popMode);
    // The node held by the slot, which may be replaced; discard: its value is not used.
    void ucodeExpr(ZuiExpr** slot, int mode, int discard);
    // Folds constants and removes purely syntactic nodes in the statement held by the slot.
    void simplify(ZuiExpr** slot);
    // A branch node (beq, bne, jmp with their suffix) to whatever expression the field at
    // target holds when the branch is taken.
    ZuiExpr* genBranch(ZuiExpr** target, ZuiUCode code);
    // "expression has no effect" at the node.
    void noEffect(ZuiExpr* e);
    static void makeUNode(ZuiExpr* e, ZuiUCode code);
    // The operation of a binary or unary operator token, -1 for any other token.
    static ZuiUCode idToUCode(ZuiId id);

    // --- The parser (ZuiParser.cpp) ---
    // Each starts at the current token and answers the tree built, or null (having read
    // nothing) when the current token does not start its construct.

    ZuiExpr* stmtlist();
    ZuiExpr* optstatement();
    // One statement; "missing statement" when none starts here.
    ZuiExpr* statement();
    ZuiExpr* preprocess();
    ZuiExpr* linkstatement();
    // mode 0: a declaration statement; 1: one argument of an argument list, or a
    // declaration in expression position.
    ZuiExpr* declaration(int mode);
    ZuiExpr* labeled();
    ZuiExpr* exprstmt();
    // noScope 1: the block gets no scope of its own.
    ZuiExpr* compound(int noScope);
    ZuiExpr* conditional();
    ZuiExpr* iteration();
    ZuiExpr* jump();
    // The argument list after "(", up to but not including ")".
    ZuiExpr* arglist();
    ZuiExpr* initializer();
    // The comma expression of a call's arguments (with the call's ")" after it) as a chain
    // of the arguments in written order; a parenthesised comma expression stays one
    // argument. The "," and ")" nodes are released.
    static ZuiExpr* cExprToArgList(ZuiExpr* arguments);

    ZuiExpr* expression();
    // "(" expression ")": the "(" node.
    ZuiExpr* pexpression();
    // The operators that bind tighter than precedence.
    ZuiExpr* binary(unsigned char precedence);
    ZuiExpr* castexp();
    ZuiExpr* cast();
    ZuiExpr* unary();
    ZuiExpr* postfix();
    ZuiExpr* primary();
    // A type specifier: the type chain.
    ZuiExpr* type();
    // A type word, or an identifier naming a type in the current scope or above.
    bool isType(const ZuiToken& token) const;
    // Demands a token: when it is not current, "expected a/an <token>" just after the
    // previous token and tokens are skipped up to it or the end of input. Answers 1 when it
    // is current now; then, with node given, a node of it is stored there and read past
    // (null is stored at the end of input).
    int skipto(ZuiId id, ZuiExpr** node);
    // Reports a node whose right operand is missing.
    void expect_rhs(ZuiExpr* e);

    // --- The semantic pass (ZuiSemantic.cpp) ---
    // Every expression node gets its type and, where it names something, its symbol; the
    // pass declares what assignments introduce, binds calls, inserts the conversion nodes and
    // reports each fault once. A node that has a type already is left alone, so checking a
    // tree again is harmless.

    // Checks the parsed statement list: the error count (0 on success), -1 without a list.
    int semantic();
    // Checks the node and the nodes of its next chain, in order.
    void semantic(ZuiExpr* list);
    // Checks one node.
    void semcheck(ZuiExpr* e);

    // --- Operator typing and conversions (ZuiTyping.cpp) ---

    // Converts the expression in the slot to the type, hanging a conversion node ("cvt", or
    // "*" reading a plug) over it; explicitCast 1 for a cast written in the text.
    void castto(ZuiExpr** slot, const ZuiType& type, int explicitCast);
    // Converts one of two operands so that both have a common type, which it answers.
    ZuiType promote(ZuiExpr** a, ZuiExpr** b);
    void arithmeticOp(ZuiExpr* e);
    void bitOp(ZuiExpr* e);
    void compareOp(ZuiExpr* e);
    void logicOp(ZuiExpr* e);
    // Checks an expression used as a condition.
    void condOp(ZuiExpr** slot);
    // Unary plus and minus (modifiable 0), "++" and "--" (modifiable 1).
    void unaryOp(ZuiExpr* e, int modifiable);
    void badOpType(const ZuiSrc& at, ZuiId op, const ZuiType& type);

    // --- Declarations (ZuiDeclare.cpp) ---

    // The type named by the chain of type words whose head is given.
    ZuiType gettype(const ZuiExpr* chain);
    // Applies a declaration: with out and typeOnly, only stores the declared type in out;
    // else declares variables, typedef names (typedefs 1) or the fields of the aggregate out;
    // with plugs 1 every declared type becomes a plug.
    void declareOp(ZuiExpr* declaration, ZuiType* out, int typeOnly, int typedefs, int plugs);
    // Installs the function of a definition (its declarator) in scope, with its type.
    void deffunc(ZuiScope* scope, ZuiExpr* function);
    // The function type returning result whose arguments are declared by the chain.
    ZuiType buildFuncType(const ZuiType& result, ZuiSymbol* symbol, ZuiExpr* arguments);

    // --- Calls (ZuiCallCheck.cpp) ---

    void callOp(ZuiExpr* call);
    // A declaration of functions (its declarators followed by an argument list).
    void declareFunctions(ZuiExpr* declaration);

    // --- Value substitution (ZuiSubstitute.cpp) ---

    // Replaces the expression by a string expression that yields, when it runs, the
    // expression's source text with the script's variables replaced by their values; with
    // isString the text starts with ": " (an expression for a string plug).
    void substituteValues(ZuiExpr*& e, int isString);
    // Appends the identifiers of the expression (and its next chain) that name variables
    // whose values substituteValues splices in.
    void findLocalIds(ZuiExpr* e, ZuiPArray<ZuiExpr>* out);

private:
    // Code generation (ZuiCodegen.cpp): one node's generation, and where temporaries of
    // generated code live (the compiler's scope, or, while the body of a script function is
    // generated, a scope that lives as long as that body).
    class CodeGen;
    friend class CodeGen;
    ZuiScope* tmpScope() const;
    // A located error of code generation, counted here when no live text answers for the
    // position (nodes made by the compiler have none).
    template <class... A> void genError(const char* fmt, const ZuiSrc& at, A... args) {
        ZuiSys::error(fmt, &at, args...);
        if (at.file.isNull() || !ZuiLex::find(at.file)) incError(1);
    }
    // Where a condition goes when it is false or true (the address of the expression-pointer
    // field holding the target), and the scope of temporaries of a function body.
    ZuiExpr** m_falseTarget = nullptr;
    ZuiExpr** m_trueTarget = nullptr;
    ZuiScope* m_bodyScope = nullptr;

    // The current token and the one before it, for going back one token.
    struct Mark {
        ZuiToken token;
        ZuiToken last;
    };
    Mark mark() const { return Mark{m_token, m_lastToken}; }
    // Makes the marked token current again; the token read after it comes next.
    void rewind(const Mark& m);
    // A node of the current token, then the next token.
    ZuiExpr* take();
    // Located parse errors; silent once the text was abandoned, and at its end after the
    // first.
    template <class... A> void report(const char* fmt, const ZuiSrc& at, A... args);
    // The tag and body after "struct" or "union" (the keyword's node): the new head of the
    // type chain.
    ZuiExpr* aggregate(ZuiExpr* keyword);
    // Makes a function definition of the declarator id of the declaration t.
    ZuiExpr* define(ZuiExpr* t, ZuiExpr* id, ZuiExpr* body, ZuiScope* scope);
    // Handles an "#include" line (the current token): true when a file was opened and the
    // current token is now "include".
    bool includeLine();
    // Nesting guard of the recursive constructs.
    class Nest;
    bool tooDeep();
    // Located messages of the semantic pass; every error is counted in this compilation,
    // wherever its position lies.
    template <class... A> void located(const char* fmt, const ZuiSrc& at, A... args);
    // Parts of the semantic pass (ZuiSemantic.cpp).
    void identifier(ZuiExpr* e, const ZuiType& assigned, const ZuiType& address);
    void assignOp(ZuiExpr* e, bool compound);
    void memberOp(ZuiExpr* e);
    void connectOp(ZuiExpr* e);
    void keyOp(ZuiExpr* e);
    void timeShiftOp(ZuiExpr* e);
    void listOp(ZuiExpr* e);
    void envOp(ZuiExpr* e);
    void castOp(ZuiExpr* e);
    void blockOp(ZuiExpr* e);
    void inlineBlockOp(ZuiExpr* e);
    void outerScopeOp(ZuiExpr* e);
    void returnOp(ZuiExpr* e);
    void externOp(ZuiExpr* e);
    void declarationOp(ZuiExpr* e);
    void loopOp(ZuiExpr* e);
    // Parts of operator typing (ZuiTyping.cpp).
    void conditionalOp(ZuiExpr* e, ZuiExpr** colonSlot);
    void derefOp(ZuiExpr* e);
    void addressOp(ZuiExpr* e);
    void indexOp(ZuiExpr* e, const ZuiType& assigned);
    void incrementOp(ZuiExpr* e);
    void compoundOp(ZuiExpr* e);
    // Checks the operand in the slot and reads a plug operand's value.
    void valueOperand(ZuiExpr** slot);
    // Parts of the checking of calls (ZuiCallCheck.cpp).
    void checkBody(ZuiSymbol* function, ZuiExpr* definition);
    void callArguments(ZuiExpr* call, const ZuiType& function, const ZuiName& name);
    void argumentDeclarations(ZuiExpr* call, ZuiExpr* declarations);
    // A function definition's parts that the parser leaves to the declaration code.
    void definitionBody(ZuiExpr* function, ZuiExpr* body);

    ZuiExpr* m_statements;
    ZuiScope* m_scope;
    ZuiToken m_lastToken;
    // The declarator of the function whose body is read or checked; its type is the
    // function's type. Null outside function bodies.
    ZuiExpr* m_currentFunction;
    ZuiExpr* m_currentLoop;
    ZuiPlug* m_compiledPlug;
    ZuiName m_linkName;
    int m_paramDepth;
    // The semantic pass's context: the type of the value assigned while the target of an
    // assignment is checked, a pointer type while the operand of "&" is checked (each
    // reaches only the node it is set for), and 1 while the left side of "=" is checked.
    ZuiType m_assignedType;
    ZuiType m_addressType;
    int m_inAssignTarget;
    ZuiVArray m_scopeStack; // scopes current when each open include began, innermost last

    ZuiToken m_pending; // the token after a rewound one
    bool m_hasPending;
    int m_nesting;
    bool m_abandoned;  // nested too deep: the rest of the text is skipped, silently
    bool m_quietAtEnd; // a fault at the end of the text was reported already
};

template <class... A> void ZuiCmplr::report(const char* fmt, const ZuiSrc& at, A... args) {
    if (m_abandoned) return;
    // At the end of the text every construct still open misses its end: only the first
    // of these faults is reported.
    if (m_token.id == ZuiToken::EndOfInput) {
        if (m_quietAtEnd) return;
        m_quietAtEnd = true;
    }
    ZuiSys::error(fmt, &at, args...);
}

template <class... A> void ZuiCmplr::located(const char* fmt, const ZuiSrc& at, A... args) {
    const bool counts = fmt[0] == '%' && fmt[1] == 'L' && (fmt[2] == 'E' || fmt[2] == 'X');
    const unsigned before = getErrors();
    ZuiSys::error(fmt, &at, args...);
    // A position of another text (a default value copied from a prototype, a node made by
    // the pass) counts there, or nowhere: the error belongs to this compilation too.
    if (counts && getErrors() == before) incError(1);
}
