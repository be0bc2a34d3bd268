// Small node classes and a stand-in expression compiler for the tests of plugs, nodes and
// groups. The stand-in understands only what the tests write: a number, the name of one plug
// of the same node, or a call of a function that a test registered by name.
#pragma once

#include "ZuiGrpNode.h"
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "capture.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A node that records what the graph tells it and computes plugs with a test's function.
class TestNode : public ZuiNode {
public:
    explicit TestNode(const char* cls = "TestNode") : m_class(cls) {}
    int notify(ZuiPlug* p) override {
        notified.push_back(p);
        return 0;
    }
    int eval(ZuiPlug* p) override {
        evals.push_back(p);
        return onEval ? onEval(p) : ZuiNode::eval(p);
    }
    ZuiName className() const override { return m_class; }

    ZuiPlug* add(const char* name, ZuiId type, ZuiPlug::IO io = ZuiPlug::Input, int hidden = 0) {
        return addPlug(ZuiName(name), type, io, hidden);
    }

    std::vector<ZuiPlug*> notified;
    std::vector<ZuiPlug*> evals;
    std::function<int(ZuiPlug*)> onEval;

private:
    ZuiName m_class;
};

// A hook that records the events it hears.
class RecordingHook : public ZuiHook {
public:
    RecordingHook(ZuiNode* n, const char* name = "rec") : ZuiHook(n, ZuiName(name)) {}
    ~RecordingHook() override {
        if (destroyed) *destroyed = true;
    }
    void notify(Event e, void* data) override {
        events.push_back(e);
        datas.push_back(data);
    }
    std::vector<int> events;
    std::vector<void*> datas;
    bool* destroyed = nullptr;
};

// The stand-in compiler. An expression text is compiled when it is a number, the name of a
// plug of the updater's owner (it then depends on that plug), or a name registered in
// `functions` (evaluated by calling it). Installed for the life of one test.
class StandInCompiler {
public:
    struct Compiled {
        std::string text;
        ZuiPlug* plug = nullptr; // the plug the text names
        std::function<ZuiPlug::ZuiVPtr::Value(ZuiPlug*)> function;
        ZuiPlug::ResultKind kind = ZuiPlug::OtherResult;
    };

    StandInCompiler() : m_saved(ZuiPlug::expressionHooks()) {
        s_current = this;
        ZuiPlug::ZuiExprHooks& h = ZuiPlug::expressionHooks();
        h.prepare = prepare;
        h.evaluate = evaluate;
        h.release = release;
        h.resultKind = resultKind;
    }
    ~StandInCompiler() {
        ZuiPlug::expressionHooks() = m_saved;
        s_current = nullptr;
        for (Compiled* c : m_all) delete c;
    }

    std::map<std::string, std::function<ZuiPlug::ZuiVPtr::Value(ZuiPlug*)>> functions;
    std::map<std::string, ZuiPlug::ResultKind> kinds;
    int compilations = 0;

private:
    static int prepare(ZuiPlug* u, const ZuiName& source, const ZuiName&) {
        StandInCompiler* self = s_current;
        self->compilations++;
        std::string text = source.text();
        Compiled* c = new Compiled;
        c->text = text;
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        auto f = self->functions.find(text);
        if (f != self->functions.end()) {
            c->function = f->second;
            auto k = self->kinds.find(text);
            if (k != self->kinds.end()) c->kind = k->second;
        } else if (!text.empty() && end && *end == '\0') {
            // a constant
        } else if (ZuiPlug* p =
                       u->getOwner() ? u->getOwner()->getPlug(ZuiName(text.c_str())) : nullptr) {
            c->plug = p;
            u->addDependency(p);
        } else {
            ZuiSys::error("%Eunknown name %s\n", text.c_str());
            delete c;
            return -1;
        }
        self->m_all.push_back(c);
        u->getVPtr()->cmplr = reinterpret_cast<ZuiCmplr*>(c);
        return 0;
    }
    static int evaluate(ZuiPlug* u, ZuiPlug::ZuiVPtr::Value* out) {
        Compiled* c = reinterpret_cast<Compiled*>(u->getVPtr()->cmplr);
        ZuiId t = u->getType();
        if (c->function) {
            *out = c->function(u);
        } else if (c->plug) {
            ZuiPlug* p = c->plug;
            if (t == ZuiPlug::IntType)
                out->i = p->asInt();
            else if (t == ZuiPlug::FloatType)
                out->f = p->asFloat();
            else if (t == ZuiPlug::DoubleType)
                out->d = p->asDouble();
        } else {
            double v = std::strtod(c->text.c_str(), nullptr);
            if (t == ZuiPlug::IntType)
                out->i = int(v);
            else if (t == ZuiPlug::FloatType)
                out->f = float(v);
            else if (t == ZuiPlug::DoubleType)
                out->d = v;
        }
        return 0;
    }
    static void release(ZuiPlug::ZuiVPtr* h) { h->cmplr = nullptr; }
    static ZuiPlug::ResultKind resultKind(const ZuiPlug* u, const void** type) {
        *type = nullptr;
        return reinterpret_cast<Compiled*>(u->getVPtr()->cmplr)->kind;
    }

    static inline StandInCompiler* s_current = nullptr;
    ZuiPlug::ZuiExprHooks m_saved;
    std::vector<Compiled*> m_all;
};
