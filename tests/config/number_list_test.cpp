#include "tessel/config/ConfigFile.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

struct ListCase {
    const char* text;
    int result;
    std::array<int32_t, 5> values;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberList : public ::testing::TestWithParam<ListCase> {};

TEST_P(NumberList, SplitsIntoAtMostFiveIntegers)
{
    std::array<int32_t, 5> values{9, 9, 9, 9, 9};
    EXPECT_EQ(ParseNumberList(GetParam().text, values), GetParam().result);
    EXPECT_EQ(values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Lists, NumberList, ::testing::Values(
    ListCase{"1,4800", 1, {1, 4800, 0, 0, 0}},
    ListCase{"0", 0, {0, 0, 0, 0, 0}},
    ListCase{"", 0, {0, 0, 0, 0, 0}},
    ListCase{"8,1,0", 2, {8, 1, 0, 0, 0}},
    ListCase{"-5,+7", 1, {-5, 7, 0, 0, 0}},
    ListCase{"1,2,3,4,5,6,7", 4, {1, 2, 3, 4, 5}},
    ListCase{"x,12a,,3", 3, {0, 0, 0, 3, 0}},
    ListCase{" 9,8 ", 1, {9, 0, 0, 0, 0}},
    ListCase{"2147483647,-2147483648,2147483648", 2, {2147483647, -2147483647 - 1, 0, 0, 0}},
    ListCase{"99999999999999999999", 0, {0, 0, 0, 0, 0}},
    ListCase{"-", 0, {0, 0, 0, 0, 0}}));

} // namespace
