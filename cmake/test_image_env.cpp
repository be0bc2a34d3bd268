// Linked into every test executable and every fuzz target. It points the include path of the
// start-up code at the staged installation (image/include), since such a program does not
// live in the image and would not find the prelude header otherwise; and it gives each test
// process a disk-cache location of its own, since the store locks its location for the life
// of a process and tests run side by side. A value already in the environment wins.
// For test programs it also holds the roots of the checkout and of the build tree
// (zu_test_paths.h).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZU_BUILD_ROOT
namespace {

const char* pathBelow(const char* root, const char* below) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> made;
    const std::string key = std::string(root) + '/' + below;
    std::lock_guard<std::mutex> hold(lock);
    return made.emplace(key, key).first->second.c_str();
}

} // namespace

const char* zuTestSourcePath(const char* below) {
    return pathBelow(ZU_SOURCE_ROOT, below);
}
const char* zuTestBuildPath(const char* below) {
    return pathBelow(ZU_BUILD_ROOT, below);
}
#endif

namespace {

// <tmp>/zutest-cache-<uid>/p<pid>; locations of processes that have ended are removed first.
void privateCacheLocation() {
    if (getenv("ZU_CACHE_LOCATION")) return;
    const char* tmp = getenv("TMPDIR");
    const std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/zutest-cache-" +
                             std::to_string(geteuid());
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 2 || name[0] != 'p') continue;
        char* end = nullptr;
        long pid = strtol(name.c_str() + 1, &end, 10);
        if (*end || pid <= 0) continue;
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
    }
    setenv("ZU_CACHE_LOCATION", (root + "/p" + std::to_string(getpid())).c_str(), 0);
}

struct TestEnvironment {
    TestEnvironment() {
        setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
        privateCacheLocation();
    }
} const testEnvironment;

} // namespace
