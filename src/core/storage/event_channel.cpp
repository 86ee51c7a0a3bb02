#include "core/storage/event_channel.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace drev {

namespace event_channel_detail {

struct State {
  explicit State(std::size_t capacity) : capacity(capacity) {}

  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<StorageEvent> kept;  // the newest events, at most `capacity`
  std::uint64_t sent = 0;         // events sent so far: the next one's sequence number
  bool closed = false;

  std::uint64_t oldest_kept() const { return sent - kept.size(); }
};

// Shared by the copies of one sender; the last copy to go closes the channel.
struct Senders {
  explicit Senders(std::size_t capacity) : state(std::make_shared<State>(capacity)) {}
  ~Senders() {
    {
      std::lock_guard lock(state->mutex);
      state->closed = true;
    }
    state->arrived.notify_all();
  }
  Senders(const Senders&) = delete;
  Senders& operator=(const Senders&) = delete;

  std::shared_ptr<State> state;
};

}  // namespace event_channel_detail

using event_channel_detail::Senders;
using event_channel_detail::State;

EventSender::EventSender(std::size_t capacity)
    : senders_(std::make_shared<Senders>(capacity)) {}

void EventSender::send(StorageEvent event) const {
  State& state = *senders_->state;
  {
    std::lock_guard lock(state.mutex);
    state.kept.push_back(std::move(event));
    if (state.kept.size() > state.capacity) state.kept.pop_front();
    ++state.sent;
  }
  state.arrived.notify_all();
}

EventReceiver EventSender::subscribe() const {
  State& state = *senders_->state;
  std::lock_guard lock(state.mutex);
  return EventReceiver(senders_->state, state.sent);
}

bool EventSender::has_audience() const {
  if (senders_.use_count() > 1) return true;
  // This copy is the last, so receivers can only go from now on. The fence
  // makes those subscribed through copies now gone visible here.
  std::atomic_thread_fence(std::memory_order_acquire);
  return senders_->state.use_count() > 1;
}

Received EventReceiver::receive(std::chrono::milliseconds timeout) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  const bool ready = state.arrived.wait_for(
      lock, timeout, [&] { return position_ < state.sent || state.closed; });
  if (!ready) return EventTimeout{};
  if (position_ == state.sent) return EventChannelClosed{};
  if (position_ < state.oldest_kept()) {
    const std::uint64_t missed = state.oldest_kept() - position_;
    position_ = state.oldest_kept();
    return EventsLagged{missed};
  }
  const auto index = static_cast<std::size_t>(position_ - state.oldest_kept());
  ++position_;
  return state.kept[index];
}

}  // namespace drev
