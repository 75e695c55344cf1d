/*
 * Builds a small Brotli-compressed bundle in memory and checks how request paths are turned into
 * served files. A path is percent-decoded into a key, looked up through several fallbacks, and
 * served with a content type and, for HTML, a content policy. The tests share one sample bundle,
 * whose table is rebuilt on each request for it. Key decoding, content types and policy building
 * are also tested directly, without the bundle.
 */
#include "lib/bundle.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvia {
namespace {

// A small bundle built the way the bundle step builds the real one.
class TestBundle {
 public:
  void add(std::string key, std::string content, std::vector<std::string_view> inline_hashes = {}) {
    auto& stored = storage_.emplace_back();
    stored.key = std::move(key);
    stored.hashes = std::move(inline_hashes);
    stored.size = content.size();
    stored.compressed.resize(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    // Brotli takes this as the room available and overwrites it with the length it produced, which
    // the resize below then uses to trim the buffer.
    size_t out = stored.compressed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const uint8_t*>(content.data()), &out, stored.compressed.data());
    stored.compressed.resize(out);
  }
  // Claims ten bytes of content over data that does not decompress, so a lookup finds the key but
  // cannot use the file.
  void add_corrupt(std::string key) {
    auto& stored = storage_.emplace_back();
    stored.key = std::move(key);
    stored.compressed = {0xde, 0xad, 0xbe, 0xef};
    stored.size = 10;
  }
  // The result refers to a member: it lasts no longer than this bundle, and the next call rewrites
  // it.
  const BundleTable& table() {
    std::sort(storage_.begin(), storage_.end(), [](auto& a, auto& b) { return a.key < b.key; });
    // Tests call table() repeatedly on the same bundle; without this each file would be listed
    // again every time.
    files_.clear();
    for (auto& s : storage_) files_.push_back({s.key, s.compressed, s.size, s.hashes});
    table_ = BundleTable{files_, shared_};
    return table_;
  }
  std::vector<std::string_view> shared_ = {"'sha256-SHARED='"};

