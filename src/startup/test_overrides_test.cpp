#include "startup/test_overrides.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace trovalen {
namespace {

struct SiteOptions {
  std::string host = "real.example";
};
struct OtherOptions {
  int port = 0;
};
struct Keys {
  virtual ~Keys() = default;
};
struct RecordingKeys final : Keys {};

TEST(TestOverrides, AServiceGivenIsFoundByItsNameAndTheOthersStayReal) {
  TestOverrides overrides;
  auto site = std::make_shared<SiteOptions>(SiteOptions{"127.0.0.1"});
  overrides.set<SiteOptions>("sound_search", site);

  EXPECT_EQ(overrides.find<SiteOptions>("sound_search"), site);
  EXPECT_EQ(overrides.find<const SiteOptions>("sound_search"), site);
  EXPECT_EQ(overrides.find<SiteOptions>("speech"), nullptr);
  EXPECT_EQ(overrides.value_or("sound_search", SiteOptions{}).host, "127.0.0.1");
  EXPECT_EQ(overrides.value_or("speech", SiteOptions{}).host, "real.example");

  // A later value replaces the first; an empty one gives the real service back.
  overrides.set<const SiteOptions>("sound_search", std::make_shared<SiteOptions>(SiteOptions{"::1"}));
  EXPECT_EQ(overrides.find<const SiteOptions>("sound_search")->host, "::1");
  overrides.set<SiteOptions>("sound_search", nullptr);
  EXPECT_EQ(overrides.find<const SiteOptions>("sound_search"), nullptr);

  // A fake is kept as what the setup reads.
  auto keys = std::make_shared<RecordingKeys>();
  overrides.set<Keys>("game_keys", keys);
  EXPECT_EQ(overrides.find<Keys>("game_keys"), keys);
}

// A setup that read its override with the wrong type would reach the real service in a test
// meant to stay on a local fake.
TEST(TestOverrides, ReadingAnOverrideAsAnotherTypeIsRefused) {
  TestOverrides overrides;
  overrides.set<SiteOptions>("sound_search", std::make_shared<SiteOptions>());
  EXPECT_THROW((void)overrides.find<OtherOptions>("sound_search"), std::logic_error);
  EXPECT_THROW((void)overrides.value_or("sound_search", OtherOptions{}), std::logic_error);

  // Given read-only, it cannot be taken as changeable.
  overrides.set<const OtherOptions>("keys", std::make_shared<OtherOptions>());
  EXPECT_THROW((void)overrides.find<OtherOptions>("keys"), std::logic_error);
  EXPECT_NE(overrides.find<const OtherOptions>("keys"), nullptr);
}

}  // namespace
}  // namespace trovalen
