// The factory lends the null device to the interest of highest priority and takes it back
// at exit; the media database is one counted instance.
#include "ZuiMediaDB.h"
#include "ZuiVHFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string events;

void obtain(ZuiVideoHardware* d, void* data) {
    events += std::string("+") + static_cast<const char*>(data) + (d ? "" : "(null)");
}
void yield(ZuiVideoHardware*, void* data) {
    events += std::string("-") + static_cast<const char*>(data);
}

ZuiVHFactory::InterestDesc interest(int priority, const char* who) {
    return {priority, obtain, const_cast<char*>(who), yield, const_cast<char*>(who)};
}

TEST(VHFactory, PriorityHoldersAndExit) {
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    EXPECT_EQ(f, ZuiVHFactory::getInstance());
    f->exitNotify(); // nobody, no device: nothing happens
    EXPECT_EQ(events, "");

    events.clear();
    void* viewer = f->registerInterest(interest(1, "viewer"));
    ASSERT_NE(f->hardware(), nullptr);
    EXPECT_STREQ(f->hardware()->getDescription(), "No hardware configured");
    void* same = f->registerInterest(interest(1, "same"));
    void* deck = f->registerInterest(interest(3, "deck"));
    EXPECT_EQ(events, "+viewer-viewer+deck");
    EXPECT_EQ(f->holder(), deck);

    events.clear();
    f->unregisterInterest(&deck);
    EXPECT_EQ(deck, nullptr);
    EXPECT_EQ(events, "-deck+viewer");
    f->unregisterInterest(&deck); // already null: nothing
    EXPECT_EQ(events, "-deck+viewer");

    events.clear();
    f->exitNotify();
    EXPECT_EQ(events, "-viewer");
    EXPECT_EQ(f->hardware(), nullptr);
    EXPECT_EQ(f->holder(), nullptr);
    f->unregisterInterest(&viewer);
    f->unregisterInterest(&same);
}

TEST(MediaDB, CountedReferences) {
    ZuiMediaDB* a = ZuiMediaDB::getReference();
    ZuiMediaDB* b = ZuiMediaDB::getReference();
    EXPECT_EQ(a, b);
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 2);
    ZuiMediaDB::releaseReference(nullptr);
    ZuiMediaDB* none = nullptr;
    ZuiMediaDB::releaseReference(&none);
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 2);
    ZuiMediaDB::releaseReference(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_NE(ZuiMediaDB::instance(), nullptr);
    ZuiMediaDB::releaseReference(&b);
    EXPECT_EQ(ZuiMediaDB::instance(), nullptr);
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 0);
}

} // namespace
