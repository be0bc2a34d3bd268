extern "C" int zutestother_fn() { return 7; }
