/*
 * Decides whether a package was signed by the holder of a given key. Both entry points take a
 * whole minisign file wrapped in Base64, so they decode twice: first the file, then the binary
 * fields on its lines. parse_public_key() yields the key that verify_signature() needs.
 * Verification checks the layout and sizes first, then the key id, then the file signature and
 * last the trusted comment; the first failure ends it with an error.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quorvia::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr std::size_t kSignatureBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES;           // 74

Error bad_key(const char* detail) { return Error{"bad_public_key", detail}; }
Error bad_signature(const char* detail) { return Error{"bad_signature", detail}; }

// sodium_init() returns 1 when the library is already set up, so only a negative result is a
// failure.
bool init_sodium() { return sodium_init() >= 0; }  // safe to call from any thread, any number of times

// Strict Base64 (the standard alphabet with padding). Line ends around the text are tolerated.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Room for the largest result plus a spare group: 56 characters give 45 bytes here, of which a
  // public key fills 42. The vector is cut to the real length afterwards.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium stops at a character it does not know without
  // reporting an error. Comparing that pointer with the end of the text is what refuses trailing
  // junk.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Splits a decoded key or signature file into its lines. Line ends (LF or CR LF) are dropped, as
// minisign drops them, and so is the end of the last line.
std::vector<std::string> lines_of(const std::vector<std::uint8_t>& file) {
  // Blank lines inside the file are kept and count towards the number of lines the callers demand;
  // only an empty rest after the last line end is left out.
  std::vector<std::string> lines;
  std::string current;
  for (std::uint8_t byte : file) {
    if (byte == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(byte));
    }
  }
  if (!current.empty() && current.back() == '\r') current.pop_back();
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_key_file) {
  if (!init_sodium()) return bad_key("libsodium unavailable");
  auto file = decode_base64(base64_key_file);
  if (!file) return bad_key("key setting is not Base64");
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix)) return bad_key("not a key file");
  auto raw = decode_base64(lines[1]);
  // The size is tested before any byte is read, so the comparison and the copies below stay inside
  // the buffer.
  if (!raw || raw->size() != kPublicKeyBytes || std::memcmp(raw->data(), "Ed", kAlgorithmBytes) != 0)
    return bad_key("not an Ed25519 key");

  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + kAlgorithmBytes, kKeyIdBytes);
  // The key starts at offset 2 + 8 = 10 and takes the remaining 32 of the 42 bytes.
  std::memcpy(key.key.data(), raw->data() + kAlgorithmBytes + kKeyIdBytes, key.key.size());
  return key;
}

Status verify_signature(const PublicKey& key, std::string_view base64_signature_file,
                        std::span<const std::uint8_t> data) {
  if (!init_sodium()) return bad_signature("libsodium unavailable");
  auto file = decode_base64(base64_signature_file);
  if (!file) return bad_signature("signature is not Base64");
  auto lines = lines_of(*file);
  // The untrusted comment is checked for its prefix only; no signature covers its text.
  if (lines.size() != 4 || !starts_with(lines[0], kUntrustedPrefix) || !starts_with(lines[2], kTrustedPrefix))
    return bad_signature("not a signature file");

  auto signature = decode_base64(lines[1]);
  auto global_signature = decode_base64(lines[3]);
  if (!signature || signature->size() != kSignatureBytes || !global_signature ||
      global_signature->size() != crypto_sign_BYTES)
    return bad_signature("signature has the wrong size");

  // The three pointers look into `signature` at offsets 0, 2 and 10, so it must stay alive and
  // unchanged until the end.
  const std::uint8_t* algorithm = signature->data();
  const std::uint8_t* key_id = algorithm + kAlgorithmBytes;
  const std::uint8_t* file_signature = key_id + kKeyIdBytes;
  // The id only tells which key was meant and proves nothing by itself. Testing it early gives a
  // clearer error than a failed signature would.
  if (std::memcmp(key_id, key.key_id.data(), kKeyIdBytes) != 0) return bad_signature("signed with another key");

  int checked = -1;
  if (std::memcmp(algorithm, "ED", kAlgorithmBytes) == 0) {
    // In this form the signature covers the 64-byte hash, so the hash and not the data goes into
    // the check.
    std::uint8_t hash[crypto_generichash_BYTES_MAX];  // BLAKE2b-512
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(file_signature, hash, sizeof hash, key.key.data());
  } else if (std::memcmp(algorithm, "Ed", kAlgorithmBytes) == 0) {
    checked = crypto_sign_verify_detached(file_signature, data.data(), data.size(), key.key.data());
  } else {
    return bad_signature("unknown signature algorithm");
  }
  if (checked != 0) return bad_signature("file signature does not match");

  // The trusted comment is signed together with the file signature.
  const std::string trusted_comment = lines[2].substr(kTrustedPrefix.size());
  // Rebuilds the exact bytes the global signature covers: the 64 signature bytes without algorithm
  // and key id, then the comment without its prefix or line end. A comment of 11 characters gives
  // 75 bytes.
  std::vector<std::uint8_t> signed_comment(file_signature, file_signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return bad_signature("trusted comment signature does not match");
  return ok_status();
}

}  // namespace quorvia::update
