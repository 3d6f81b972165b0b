// Password hashing and checking (see password.h).
#include "password.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "error.h"

namespace vx {
namespace {

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) Fail("The password library could not start");
}

// A keyed digest of a password: what the cache of good checks compares.
Digest ProcessDigest(const std::string& password) {
  static const auto key = [] {
    std::array<unsigned char, crypto_generichash_KEYBYTES> k{};
    randombytes_buf(k.data(), k.size());
    return k;
  }();
  Digest digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(password.data()),
                     password.size(), key.data(), key.size());
  return digest;
}

// The salt and the hash of a stored string that HashPassword made:
// $argon2id$v=19$m=...,t=...,p=1$<salt>$<hash>, each in Base64 without
// padding.
struct StoredHash {
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

std::optional<std::vector<unsigned char>> FromBase64(std::string_view text, std::size_t maxBytes) {
  std::vector<unsigned char> bytes(maxBytes);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<StoredHash> ParseStoredHash(std::string_view stored) {
  if (!stored.starts_with("$argon2id$")) return std::nullopt;
  const std::size_t hashStart = stored.rfind('$');
  const std::size_t saltStart = stored.rfind('$', hashStart - 1);
  auto salt = FromBase64(stored.substr(saltStart + 1, hashStart - saltStart - 1), crypto_pwhash_SALTBYTES);
  auto hash = FromBase64(stored.substr(hashStart + 1), crypto_pwhash_STRBYTES);
  if (!salt || salt->size() != crypto_pwhash_SALTBYTES || !hash || hash->size() < crypto_pwhash_BYTES_MIN)
    return std::nullopt;
  return StoredHash{std::move(*salt), std::move(*hash)};
}

std::mutex cacheMutex;
std::map<std::string, Digest>& VerifiedCache() {
  static std::map<std::string, Digest> cache;
  return cache;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    Fail("The password could not be hashed");
  return out;
}

bool PasswordMatches(const std::string& storedHash, const std::string& password) {
  InitSodium();
  const Digest digest = ProcessDigest(password);
  {
    std::lock_guard lock(cacheMutex);
    auto it = VerifiedCache().find(storedHash);
    if (it != VerifiedCache().end() && sodium_memcmp(it->second.data(), digest.data(), digest.size()) == 0)
      return true;
  }
  // The check runs at the cost that the hash names. A hash of other costs
  // than ours was not made here, and raised costs would make every opening
  // run for minutes or years: it matches no password.
  if (crypto_pwhash_str_needs_rehash(storedHash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  // The hash is made again here rather than through crypto_pwhash_str_verify,
  // which fails alike for another password and for a check that could not
  // run (its 64 MiB not to be had): only the first is a wrong password.
  const std::optional<StoredHash> stored = ParseStoredHash(storedHash);
  if (!stored) return false;
  std::vector<unsigned char> made(stored->hash.size());
  errno = 0;
  if (crypto_pwhash(made.data(), made.size(), password.data(), password.size(), stored->salt.data(),
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    FailEnvironment(errno == ENOMEM ? kOutOfMemory : "the password could not be checked");
  if (sodium_memcmp(made.data(), stored->hash.data(), made.size()) != 0) return false;
  std::lock_guard lock(cacheMutex);
  VerifiedCache()[storedHash] = digest;
  return true;
}

}  // namespace vx
