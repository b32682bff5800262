// The engine against libcrypto's RIPEMD-160: our digest of a whole message in one call, and ours
// fed the message piece by piece, must equal libcrypto's fed the same pieces, cut at points the
// input chooses (block edges among them), and the engine must give the same digest when used again.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "digest/Ripemd160.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Cut points first, then the message: the rest of the input, repeated to reach past a few
    // blocks even from a short input.
    const int cuts = input.ConsumeIntegralInRange<int>(0, 8);
    std::vector<std::size_t> at;
    for (int i = 0; i < cuts; ++i) {
        std::size_t point = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
        if (input.ConsumeBool()) point -= point % 64;  // on a block edge
        at.push_back(point);
    }
    const int repeats = input.ConsumeIntegralInRange<int>(1, 8);
    const std::vector<std::uint8_t> tail = input.ConsumeRemainingBytes<std::uint8_t>();
    std::vector<unsigned char> message;
    for (int i = 0; i < repeats; ++i) message.insert(message.end(), tail.begin(), tail.end());

    // An empty message still needs an address to hand the engine.
    const unsigned char none = 0;
    const unsigned char* bytes = message.empty() ? &none : message.data();
    Ripemd160 engine;
    unsigned char ours[20];
    char text[41];
    engine.Digest(bytes, message.size(), ours, text);

    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_ripemd160(), nullptr) != 1) Fail("libcrypto");
    Ripemd160 streamed;
    streamed.Begin();
    std::size_t done = 0;
    for (std::size_t point : at) {
        if (point > message.size()) point = message.size();
        if (point < done) continue;
        EVP_DigestUpdate(context, bytes + done, point - done);
        streamed.Feed(bytes + done, point - done);
        done = point;
    }
    EVP_DigestUpdate(context, bytes + done, message.size() - done);
    streamed.Feed(bytes + done, message.size() - done);
    unsigned char fed[20];
    char fedText[41];
    streamed.End(fed, fedText);
    unsigned char theirs[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, theirs, &length);
    EVP_MD_CTX_free(context);

    if (length != 20 || std::memcmp(ours, theirs, 20) != 0) Fail("digest differs from libcrypto's");
    if (std::memcmp(fed, theirs, 20) != 0 || std::strcmp(fedText, text) != 0) Fail("fed digest differs from libcrypto's");
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 20; ++i) {
        if (text[2 * i] != hex[ours[i] >> 4] || text[2 * i + 1] != hex[ours[i] & 15]) Fail("text differs from digest");
    }
    if (text[40] != '\0') Fail("text not terminated");

    unsigned char again[20];
    char againText[41];
    engine.Digest(bytes, message.size(), again, againText);
    if (std::memcmp(ours, again, 20) != 0) Fail("second digest differs");
    return 0;
}
