// Tests of network path names and path search. The mount table, the host name and the
// /hosts directory are injected (fixtures/fstab-nfs, "Alpha"), so nothing depends on the
// machine's own; mount points of the fixture lie where nothing exists, so they resolve to
// themselves.
#include "ZuiFile.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const std::string fixtures = std::string(ZU_TEST_SOURCE_DIR) + "/fixtures";

std::string cwd() {
    char* c = getcwd(nullptr, 0);
    char* r = realpath(c, nullptr);
    std::string s = r ? r : "";
    free(c);
    free(r);
    return s;
}

std::string realPath(const std::string& p) {
    char* r = realpath(p.c_str(), nullptr);
    std::string s = r ? r : "";
    free(r);
    return s;
}

// The conversions as strings; "<null>" for a refused conversion.
std::string unc(const std::string& path) {
    static char buf[ZuiFile::maxPath];
    return ZuiFile::uncFileName(buf, path.c_str()) ? buf : "<null>";
}

std::string local(const std::string& path) {
    static char buf[ZuiFile::maxPath];
    return ZuiFile::localFileName(buf, path.c_str()) ? buf : "<null>";
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        ZuiFile::setMountTable((fixtures + "/fstab-nfs").c_str());
        ZuiFile::setHostName("alpha");
        ZuiFile::setHostsDirectory((fixtures + "/no-such-hosts-directory").c_str());
    }
    void TearDown() override {
        ZuiFile::setMountTable(nullptr);
        ZuiFile::setHostName(nullptr);
        ZuiFile::setHostsDirectory(nullptr);
    }
};

struct Conversion {
    std::string path;
    std::string expected;
};

TEST_F(Paths, NetworkNames) {
    const std::string here = cwd();
    const Conversion cases[] = {
        // Paths of this host without a mount.
        {"/zu-data/x.tif", "//Alpha/zu-data/x.tif"},
        {"/zu-data/./x//y/", "//Alpha/zu-data/x/y/"},
        {"/tmp_mnt/zu-data/x", "//Alpha/zu-data/x"},
        {"/TMP_MNT/zu-data/x", "//Alpha/zu-data/x"},
        // Mounted paths; the longer mount point wins.
        {"/zu-fixture-home/ann/a.tif", "//Server/export/home/ann/a.tif"},
        {"/tmp_mnt/zu-fixture-home/x", "//Server/export/home/x"},
        {"/zu-fixture-mnt/x.tif", "//Nas/vol/projects/x.tif"},
        {"/zu-fixture-mnt/deep/x.tif", "//Nas/vol/deep/x.tif"},
        {"/zu-fixture-mnt/deeper/x.tif", "//Nas/vol/projects/deeper/x.tif"},
        {"/zu-fixture-home", "//Alpha/zu-fixture-home"}, // the mount point is "/zu-fixture-home/"
        // Lines without a host, or without a mount point, map nothing.
        {"/zu-fixture-tmp/x", "//Alpha/zu-fixture-tmp/x"},
        // The automounter's /hosts/host/path is host's path.
        {"/hosts/beta/data/x", "//Beta/data/x"},
        {"/HOSTS/beta/data", "//Beta/data"},
        // Network names, standard input or output and pipe commands are only normalised.
        {"\\\\server\\a\\b", "//Server/a/b"},
        {"//BETA//a/./b", "//Beta/a/b"},
        {"/\\aLPHA\\x", "//Alpha/x"},
        {"-", "-"},
        {"-//x", "-/x"},
        {"|cat a//b", "|cat a/b"},
        {"|\"//x//y", "|\"//x/y"},
        {"", ""},
        // Relative paths are relative to the working directory.
        {"zu-no-such/./a//b", "//Alpha" + here + "/zu-no-such/a/b"},
        {"./zu-x", "//Alpha" + here + "/zu-x"},
        {"././zu-x", "//Alpha" + here + "/zu-x"},
        {".//zu-x", "//Alpha" + here + "/zu-x"},
    };
    for (const Conversion& c : cases) EXPECT_EQ(unc(c.path), c.expected) << "path " << c.path;
}

