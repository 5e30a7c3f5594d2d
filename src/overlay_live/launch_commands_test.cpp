#include "overlay_live/launch_commands.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/jar_state.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::JarState;
using overlay_store::OverlayKind;

class JarCommands : public LiveCommandsTest {
 protected:
  commands::CommandResult empty(std::string_view id, bool preview = false) {
    boost::json::object args{{"id", id}};
    if (preview) args["apercu"] = true;
    return run("overlays_jar_empty", std::move(args));
  }
};

TEST_F(JarCommands, EmptyingKeepsTheSerialsAndMovesTheEmptyingCountOn) {
  const std::string jar = add_overlay(OverlayKind::jar);
  const JarState full{
      .coins = {{4, 9}, {5, 9}}, .next = 5, .total_diamonds = 30, .total_gifts = 2, .fills = 1, .empty_seq = 3};
  stores->state.jars->change([&](overlay_store::JarStates& jars) { jars.insert_or_assign(jar, full); });
  ASSERT_TRUE(overlay_store::save_jars_file(*stores->state.jars));

  ASSERT_TRUE(empty(jar, true));
  EXPECT_EQ(copy_jar_state(*state, jar), full) << "the preview's jar only";
  EXPECT_EQ(preview_of(jar).value().jar, (JarState{.empty_seq = 1}));
  EXPECT_FALSE(stores->state.jars->changed());

  ASSERT_TRUE(empty(jar));
  EXPECT_EQ(copy_jar_state(*state, jar), (JarState{.next = 5, .empty_seq = 4}));
  EXPECT_TRUE(stores->state.jars->changed());

  const std::string never_filled = add_overlay(OverlayKind::jar);
  ASSERT_TRUE(empty(never_filled));
  EXPECT_EQ(copy_jar_state(*state, never_filled), JarState{.empty_seq = 1});
}

TEST_F(JarCommands, OnlyAJarIsEmptied) {
  const std::string timer = add_overlay(OverlayKind::timer);
  for (const auto& [id, text] : {std::pair{std::string("absent"), "Overlay introuvable."},
                                 std::pair{timer, "Cet overlay n'est pas un bocal."}}) {
    auto answer = empty(id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), text);
  }
}

}  // namespace
}  // namespace trovalen::overlay_live
