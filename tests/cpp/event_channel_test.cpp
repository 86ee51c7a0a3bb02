/*
 * Exercises the broadcast channel that carries StorageEvents. An EventSender with a fixed capacity
 * hands out EventReceivers through subscribe, and receive returns a variant holding an event, a
 * timeout, a lag notice or a closed notice. Senders are copyable handles onto one channel, and the
 * tests show how closing and has_audience depend on which copies and receivers are still alive.
 */
#include "core/storage/event_channel.hpp"

#include <doctest/doctest.h>

#include <optional>
#include <string>

namespace drev {

namespace {

using std::chrono::milliseconds;

StorageEvent log_event(int n) {
  return StorageEvent{StorageEvent::Kind::log_changed, "/l/logs/" + std::to_string(n) + ".toml"};
}

// The event received now, or nothing when something else came.
std::optional<StorageEvent> take(EventReceiver& receiver) {
  // A zero timeout makes this a poll; any result other than an event becomes nullopt.
  auto received = receiver.receive(milliseconds(0));
  if (auto* event = std::get_if<StorageEvent>(&received)) return *event;
  return std::nullopt;
}

}  // namespace

TEST_CASE("every receiver sees each event sent after it subscribed, in order") {
  EventSender sender(4);
  // Event 0 is sent before any receiver exists, so neither receiver sees it.
  sender.send(log_event(0));
  auto first = sender.subscribe();
  auto second = sender.subscribe();
  sender.send(log_event(1));
  sender.send(log_event(2));
  for (EventReceiver* receiver : {&first, &second}) {
    CHECK(take(*receiver) == log_event(1));
    CHECK(take(*receiver) == log_event(2));
    CHECK(std::holds_alternative<EventTimeout>(receiver->receive(milliseconds(1))));
  }
}

TEST_CASE("a receiver that falls behind is told how much it missed and goes on with the oldest") {
  EventSender sender(3);
  auto behind = sender.subscribe();
  // Capacity 3 with 5 sends: events 0 and 1 are overwritten, so the first receive reports missed
  // == 2 and reading resumes at event 2.
  for (int n = 0; n < 5; ++n) sender.send(log_event(n));
  auto lagged = behind.receive(milliseconds(0));
  REQUIRE(std::holds_alternative<EventsLagged>(lagged));
  CHECK(std::get<EventsLagged>(lagged).missed == 2);
  CHECK(take(behind) == log_event(2));
  CHECK(take(behind) == log_event(3));
  CHECK(take(behind) == log_event(4));
}

TEST_CASE("the channel closes when the last sender goes, after what was sent is read") {
  std::optional<EventSender> sender(EventSender(2));
  auto receiver = sender->subscribe();
  {
    // The copy keeps the channel open after the original is reset, and its send still lands in the
    // buffer; the channel closes only when the copy is destroyed at the closing brace.
    EventSender copy = *sender;
    sender.reset();
    copy.send(log_event(1));
  }
  CHECK(take(receiver) == log_event(1));
  CHECK(std::holds_alternative<EventChannelClosed>(receiver.receive(milliseconds(0))));
}

TEST_CASE("a sender has an audience while a receiver is left or another copy could make one") {
  std::optional<EventSender> handle(EventSender(2));
  const EventSender kept = *handle;
  CHECK(kept.has_audience());
  std::optional<EventReceiver> receiver(handle->subscribe());
  handle.reset();
  // The receiver keeps an audience alive after the other handle is gone; before it subscribed, the
  // second copy was enough. Once both are gone, kept alone reports none.
  CHECK(kept.has_audience());
  receiver.reset();
  CHECK_FALSE(kept.has_audience());
}

}  // namespace drev
