// URL names and drivers: the isurl forms, aliases made by defdriver and defaccom that lead to
// a registered driver with their settings, transfers in both directions over the memory
// pipe, local hosts, unknown hosts and empty file names.
#include "FLfile.h"
#include "FLsystem.h"
#include "FLurl.h"
#include "temp_dir.h"
#include "XLexpr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <arpa/inet.h>
#include <unistd.h>

namespace {

std::string stored; // what the test driver's last write received

// Reads back its settings as text; stores what it is given.
class StoreDriver : public FLurldriver {
public:
    const char* name() override { return "Test Store Driver"; }
    void read(FLfile* out) override {
        for (const char* key : {"host", "protocol", "filename", "root", "driver"}) {
            const char* v = get(key);
            out->printf("%s=%s;", key, v ? v : "-");
        }
    }
    void write(FLfile* in) override {
        char buf[100];
        int n;
        std::string s;
        while ((n = in->read(buf, sizeof buf)) > 0) s.append(buf, size_t(n));
        stored = get("filename") + std::string(":") + s;
    }
    FLurldriver* dup() override { return new StoreDriver; }
} storeDriver;

std::string readUrl(FLfile& f) {
    std::string s;
    char buf[256];
    int n;
    while ((n = f.read(buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

TEST(FLurl, UrlForms) {
    struct {
        const char* name;
        int url;
    } const cases[] = {
        {"//host/file", 1}, {"ftp://host/file", 1}, {"/abs/path", 0},
        {"rel/path", 0},    {"a/b://c", 0},          {"ftp:/host", 0},
    };
    for (auto& c : cases) EXPECT_EQ(FLfile::isurl(c.name), c.url) << c.name;
}

TEST(FLurl, SettingsAndAliases) {
    FLurldriver* alias = FLurldriver::defdriver("store", nullptr, 0);
    const char* settings[] = {"driver=Test Store Driver", " root = /r ", "gone=1", "gone"};
    for (const char* s : settings) alias->set(s);
    EXPECT_STREQ(alias->get("ROOT"), "/r");
    EXPECT_EQ(alias->get("gone"), nullptr);

    FLfile f;
    ASSERT_EQ(f.open_url("tape://Store/shots/a.tif", "r", 1), 0);
    EXPECT_EQ(readUrl(f), "host=Store;protocol=tape;filename=shots/a.tif;root=/r;"
                          "driver=Test Store Driver;");
    EXPECT_EQ(f.close(), 0);

    FLfile w;
    ASSERT_EQ(w.open_url("//store/out.bin", "w", 0), 0);
    w.puts("payload");
    EXPECT_EQ(w.close(), 0); // the transfer has finished
    EXPECT_EQ(stored, "out.bin:payload");

    // An alias whose library does not load, or whose target is missing, finds nothing.
    const char* accom[] = {"x=1"};
    delete FLurldriver::defaccom("deck", accom, 1);
    FLurldriver* deck = FLurldriver::defaccom("deck", accom, 1);
    EXPECT_STREQ(deck->get("driver"), "Velar Works's Accom Driver v1.0");
    EXPECT_EQ(FLurldriver::find("deck"), nullptr);
    delete deck;
    delete alias;
}

TEST(FLurl, HostsAndFileNames) {
    TempDir dir;
    std::string path = dir.write("local.txt", "local bytes");
    FLfile f;
    ASSERT_EQ(f.open_url(("//localhost" + path).c_str(), "r", 0), 0);
    EXPECT_EQ(readUrl(f), "local bytes");
    f.close();

    EXPECT_EQ(f.open_url("//no-such-host.invalid/x", "r", 0), -1);
    EXPECT_STREQ(f.strerror(), "(FL14) unknown host");
    EXPECT_EQ(f.open_url("//localhost/", "r", 0), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_BADARG);
}

// Host look-ups go through the layer's one resolver: one that answers every name with the
// same official name makes any host this machine, read locally; one that answers none makes
// every host unknown, localhost included.
bool urlSameHost(const char*, std::string* official, uint32_t* address) {
    if (official) *official = "here.test";
    if (address) *address = 0;
    return true;
}
bool urlNoHost(const char*, std::string*, uint32_t*) { return false; }

TEST(FLurl, HostsResolveThroughTheLayersLookUp) {
    TempDir dir;
    std::string path = dir.write("seen.txt", "resolved here");
    FLsystem::HostResolver before = FLsystem::sethostresolver(urlSameHost);
    FLfile f;
    EXPECT_EQ(f.open_url(("//far.test" + path).c_str(), "r", 0), 0);
    EXPECT_EQ(readUrl(f), "resolved here");
    f.close();
    EXPECT_EQ(FLsystem::sethostresolver(urlNoHost), urlSameHost);
    EXPECT_EQ(f.open_url(("//localhost" + path).c_str(), "r", 0), -1);
    EXPECT_STREQ(f.strerror(), "(FL14) unknown host");
    FLsystem::sethostresolver(before);

    // The system's resolver: the official name and an IPv4 address of a loopback name.
    std::string official;
    uint32_t address = 0;
    EXPECT_TRUE(FLsystem::lookuphost("127.0.0.1", &official, &address));
    EXPECT_EQ(address, htonl(0x7f000001));
    EXPECT_FALSE(official.empty());
}

} // namespace

// Scripts make aliases with defdriver: the texts reach the alias as its name and settings.
TEST(FLurl, AliasesFromScripts) {
    XLexpr e;
    ASSERT_EQ(e.compile("defdriver(\"shelf\", \"driver=Test Store Driver\", \"root=/s\")",
                        nullptr, 0, 0),
              0);
    e.eval();
    FLurldriver* found = FLurldriver::find("shelf");
    ASSERT_NE(found, nullptr);
    delete found;
    FLfile f;
    ASSERT_EQ(f.open_url("tape://Shelf/b.tif", "r", 1), 0);
    EXPECT_EQ(readUrl(f), "host=Shelf;protocol=tape;filename=b.tif;root=/s;"
                          "driver=Test Store Driver;");
    EXPECT_EQ(f.close(), 0);
}
