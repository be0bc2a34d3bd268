extern "C" int zutest_fn(int x) { return x + 1; }
