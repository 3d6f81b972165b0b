// Database passwords: a file keeps only a salted, slow hash of its password
// (Argon2id through libsodium), never the password itself.
#pragma once

#include <string>

namespace vx {

std::string HashPassword(const std::string& password);

// True when `password` is the one `storedHash` was made from; false at once
// for a hash made with other costs than HashPassword's. Where the check
// cannot run (too little memory for it), fails as a failure of the
// environment rather than call the password wrong. A successful
// check is remembered for the rest of the process (keyed by a digest made
// with a random per-process key), so the hundred or so openings of one
// upgrade pay the slow hash once.
bool PasswordMatches(const std::string& storedHash, const std::string& password);

}  // namespace vx
