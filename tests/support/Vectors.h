// Published RIPEMD-160 vectors the tests compare against.
#pragma once

// RIPEMD-160("abc"), from the algorithm's published test vectors.
inline constexpr char kDigestOfAbc[] = "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC";

// The published vectors, each message a piece repeated. Columns: piece, times repeated, digest.
struct PublishedVector {
    const char* piece;
    int repeat;
    const char* expected;
};
inline constexpr PublishedVector kPublishedVectors[] = {
    {"", 1, "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
    {"a", 1, "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE"},
    {"abc", 1, "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
    {"message digest", 1, "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "F71C27109C692C1B56BBDCEB5B9D2865B3708DBC"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "B0E20B6E3116640286ED3A87A5713079B21F5189"},
    {"1234567890", 8, "9B752E45573D4B39F4DBD3323CAB82BF63326BFB"},
    {"a", 1000000, "52783243C1697BDBE16D37F97F68F08325DC1528"},
};
