#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "os/memory/memory.h"

namespace pv::os {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// Blocks the allocator holds as mappings of their own, which go back to the system when freed.
size_t mapped_blocks() { return ::mallinfo2().hblks; }

// Allocates a block, writes it and reports whether it was mapped on its own, then frees it.
bool mapped_on_its_own(size_t size) {
  const size_t before = mapped_blocks();
  void* block = std::malloc(size);
  EXPECT_NE(block, nullptr);
  std::memset(block, 0x5a, size);
  const bool mapped = mapped_blocks() == before + 1;
  std::free(block);
  return mapped;
}

TEST(ReturnFreedMemoryPromptly, FrameSizedBlocksStayMappedAfterLargeOnesWereFreed) {
  return_freed_memory_promptly();
  // Freeing a large mapped block is what makes glibc, left to itself, raise its thresholds, so that every
  // frame after it is carved from an arena and stays resident after it is freed.
  EXPECT_TRUE(mapped_on_its_own(16 * kMiB));
  struct Case {
    const char* what;
    size_t size;
  };
  const Case cases[] = {
      {"a 1080p BGRA frame", 1920 * 1080 * 4},
      {"a 720p BGRA frame", 1280 * 720 * 4},
      {"a 1080p YUV picture", 1920 * 1080 * 3 / 2},
      {"a large packet", 256 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(mapped_on_its_own(c.size));
    // The same on a short-lived thread, which has an arena of its own.
    bool on_thread = false;
    std::thread([&] { on_thread = mapped_on_its_own(c.size); }).join();
    EXPECT_TRUE(on_thread);
  }
  // Small objects still come from the arenas.
  EXPECT_FALSE(mapped_on_its_own(4096));
}

TEST(ResidentBytes, ReadsThisProcess) {
  const uint64_t all = resident_bytes().value_or(0);
  const uint64_t anonymous = anonymous_resident_bytes().value_or(0);
  EXPECT_GT(anonymous, 0u);
  EXPECT_LE(anonymous, all);
  EXPECT_FALSE(resident_bytes(-5).has_value());
}

}  // namespace
}  // namespace pv::os
