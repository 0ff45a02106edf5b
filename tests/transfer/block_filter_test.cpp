// The empty-block test and the end-of-block sequences shared by download and upload.

#include "tessel/transfer/BlockFilter.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(IsEmptyBlock, WhatCountsAsEmpty)
{
    struct Case {
        QByteArray block;
        bool empty;
    };
    const Case cases[] = {
        {"\r\n", true},
        {"\n", true},
        {"\rG0", true},                      // starts with a line end
        {"N10 \r\n", true},                  // sequence number left by the comment filter
        {"n0123456789) \r\n", true},
        {QByteArray("\0\0\r", 3), true},     // NUL only
        {QByteArray("\0\0%\r", 4), false},   // a NUL leader does not hide the %
        {QByteArray("N1\0", 3), true},
        {"%\r\n", false},
        {"N10 G0\r\n", false},
        {"N10 (\r\n", false},
        {"O100\r\n", false},
        {"\xb0\r\n", false},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEmptyBlock(c.block.constData(), c.block.size()), c.empty) << c.block.toHex().constData();
}

TEST(EndOfBlockSequence, ByEobAndCode)
{
    EXPECT_EQ(EndOfBlockSequence(EndOfBlock::CrLf, false), "\r\n");
    EXPECT_EQ(EndOfBlockSequence(EndOfBlock::Cr, false), "\r");
    EXPECT_EQ(EndOfBlockSequence(EndOfBlock::Lf, false), "\n");
    for (EndOfBlock eob : {EndOfBlock::CrLf, EndOfBlock::Cr, EndOfBlock::Lf})
        EXPECT_EQ(EndOfBlockSequence(eob, true), "\r");   // EIA: CR, coded as end of block
}

} // namespace
