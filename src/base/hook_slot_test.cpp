#include "base/hook_slot.h"

#include <gtest/gtest.h>

#include <memory>

namespace trovalen {
namespace {

TEST(HookSlot, EmptySetReplaceAndRelease) {
  HookSlot<int(int)> slot;
  EXPECT_EQ(slot.call(1), std::nullopt);

  auto first_owner = std::make_shared<int>(10);
  std::weak_ptr<int> first_alive = first_owner;
  slot.set([owner = std::move(first_owner)](int x) { return x + *owner; });
  EXPECT_EQ(slot.call(1), 11);

  slot.set([](int x) { return x * 2; });
  EXPECT_TRUE(first_alive.expired()) << "the replaced handler is released";
  EXPECT_EQ(slot.call(4), 8);

  slot.clear();
  EXPECT_TRUE(slot.empty());
}

TEST(HookSlot, AHandlerMayReplaceItsOwnSlotWhileRunning) {
  HookSlot<void()> slot;
  int calls = 0;
  slot.set([&] {
    ++calls;
    slot.set([&] { calls += 100; });  // would deadlock if the lock were held during the call
  });
  EXPECT_TRUE(slot.call());
  EXPECT_TRUE(slot.call());
  EXPECT_EQ(calls, 101);
}

}  // namespace
}  // namespace trovalen
