#include <doctest/doctest.h>

#include "core/workspace/workspace.hpp"

using namespace drev;

namespace {

std::shared_ptr<Workspace> workspace_in(const char* zone) {
  return std::make_shared<Workspace>(Config{*Zone::find(zone), {}}, nullptr);
}

}  // namespace

TEST_CASE("a back-reference keeps no workspace alive") {
  auto workspace = workspace_in("Europe/London");
  const WorkspaceRef back(workspace);
  REQUIRE(back.lock());
  CHECK(back.lock().value() == workspace);
  workspace.reset();
  const auto gone = back.lock();
  REQUIRE_FALSE(gone);
  CHECK(gone.error().message() == "Workspace no longer available");
  CHECK(WorkspaceRef().lock().error().message() == "Workspace no longer available");
}

TEST_CASE("now and today are read in the ledger's zone") {
  // Fourteen hours apart: at most instants the two zones disagree on the date.
  const auto ahead = workspace_in("Pacific/Kiritimati");
  const auto behind = workspace_in("Pacific/Pago_Pago");
  const ZonedDateTime now = ahead->now();
  CHECK(now.zone.name() == "Pacific/Kiritimati");
  CHECK(ahead->today() == now.local_date());
  CHECK(behind->today() <= ahead->today());
}
