#include "common/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pv {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannel, AFullChannelDropsInsteadOfWaiting) {
  auto [sender, receiver] = make_bounded_channel<int>(3);
  EXPECT_TRUE(sender.try_send(1));
  EXPECT_TRUE(sender.try_send(2));
  EXPECT_TRUE(sender.try_send(3));
  EXPECT_FALSE(sender.try_send(4));
  auto first = receiver.receive_for(0ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<int>(*first), 1);
  EXPECT_TRUE(sender.try_send(5));  // room again
}

TEST(BoundedChannel, EndsOnlyAfterEveryItemAndEverySender) {
  auto [sender, receiver] = make_bounded_channel<int>(8);
  {
    BoundedSender<int> copy = sender;
    ASSERT_TRUE(copy.try_send(1));
    BoundedSender<int> moved = std::move(sender);  // moving hands over, it neither adds nor ends a sender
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

TEST(BoundedChannel, WaitsWithATimeoutAndWakesOnASend) {
  auto [sender, receiver] = make_bounded_channel<int>(8);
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

TEST(BoundedChannel, SendingAfterTheReceiverIsGoneFails) {
  auto channel = make_bounded_channel<int>(8);
  BoundedSender<int> sender = std::move(channel.sender);
  { auto dropped = std::move(channel.receiver); }
  EXPECT_FALSE(sender.try_send(1));
}

TEST(BoundedChannel, SendWaitsForRoomAndCloseEndsAfterTheQueuedItems) {
  auto [sender, receiver] = make_bounded_channel<int>(2);
  std::thread producer([s = std::move(sender)]() mutable {
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(s.send(i));
    s.close();
  });
  std::vector<int> got;
  while (auto item = receiver.receive()) got.push_back(*item);
  producer.join();
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(BoundedChannel, AbortFromEitherEndStopsBothSidesAndDropsTheQueue) {
  {
    // The receiver's side aborts: a sender waiting for room wakes with a failure.
    auto channel = make_bounded_channel<int>(1);
    auto& [sender, receiver] = channel;
    ASSERT_TRUE(sender.send(1));
    std::thread aborter([&channel] {
      std::this_thread::sleep_for(20ms);
      channel.receiver.abort();
    });
    EXPECT_FALSE(sender.send(2));
    aborter.join();
    EXPECT_EQ(receiver.receive(), std::nullopt);  // the queued 1 is dropped
    EXPECT_FALSE(sender.try_send(3));
  }
  {
    // The sender's side aborts: a waiting receiver wakes with the end, queued items or not.
    auto [sender, receiver] = make_bounded_channel<int>(4);
    ASSERT_TRUE(sender.try_send(1));
    sender.abort();
    EXPECT_EQ(receiver.receive(), std::nullopt);
    auto idle = make_bounded_channel<int>(4);
    std::thread aborter([&idle] {
      std::this_thread::sleep_for(20ms);
      idle.sender.abort();
    });
    EXPECT_EQ(idle.receiver.receive(), std::nullopt);
    aborter.join();
  }
}

TEST(OneShotChannel, CarriesTheFirstValueOnly) {
  auto [sender, receiver] = make_one_shot<int>();
  EXPECT_TRUE(sender.send(1));
  EXPECT_FALSE(sender.send(2));
  EXPECT_EQ(receiver.recv(), 1);
  auto again = receiver.recv_for(0ms, "timed out", "closed");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 1);
}

TEST(OneShotChannel, TheReceiverTellsATimeOutFromASenderGoneWithoutAValue) {
  auto [sender, receiver] = make_one_shot<std::string>();
  auto waited = receiver.recv_for(10ms, "timed out", "closed");
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().to_string(), "timed out");
  std::thread gone([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.release();
  });
  auto closed = receiver.recv_for(5s, "timed out", "closed");
  gone.join();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().to_string(), "closed");
  EXPECT_EQ(receiver.recv(), std::nullopt);
}

TEST(OneShotChannel, AValueSentBeforeTheSenderWentIsStillReceived) {
  auto [sender, receiver] = make_one_shot<int>();
  std::thread producer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.send(7);
  });  // the sender goes with the thread's body
  auto got = receiver.recv_for(5s, "timed out", "closed");
  producer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 7);
}

TEST(OneShotChannel, SendingAfterTheReceiverIsGoneFails) {
  auto [sender, receiver] = make_one_shot<int>();
  receiver.release();
  EXPECT_FALSE(sender.send(1));
  auto [moved_sender, moved_receiver] = make_one_shot<int>();
  { auto dropped = std::move(moved_receiver); }
  EXPECT_FALSE(moved_sender.send(1));
}

}  // namespace
}  // namespace pv
