#pragma once

// Secrets of the service: random identifiers and tickets from the operating
// system's generator (OpenSSL RAND_bytes), passwords kept only as salted
// PBKDF2-HMAC-SHA256 hashes, and session tickets kept only as SHA-256 hashes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// Cryptographically strong random bytes; throws std::runtime_error when the
// generator fails (nothing weaker is ever used instead).
std::vector<std::uint8_t> RandomBytes(std::size_t count);
// That many random bytes as upper-case hexadecimal (twice as many characters).
std::string RandomHex(std::size_t byteCount);
std::string ToHex(std::span<const std::uint8_t> bytes);

struct PasswordHash {
    std::vector<std::uint8_t> Salt;  // random, per account
    std::vector<std::uint8_t> Hash;  // PBKDF2-HMAC-SHA256 of the password with the salt
    int Iterations = 0;
};

inline constexpr std::size_t PasswordSaltBytes = 16;
inline constexpr std::size_t PasswordHashBytes = 32;

// A new hash with a fresh salt. Iterations must be at least 1.
PasswordHash HashPassword(std::string_view password, int iterations);
// Whether the password gives the stored hash (compared in constant time).
bool VerifyPassword(std::string_view password, const PasswordHash& stored);

// What the database keeps of a session ticket: its SHA-256, so that a copy
// of the file does not hand out live sessions.
std::vector<std::uint8_t> HashTicket(std::string_view ticket);
// Constant-time comparison of two equal-length byte strings (false when the
// lengths differ).
bool SecureEquals(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace backend
