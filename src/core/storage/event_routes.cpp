#include "core/storage/event_routes.hpp"

#include <algorithm>

namespace drev {

void EventRoutes::add(std::filesystem::path logs, std::filesystem::path plans,
                      EventSender sender) {
  routes_.push_back(Route{std::move(logs), std::move(plans), std::move(sender), {}});
}

void EventRoutes::route(const FileNotification& notification, Clock::time_point now) {
  for (Route& route : routes_) {
    auto event = classify_notification(notification, route.logs, route.plans);
    if (!event) continue;
    const bool waiting = std::ranges::any_of(
        route.held, [&](const Held& held) { return held.event.path == event->path; });
    if (!waiting) route.held.push_back(Held{std::move(*event), now + kWindow});
  }
}

std::optional<EventRoutes::Clock::time_point> EventRoutes::send_due(Clock::time_point now) {
  std::optional<Clock::time_point> next;
  for (Route& route : routes_) {
    const auto first_waiting = std::ranges::find_if(
        route.held, [&](const Held& held) { return held.due > now; });
    for (auto held = route.held.begin(); held != first_waiting; ++held) {
      route.sender.send(std::move(held->event));
    }
    route.held.erase(route.held.begin(), first_waiting);
    if (!route.held.empty() && (!next || route.held.front().due < *next)) {
      next = route.held.front().due;
    }
  }
  return next;
}

}  // namespace drev
