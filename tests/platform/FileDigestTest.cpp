/*
 * Checks SHA-256 digests as lower-case hex, first for short texts against known values, then for a
 * file against the digest of the same bytes in memory.
 */
#include "platform/FileDigest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace ostra {
namespace {

TEST(FileDigestTest, bytes_in_memory_give_the_published_sha256) {
    EXPECT_EQ(Sha256Text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Text("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The explicit length 3 is needed: built from the bare literal, the string would end at the
    // zero byte.
    EXPECT_EQ(Sha256Text(std::string("a\0b", 3)),
              "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138")
        << "a zero byte is part of the data";
}

TEST(FileDigestTest, a_file_and_its_bytes_in_memory_give_the_same_digest) {
    test::TempDir dir;
    // Larger than one read of the file, with every byte value.
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // As 31 is odd, each full block of 256 indexes holds every byte value once. Adding i / 256
        // shifts neighbouring blocks, so index 0 gives 0 and index 256 gives 1.
        bytes[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    }
    test::WriteFileText(dir / "fw.bin", bytes);
    const std::optional<FileDigest> digest = DigestFile(dir / "fw.bin");
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->Size, bytes.size());
    EXPECT_EQ(digest->Sha256, Sha256Text(bytes));
}

}  // namespace
}  // namespace ostra
