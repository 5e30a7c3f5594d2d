#include "base/ui_events.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen {
namespace {

// A payload given as text reaches a recipient that only takes values as the value it writes; a
// text that is no JSON is refused, and logged by the helper, not delivered.
TEST(UiEventsText, APayloadTextReachesValueRecipientsAsItsValue) {
  RecordingUiEvents ui;
  ASSERT_TRUE(ui.emit_json_text("creations_changed", R"([{"key":"a1","n":18446744073709551615,"t":"é\n"}])"));
  auto bad = ui.emit_json_text("creations_changed", "[{");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("charge utile illisible : ")) << bad.error();
  emit_json_text_or_log(ui, "creations_changed", "[]x");
  emit_json_text_or_log(ui, "creations_changed", "[]");
  const auto events = ui.named("creations_changed");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, boost::json::parse(R"([{"key":"a1","n":18446744073709551615,"t":"é\n"}])"));
  EXPECT_EQ(events[1].payload, boost::json::array{});
  EXPECT_TRUE(NoUiEvents().emit_json_text("any", "not json"));
}

}  // namespace
}  // namespace trovalen
