// The page bundle compiled into the program, and how a request path finds its file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvia {

struct BundleFile {
  std::string_view key;                       // path from the bundle root, with a leading "/"
  std::span<const uint8_t> compressed;        // brotli
  size_t size = 0;                            // decompressed size
  std::span<const std::string_view> inline_script_hashes;  // HTML pages only: "'sha256-...'"
};

struct BundleTable {
  std::span<const BundleFile> files;          // sorted by key
  std::span<const std::string_view> script_file_hashes;  // shared by every page
};

// The table the bundle step generated for this build.
const BundleTable& page_bundle();

struct ServedFile {
  std::string key;                            // the file that was found, after the fallbacks
  std::string bytes;
  std::string content_type;
  std::optional<std::string> content_policy;  // HTML pages only
};

// Percent-decodes a path; invalid UTF-8 sequences become U+FFFD.
std::string percent_decode_path(std::string_view path);

// The key a request path asks for, before the fallbacks: one trailing "/" removed, decoded, and
// the bundle root mapped to "/index.html".
std::string bundle_key_for(std::string_view path);

// Serves a request path (without query or fragment). Never fails: a path that names nothing
// serves the start page. `base_policy` is the content policy text before any script hash.
ServedFile serve_bundle_path(const BundleTable& bundle, std::string_view path, std::string_view base_policy);

// The content type for a file: from its content where that identifies the type, otherwise from
// the extension of the requested path, and "text/html" for an unknown one.
std::string content_type_for(std::string_view requested_path, std::string_view bytes);

// The content policy of built-in HTML pages before any script hash, from the build settings.
std::string base_content_policy();

// `base` with the shared script-file hashes and then the page's inline-script hashes appended to
// script-src.
std::string page_content_policy(std::string_view base, std::span<const std::string_view> shared,
                                std::span<const std::string_view> inline_hashes);

}  // namespace quorvia
