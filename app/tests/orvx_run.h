// Runs of the built orvx for the main program's tests: a scratch directory that is the
// runs' home, working and temporary directory, the program started with its words and
// environment, and what it wrote.
#pragma once

#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// What a run prints after the banner when it prints the loaded plug-ins: the plug-ins the
// installation stages, in the order the start-up code loads their libraries (the Keylight
// keyer's, then the roto plug-in, named by one blank).
inline const char* stagedPlugins() {
    return "\nPlugins loaded:\nKeylight keying kit, version 1.4\n \n";
}

// A copy of the install image in `to`, as an installation elsewhere is: the program and the
// libraries (linked where the file system allows it, else copied), less the library named
// `without` when one is, and the include folder linked. The copy's program.
inline std::string copyImage(const std::filesystem::path& to, const std::string& without = "") {
    namespace fs = std::filesystem;
    const fs::path image = fs::path(ORVX_PROGRAM).parent_path().parent_path();
    fs::create_directories(to / "bin");
    fs::create_directories(to / "lib");
    auto place = [](const fs::path& from, const fs::path& copy) {
        std::error_code linked;
        fs::create_hard_link(from, copy, linked);
        if (linked) fs::copy_file(from, copy);
    };
    place(ORVX_PROGRAM, to / "bin/orvx");
    for (const auto& e : fs::directory_iterator(image / "lib"))
        if (e.path().extension() == ".so" && e.path().filename() != without)
            place(e.path(), to / "lib" / e.path().filename());
    fs::create_directory_symlink(image / "include", to / "include");
    return (to / "bin/orvx").string();
}

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// AddressSanitizer notes once per program that it follows stack switches only partly; the
// switches are annotated, and the note is the sanitizer's, not the program's output.
inline std::string withoutSanitizerNotes(std::string err) {
    const std::string note = "WARNING: ASan doesn't fully support makecontext/swapcontext";
    for (size_t at = err.find(note); at != std::string::npos; at = err.find(note)) {
        const size_t newline = err.rfind('\n', at);
        const size_t begin = newline == std::string::npos ? 0 : newline + 1;
        const size_t end = err.find('\n', at);
        err.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
    }
    return err;
}

struct Result {
    int status = -1;
    std::string out, err;
};

// A scratch directory that is the runs' home, working directory and temporary directory.
struct Orvx : ::testing::Test {
    TestDir dir;
    std::string program = ORVX_PROGRAM; // the program the runs start
    std::string log() const { return dir / "log.txt"; }

    // A 64x32 OrvxSource followed by the options saves a script holding each statement (an
    // option's node reads the node made before it); that script loads back and saves the
    // same statements again.
    void expectOptionsSaveAndReload(std::vector<std::string> options,
                                    std::initializer_list<const char*> statements) {
        const std::string saved = dir / "options.orv", again = dir / "options-again.orv";
        options.insert(options.begin(), {"-orvxsource", "64", "32"});
        options.insert(options.end(), {"-savescript", saved});
        Result r = run(options);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string text = readFile(saved);
        for (const char* statement : statements)
            EXPECT_NE(text.find(statement), std::string::npos) << statement << "\n" << text;
        r = run({"-script", saved, "-savescript", again});
        EXPECT_EQ(r.status, 0) << r.err;
        auto body = [](const std::string& t) { return t.substr(t.find("OrvxSource1 =")); };
        EXPECT_EQ(body(readFile(again)), body(text));
    }

    // Writes `text` to the script `name` in the test folder, renders it with -exec and the
    // further words (a frame range, a mode), expecting success, and answers the file `out` of
    // the test folder it wrote (empty when it wrote none).
    std::string renderedFile(const std::string& name, const std::string& text,
                             std::vector<std::string> words = {"-t", "1"},
                             const std::string& out = "out.0001.tif") {
        const std::string script = dir / name;
        writeFile(script, text);
        words.insert(words.begin(), {"-exec", script});
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        return readFile(dir / out);
    }

    // Runs orvx with the words; env entries override the environment ("NAME" alone unsets).
    // Runs orvx with `words`; whileRunning, when given, is called with its process id before
    // it is waited for. memoryMb limits its address space; fileKb the size of every file it
    // writes (a write past it fails with the system's error, as on a full disk).
    Result run(const std::vector<std::string>& words, std::map<std::string, std::string> env = {},
               std::vector<std::string> unset = {},
               const std::function<void(pid_t)>& whileRunning = nullptr, long memoryMb = 0,
               long fileKb = 0) {
        env.emplace("HOME", dir.path());
        env.emplace("TMPDIR", dir.path());
        env.emplace("ZU_INCLUDE_PATH", ORVX_TEST_DIR);
        env.emplace("ORVX_TEST_LOG", log());
        // The interface runs headless, whatever display the tests run under, unless a test
        // asks for the choice itself (by unsetting the variable).
        if (std::find(unset.begin(), unset.end(), "ZUUI_BACKEND") == unset.end())
            env.emplace("ZUUI_BACKEND", "headless");
        std::vector<std::string> envText;
        for (char** e = environ; *e; e++) {
            std::string entry(*e), name = entry.substr(0, entry.find('='));
            if (env.count(name) || std::find(unset.begin(), unset.end(), name) != unset.end())
                continue;
            envText.push_back(entry);
        }
        for (const auto& e : env) envText.push_back(e.first + "=" + e.second);
        std::vector<char*> envp, argv;
        for (std::string& e : envText) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<std::string> all = {program};
        all.insert(all.end(), words.begin(), words.end());
        for (std::string& w : all) argv.push_back(&w[0]);
        argv.push_back(nullptr);

        const std::string outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        Result r;
        pid_t pid = 0;
        // The child inherits the address-space and file-size limits, set around the spawn
        // only, and the signal a write past the file size would raise ignored, so that the
        // write fails instead.
        struct rlimit before, beforeFile;
        getrlimit(RLIMIT_AS, &before);
        getrlimit(RLIMIT_FSIZE, &beforeFile);
        if (memoryMb > 0) {
            struct rlimit lower = before;
            lower.rlim_cur = rlim_t(memoryMb) << 20;
            setrlimit(RLIMIT_AS, &lower);
        }
        struct sigaction xfsz;
        if (fileKb > 0) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &xfsz);
            struct rlimit lower = beforeFile;
            lower.rlim_cur = rlim_t(fileKb) << 10;
            setrlimit(RLIMIT_FSIZE, &lower);
        }
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        if (memoryMb > 0) setrlimit(RLIMIT_AS, &before);
        if (fileKb > 0) {
            setrlimit(RLIMIT_FSIZE, &beforeFile);
            sigaction(SIGXFSZ, &xfsz, nullptr);
        }
        if (spawned == 0) {
            if (whileRunning) whileRunning(pid);
            int st = 0;
            waitpid(pid, &st, 0);
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = readFile(outPath);
        r.err = withoutSanitizerNotes(readFile(errPath));
        return r;
    }

    // A script with a source and a logging file output.
    std::string comp(const std::string& name, int fail = 0) {
        const std::string path = dir / name;
        writeFile(path, "Src = OrvxSource(\"64\", \"32\", \"" + std::to_string(fail) +
                            "\");\nWrite = OrvxWrite(Src, \"" + dir / "frames.txt" + "\");\n");
        return path;
    }
    std::vector<std::string> frames() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(dir / "frames.txt"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

