// The linked base address: the code is appended once, and read only when it is needed.
#include "desktop_kit/link_base.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::desktop_kit {
namespace {

TEST(OverlayLinkBase, AddsTheCodeOnlyWhereNeeded) {
  int reads = 0;
  auto code = [&] {
    ++reads;
    return std::string("C");
  };
  EXPECT_EQ(overlay_link_base("http://127.0.0.1:17910/", code), "http://127.0.0.1:17910/k/C");
  EXPECT_EQ(overlay_link_base("http://127.0.0.1:17910/k/abc//", code), "http://127.0.0.1:17910/k/abc");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(overlay_link_base("///", code), "");
  EXPECT_EQ(overlay_link_base("", code), "");
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace trovalen::desktop_kit
