#include "recorder/event_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace pv::recorder {
namespace {

using namespace std::chrono_literals;

TEST(EventChannel, AFullChannelDropsInsteadOfWaiting) {
  auto [sender, receiver] = make_channel<int>(3);
  EXPECT_TRUE(sender.try_send(1));
  EXPECT_TRUE(sender.try_send(2));
  EXPECT_TRUE(sender.try_send(3));
  EXPECT_FALSE(sender.try_send(4));
  auto first = receiver.receive_for(0ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<int>(*first), 1);
  EXPECT_TRUE(sender.try_send(5));  // room again
}

TEST(EventChannel, EndsOnlyAfterEveryItemAndEverySender) {
  auto [sender, receiver] = make_channel<int>(8);
  {
    Sender<int> copy = sender;
    ASSERT_TRUE(copy.try_send(1));
    Sender<int> moved = std::move(sender);  // moving hands over, it neither adds nor ends a sender
    ASSERT_TRUE(moved.try_send(2));
    EXPECT_FALSE(receiver.receive_for(0ms) == std::nullopt);  // 1
  }
  // All senders are gone; the item still waiting comes before the end.
  auto second = receiver.receive_for(0ms);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<int>(*second), 2);
  auto end = receiver.receive_for(0ms);
  ASSERT_TRUE(end);
  EXPECT_TRUE(std::holds_alternative<ChannelEnded>(*end));
}

TEST(EventChannel, WaitsWithATimeoutAndWakesOnASend) {
  auto [sender, receiver] = make_channel<int>(8);
  EXPECT_EQ(receiver.receive_for(10ms), std::nullopt);
  std::thread producer([s = sender]() mutable {
    std::this_thread::sleep_for(20ms);
    s.try_send(42);
  });
  auto got = receiver.receive_for(5s);
  producer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<int>(*got), 42);
}

TEST(EventChannel, SendingAfterTheReceiverIsGoneFails) {
  auto channel = make_channel<int>(8);
  Sender<int> sender = std::move(channel.first);
  { auto dropped = std::move(channel.second); }
  EXPECT_FALSE(sender.try_send(1));
}

}  // namespace
}  // namespace pv::recorder