 private:
  struct Stored {
    std::string key;
    std::vector<uint8_t> compressed;
    size_t size = 0;
    std::vector<std::string_view> hashes;
  };
  std::vector<Stored> storage_;
  std::vector<BundleFile> files_;
  BundleTable table_;
};

TestBundle& sample_bundle() {
  // Built once, on first use. The lambda leaves table() to the callers, so the table is filled in
  // the finished bundle and not in the local b.
  static TestBundle bundle = [] {
    TestBundle b;
    b.add("/index.html", "<!doctype html><title>Start</title>");
    b.add("/start.js", "start()");
    b.add("/sign-in/offline/index.html", "<!doctype html><p>offline sign-in</p>", {"'sha256-INLINE='"});
    b.add("/pos/index.html", "<!doctype html><p>pos</p>");
    b.add("/pos/pay/index.html", "<!doctype html><p>pay</p>");
    b.add("/about.html", "<!doctype html><p>about</p>");
    b.add("/assets/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data");
    b.add("/assets/font.woff2", "wOF2....");
    b.add("/assets/app.css", "body{}");
    b.add("/assets/icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    b.add("/caf\xC3\xA9.txt", "menu");
    b.add_corrupt("/broken.js");
    b.add("/broken.js.html", "<!doctype html><p>fallback after a broken file</p>");
    return b;
  }();
  return bundle;
}

struct LookupCase {
  const char* path;
  const char* key;
};

// "/pos%2Fpay" decodes to "/pos/pay", which has no file of its own, so "/pos/pay/index.html" is
// served; "/about" gets "/about.html" in the same way. One trailing slash is dropped, but not two:
// "/pos//" misses "/pos/index.html" and ends at the start page, as unknown routes do.
const LookupCase kLookupCases[] = {
    {"", "/index.html"},
    {"/", "/index.html"},
    {"/index.html", "/index.html"},
    {"/sign-in/offline", "/sign-in/offline/index.html"},
    {"/sign-in/offline/", "/sign-in/offline/index.html"},
    {"/pos%2Fpay", "/pos/pay/index.html"},
    {"/pos%2fpay/", "/pos/pay/index.html"},
    {"/about", "/about.html"},
    {"/start.js", "/start.js"},
    {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
    {"/no/such/route", "/index.html"},
    {"/broken.js", "/broken.js.html"},  // a file that cannot be decompressed counts as missing
    {"/pos//", "/index.html"},
    {"//", "/index.html"},
    {"/..", "/index.html"},
    {"/../index.html", "/index.html"},
    {"/%", "/index.html"},
    {"/%2", "/index.html"},
    {"/%ff", "/index.html"},
    {"/%zz", "/index.html"},
};

TEST(BundleLookup, FindsTheFileThroughTheFallbacks) {
  auto& bundle = sample_bundle().table();
  for (const auto& c : kLookupCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(serve_bundle_path(bundle, c.path, "default-src 'self'; script-src 'self'").key, c.key);
  }
}

TEST(BundleLookup, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(bundle_key_for("/pos%2Fpay/"), "/pos/pay");
  EXPECT_EQ(bundle_key_for("/"), "/index.html");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xBD
  // escape.
  EXPECT_EQ(bundle_key_for("/a%ffb"), "/a\xEF\xBF\xBD" "b");
  EXPECT_EQ(bundle_key_for("/%E2%82"), "/\xEF\xBF\xBD");      // truncated sequence: one replacement
  // C3 needs a continuation byte and 28 is not one, so only C3 is replaced and the bracket
  // survives.
  EXPECT_EQ(bundle_key_for("/%C3%28"), "/\xEF\xBF\xBD(");
  // After ED, UTF-8 allows only 80 to 9F, so A0 does not continue it and the three bytes are
  // replaced one by one. E2 82 above is a valid beginning, hence its single replacement.
  EXPECT_EQ(bundle_key_for("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // The length is given because the decoded zero byte would otherwise end the string after the
  // slash.
  EXPECT_EQ(bundle_key_for("/%00x"), std::string("/\0x", 3));
}

TEST(BundleLookup, NoPathCrashesTheLookup) {
  auto& bundle = sample_bundle().table();
  // A fixed seed gives the same paths on every run, so a failure can be repeated.
  std::mt19937 random(20261216);
  static constexpr char kOdd[] = "/%.aZ09-_~?#\\\x80\xff\xc3\xa9";
  // sizeof - 1 leaves off the literal's terminator; the zero byte is then added on purpose, as one
  // more odd character.
  const std::string alphabet = std::string(kOdd, sizeof kOdd - 1) + std::string(1, '\0');
  for (int i = 0; i < 20000; ++i) {
    std::string path;
    size_t length = random() % 40;
    for (size_t k = 0; k < length; ++k) path += alphabet[random() % alphabet.size()];
    ServedFile served = serve_bundle_path(bundle, path, "script-src 'self'");
    // Whatever the path, the start page is the last resort, so some key must come back.
    ASSERT_FALSE(served.key.empty());
  }
  // The random paths stop at 39 bytes. These long runs would expose a lookup that recurses once
  // per character.
  EXPECT_EQ(serve_bundle_path(bundle, std::string(100000, '/') + "x", "").key, "/index.html");
  EXPECT_EQ(serve_bundle_path(bundle, std::string(50000, '%'), "").key, "/index.html");
}

struct TypeCase {
  const char* path;
  const char* type;
};

const TypeCase kTypeCases[] = {
    {"/sign-in/offline", "text/html"},          // from the content
    {"/index.html", "text/html"},
    {"/start.js", "text/javascript"},
    {"/assets/app.css", "text/css"},
    {"/assets/icon.svg", "image/svg+xml"},
    {"/assets/logo.png", "image/png"},
    {"/assets/font.woff2", "font/woff2"},
    {"/caf%C3%A9.txt", "text/plain"},
};

TEST(BundleServing, ContentTypeFromContentThenExtension) {
  auto& bundle = sample_bundle().table();
  for (const auto& c : kTypeCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(serve_bundle_path(bundle, c.path, "").content_type, c.type);
  }
  // The PNG signature decides here, as .bin names no type. With neither a known signature nor a
  // known extension, the answer is text/html.
  EXPECT_EQ(content_type_for("/assets/logo.bin", std::string("\x89PNG\r\n\x1a\n", 8)), "image/png");
  EXPECT_EQ(content_type_for("/data", "plain words"), "text/html");  // no known extension
  EXPECT_EQ(content_type_for("/x.unknown", "plain words"), "text/html");
}

TEST(BundleServing, OnlyHtmlPagesCarryAPolicyWithSharedThenInlineHashes) {
  auto& bundle = sample_bundle().table();
  // script-src sits in the middle on purpose: hashes simply added to the end of the policy would
  // land in style-src.
  const std::string base = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'";
  ServedFile page = serve_bundle_path(bundle, "/sign-in/offline/", base);
  ASSERT_TRUE(page.content_policy);
  EXPECT_EQ(*page.content_policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-SHARED=' 'sha256-INLINE='; "
            "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(page.bytes, "<!doctype html><p>offline sign-in</p>");
  EXPECT_FALSE(serve_bundle_path(bundle, "/start.js", base).content_policy);
  EXPECT_FALSE(serve_bundle_path(bundle, "/assets/app.css", base).content_policy);
}

TEST(ContentPolicy, ListsTheSixConnectOriginsAndExtendsOnlyScriptSrc) {
  const std::string base = base_content_policy();
  // Compared as a whole, so adding or moving a connect origin means changing this text. The six
  // origins do not include 'self'.
  EXPECT_EQ(base,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' https://app.quorvia.example "
            "https://staging.quorvia.example http://localhost:3000 https://api.quorvia.example "
            "https://api.staging.quorvia.example http://localhost:3001");
  const std::vector<std::string_view> shared = {"'sha256-A='", "'sha256-B='"};
  const std::vector<std::string_view> inline_two = {"'sha256-C='", "'sha256-D='"};
  const std::string policy = page_content_policy(base, shared, inline_two);
  // The closing semicolon is part of the search, so nothing may follow the last hash within
  // script-src.
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-A=' 'sha256-B=' 'sha256-C=' 'sha256-D=';"),
            std::string::npos);
  // Browsers ignore 'unsafe-inline' in a directive that also has a hash, so a hash straying in
  // here would block inline styles.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

}  // namespace
}  // namespace quorvia
