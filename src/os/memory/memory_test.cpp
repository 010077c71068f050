#include <gtest/gtest.h>
#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// How many arenas the allocator has (malloc_info lists one heap element per arena).
size_t arena_count() {
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = ::open_memstream(&text, &length);
  EXPECT_NE(stream, nullptr);
  ::malloc_info(0, stream);
  std::fclose(stream);
  size_t count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

TEST(ReturnFreedMemoryPromptly, ManyThreadsAllocatingAtOnceShareAFewArenas) {
  return_freed_memory_promptly();
  constexpr int threads = 32;
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool release = false;
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&] {
      void* block = std::malloc(64 * 1024);
      std::memset(block, 1, 64 * 1024);
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      lock.unlock();
      std::free(block);
    });
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holding == threads; });
  }
  EXPECT_LE(arena_count(), 8u);  // left to itself, glibc makes one per thread here
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  for (auto& t : running) t.join();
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
