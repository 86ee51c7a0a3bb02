#pragma once

// A bounded broadcast channel of storage events: every receiver sees every
// event sent after it subscribed; one that falls behind by more than the
// capacity loses the oldest and is told so. Sending never blocks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "core/storage/storage_event.hpp"

namespace drev {

namespace event_channel_detail {
struct State;
struct Senders;
}  // namespace event_channel_detail

// What a receiver found while waiting.
struct EventTimeout {};
// Events were lost; the receiver goes on with the oldest one kept.
struct EventsLagged {
  std::uint64_t missed = 0;
};
// Every sender is gone and every event was read.
struct EventChannelClosed {};
using Received = std::variant<StorageEvent, EventTimeout, EventsLagged, EventChannelClosed>;

class EventReceiver {
 public:
  // Waits at most `timeout` for the next event. Safe to call from several
  // threads; each event then reaches one of them.
  Received receive(std::chrono::milliseconds timeout);

 private:
  friend class EventSender;
  EventReceiver(std::shared_ptr<event_channel_detail::State> state, std::uint64_t position)
      : state_(std::move(state)), position_(position) {}

  std::shared_ptr<event_channel_detail::State> state_;
  std::uint64_t position_;  // the sequence number of the next event to read
};

// A sending end; copies share the channel, which closes when the last goes.
class EventSender {
 public:
  explicit EventSender(std::size_t capacity);

  // Overwrites the oldest event when the channel is full.
  void send(StorageEvent event) const;
  // A receiver of the events sent from now on.
  EventReceiver subscribe() const;
  // False once no receiver is left and no other copy of this sender exists
  // to make one: nothing sent from here could ever be read.
  bool has_audience() const;

 private:
  std::shared_ptr<event_channel_detail::Senders> senders_;
};

// What a storage hands out for its change events: the sending end of one
// channel. Dropping it does not stop the events; the watcher keeps a sender.
class EventStreamHandle {
 public:
  explicit EventStreamHandle(EventSender sender) : sender_(std::move(sender)) {}
  EventReceiver subscribe() const { return sender_.subscribe(); }

 private:
  EventSender sender_;
};

}  // namespace drev
