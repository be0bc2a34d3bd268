// The transfer driver with a stand-in transfer program (dlio-stub/dlio.exe) and a recording
// rsh placed first on PATH: the argument vectors of local and remote transfers, the path
// made of the file name, which host counts as this machine, the messages of writes and of the
// early ends, names refused for the remote shell, and names that no local shell reads.
// Host look-ups are answered here: no name service is asked, no rsh runs.
#include "FLurl.h"
#include "convert_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;

const char* const kDlioName = "Velar Works's Flint/Flame/Inferno Driver v1.0";

// This machine answers by its own name and as "self-alias.test" (one official name, in
// another case), "127.0.0.1" as localhost; "deck.test" is another machine.
bool dlioResolver(const char* host, std::string* official, uint32_t* address) {
    char self[65] = "";
    ::gethostname(self, 64);
    struct Entry {
        const char* name;
        const char* official;
        uint32_t address; // host order
    } const entries[] = {
        {self, "self.test", 0x0a090909},
        {"self-alias.test", "SELF.test", 0x0a090909},
        {"127.0.0.1", "localhost", 0x7f000001},
        {"deck.test", "deck.test", 0x0a010203},
    };
    for (const Entry& e : entries)
        if (std::strcmp(host, e.name) == 0) {
            if (official) *official = e.official;
            if (address) *address = htonl(e.address);
            return true;
        }
    return false;
}

std::vector<std::string> dlioLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0, nl;
    while ((nl = text.find('\n', at)) != std::string::npos) {
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

class DlioTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        void* library = FLsystem::loaddso("lib/libzuxt.so");
        ASSERT_NE(library, nullptr);
        command = static_cast<char**>(dlsym(library, "dlio_cmd"));
        ASSERT_NE(command, nullptr);
        installed = *command;
        stub = zuTestSourcePath("converters/tests/dlio-stub/dlio.exe");
        *command = &stub[0];
        previous = FLsystem::sethostresolver(dlioResolver);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (std::string(zuTestSourcePath("converters/tests/dlio-stub/bin")) + ":" + savedPath).c_str(), 1);
        setenv("DLIO_STUB_LOG", (dir / "log").c_str(), 1);
        setenv("DLIO_STUB_DATA", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        *command = installed;
        FLsystem::sethostresolver(previous);
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("DLIO_STUB_LOG");
        unsetenv("DLIO_STUB_DATA");
        aliases.clear();
    }
    std::string alias(const char* ip) {
        const std::string name = "dl" + std::to_string(aliases.size());
        const std::string driver = std::string("driver=") + kDlioName, address = std::string("IP=") + (ip ? ip : "");
        std::vector<const char*> settings = {driver.c_str()};
        if (ip) settings.push_back(address.c_str());
        aliases.emplace_back(FLurldriver::defdriver(name.c_str(), settings.data(), int(settings.size())));
        return name;
    }
    // Writes the bytes through the driver: what it printed.
    std::string put(const std::string& url, const std::string& bytes) {
        StderrCapture capture;
        FLfile f;
        EXPECT_EQ(f.open_url(url.c_str(), "w", 1), 0);
        EXPECT_EQ(f.write(bytes.data(), int(bytes.size())), int(bytes.size()));
        f.close(); // waits for the transfer
        return capture.text();
    }
    // Reads through the driver: the bytes, and what it printed.
    std::string get(const std::string& url, std::string* printed) {
        StderrCapture capture;
        FLfile f;
        std::string s;
        if (f.open_url(url.c_str(), "r", 1) == 0) {
            char buffer[256];
            int n;
            while ((n = f.read(buffer, sizeof buffer)) > 0) s.append(buffer, size_t(n));
            f.close();
        }
        if (printed) *printed = capture.text();
        return s;
    }
    // The arguments the stubs recorded since the last call.
    std::vector<std::string> ran() {
        std::vector<std::string> lines = dlioLines(TempDir::read(dir / "log"));
        std::remove((dir / "log").c_str());
        return lines;
    }
    char** command = nullptr;
    char* installed = nullptr;
    std::string stub, savedPath;
    FLsystem::HostResolver previous = nullptr;
    std::vector<std::unique_ptr<FLurldriver>> aliases;
};

