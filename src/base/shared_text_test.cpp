#include "base/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace trovalen {
namespace {

// Unique texts per test, so that what other tests hold does not count.
std::string text_of(std::string_view test, int i) { return std::string(test) + "-" + std::to_string(i); }

TEST(SharedText, EqualTextsShareOneCopyThatTheLastHolderFrees) {
  const std::size_t before = SharedText::stored_for_testing();
  {
    SharedText a(text_of("share", 1));
    SharedText b(text_of("share", 1));
    SharedText c(text_of("share", 2));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.view(), "share-1");
    EXPECT_EQ(SharedText::stored_for_testing(), before + 2);
    SharedText copy = a;
    a = SharedText();
    b = c;
    EXPECT_EQ(copy.view(), "share-1") << "a holder left keeps the text";
    EXPECT_EQ(SharedText::stored_for_testing(), before + 2);
    copy = std::move(c);
    EXPECT_EQ(SharedText::stored_for_testing(), before + 1) << "share-1 had no holder left";
  }
  EXPECT_EQ(SharedText::stored_for_testing(), before);
  EXPECT_TRUE(SharedText().empty());
  EXPECT_TRUE(SharedText("").empty());
  EXPECT_EQ(SharedText(""), SharedText());
}

// Short texts live in their slot, longer ones in a block of their own: around the bound, a slot
// freed and taken again by a text of the other kind must give each its own bytes, and the hash
// kept beside each must be the one a look-up by plain text computes.
TEST(SharedText, TextsAroundTheInlineBoundKeepTheirBytesAndHash) {
  const std::size_t before = SharedText::stored_for_testing();
  for (const std::size_t size : {0, 1, 23, 24, 25, 26, 200}) {
    std::string text = "bound-" + std::string(size, 'x');
    text.resize(size);
    for (int round = 0; round < 3; ++round) {
      // A long text freed, then a short one that may take its slot, and the other way round.
      { SharedText gone(text + std::string(40, 'y')); }
      SharedText held(text);
      SharedText again(text);
      EXPECT_EQ(held.view(), text) << size;
      EXPECT_EQ(held, again) << size;
      EXPECT_EQ(held.content_hash(), std::hash<std::string_view>{}(text)) << size;
      EXPECT_EQ(SharedTextContentHash{}(held), SharedTextContentHash{}(std::string_view(text))) << size;
      { SharedText gone(text.substr(0, size / 2)); }
      EXPECT_EQ(held.view(), text) << size;
    }
  }
  EXPECT_EQ(SharedText::stored_for_testing(), before);
}

TEST(SharedText, FindTakesOnlyATextSomeoneHolds) {
  const std::size_t before = SharedText::stored_for_testing();
  EXPECT_FALSE(SharedText::find(text_of("find", 1)));
  EXPECT_EQ(SharedText::stored_for_testing(), before) << "a look-up stores nothing";
  SharedText held(text_of("find", 1));
  const std::optional<SharedText> found = SharedText::find("find-1");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, held);
  held = SharedText();
  EXPECT_EQ(found->view(), "find-1");
  EXPECT_EQ(SharedText::find(""), SharedText());
}

// A save copies the handles of a board under its store's lock and reads the texts after: a pin
// keeps a text readable after its last holder went, until the pin goes.
TEST(SharedText, APinKeepsTextsReadableUntilItGoes) {
  const std::size_t before = SharedText::stored_for_testing();
  std::uint32_t slot = 0;
  {
    std::optional<SharedText> held(SharedText(text_of("pin", 1)));
    slot = held->slot();
    SharedText::Pin pin;
    held.reset();
    EXPECT_EQ(SharedText::view_of(slot), "pin-1");
    // Taken again while kept for the pin: it lives on after the pin.
    SharedText again(text_of("pin", 1));
    EXPECT_EQ(again.slot(), slot);
    SharedText gone(text_of("pin", 2));
    gone = SharedText();
  }
  EXPECT_EQ(SharedText::stored_for_testing(), before);
  {
    SharedText::Pin outer;
    std::optional<SharedText> held(SharedText(text_of("pin", 3)));
    slot = held->slot();
    {
      SharedText::Pin inner;
      held.reset();
    }
    EXPECT_EQ(SharedText::view_of(slot), "pin-3") << "the outer pin still lives";
  }
  EXPECT_EQ(SharedText::stored_for_testing(), before);
}

// Stores take, copy and let go the same texts from several threads at once (the live task, the
// savers, the overlays): every text reads right, and none is left behind.
TEST(SharedText, ManyThreadsTakeAndLetGoTheSameTexts) {
  const std::size_t before = SharedText::stored_for_testing();
  constexpr int kTexts = 200;
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<SharedText> held;
      for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < kTexts; ++i) {
          const int n = (i * 7 + t + round) % kTexts;
          SharedText text(text_of("threads", n));
          if (text.view() != text_of("threads", n)) ++wrong;
          if ((i + round) % 3 == 0) held.push_back(text);
          if (auto found = SharedText::find(text_of("threads", (n + 1) % kTexts))) {
            if (found->view() != text_of("threads", (n + 1) % kTexts)) ++wrong;
          }
        }
        if (round % 5 == 0) {
          SharedText::Pin pin;
          held.clear();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(SharedText::stored_for_testing(), before);
}

}  // namespace
}  // namespace trovalen
