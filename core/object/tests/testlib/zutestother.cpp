// A second shared library for the loading tests: it exports a symbol that only it has, so a
// look-up restricted to one library can be told apart from a search of them all.
extern "C" int zutestother_fn() {
    return 42;
}
