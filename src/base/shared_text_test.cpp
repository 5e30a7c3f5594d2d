#include "base/shared_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  for (const std::size_t size : {0, 1, 7, 8, 19, 20, 21, 23, 24, 25, 200}) {
    std::string text = "bound-" + std::string(size, 'x');
    text.resize(size);
    for (int round = 0; round < 3; ++round) {
      // A long text freed, then a short one that may take its slot, and the other way round.
      { SharedText gone(text + std::string(40, 'y')); }
      SharedText held(text);
      SharedText again(text);
      EXPECT_EQ(held.view(), text) << size;
      EXPECT_EQ(held, again) << size;
      EXPECT_EQ(held.content_hash(), SharedText::content_hash_of(text)) << size;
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

// The index of the texts moves entries back when one goes: whatever order texts go in, every
// text still held is found and none that went is.
TEST(SharedText, TextsLetGoInAnyOrderLeaveEveryOtherFound) {
  const std::size_t before = SharedText::stored_for_testing();
  constexpr int kTexts = 5000;
  std::vector<std::optional<SharedText>> held;
  for (int i = 0; i < kTexts; ++i) held.emplace_back(SharedText(text_of("order", i)));
  const auto check = [&](std::string_view phase) {
    int wrong = 0;
    for (int i = 0; i < kTexts; ++i) {
      const std::optional<SharedText> found = SharedText::find(text_of("order", i));
      if (found.has_value() != held[i].has_value() || (found && *found != *held[i])) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << phase;
  };
  for (int i = 0; i < kTexts; i += 3) held[i].reset();
  check("every third gone");
  for (int i = kTexts - 1; i >= 0; i -= 7) held[i].reset();
  check("every seventh from the end gone too");
  for (int i = 0; i < kTexts; i += 3) held[i] = SharedText(text_of("order", i));
  check("the first ones taken again");
  held.clear();
  EXPECT_EQ(SharedText::stored_for_testing(), before);
}

// A store's reader takes its texts a few dozen at a time: the same handles as one by one, for
// texts held already or not, short or long, empty, or given twice in one batch.
TEST(SharedText, TakingTextsTogetherGivesWhatTakingThemOneByOneGives) {
  const std::size_t before = SharedText::stored_for_testing();
  const std::string long_text = text_of("together", 1) + std::string(40, 'x');
  SharedText held(text_of("together", 2));
  SharedTextBatch batch;
  std::vector<std::string> texts{text_of("together", 2), "",       long_text, text_of("together", 3),
                                 text_of("together", 3), long_text};
  for (int i = 10; i < 100; ++i) texts.push_back(text_of("together", i % 40 + 10));
  for (const std::string& text : texts) EXPECT_EQ(batch.add(text), &text - texts.data());
  std::vector<SharedText> taken = batch.take_all();
  EXPECT_EQ(batch.size(), 0u);
  ASSERT_EQ(taken.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(taken[i].view(), texts[i]);
    EXPECT_EQ(taken[i], SharedText(texts[i]));
    EXPECT_EQ(taken[i].content_hash(), SharedText::content_hash_of(texts[i]));
  }
  EXPECT_EQ(taken[0], held);
  EXPECT_TRUE(taken[1].empty());
  EXPECT_EQ(SharedText::stored_for_testing(), before + 43) << "each text once: 2, the long one, 3 and 10 to 49";
  taken.clear();
  held = SharedText();
  EXPECT_EQ(SharedText::stored_for_testing(), before);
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
          // One thread takes its texts in batches, as a store's reader does.
          SharedText text = t == 3 ? SharedText::take_all(std::vector<std::string_view>{text_of("threads", n)})[0]
                                   : SharedText(text_of("threads", n));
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
