// Checking a package against a minisign signature with libsodium.
//
// Public key file (its Base64 text is the build setting):
//   untrusted comment: minisign public key <KEY ID>
//   base64("Ed" | key id (8 bytes) | Ed25519 public key (32 bytes))
// Signature file (its Base64 text is the feed's `signature`):
//   untrusted comment: ...
//   base64("Ed" or "ED" | key id (8) | Ed25519 signature (64))
//   trusted comment: <text>
//   base64(global signature (64))
// "Ed" signs the file itself, "ED" its BLAKE2b-512 hash. The global signature covers the file
// signature followed by the trusted comment, so the comment cannot be swapped either. Both must
// check out, as `minisign -V` requires.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "lib/result.h"

namespace quorvia::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the Base64 text of a public key file.
Result<PublicKey> parse_public_key(std::string_view base64_key_file);

// Checks `data` against the Base64 text of its signature file. Only success means "signed by
// this key"; any other answer means the data must not be used.
Status verify_signature(const PublicKey& key, std::string_view base64_signature_file,
                        std::span<const std::uint8_t> data);

}  // namespace quorvia::update
