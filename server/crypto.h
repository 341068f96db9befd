#pragma once
// The few cryptographic pieces the board needs, from OpenSSL's libcrypto: digests of keys and
// files, the signature of tokens and seeds, and random bytes for keys and secrets.

#include <cstdint>
#include <string>
#include <string_view>

namespace zt::server {

// 32 raw bytes.
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
// Bytes from the operating system's generator; throws std::runtime_error when it fails.
std::string randomBytes(size_t count);

std::string hexOf(std::string_view bytes);
// False unless text is an even number of lowercase or uppercase hexadecimal digits.
bool bytesOfHex(std::string_view text, std::string& bytes);

// Equal contents in a time that does not depend on where they differ.
bool sameBytes(std::string_view a, std::string_view b);

}  // namespace zt::server
