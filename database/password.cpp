// Password hashing and checking (see password.h).
#include "password.h"

#include <sodium.h>

#include <array>
#include <map>
#include <mutex>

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
  if (crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) != 0) return false;
  std::lock_guard lock(cacheMutex);
  VerifiedCache()[storedHash] = digest;
  return true;
}

}  // namespace vx
