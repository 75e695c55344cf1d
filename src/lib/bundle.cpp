/*
 * Finds the bundle file for a request path, decompresses it and works out its content type and
 * content policy. `serve_bundle_path` drives the rest: the path becomes a key, the key and its
 * fallbacks are looked up in turn, and the first file that decompresses is served. The type comes
 * from the bytes before the path's extension is considered, and HTML files get their script hashes
 * spliced into the base policy. Lookup is a binary search, so the table has to stay sorted by key.
 */
#include "lib/bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <vector>

#include "lib/build_settings.h"

namespace quorvia {

namespace {

// Returns -1 for anything but a hex digit, which the caller tells apart by its sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At byte `i`: how many bytes form a valid UTF-8 sequence (`valid` true), or how many bytes form
// the maximal invalid subpart to replace with one U+FFFD (`valid` false), as the WHATWG decoder does.
struct Utf8Step {
  size_t length;
  bool valid;
};

// `lo` and `hi` bound the second byte only, and the loop widens them to 0x80 to 0xBF for the later
// ones. Lead bytes 0xC0, 0xC1 and those above 0xF4 cannot start a valid sequence and are refused
// alone.
Utf8Step utf8_step(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {1, true};
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // A smaller second byte would encode a value below 0x800, which belongs in two bytes.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    // The same for four bytes: below 0x90 the value would be under 0x10000, and after 0xF4 a
    // second byte above 0x8F would pass U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    // The offending byte is left out of the length so that it is read again as a new start: E2 82
    // 41 gives one U+FFFD for the first two bytes and then "A".
    if (c < lo || c > hi) return {k, false};
    lo = 0x80;
    hi = 0xBF;
  }
  // If the text ends inside a sequence, `k` is still below `len`, and the whole cut-off tail
  // counts as one invalid step.
  return {k, k == len};
}

std::string repair_utf8(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  // Ends because a step is at least one byte long. The output can outgrow the reserved size, since
  // one bad byte becomes three.
  for (size_t i = 0; i < s.size();) {
    Utf8Step step = utf8_step(s, i);
    if (step.valid) {
      out.append(s.substr(i, step.length));
    } else {
      out.append(kReplacement);
    }
    i += step.length;
  }
  return out;
}

const BundleFile* find_file(const BundleTable& bundle, std::string_view key) {
  auto it = std::lower_bound(bundle.files.begin(), bundle.files.end(), key,
                             [](const BundleFile& f, std::string_view k) { return f.key < k; });
  // `lower_bound` stops at the first key not less than the wanted one, so an absent key lands on
  // its neighbour or the end; the comparison rules both out.
  if (it == bundle.files.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const BundleFile& file) {
  std::string out(file.size, '\0');
  size_t out_size = file.size;
  auto status = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &out_size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  // The buffer has exactly the size the table states. Data that needs more room does not decode
  // successfully, and data that yields less is caught by the size comparison.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) return std::nullopt;
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    // The casts are needed because `std::tolower` is undefined for negative values, which a plain
    // `char` above 0x7F may have.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
  // `substr` shortens itself to what is there, so a file shorter than the signature simply
  // compares unequal.
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // RIFF is a container for other formats as well, so the form name at bytes 8 to 11 must match
  // too.
  if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return "image/webp";
  // The length is given because a view made from the bare literal would end at its first zero
  // byte; it would be empty and match every file.
  if (starts(std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";
  if (starts("OTTO")) return "font/otf";
  if (starts(std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
  // HTML: the document's first tag after any white space.
  size_t first = bytes.find_first_not_of(" \t\r\n\f");
  if (first != std::string_view::npos) {
    std::string_view head = bytes.substr(first, 15);
    // Cutting the head to the length of the tag, 14 or 5 characters, turns the suffix test into a
    // prefix test that ignores case.
    if (ends_with_ci(head.substr(0, std::min<size_t>(head.size(), 14)), "<!doctype html") ||
        ends_with_ci(head.substr(0, std::min<size_t>(head.size(), 5)), "<html"))
      return "text/html";
  }
  return std::nullopt;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// The leading dot keeps entries from matching each other's names: "app.mjs" does not end in ".js",
// so the order of the entries does not matter.
constexpr std::array<ExtensionType, 16> kExtensionTypes = {{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain"},
}};

// The space goes in front, so a source can follow a directive or another source directly.
void append_source(std::string& policy, std::string_view source) {
  policy += ' ';
  policy += source;
}

}  // namespace

std::string percent_decode_path(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the path. An incomplete or non-hex escape such as "%4" or "%zz"
    // is kept as written.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For "%C3" this is 12 * 16 + 3 = 195.
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += path[i];
  }
  // Repair waits until the whole path is decoded, because one character may span several escapes:
  // "%C3%A9" is a valid pair, but either byte alone is not.
  return repair_utf8(raw);
}

std::string bundle_key_for(std::string_view path) {
  // Done before decoding, so only a literal slash is dropped: "/docs/" gives "/docs", while
  // "/docs%2F" gives "/docs/". A lone "/" leaves nothing and becomes the start page.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string key = percent_decode_path(path);
  if (key.empty()) return "/index.html";
  return key;
}

std::string content_type_for(std::string_view requested_path, std::string_view bytes) {
  // Content goes first because the path may name something other than what is served: a missing
  // "/logo.png" falls back to the start page, whose doctype makes it "text/html" despite the
  // extension.
  if (auto sniffed = sniff_content_type(bytes)) return std::string(*sniffed);
  std::string_view last = requested_path.substr(requested_path.rfind('/') == std::string_view::npos
                                                    ? 0
                                                    : requested_path.rfind('/') + 1);
  for (const auto& entry : kExtensionTypes)
    if (ends_with_ci(last, entry.extension)) return std::string(entry.type);
  return "text/html";
}

std::string base_content_policy() {
  std::string connect = "connect-src 'self'";
  for (const char* origin : {build::kProductionAppOrigin, build::kStagingAppOrigin, build::kDevelopmentAppOrigin,
                             build::kProductionApiOrigin, build::kStagingApiOrigin, build::kDevelopmentApiOrigin}) {
    append_source(connect, origin);
  }
  return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; font-src 'self' data:; " +
         connect;
}

std::string page_content_policy(std::string_view base, std::span<const std::string_view> shared,
                                std::span<const std::string_view> inline_hashes) {
  std::string policy(base);
  size_t at = policy.find("script-src");
  // A base policy without script-src comes back unchanged, and the hashes are not added anywhere.
  if (at == std::string::npos) return policy;
  size_t end = policy.find(';', at);
  if (end == std::string::npos) end = policy.size();
  std::string sources;
  for (auto hash : shared) append_source(sources, hash);
  for (auto hash : inline_hashes) append_source(sources, hash);
  // Inserting before the semicolon keeps the hashes inside script-src: "script-src 'self'; img-src
  // x" gets them right after 'self'. If script-src is the last directive, they go at the end of
  // the text.
  policy.insert(end, sources);
  return policy;
}

ServedFile serve_bundle_path(const BundleTable& bundle, std::string_view path, std::string_view base_policy) {
  const std::string key = bundle_key_for(path);
  // Tried in this order, so an exact file wins: "/docs" looks for "/docs", "/docs.html",
  // "/docs/index.html" and then the start page.
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    const BundleFile* file = find_file(bundle, candidate);
    if (!file) continue;
    auto bytes = decompress(*file);
    if (!bytes) continue;  // a file that cannot be decompressed counts as missing
    ServedFile served{.key = candidate, .bytes = std::move(*bytes)};
    // Reads `served.bytes` because `bytes` has been moved from by now. The type goes by the
    // requested path, not by `candidate`.
    served.content_type = content_type_for(path, served.bytes);
    // Goes by the key that was found, so "/about" served from "/about.html" still gets a policy
    // with that page's own inline hashes.
    if (candidate.ends_with(".html"))
      served.content_policy = page_content_policy(base_policy, bundle.script_file_hashes, file->inline_script_hashes);
    return served;
  }
  // Only a bundle without a readable start page gets here.
  return ServedFile{.key = "/index.html", .bytes = {}, .content_type = "text/html",
                    .content_policy = std::string(base_policy)};
}

}  // namespace quorvia
