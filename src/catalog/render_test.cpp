#include "catalog/render.h"

#include "catalog/paths.h"

#include <gtest/gtest.h>

#include <map>

namespace trovalen::catalog {
namespace {

// Values by name; a name without a value renders as "<name?>" so a wrong call shows.
PlaceholderResolver values(std::map<std::string, std::string, std::less<>> map,
                           std::vector<std::string>* calls = nullptr) {
  return [map = std::move(map), calls](std::string_view name) {
    if (calls) calls->emplace_back(name);
    auto it = map.find(name);
    return it == map.end() ? "<" + std::string(name) + "?>" : it->second;
  };
}

TEST(CatalogRender, Placeholders) {
  struct Case {
    std::string_view text;
    std::string rendered;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"", "", {}},
      {"{}", "{}", {}},
      {"{ }", "{ }", {}},
      {"{pseudo", "{pseudo", {}},
      {"{{pseudo}}", "{Zoé}", {"pseudo"}},
      {"{a-b}", "{a-b}", {}},
      {"{a_1}", "1", {"a_1"}},
      {"{é}", "{é}", {}},
      {"a{x}b{x}", "a{y}b{y}", {"x", "x"}},
      {"{a b}{c}", "{a b}C", {"c"}},
      {"{a{b}", "{aB", {"b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> calls;
    auto resolve = values({{"pseudo", "Zoé"}, {"a_1", "1"}, {"x", "{y}"}, {"c", "C"}, {"b", "B"}}, &calls);
    EXPECT_EQ(render_placeholders(c.text, resolve), c.rendered) << c.text;
    EXPECT_EQ(calls, c.calls) << c.text;
  }
  auto colon = [](std::string_view run) {
    std::string out(run);
    for (std::size_t at = out.find(':'); at != std::string::npos; at = out.find(':', at)) out.replace(at, 1, "%3A");
    return out;
  };
  EXPECT_EQ(render_placeholders("{id}:{qty}", values({{"id", "a:b"}, {"qty", "2"}}), colon), "a:b%3A2");
}

TEST(CatalogRender, RequestTargets) {
  auto resolve = values({{"kind", "big slime/2"},
                         {"qty", "3"},
                         {"pseudo", "Zoé & co"},
                         {"message", "a\r\nHost: evil"},
                         {"id", "x:y"},
                         {"star", "*'()!~"}});
  struct Case {
    std::string name;
    RequestTemplate request;
    std::string target;  // starts with "!": refused, with this text in the message
  };
  const std::vector<Case> cases = {
      {"plain path", {"/wipe", {}, {}}, "/wipe"},
      {"literal colon without placeholder is copied", {"/a:b/c", {}, {}}, "/a:b/c"},
      {"placeholder segment encodes values and literal colons",
       {"/spawn/{kind}:{id}", {}, {}},
       "/spawn/big%20slime%2F2%3Ax%3Ay"},
      {"query values encoded whole",
       {"/give", {{"count", "{qty}"}, {"by", "{pseudo}!"}}, {}},
       "/give?count=3&by=Zo%C3%A9%20%26%20co!"},
      {"query name encoded", {"/p", {{"a b", "1"}}, {}}, "/p?a%20b=1"},
      {"unreserved characters kept", {"/p", {{"s", "{star}"}}, {}}, "/p?s=*'()!~"},
      {"line break in a value stays encoded", {"/say", {{"m", "{message}"}}, {}}, "/say?m=a%0D%0AHost%3A%20evil"},
      {"control byte in a literal path refused", {"/say\tnow", {}, {}}, "!octet 0x09 interdit"},
      {"space in a literal segment refused", {"/say now", {}, {}}, "!octet 0x20 interdit"},
      {"no path refused", {std::nullopt, {}, {"say"}}, "!pas de chemin"},
  };
  for (const auto& c : cases) {
    auto target = render_request_target(c.request, resolve);
    if (c.target.starts_with('!')) {
      ASSERT_FALSE(target.has_value()) << c.name << ": " << *target;
      EXPECT_NE(target.error().find(c.target.substr(1)), std::string::npos) << c.name << ": " << target.error();
    } else {
      EXPECT_EQ(target.value_or("(refused) " + (target ? "" : target.error())), c.target) << c.name;
    }
  }
}

TEST(CatalogRender, EncodesEveryByteButTheUnreserved) {
  EXPECT_EQ(encode_url_component("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
  EXPECT_EQ(encode_url_component(" /?#[]@$&+,;=%\"<>\\^`{|}"),
            "%20%2F%3F%23%5B%5D%40%24%26%2B%2C%3B%3D%25%22%3C%3E%5C%5E%60%7B%7C%7D");
  EXPECT_EQ(encode_url_component(std::string_view("\0\x7f\xff", 3)), "%00%7F%FF");
}

}  // namespace
}  // namespace trovalen::catalog