// Found by name in any case and through an alias; "IP" is the loopback address; dlio_cmd is
// the installation's plugins/delayed/dlio.exe.
TEST_F(DlioTest, NameDefaultsAndProgramPath) {
    std::unique_ptr<FLurldriver> d(FLurldriver::find("VELAR WORKS's flint/flame/inferno driver v1.0"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name(), kDlioName);
    EXPECT_STREQ(d->get("IP"), "127.0.0.1");
    EXPECT_EQ(std::string(installed), std::string(FLsystem::get_install_location()) + "plugins/delayed/dlio.exe");
}

// Local transfers: "<dlio_cmd> write|read <path>", the path "/" and the name with its last
// '/' turned into '@', or the name alone when it begins with '.' or '~'. The loopback
// address, this machine's name and another name of the same official name (in another case)
// all run locally. Writes print their start and end; the program gets every byte.
TEST_F(DlioTest, LocalTransfersAndTheirPaths) {
    struct Case {
        const char* ip;
        const char* name;
        const char* path;
    } const cases[] = {
        {"127.0.0.1", "dir/clip", "/dir@clip"},  {"self-alias.test", "clip", "@clip"},
        {nullptr, "a/b/c", "/a/b@c"},            {"127.0.0.1", "~clip", "~clip"},
        {"127.0.0.1", "~user/shots/c", "~user/shots@c"}, {"127.0.0.1", ".hidden/x", ".hidden@x"},
    };
    char self[65] = "";
    ::gethostname(self, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = alias(c.ip), ip = c.ip ? c.ip : "127.0.0.1";
        EXPECT_EQ(put("//" + name + "/" + c.name, "payload\n"),
                  "DLio write started\nhost=" + name + "\nIP=" + ip + "\nfile=" + c.name + "\nDL write done\n");
        EXPECT_EQ(ran(), (std::vector<std::string>{"write", c.path}));
        EXPECT_EQ(TempDir::read(dir / "data"), "payload\n");
        std::string printed;
        EXPECT_EQ(get("//" + name + "/" + c.name, &printed), "frame bytes from the stub\n");
        EXPECT_EQ(printed, "");
        EXPECT_EQ(ran(), (std::vector<std::string>{"read", c.path}));
    }
    // This machine by its own name.
    const std::string name = alias(self);
    put("//" + name + "/x", "");
    EXPECT_EQ(ran(), (std::vector<std::string>{"write", "@x"}));
}

// Remote transfers run rsh from PATH: "rsh <IP> <dlio_cmd> write <path>" and
// "rsh <IP> -n <dlio_cmd> read <path>". The remote shell reads the words again, so a name
// with anything but letters, digits and ". _ - + , @ ~ /" runs nothing; locally such a name
// reaches the program unchanged as one argument.
TEST_F(DlioTest, RemoteTransfersAndNamesNoShellReads) {
    const std::string deck = alias("deck.test");
    put("//" + deck + "/reel/take-1+2,a@b~c_d.e", "remote payload");
    EXPECT_EQ(ran(), (std::vector<std::string>{"rsh", "deck.test", stub, "write", "/reel@take-1+2,a@b~c_d.e"}));
    EXPECT_EQ(get("//" + deck + "/reel/take", nullptr), "remote bytes\n");
    EXPECT_EQ(ran(), (std::vector<std::string>{"rsh", "deck.test", "-n", stub, "read", "/reel@take"}));

    for (const char* bad : {"a;touch x", "a b", "$(id)", "a'b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(put("//" + deck + "/" + bad, "x"), std::string("DLio write started\nhost=") + deck +
                                                         "\nIP=deck.test\nfile=" + bad +
                                                         "\ndlio: bad file name\nDL write done\n");
        std::string printed;
        EXPECT_EQ(get("//" + deck + "/" + bad, &printed), "");
        EXPECT_EQ(printed, "dlio: bad file name\n");
        EXPECT_EQ(ran(), std::vector<std::string>{});
    }

    const std::string local = alias("127.0.0.1");
    const std::string touched = dir / "x";
    const std::string name = "a;touch " + touched + " ;b";
    put("//" + local + "/" + name, "");
    const std::string argument = "/a;touch " + dir.path() + "@x ;b";
    EXPECT_EQ(ran(), (std::vector<std::string>{"write", argument}));
    EXPECT_FALSE(TempDir::exists(touched));
    EXPECT_FALSE(TempDir::exists(dir.path() + "@x"));
}

// The early ends: an "IP" that does not resolve runs nothing (a write still prints its start
// and end, a read nothing), an empty name prints its message, a program that does not start
// prints "dlio: " and the error.
TEST_F(DlioTest, EarlyEnds) {
    const std::string lost = alias("nowhere.test");
    EXPECT_EQ(put("//" + lost + "/clip", "x"),
              "DLio write started\nhost=" + lost + "\nIP=nowhere.test\nfile=clip\nDL write done\n");
    std::string printed;
    EXPECT_EQ(get("//" + lost + "/clip", &printed), "");
    EXPECT_EQ(printed, "");

    const std::string here = alias("127.0.0.1");
    EXPECT_EQ(put("//" + here, "x"),
              "DLio write started\nhost=" + here + "\nIP=127.0.0.1\nfile=\ndlio: no file name\nDL write done\n");
    EXPECT_EQ(get("//" + here, &printed), "");
    EXPECT_EQ(printed, "dlio: no file name\n");
    EXPECT_EQ(ran(), std::vector<std::string>{});

    std::string missing = dir / "no-such-dlio.exe";
    *command = &missing[0];
    const std::string text = put("//" + here + "/clip", "x");
    EXPECT_NE(text.find("\ndlio: "), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 14), "DL write done\n");
    get("//" + here + "/clip", &printed);
    EXPECT_EQ(printed.compare(0, 6, "dlio: "), 0) << printed;
}

} // namespace
