// The details of one transfer as the history window shows them: the line errors counted.

#include "tessel/history/HistoryDetails.h"
#include "tessel/history/HistoryQuery.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(HistoryDetails, LineErrorsAreShownWhereTheyWereCounted)
{
    HistoryRow row;
    const QStringList none = HistoryDetailsText(row).split('\n');
    EXPECT_EQ(none.back(), "Line errors: ");
    row.parityErrors = 2;
    row.framingErrors = 0;
    row.overrunErrors = 5;
    const QStringList counted = HistoryDetailsText(row).split('\n');
    EXPECT_EQ(counted.back(), "Line errors: 2 parity, 0 framing, 5 overrun");
}

} // namespace
