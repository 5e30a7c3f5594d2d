#include "base/file_digest.h"

#include "base/text.h"
#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace trovalen {
namespace {

TEST(FileSha256, HashesAWholeFileOrWhatADescriptorHasLeft) {
  trovalen::testing::TempDir dir;
  // More than one piece of 8 KiB, so that pieces are joined.
  trovalen::testing::write_file(dir / "f", "abc" + std::string(20'000, 'z'));
  trovalen::testing::write_file(dir / "abc", "abc");
  EXPECT_EQ(digest_hex(*file_sha256(dir / "abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const int descriptor = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::lseek(descriptor, 3, SEEK_SET), 3);
  const auto rest = descriptor_sha256(descriptor);
  ::close(descriptor);
  trovalen::testing::write_file(dir / "z", std::string(20'000, 'z'));
  EXPECT_EQ(*rest, *file_sha256(dir / "z"));
  EXPECT_EQ(file_sha256(dir / "absent").error().kind, files::FileErrorKind::not_found);
  {
    files::ReadFailureForTesting failing(dir / "abc");
    EXPECT_FALSE(file_sha256(dir / "abc"));
  }
}

}  // namespace
}  // namespace trovalen
