#include "shell/asset_store.h"

#include "shell/asset_rules.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>

namespace trovalen::shell {
namespace {

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// The first embedded key under the bundle folder with that extension (names are fingerprinted).
std::string bundled(std::string_view extension) {
  for (std::string_view key : asset_keys()) {
    if (key.starts_with("/assets/") && key.ends_with(extension)) return std::string(key);
  }
  return {};
}

TEST(AssetStore, KeysAreExactPaths) {
  EXPECT_TRUE(find_asset("/index.html"));
  EXPECT_TRUE(find_asset("/float.html"));
  ASSERT_FALSE(bundled(".js").empty());
  EXPECT_TRUE(find_asset(bundled(".js")));
  EXPECT_FALSE(find_asset("index.html"));
  EXPECT_FALSE(find_asset("/Index.html"));
  EXPECT_FALSE(find_asset("/assets/"));
  EXPECT_FALSE(find_asset("/assets"));
  EXPECT_FALSE(find_asset("/"));
  EXPECT_FALSE(find_asset(""));
  auto keys = asset_keys();
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(AssetStore, EntriesDecompressWithTheirContentType) {
  for (std::string_view key : asset_keys()) {
    auto ref = find_asset(key);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->content_type, content_type_for(key));
    auto bytes = read_asset(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(bytes->size(), ref->raw_size);
  }
  EXPECT_EQ(find_asset("/index.html")->content_type, "text/html");
  EXPECT_EQ(find_asset(bundled(".js"))->content_type, "text/javascript");
  EXPECT_EQ(find_asset(bundled(".css"))->content_type, "text/css");
  // A cut entry, or a buffer of another size, is reported rather than served.
  auto ref = *find_asset(bundled(".css"));
  std::string out(ref.raw_size + 1, '\0');
  EXPECT_FALSE(decompress_asset(ref, out));
  out.resize(ref.raw_size);
  ref.compressed = ref.compressed.first(ref.compressed.size() / 2);
  EXPECT_FALSE(decompress_asset(ref, out));
}

TEST(AssetStore, ContentTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.png", "image/png"},
      {"/a.webp", "image/webp"},
      {"/a.woff2", "font/woff2"},
      {"/a.ttf", "font/ttf"},
      {"/a.txt", "text/plain"},
      {"/a.bin", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (auto [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(AssetStore, PagesCarryThePolicyWithEveryScriptDigest) {
  std::vector<std::string> expected;
  for (std::string_view key : asset_keys()) {
    if (key.ends_with(".js")) expected.push_back(sha256_source(*read_asset(key)));
  }
  auto hashes = asset_script_hashes();
  ASSERT_EQ(hashes.size(), expected.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(hashes[i], expected[i]);

  std::string policy = content_security_policy(expected);
  for (const char* page : {"/index.html", "/float.html"}) {
    std::string html = *read_asset(page);
    auto meta = html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">");
    ASSERT_NE(meta, std::string::npos) << html;
    EXPECT_LT(meta, html.find("<script")) << "the policy comes before the first script";
    EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script";
  }
}

TEST(AssetStore, PolicyDirectives) {
  std::string policy = content_security_policy({"'sha256-AAA='", "'sha256-BBB='"});
  for (const char* directive :
       {"base-uri 'self'", "connect-src 'none'", "default-src 'self'", "font-src 'self' data:", "form-action 'none'",
        "frame-src http://127.0.0.1:*", "media-src 'self' data: blob:", "object-src 'none'",
        "script-src 'self' 'sha256-AAA=' 'sha256-BBB='", "style-src 'self' 'unsafe-inline'",
        "img-src 'self' data: blob: https://*.tiktokcdn.com https://*.tiktokcdn-us.com https://*.tiktokcdn-eu.com "
        "https://*.ibyteimg.com https://*.byteimg.com"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST(AssetStore, PolicyMetaGoesRightAfterTheHeadTag) {
  auto page = with_policy_meta("<!doctype html><HTML><Head lang=\"fr\"><title>t</title></head>", "default-src 'self'");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page,
            "<!doctype html><HTML><Head lang=\"fr\">\n<meta http-equiv=\"Content-Security-Policy\" "
            "content=\"default-src 'self'\"><title>t</title></head>");
  EXPECT_FALSE(with_policy_meta("<html><header></header></html>", "x"));
}

}  // namespace
}  // namespace trovalen::shell