TEST_F(Paths, LocalNames) {
    const Conversion cases[] = {
        {"//alpha/zu-data/x.tif", "/zu-data/x.tif"},
        {"//ALPHA/zu-data", "/zu-data"},
        {"/zu-data/x.tif", "/zu-data/x.tif"},
        {"//Server/export/home/ann/a.tif", "/zu-fixture-home/ann/a.tif"},
        {"//nas/vol/deep/x", "/zu-fixture-mnt/deep/x"},
        {"//nas/vol/projects/x", "/zu-fixture-mnt/x"},
        {"/zu-fixture-home/ann", "/zu-fixture-home/ann"},
        // Another host without a mount, and no /hosts: the network name stays.
        {"//beta/data/x", "//Beta/data/x"},
        {"/hosts/beta/x", "//Beta/x"},
        // A host whose name begins with this host's is another host.
        {"//alphabet/x", "//Alphabet/x"},
        {"//Alpha", "//Alpha"},
        // Copied unchanged.
        {"-", "-"},
        {"-//x", "-//x"},
        {"|cmd //x", "|cmd //x"},
        {"", ""},
    };
    for (const Conversion& c : cases) EXPECT_EQ(local(c.path), c.expected) << "path " << c.path;
}

TEST_F(Paths, OtherHostsGoThroughHostsWhenItExists) {
    TestDir hosts;
    ZuiFile::setHostsDirectory(hosts.path().c_str());
    EXPECT_EQ(local("//beta/data/x"), "/hosts/beta/data/x");
    EXPECT_EQ(local("/hosts/beta/data/x"), "/hosts/beta/data/x");
    EXPECT_EQ(local("//Server/export/home/a"), "/zu-fixture-home/a"); // mounts come first
    EXPECT_EQ(local("//alpha/x"), "/x");
}

TEST_F(Paths, WithoutAMountTableOnlyTheHostMatters) {
    ZuiFile::setMountTable((fixtures + "/no-such-fstab").c_str());
    EXPECT_EQ(unc("/zu-fixture-home/ann/a.tif"), "//Alpha/zu-fixture-home/ann/a.tif");
    EXPECT_EQ(local("//server/export/home/ann"), "//Server/export/home/ann");
    ZuiFile::setHostName("GAMMA");
    EXPECT_EQ(unc("/zu-data/x"), "//Gamma/zu-data/x");
    EXPECT_EQ(local("//gamma/zu-data/x"), "/zu-data/x");
}

TEST_F(Paths, ExistingDirectoriesResolveToTheirRealNamesButTheLastNameStays) {
    TestDir dir;
    const std::string base = realPath(dir.path());
    std::filesystem::create_directories(dir / "real/sub");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    std::ofstream(dir / "real/f.tif") << "f";
    std::filesystem::create_symlink("f.tif", dir / "real/lnk.tif");
    const std::string before = cwd();

    EXPECT_EQ(unc(dir / "link/lnk.tif"), "//Alpha" + base + "/real/lnk.tif");
    EXPECT_EQ(unc(dir / "link/sub/../f.tif"), "//Alpha" + base + "/real/f.tif");
    EXPECT_EQ(unc(dir / "link/missing/x.tif"), "//Alpha" + base + "/real/missing/x.tif");
    EXPECT_EQ(unc(dir / "link/"), "//Alpha" + base + "/real/");
    EXPECT_EQ(local(dir / "link/lnk.tif"), base + "/real/lnk.tif");
    EXPECT_EQ(cwd(), before);

    // A mount point reached through a link.
    std::ofstream(dir / "fstab") << "server:/export/scratch " << base << "/real\n";
    ZuiFile::setMountTable((dir / "fstab").c_str());
    EXPECT_EQ(unc(dir / "link/sub/x"), "//Server/export/scratch/sub/x");
    EXPECT_EQ(local("//server/export/scratch/sub/x"), base + "/real/sub/x");
}

