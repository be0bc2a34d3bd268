// The floor under the main program's start-up: a program linked against the same libraries as
// orvx (and so, through them, the same system libraries) that ends as soon as it starts. Its
// cost is what loading, relocating and statically initialising those libraries takes before
// orvx's own start-up code (the start-up headers, the plug-ins) begins; bench_startup runs it
// beside `orvx -version`.
int main() {
    return 0;
}
