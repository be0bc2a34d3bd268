#include "ZuiName.h"
#include <gtest/gtest.h>
TEST(Names, Placeholder) { EXPECT_EQ(ZuiName::getString(""), ZuiName()); }
