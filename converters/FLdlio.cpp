// The Flint/Flame/Inferno transfer driver: a URL driver that moves bytes to and from a
// transfer program, `dlio_cmd`, run on this machine or, through rsh, on the machine that
// "IP" names. Whatever the caller writes goes to the program's standard input; whatever the
// program prints comes back to the caller. The program starts from an argument vector:
// "<dlio_cmd> write|read <path>" locally, "rsh <IP> <dlio_cmd> write <path>" or
// "rsh <IP> -n <dlio_cmd> read <path>" remotely. The path is "/" and the file name (the
// name alone when it begins with '.' or '~') with its last '/' turned into '@'.
//
// No local shell reads the words. The remote side's shell does, so a remote transfer takes
// only file names of letters, digits and ". _ - + , @ ~ /"; rsh is the one found on PATH,
// and the network between the machines is trusted.
#include "FLfile.h"
#include "FLsystem.h"
#include "FLurl.h"
#include "FLxtio.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

// The transfer program's path, read at each transfer; by default the program of the
// installation the library is loaded from.
extern "C" {
char* dlio_cmd = nullptr;
}

namespace {

// The default program path, set when the library loads.
struct DefaultCommand {
    DefaultCommand() {
        const std::string path = std::string(FLsystem::get_install_location()) + "plugins/delayed/dlio.exe";
        dlio_cmd = strdup(path.c_str());
    }
} defaultCommand;

bool remoteSafe(const std::string& name) {
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("._-+,@~/", c)) return false;
    return true;
}

// The argument vector of a transfer, or an empty one when the transfer ends before running
// anything (its message, if any, printed).
std::vector<std::string> command(const char* ip, const char* filename, bool writing) {
    std::string official;
    uint32_t address = 0;
    if (!FLsystem::lookuphost(ip, &official, &address)) return {};
    const std::string name = filename;
    if (name.empty()) {
        std::fprintf(stderr, "dlio: no file name\n");
        return {};
    }
    std::string path = name[0] == '.' || name[0] == '~' ? name : "/" + name;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path[slash] = '@';

    char self[65] = "";
    ::gethostname(self, 64);
    std::string selfOfficial;
    const bool local = (FLsystem::lookuphost(self, &selfOfficial, nullptr) &&
                        strcasecmp(selfOfficial.c_str(), official.c_str()) == 0) ||
                       (ntohl(address) >> 24) == 127;
    const std::string program = dlio_cmd ? dlio_cmd : "";
    const char* verb = writing ? "write" : "read";
    if (local) return {program, verb, path};
    if (!remoteSafe(name)) {
        std::fprintf(stderr, "dlio: bad file name\n");
        return {};
    }
    if (writing) return {"rsh", ip, program, verb, path};
    return {"rsh", ip, "-n", program, verb, path};
}

void waitFor(long pid) {
    int status = 0;
    FLsystem::waitpid(pid, &status);
}

} // namespace

class DLio : public FLurldriver {
public:
    DLio() { set("IP", "127.0.0.1"); }
    const char* name() override { return "Velar Works's Flint/Flame/Inferno Driver v1.0"; }
    void read(FLfile* out) override;
    void write(FLfile* in) override;
    FLurldriver* dup() override { return new DLio; }
};

void DLio::write(FLfile* in) {
    const char* host = FLtext(get("host"));
    const char* ip = FLtext(get("IP"));
    const char* filename = FLtext(get("filename"));
    std::fprintf(stderr, "DLio write started\nhost=%s\nIP=%s\nfile=%s\n", host, ip, filename);
    const std::vector<std::string> argv = command(ip, filename, true);
    int fds[2];
    if (!argv.empty() && FLsystem::pipe(fds, 0, 0) == 0) {
        const long pid = FLsystem::spawnargv(argv, fds[0], -1);
        ::close(fds[0]);
        if (pid < 0) {
            FLsystem::perror("dlio");
        } else {
            // Everything the caller writes; a program that stops reading ends the copy.
            char buffer[65536];
            int n;
            while ((n = in->read(buffer, sizeof buffer)) > 0)
                if (FLsystem::writens(fds[1], buffer, n) != n) break;
        }
        ::close(fds[1]);
        if (pid >= 0) waitFor(pid);
    } else if (!argv.empty()) {
        FLsystem::perror("dlio");
    }
    std::fprintf(stderr, "DL write done\n");
}

void DLio::read(FLfile* out) {
    const std::vector<std::string> argv =
        command(FLtext(get("IP")), FLtext(get("filename")), false);
    if (argv.empty()) return;
    int fds[2];
    if (FLsystem::pipe(fds, 0, 0) != 0) {
        FLsystem::perror("dlio");
        return;
    }
    const long pid = FLsystem::spawnargv(argv, -1, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        FLsystem::perror("dlio");
        ::close(fds[0]);
        return;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (out->write(buffer, int(n)) != int(n)) break;
    }
    ::close(fds[0]);
    waitFor(pid);
}

static DLio dlioDriver;
