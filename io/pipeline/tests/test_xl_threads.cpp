// XL from several threads: converters compile and evaluate XL in threads of their own, so
// compiling, evaluating and changing scopes are serialised by one process-wide lock.
#include "xl_run.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Eight threads each compile a function and a call of it in a scope of their own, then 200 times
// set n, evaluate the call and update shared variables. Twice the sum of 0 to 199 is 39800 per
// thread, and total reaches 8 * 200 = 1600 only if no increment is lost between its read and its
// write.
TEST(XLthreads, EightThreadsCompileEvaluateAndSetVariables) {
    XLsymb shared;
    XLsymb::globalscope()->set("total", 0, 0);
    std::vector<std::thread> threads;
    std::vector<float> results(8);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&shared, &results, t] {
            XLsymb own;
            own.setparent(&shared);
            std::string name = "f" + std::to_string(t);
            own.set("n", 0, 0);
            XLexpr def, e;
            int rc = def.compile(("float " + name + "(float x) { return x * 2; }").c_str(), &own,
                                 0, 0);
            rc |= e.compile((name + "(n)").c_str(), &own, 0, 0);
            // Leaves this thread's result at 0, so a failed compile shows up in the sums checked
            // after the join.
            if (rc != 0) return;
            float sum = 0;
            for (int i = 0; i < 200; i++) {
                own.set("n", float(i), 0);
                sum += e.eval();
                XLexpr::atof("::total = ::total + 1", &shared);
                XLsymb::globalscope()->get("total", 0, nullptr);
                shared.set("last", float(t), 0);
            }
            results[size_t(t)] = sum;
        });
    }
    for (std::thread& t : threads) t.join();
    for (float r : results) EXPECT_EQ(r, 2 * 199 * 200 / 2);
    EXPECT_EQ(XLsymb::globalscope()->get("total", 0, nullptr), 1600);
}

} // namespace
