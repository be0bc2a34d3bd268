// Tests of XL calls of functions found by name: the argument letters and the record found,
// quoted and keyed arguments, the implicit first arguments, the argument slots and address
// array of a native routine, the parameter bindings of a user function, and the messages.
#include "XLsymb.h"
#include "xl_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void nop(void*, int, const void*) {}

class XLcalls : public ::testing::Test {
protected:
    void SetUp() override {
        scope.setparent(nullptr); // only what the tests define
        scope.set("x", 2, 0);
        scope.set("v", 1, 0);
        scope.set("v", 2, 1);
        setText("s", "text", 3);
        scope.deffunc("fs", "fs", 3, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("none", "", 2, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("vec", "v", 5, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("quote", "q", 3, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("key", "k", 0, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("withT", "f", 2, 1 | 2, nop, nullptr, nullptr, nullptr);
        scope.deffunc("object", "", 2, 2, nop, nullptr, nullptr, nullptr);
        scope.deffunc("self", "", 2, 8 | 4, nop, "ctx", nullptr, nullptr);
        scope.deffunc("ctx", "f", 2, 4, nop, "ctxvar", nullptr, nullptr);
        scope.deffunc("img", "I", 6, 0, nop, nullptr, nullptr, nullptr);
        scope.deffunc("ptr", "p", 4, 0, nop, nullptr, nullptr, nullptr);
    }
    void setText(const char* name, const char* text, int type) {
        char** slot = scope.ptr_s(name, 1, nullptr);
        std::free(*slot);
        *slot = strdup(text);
        scope.sptr(name, 0)->type = type;
    }
    XLsymb scope;
};

TEST_F(XLcalls, NativeCallsAndTheirArguments) {
    struct {
        const char* text;
        const char* tree;
    } const cases[] = {
        {"fs(x, s)", "call fs(arg_value(float_var x), arg_string(string_var s))"},
        {"FS(1, \"a\",)", "call fs(arg_value(float_const 1), arg_string(string_const \"a\"))"},
        {"none()", "call none"},
        {"vec(v)", "call vec(arg_vector(vector_var v))"},
        {"quote( 2 * x )", "call quote(arg_string(string_const \"2 * x\"))"},
        {"quote(\"lit\" \"eral\")", "call quote(arg_string(string_const \"literal\"))"},
        {"quote(s)", "call quote(arg_string(string_var s))"},
        {"key(1@2)", "call key(arg_value(float_const 1), arg_value(float_const 2))"},
        {"withT(x)", "call withT(arg_value(float_var t), arg_value(float_var x))"},
        {"img(stoi(s))", "call img(arg_string(string_to_image(string_var s)))"},
    };
    for (auto& c : cases) {
        XLparse p(c.text, &scope);
        p.alsoNamed("t");
        EXPECT_EQ(p.dump(), c.tree) << c.text;
        EXPECT_EQ(p.messages(), "") << c.text;
    }
    // The implicit "t" is the compile scope's, made when missing.
    EXPECT_NE(scope.sptr("t", -1), nullptr);
}

TEST_F(XLcalls, NativeArgumentArray) {
    // A string result: owned, the result slot is the call's own value.
    XLparse str("fs(x, s)", &scope);
    xnode* c = str.tree();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->vtype(), XL_STRINGT);
    EXPECT_TRUE(c->val.owns_value);
    ASSERT_EQ(c->val.native_args.count(), 3u);
    EXPECT_EQ(c->val.native_args[0], &c->val.value);
    EXPECT_EQ(c->val.native_args[1], &c->children[0]->val.value);
    EXPECT_EQ(c->val.native_args[2], &c->children[1]->val.value);
    EXPECT_EQ(c->val.target,
              scope.getfunc("fs", const_cast<char*>(std::string("fs").data()), nullptr, 0));

    // A vector result: the call's own holder is the result entry; a vector argument passes
    // its slot's holder.
    XLparse vec("vec(v)", &scope);
    c = vec.tree();
    ASSERT_EQ(c->val.native_args.count(), 2u);
    EXPECT_EQ(c->val.native_args[0], c->val.value.p);
    EXPECT_NE(c->val.value.p, nullptr);
    EXPECT_EQ(c->val.native_args[1], c->children[0]->val.value.p);

    // A void result has no result entry.
    XLparse key("key(1@2)", &scope);
    c = key.tree();
    EXPECT_EQ(c->vtype(), XL_VOID);
    ASSERT_EQ(c->val.native_args.count(), 2u);
    EXPECT_EQ(c->val.native_args[0], &c->children[0]->val.value);

    // The float at a value's address is the float itself: the float comes first.
    xvalue v;
    v.value.p = nullptr;
    v.value.f = 1.5f;
    EXPECT_EQ(*reinterpret_cast<float*>(&v.value), 1.5f);
    EXPECT_EQ(sizeof v.value, sizeof(void*));
}

int objectOf;

TEST_F(XLcalls, ImplicitArgumentsAndContext) {
    XLparse noObject("object()", &scope);
    EXPECT_EQ(noObject.tree(), nullptr);
    EXPECT_EQ(noObject.messages(), "expression, line 1 : function called out of context\n");

    scope.object = &objectOf;
    XLparse obj("object( )", &scope);
    ASSERT_EQ(obj.dump(), "call object(arg_value(context_arg))");
    EXPECT_EQ(obj.tree()->children[0]->children[0]->val.value.p, &objectOf);

    XLparse self("self()", &scope); // flag 8 wins over flag 4
    ASSERT_EQ(self.dump(), "call self(arg_value(context_arg))");
    EXPECT_EQ(self.tree()->children[0]->children[0]->val.value.p, &scope);

    XLparse noVar("ctx(1)", &scope);
    EXPECT_EQ(noVar.messages(), "expression, line 1 : function called out of context\n");
    scope.set("ctxvar", 0, 0);
    XLparse zero("ctx(1)", &scope);
    EXPECT_EQ(zero.messages(), "expression, line 1 : function called out of context\n");
    scope.set("ctxvar", 1, 0); // a float is no context: the address has a slot of its own
    XLparse one("ctx(1)", &scope);
    EXPECT_EQ(one.messages(), "expression, line 1 : function called out of context\n");
    scope.setptr("ctxvar", &objectOf);
    XLparse ctx("ctx(1)", &scope);
    ASSERT_EQ(ctx.dump(), "call ctx(arg_value(context_var_arg), arg_value(float_const 1))");
    EXPECT_EQ(ctx.tree()->children[0]->children[0]->val.target, &scope.sptr("ctxvar", 0)->pointer);
}

TEST_F(XLcalls, UserFunctionsBindTheirParameters) {
    XLsrc where = {"lib.xl", 0, 0, 0};
    xfunc* f = scope.deffunc("user", "fs", 2, 0, nullptr, nullptr, &where, nullptr);
    ASSERT_NE(f, nullptr);
    f->scope = new XLsymb;
    f->scope->setparent(&scope);
    f->params = new FLparray<xparam*>;
    f->params->append(new xparam{strdup("px"), 2, 0, f->scope->ptr("px", -1, nullptr)});
    f->params->append(new xparam{strdup("ps"), 3, 0, f->scope->ptr_s("ps", -1, nullptr)});
    XLparse p("user(1, \"a\")", &scope);
    p.alsoLookIn(f->scope);
    p.alsoNamed("px");
    p.alsoNamed("ps");
    EXPECT_EQ(p.dump(),
              "call user(assign(var_addr px, float_const 1), string_assign ps(string_const "
              "\"a\"))");
    EXPECT_FALSE(p.tree()->val.owns_value);
    EXPECT_EQ(p.tree()->val.native_args.count(), 0u);
}

TEST_F(XLcalls, RefusedCalls) {
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"nosuch(1)", "unknown function nosuch"},
        {"fs(1)", "missing argument for function fs"},
        {"fs(1, 2)", "bad type for argument 2 of fs, string expected"},
        {"none(1)", "too many arguments for function none"},
        {"key(\"s\"@2)", "key value is not a number"},
        {"key(1@\"s\")", "key time is not a number"},
        {"fs(1 2)", "comma expected between function arguments"},
        {"fs(1", "missing parenthesis"},
        {"fs(key(1@1), s)", "bad argument type"},
        {"quote(v)", "bad type for argument 1 of quote, channel expected"},
    };
    for (auto& c : cases) {
        XLparse p(c.text, &scope);
        EXPECT_EQ(p.tree(), nullptr) << c.text;
        EXPECT_EQ(p.messages(), std::string("expression, line 1 : ") + c.message + "\n") << c.text;
    }
    // Messages of the look-up stand at the first token after "(".
    XLparse at("nosuch(\n\n1)", &scope);
    EXPECT_EQ(at.messages(), "expression, line 3 : unknown function nosuch\n");
}

} // namespace
