/*
 * Tests that a WorkspaceRef back-reference does not keep its Workspace alive and reports an error
 * once the workspace is gone. It also tests that now() and today() follow the configured zone. The
 * last test checks that Workspace::create builds a plugin host over the given storage only when a
 * host factory is passed. That test drives the host's coroutine to completion through a Runtime.
 */
#include <doctest/doctest.h>

#include "core/runtime/runtime.hpp"
#include "core/workspace/workspace.hpp"
#include "fake_audience.hpp"

using namespace drev;

namespace {

std::shared_ptr<Workspace> workspace_in(const char* zone) {
  // Dereferences the Zone::find result, so the name must be a known zone; storage is null.
  return Workspace::create(Config{*Zone::find(zone), {}}, nullptr);
}

}  // namespace

TEST_CASE("a back-reference keeps no workspace alive") {
  auto workspace = workspace_in("Europe/London");
  const WorkspaceRef back(workspace);
  REQUIRE(back.lock());
  CHECK(back.lock().value() == workspace);
  // Dropping the only owning pointer destroys the workspace, so the back-reference must now fail
  // to lock.
  workspace.reset();
  const auto gone = back.lock();
  REQUIRE_FALSE(gone);
  CHECK(gone.error().message() == "Workspace no longer available");
  // A default-constructed reference fails with the same message.
  CHECK(WorkspaceRef().lock().error().message() == "Workspace no longer available");
}

TEST_CASE("now and today are read in the ledger's zone") {
  // Fourteen hours apart: at most instants the two zones disagree on the date.
  const auto ahead = workspace_in("Pacific/Kiritimati");
  const auto behind = workspace_in("Pacific/Pago_Pago");
  const ZonedDateTime now = ahead->now();
  CHECK(now.zone.name() == "Pacific/Kiritimati");
  CHECK(ahead->today() == now.local_date());
  // The ahead zone's date is never earlier, so <= holds even at instants when both dates agree.
  CHECK(behind->today() <= ahead->today());
}

namespace {

// A plugin host that makes as many instances as it is asked for.
class CountingHost final : public PluginHost {
 public:
  explicit CountingHost(std::shared_ptr<Storage> storage) : storage(std::move(storage)) {}

  Task<PluginInstances> plan_remotes() override {
    // Two entries sharing one FakeAudience, which is why the last test expects size 2.
    co_return PluginInstances(2, std::make_shared<test::FakeAudience>());
  }
  Task<std::shared_ptr<PluginInstance>> get_audience_by_id(std::string) override {
    co_return std::shared_ptr<PluginInstance>();
  }

  std::shared_ptr<Storage> storage;
};

}  // namespace

TEST_CASE("a workspace makes its plugin host over its own storage") {
  const auto storage = std::shared_ptr<Storage>(nullptr);
  const auto bare = Workspace::create(Config{*Zone::find("UTC"), {}}, storage);
  // With no factory passed, no host is made.
  CHECK(bare->plugins()->host == nullptr);
  const auto with_host_handle =
      Workspace::create(Config{*Zone::find("UTC"), {}}, storage, [](auto given) {
        return std::make_shared<CountingHost>(std::move(given));
      });
  const Workspace& with_host = *with_host_handle;
  REQUIRE(with_host.plugins()->host != nullptr);
  CHECK(with_host.plans() != nullptr);
  auto runtime = Runtime::create();
  REQUIRE(runtime);
  // block_on runs the remotes coroutine to completion and returns its checked result.
  const auto remotes = (*runtime)->block_on(PlanManager::remotes(*with_host.plugins()->host));
  REQUIRE(remotes);
  CHECK(remotes->size() == 2);
}
