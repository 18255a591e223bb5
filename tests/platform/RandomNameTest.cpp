/*
 * Checks that RandomFileName gives eight letters or digits on each call and that 200 calls give
 * 200 different names, since the set keeps only distinct ones.
 */
#include "platform/RandomName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace zelvanto::platform {
namespace {

TEST(RandomFileName, EightLettersAndDigitsThatDiffer) {
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = RandomFileName();
        ASSERT_EQ(name.size(), 8u);
        for (char c : name) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 200u);
}

}  // namespace
}  // namespace zelvanto::platform
