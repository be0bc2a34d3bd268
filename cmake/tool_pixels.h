// Shared by the tests that hold files up against independent readers and writers: a program
// run by argument vector (no shell) with what it prints, and the pixels of a file as oiiotool
// (--dumpdata) and ImageMagick (a PAM stream of 16-bit samples) read it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// An independent program's run: its exit status (-1 when it could not start or was killed)
// and its standard output (its standard error is dropped: the status says whether it worked).
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs argv[0] found on PATH with the arguments, its standard output into outFile.
inline ToolRun runTool(const std::vector<std::string>& argv, const std::string& outFile) {
    ToolRun r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // the tools' chatter
    pid_t pid;
    const int e = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    std::ifstream in(outFile, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

// The pixels of an image as a tool reads it: rows top first, channels in the file's order
// (R, G, B, A; Y, A). oiiotool's integers at their width and floats as printed; ImageMagick's
// samples on 0..65535.
struct ToolPixels {
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    std::vector<double> values; // (y * width + x) * channels + c
    double at(int x, int y, int c) const { return values[(size_t(y) * width + x) * channels + c]; }
};

// oiiotool's listing of files, one run for them all: an entry per file, in their order.
// `options` come before each file, as oiiotool takes an input's options (such as "--iconfig
// oiio:UnassociatedAlpha 1" to have unassociated alpha kept as stored, where oiiotool would
// otherwise multiply the colour by it).
inline std::vector<ToolPixels> oiioPixelsOf(const std::vector<std::string>& paths, const std::string& scratch,
                                            const std::vector<std::string>& options = {}) {
    std::vector<ToolPixels> all(paths.size());
    std::vector<std::string> argv = {"oiiotool", "--dumpdata"};
    for (const std::string& path : paths) {
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(path);
    }
    const ToolRun r = runTool(argv, scratch);
    if (r.status != 0) return all;
    // Each file: a line "NAME : W x H, C channel, ..." and then a line "    Pixel (x, y): ..."
    // for each pixel.
    std::istringstream lines(r.out);
    std::string line;
    ToolPixels* d = nullptr;
    size_t next = 0;
    std::vector<int> seen(paths.size(), 0);
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') {
            d = nullptr;
            const size_t x = line.find(" x ");
            const size_t colon = x == std::string::npos ? x : line.rfind(':', x);
            if (colon == std::string::npos || next >= paths.size()) continue;
            d = &all[next++];
            d->width = std::atoi(line.c_str() + colon + 1);
            d->height = std::atoi(line.c_str() + x + 3);
            d->channels = std::atoi(line.c_str() + line.find(',', x) + 1);
            if (d->width <= 0 || d->height <= 0 || d->channels <= 0) d = nullptr;
            else d->values.assign(size_t(d->width) * d->height * d->channels, 0.0);
            continue;
        }
        const size_t at = line.find("Pixel (");
        if (!d || at == std::string::npos) continue;
        const char* p = line.c_str() + at + 7;
        char* end;
        const int x = int(std::strtol(p, &end, 10));
        const int y = int(std::strtol(end + 1, &end, 10));
        p = std::strchr(end, ':');
        if (!p || x < 0 || y < 0 || x >= d->width || y >= d->height) continue;
        p++;
        for (int c = 0; c < d->channels; c++) {
            d->values[(size_t(y) * d->width + x) * d->channels + c] = std::strtod(p, &end);
            p = end;
        }
        seen[size_t(d - all.data())]++;
    }
    for (size_t i = 0; i < all.size(); i++) all[i].ok = seen[i] > 0 && seen[i] == all[i].width * all[i].height;
    return all;
}

// oiiotool's listing of one file.
inline ToolPixels oiioPixels(const std::string& path, const std::string& scratch,
                             const std::vector<std::string>& options = {}) {
    return oiioPixelsOf({path}, scratch, options)[0];
}

// ImageMagick's reading of files, one run for them all (`convert FILES... -depth 16 pam:-`, a
// PAM stream of 16-bit samples an image): an entry per file, in their order, with its samples as
// the tool holds them and alpha as it is stored (ImageMagick keeps colour and alpha apart).
// `options` come after the files (such as "-background black -alpha remove").
inline std::vector<ToolPixels> magickPixelsOf(const std::vector<std::string>& paths, const std::string& scratch,
                                              const std::vector<std::string>& options = {}) {
    std::vector<ToolPixels> all(paths.size());
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-depth", "16", "pam:-"});
    const ToolRun r = runTool(argv, scratch);
    if (r.status != 0) return all;
    size_t at = 0;
    for (ToolPixels& d : all) {
        if (r.out.compare(at, 3, "P7\n") != 0) break;
        const size_t end = r.out.find("ENDHDR\n", at);
        if (end == std::string::npos) break;
        std::istringstream header(r.out.substr(at + 3, end - at - 3));
        std::string key;
        int maxval = 0;
        while (header >> key) {
            if (key == "WIDTH") header >> d.width;
            else if (key == "HEIGHT") header >> d.height;
            else if (key == "DEPTH") header >> d.channels;
            else if (key == "MAXVAL") header >> maxval;
            else std::getline(header, key);
        }
        const size_t n = size_t(d.width) * size_t(d.height) * size_t(d.channels), data = end + 7;
        if (maxval != 65535 || n == 0 || r.out.size() < data + 2 * n) break;
        const auto* b = reinterpret_cast<const uint8_t*>(r.out.data() + data);
        for (size_t i = 0; i < n; i++) d.values.push_back(double(b[2 * i] << 8 | b[2 * i + 1]));
        d.ok = true;
        at = data + 2 * n;
    }
    return all;
}

// ImageMagick's reading of one file.
inline ToolPixels magickPixels(const std::string& path, const std::string& scratch) {
    return magickPixelsOf({path}, scratch)[0];
}
