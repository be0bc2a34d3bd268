// The project and project-server settings: their types and defaults, sys.project taken from
// ZU_PROJECT when the library loads (each case in a fresh process started with the
// environment it needs), and the password masked in listings.
#include "ZuiGlobals.h"
#include "capture.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using P = ZuiPlug;

// In the child process: the project as the library found it at load.
void projectIs(const char* expected) {
    ZuiPlug* p = key("sys.project", P::StringType);
    if (!p || std::string(p->asString().text()) != expected) {
        std::cerr << "sys.project is \"" << (p ? p->asString().text() : "(none)") << "\"\n";
        _exit(2);
    }
    // Read once: a later change of the environment changes nothing.
    setenv("ZU_PROJECT", "later", 1);
    if (std::string(p->asString().text()) != expected) _exit(3);
    exit(0);
}

class Project : public ::testing::Test {
protected:
    Project() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Project, TheProjectComesFromTheEnvironmentAtLoad) {
    unsetenv("ZU_PROJECT");
    EXPECT_EXIT(projectIs(""), ::testing::ExitedWithCode(0), "");
    setenv("ZU_PROJECT", "feature \"one\"", 1);
    EXPECT_EXIT(projectIs("feature \"one\""), ::testing::ExitedWithCode(0), "");
    unsetenv("ZU_PROJECT");
}

TEST_F(Project, ServerKeysWithTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
    } strings[] = {
        {"sys.crateURL", "/crate"},
        {"sys.crateServer", "localhost"},
        {"sys.crateUser", "admin"},
        {"sys.cratePassword", ""},
    };
    for (const Case& c : strings) {
        ZuiPlug* p = key(c.key, P::StringType);
        ASSERT_NE(p, nullptr) << c.key;
        EXPECT_EQ(p->getType(), P::StringType) << c.key;
        EXPECT_STREQ(p->asString().text(), c.value) << c.key;
    }
    ZuiPlug* port = key("sys.cratePort", P::IntType);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getType(), P::IntType);
    EXPECT_EQ(port->asInt(), 80);
    EXPECT_EQ(key("sys.project", P::StringType)->getType(), P::StringType);
}

TEST_F(Project, ThePasswordIsNeverListed) {
    ZuiPlug* password = key("sys.cratePassword", P::StringType);
    ASSERT_NE(password, nullptr);
    password->set(ZuiName("s3cret-pw"));
    EXPECT_TRUE(ZuiGlobals::isSecret(password));
    MessageCapture m;
    dumpGlobals();
    std::string listing = m.text();
    EXPECT_EQ(listing.find("s3cret-pw"), std::string::npos);
    EXPECT_NE(listing.find("sys.cratePassword = \"********\";"), std::string::npos);
    EXPECT_NE(listing.find("sys.cratePort = 80;"), std::string::npos) << listing;
    password->set(ZuiName(""));
}

} // namespace
