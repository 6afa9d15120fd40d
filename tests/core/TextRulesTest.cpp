#include "core/TextRules.h"
#include <gtest/gtest.h>
TEST(TextRules, Placeholder) { EXPECT_TRUE(rastolin::beginsWith("ab", "a")); }
