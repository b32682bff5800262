// Published RIPEMD-160 vectors the tests compare against.
#pragma once

// RIPEMD-160("abc"), from the algorithm's published test vectors.
inline constexpr char kDigestOfAbc[] = "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC";
