// Shared by the tests that replay a fuzz target's kept inputs: the inputs of a corpus folder
// in name order, and texts made at random from pieces of a language.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Calls fn(bytes, file name) for every regular file of the folder, in name order; the count.
template <class F> int zuReplayCorpus(const char* folder, F&& fn) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fn(bytes, f.filename().string());
    }
    return int(files.size());
}

// Calls fn(text) for `count` texts of up to maxPieces - 1 pieces each, most followed by a
// blank, drawn by a generator of the given seed (the same texts on every run).
template <size_t N, class F>
void zuRandomTexts(const char* const (&pieces)[N], unsigned seed, int count, unsigned maxPieces,
                   F&& fn) {
    std::mt19937 random(seed);
    for (int i = 0; i < count; i++) {
        std::string text;
        const int n = int(random() % maxPieces);
        for (int k = 0; k < n; k++) {
            text += pieces[random() % N];
            if (random() % 3) text += ' ';
        }
        fn(text);
    }
}
