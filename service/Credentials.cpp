/*
 * Makes random bytes and turns passwords and session tickets into the hashes that are stored.
 * HashPassword draws a salt and derives the hash from it; VerifyPassword repeats the derivation
 * with the stored salt and count, then compares through SecureEquals. A ticket gets a single
 * unsalted digest, so the same ticket always gives the same bytes. OpenSSL failures become
 * exceptions.
 */
#include "service/Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace backend {

namespace {

std::vector<std::uint8_t> Pbkdf2(std::string_view password, std::span<const std::uint8_t> salt, int iterations) {
    if (iterations < 1) {
        throw std::invalid_argument("HashPassword: the iteration count must be at least 1");
    }
    // OpenSSL takes the length as an int, so a longer password would not survive the cast below.
    if (password.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::invalid_argument("HashPassword: the password is too long");
    }
    std::vector<std::uint8_t> hash(PasswordHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()),
                          hash.data()) != 1) {
        throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
    }
    return hash;
}

}  // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A count of 0 gives an empty vector without calling the generator.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half comes first: 0x3F gives 3, then F.
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0F]);
    }
    return text;
}

std::string RandomHex(std::size_t byteCount) { return ToHex(RandomBytes(byteCount)); }

PasswordHash HashPassword(std::string_view password, int iterations) {
    PasswordHash result;
    result.Salt = RandomBytes(PasswordSaltBytes);
    result.Hash = Pbkdf2(password, result.Salt, iterations);
    // Kept with the hash, so old passwords still verify after the count for new ones changes.
    result.Iterations = iterations;
    return result;
}

bool VerifyPassword(std::string_view password, const PasswordHash& stored) {
    // A record that was never filled in has 0 iterations; it matches no password, where Pbkdf2
    // would throw.
    if (stored.Iterations < 1 || stored.Hash.size() != PasswordHashBytes) {
        return false;
    }
    return SecureEquals(Pbkdf2(password, stored.Salt, stored.Iterations), stored.Hash);
}

std::vector<std::uint8_t> HashTicket(std::string_view ticket) {
    // Sized for OpenSSL's largest digest, then cut to the 32 bytes SHA-256 writes.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(ticket.data(), ticket.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    digest.resize(size);
    return digest;
}

bool SecureEquals(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // The sizes must be compared first, because CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace backend