TEST_F(Paths, OverlongPathsAreRefusedNotCut) {
    char buf[ZuiFile::maxPath];
    std::string net = "//Beta/";
    net += std::string(ZuiFile::maxPath - 1 - net.size(), 'a'); // 16383 characters
    EXPECT_EQ(unc(net), net);
    EXPECT_EQ(local(net), net);
    EXPECT_EQ(unc(net + "a"), "<null>");
    EXPECT_EQ(local(net + "a"), "<null>");

    // Short enough as given, too long once the host is put in front.
    std::string path = "/zu-data/" + std::string(ZuiFile::maxPath - 1 - 9, 'b');
    buf[0] = 'x';
    EXPECT_EQ(ZuiFile::uncFileName(buf, path.c_str()), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(local(path), "<null>");
    EXPECT_EQ(local(path.substr(0, path.size() - 7)), path.substr(0, path.size() - 7));
}

TEST_F(Paths, TheOutBufferMayBeThePathItself) {
    char buf[ZuiFile::maxPath] = "//alpha/zu-data/./x";
    EXPECT_EQ(ZuiFile::localFileName(buf, buf), buf);
    EXPECT_STREQ(buf, "/zu-data/x");
    EXPECT_EQ(ZuiFile::uncFileName(buf, buf), buf);
    EXPECT_STREQ(buf, "//Alpha/zu-data/x");
}

TEST_F(Paths, TheMountMapIsBuiltOnceForManyThreads) {
    ZuiFile::setMountTable((fixtures + "/fstab-nfs").c_str()); // built again on first use
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([t, &good] {
            char buf[ZuiFile::maxPath];
            for (int i = 0; i < 50; i++) {
                bool ok = ZuiFile::localFileName(buf, "//server/export/home/x") &&
                          std::string(buf) == "/zu-fixture-home/x";
                good[size_t(t)] += ok;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int g : good) EXPECT_EQ(g, 50);
}

std::vector<std::string> elements(const char* list) {
    std::vector<std::string> out;
    const char* end = list;
    while (const char* start = ZuiFile::nextPath(end, &end)) {
        EXPECT_TRUE(*end == 0 || *end == ':' || *end == ';');
        out.emplace_back(start, size_t(end - start));
    }
    EXPECT_EQ(end, nullptr);
    return out;
}

TEST(PathLists, NextPathYieldsEachElement) {
    using V = std::vector<std::string>;
    EXPECT_EQ(elements("::a;b"), (V{"a", "b"}));
    EXPECT_EQ(elements("/x:/y;"), (V{"/x", "/y"}));
    EXPECT_EQ(elements("one"), (V{"one"}));
    EXPECT_EQ(elements(""), V{});
    EXPECT_EQ(elements(";:;"), V{});
    EXPECT_EQ(elements(nullptr), V{});
    const char* end = "x";
    EXPECT_EQ(ZuiFile::nextPath("", &end), nullptr);
    EXPECT_EQ(end, nullptr);
    EXPECT_NE(ZuiFile::nextPath("a", nullptr), nullptr);
}

class PathSearch : public Paths {
protected:
    void SetUp() override {
        Paths::SetUp();
        std::filesystem::create_directories(dir / "d1");
        std::filesystem::create_directories(dir / "d2");
        std::ofstream(dir / "d1/a") << "a";
        std::ofstream(dir / "d1/b") << "b";
        std::ofstream(dir / "d2/c") << "c";
        std::filesystem::create_directories(dir / "d1/tool"); // a directory in d1,
        std::ofstream(dir / "d2/tool") << "#!";               // a file in d2
        base = realPath(dir.path());
    }
    TestDir dir;
    std::string base;
};

TEST_F(PathSearch, FindFileTriesTheNameThenEachDirectory) {
    char buf[ZuiFile::maxPath];
    std::string list = dir / "d1" + ":" + dir / "missing" + ";" + dir / "d2";
    ASSERT_NE(ZuiFile::findFile(buf, "tool", list.c_str(), R_OK), nullptr);
    EXPECT_EQ(std::string(buf), base + "/d2/tool"); // d1/tool is a directory

    std::string given = dir / "d1/a";
    ASSERT_NE(ZuiFile::findFile(buf, given.c_str(), list.c_str(), R_OK), nullptr);
    EXPECT_EQ(std::string(buf), base + "/d1/a");

    // As given, the name fails the access test (it is not executable) and the list has no
    // such path: nothing is found.
    EXPECT_EQ(ZuiFile::findFile(buf, given.c_str(), list.c_str(), X_OK), nullptr);
    EXPECT_STREQ(buf, "");
    // In the list, existence is enough.
    ASSERT_NE(ZuiFile::findFile(buf, "c", list.c_str(), X_OK), nullptr);
    EXPECT_EQ(std::string(buf), base + "/d2/c");

    for (const char* name : {static_cast<const char*>(nullptr), "", "zu-nothing"}) {
        buf[0] = 'x';
        EXPECT_EQ(ZuiFile::findFile(buf, name, list.c_str(), F_OK), nullptr);
        EXPECT_STREQ(buf, "");
    }
}

TEST_F(PathSearch, FindFileLooksAlongTheListForANameThatIsADirectoryAsGiven) {
    char buf[ZuiFile::maxPath];
    // The name is an existing directory; the list's first element holds a file of that
    // (absolute) name below it.
    std::string name = dir / "d1/tool";
    std::string holder = dir / "d2";
    std::filesystem::create_directories(holder + "/" + dir.path() + "/d1");
    std::ofstream(holder + "/" + name) << "x";
    ASSERT_NE(ZuiFile::findFile(buf, name.c_str(), holder.c_str(), F_OK), nullptr);
    EXPECT_EQ(std::string(buf), base + "/d2" + base + "/d1/tool");
}

struct Listing {
    std::vector<std::string> paths;
    int stopAt = -1; // answer non-zero for this call (0-based)
};

int collect(void* arg, const char* path) {
    Listing* l = static_cast<Listing*>(arg);
    if (int(l->paths.size()) == l->stopAt) {
        l->paths.push_back(std::string("stop:") + path);
        return 1;
    }
    l->paths.push_back(path);
    return 0;
}

TEST_F(PathSearch, EnumDirectoryListsEachDirectory) {
    using V = std::vector<std::string>;
    const std::string d1 = dir / "d1", d2 = dir / "d2";
    Listing l;
    EXPECT_EQ(ZuiFile::enumDirectory(d1.c_str(), collect, &l, 0), 3);
    std::sort(l.paths.begin(), l.paths.end());
    EXPECT_EQ(l.paths, (V{base + "/d1/a", base + "/d1/b", base + "/d1/tool"}));

    Listing dots;
    EXPECT_EQ(ZuiFile::enumDirectory(d1.c_str(), collect, &dots, 1), 5);
    EXPECT_NE(std::find(dots.paths.begin(), dots.paths.end(), base + "/d1/.."), dots.paths.end());

    // A list of several directories passes "." and ".." on whatever the dot flag.
    Listing two;
    EXPECT_EQ(ZuiFile::enumDirectory((d1 + ":" + d2).c_str(), collect, &two, 0), 5 + 4);
    EXPECT_EQ(two.paths.size(), 9u);

    Listing missing;
    EXPECT_EQ(ZuiFile::enumDirectory((dir / "missing").c_str(), collect, &missing, 0), -1);
    EXPECT_EQ(ZuiFile::enumDirectory((d2 + ";" + dir / "missing").c_str(), collect, &missing, 0),
              4 - 1);

    Listing stop;
    stop.stopAt = 1;
    EXPECT_EQ(ZuiFile::enumDirectory(d1.c_str(), collect, &stop, 0), 1);
    EXPECT_EQ(stop.paths.size(), 2u); // the entry that stopped it is not counted

    Listing none;
    EXPECT_EQ(ZuiFile::enumDirectory("", collect, &none, 0), 0);
    EXPECT_EQ(ZuiFile::enumDirectory("::", collect, &none, 0), 0);
    EXPECT_TRUE(none.paths.empty());
}

TEST_F(PathSearch, IsDirectory) {
    EXPECT_EQ(ZuiFile::isDirectory((dir / "d1").c_str()), 1);
    EXPECT_EQ(ZuiFile::isDirectory((dir / "d1/a").c_str()), 0);
    EXPECT_EQ(ZuiFile::isDirectory((dir / "missing").c_str()), 0);
    EXPECT_EQ(ZuiFile::isDirectory(nullptr), 0);
}

} // namespace
