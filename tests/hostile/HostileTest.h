// What every end-to-end test of hostile input shares: a fresh directory and the binary.
#pragma once

#include <gtest/gtest.h>

#include "Process.h"
#include "support/TempDir.h"

class HostileTest : public testing::Test {
protected:
    void SetUp() override {
        if (VorsumBinary().empty()) GTEST_SKIP() << "VORSUM_BIN is not set: point it at the vorsum binary";
    }

    TempDir dir;
};

// The published RIPEMD-160 vector for "abc".
inline constexpr char kDigestOfAbc[] = "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC";
