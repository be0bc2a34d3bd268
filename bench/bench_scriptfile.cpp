// Script file speed: a generated script of 10000 nodes (20000 for the second load case, which
// shows how loading grows with the script) (a source, then operators each reading
// an earlier node, with numbers and expressions for parameters) loaded into a document and
// built, and the document saved back to a file. The chain cases load a script of image
// operators each reading the one before (FileIn, then Flop after Flop, then FileOut), built
// and deleted as a `orvx -script chain.orv -noexec` run does: the time per node should stay
// flat from 4000 to 8000 nodes, since connecting a node to the end of a chain, and cutting
// it off again, does not walk the chain. BM_LoadChain times the load and build alone,
// BM_LoadDeleteChain the deletion as well: deleting touches every node once more after the
// load has pushed the first ones out of the processor's cache, so on a machine whose last
// cache holds about 4000 such nodes the second grows faster than the node count while the
// work (instructions) stays linear.
#include "ZuiFlop.h"
#include "ZuiNode.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const int defaultNodeCount = 10000;

// A node of the benchmark's own class with float parameters and one output.
class BenchNode : public ZuiNode {
public:
    explicit BenchNode(const char* cls) : m_class(cls) {}
    ZuiName className() const override { return m_class; }

private:
    ZuiName m_class;
};

ZuiPlug* makeNode(const char* cls, const char* const* names, const char* const* texts, int n) {
    BenchNode* node = new BenchNode(cls);
    node->setParent(ZuiNode::getRoot());
    node->setName(ZuiName(cls), 1);
    for (int i = 0; i < n; i++)
        node->addPlug(ZuiName(names[i]), ZuiPlug::FloatType, ZuiPlug::Input)
            ->set(ZuiName(texts[i] ? texts[i] : ""));
    return node->addPlug(ZuiName("Out"), ZuiPlug::FloatType, ZuiPlug::Output);
}

} // namespace

// The creators the generated script calls, found by name in the program.
extern "C" {
ZuiPlug* BenchSource(const char* value) {
    const char* names[] = {"value"};
    return makeNode("BenchSource", names, &value, 1);
}
ZuiPlug* BenchGain(const char* in, const char* gain, const char* offset) {
    const char* names[] = {"in", "gain", "offset"};
    const char* texts[] = {in, gain, offset};
    return makeNode("BenchGain", names, texts, 3);
}
}

namespace {

std::string scratch;

std::string generatedScript(int nodeCount = defaultNodeCount) {
    std::string path = scratch + "/generated" + std::to_string(nodeCount) + ".orv";
    std::ofstream out(path);
    out << "SetTimeRange(\"1-100\");\nSetFps(25);\nSetProxyFilter(\"default\");\n";
    out << "N0 = BenchSource(1);\n";
    unsigned seed = 12345;
    for (int i = 1; i < nodeCount; i++) {
        seed = seed * 1103515245u + 12345u;
        int from = i - 1 - int((seed >> 8) % unsigned(i < 8 ? i : 8));
        out << "N" << i << " = BenchGain(N" << from << ", " << (i % 7) * 0.25 << ", ";
        if (i % 3 == 0)
            out << "N" << from << ".gain * 2 + " << i % 11;
        else
            out << i % 13;
        out << ");\n";
    }
    return path;
}

void BM_LoadScript(benchmark::State& state) {
    const int nodeCount = int(state.range(0));
    std::string path = generatedScript(nodeCount);
    ZuiScript* doc = new ZuiScript;
    for (auto _ : state) {
        doc->loadScript(ZuiName(path.c_str()), 1);
        doc->buildBody();
        if (doc->getNbChildren() != nodeCount) state.SkipWithError("the script did not build");
    }
    state.counters["nodes"] = doc->getNbChildren();
    delete doc;
}
BENCHMARK(BM_LoadScript)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

std::string chainScript(int nodeCount) {
    std::string path = scratch + "/chain" + std::to_string(nodeCount) + ".orv";
    std::ofstream out(path);
    out << "N0 = FileIn(\"in.tif\");\n";
    for (int i = 1; i < nodeCount - 1; i++) out << "N" << i << " = Flop(N" << i - 1 << ");\n";
    out << "FileOut(N" << nodeCount - 2 << ", \"out.tif\");\n";
    return path;
}

void loadChain(benchmark::State& state, bool timeDeletion) {
    const int nodeCount = int(state.range(0));
    std::string path = chainScript(nodeCount);
    int built = 0;
    for (auto _ : state) {
        ZuiScript* doc = new ZuiScript;
        doc->loadScript(ZuiName(path.c_str()), 1);
        doc->buildBody();
        built = doc->getNbChildren();
        if (!timeDeletion) state.PauseTiming();
        delete doc;
        if (!timeDeletion) state.ResumeTiming();
        if (built != nodeCount) state.SkipWithError("the chain did not build");
    }
    state.counters["nodes"] = built;
    state.counters["nodes/s"] =
        benchmark::Counter(double(nodeCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadChain(benchmark::State& state) {
    loadChain(state, false);
}

void BM_LoadDeleteChain(benchmark::State& state) {
    loadChain(state, true);
}
BENCHMARK(BM_LoadChain)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeleteChain)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_SaveScript(benchmark::State& state) {
    std::string path = generatedScript();
    ZuiScript* doc = new ZuiScript;
    doc->loadScript(ZuiName(path.c_str()), 1);
    doc->buildBody();
    std::string saved = scratch + "/saved.orv";
    for (auto _ : state)
        if (doc->saveAs(ZuiName(saved.c_str()), 1) != 0) state.SkipWithError("the save failed");
    state.counters["bytes"] = double(std::filesystem::file_size(saved));
    delete doc;
}
BENCHMARK(BM_SaveScript)->Unit(benchmark::kMillisecond);

void BM_NeedSave(benchmark::State& state) {
    std::string path = generatedScript();
    ZuiScript* doc = new ZuiScript;
    doc->loadScript(ZuiName(path.c_str()), 1);
    doc->buildBody();
    std::string saved = scratch + "/needsave.orv";
    doc->saveAs(ZuiName(saved.c_str()), 0);
    for (auto _ : state)
        if (doc->needSave() != 0) state.SkipWithError("the saved file differs");
    delete doc;
}
BENCHMARK(BM_NeedSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A scratch directory with the start-up header that declares the creators.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zubenchXXXXXX";
    if (!mkdtemp(&pattern[0])) return 1;
    scratch = pattern;
    std::filesystem::create_directory(scratch + "/startup");
    std::ofstream(scratch + "/startup/bench.h")
        << "typedef curve float benchplug;\n"
           "extern benchplug BenchSource(float value);\n"
           "extern benchplug BenchGain(float in, float gain, float offset);\n";
    setenv("ZU_INCLUDE_PATH", (scratch + ":" + ZU_IMAGE_INCLUDE_DIR).c_str(), 1);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;

    // The chain cases call the image operators' creators by name: keep their library.
    volatile auto keepFlop = &Flop;
    (void)keepFlop;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (chdir(cwd) != 0) return 1;
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
