#include "qv/invocations/client_registry.h"

#include <gtest/gtest.h>

namespace qv::invocations {
namespace {

using cc_client::WorkloadClient;

std::shared_ptr<WorkloadClient> workload_client() {
  auto key = crypto::SymmetricKey::generate();
  EXPECT_TRUE(key.has_value());
  return std::make_shared<WorkloadClient>(std::move(*key), nullptr);
}

TEST(ClientRegistry, RunningReferencesOutliveRemoval) {
  ClientRegistry registry;
  auto first = workload_client();
  std::weak_ptr<WorkloadClient> alive = first;
  registry.insert(0, std::move(first));
  auto running = registry.get(0);
  ASSERT_TRUE(running.has_value());
  ASSERT_TRUE(registry.remove(0).has_value());
  EXPECT_FALSE(registry.get(0).has_value());
  EXPECT_FALSE(alive.expired());  // the running operation still holds it
  running.reset();
  EXPECT_TRUE(alive.expired());
  auto again = registry.remove(0);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "internal error: Could not drop SDK client. Invalid client ID");

  auto replaced = workload_client();
  std::weak_ptr<WorkloadClient> old = replaced;
  registry.insert(5, std::move(replaced));
  auto second = workload_client();
  std::weak_ptr<WorkloadClient> kept = second;
  registry.insert(5, std::move(second));  // replaces and releases the first
  EXPECT_TRUE(old.expired());
  EXPECT_FALSE(kept.expired());
  auto held = registry.get(5);
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<WorkloadClient>>(*held));
  EXPECT_EQ(std::get<std::shared_ptr<WorkloadClient>>(*held), kept.lock());
}

TEST(ClientRegistry, IssuesIdsInOrder) {
  ClientRegistry registry;
  EXPECT_EQ(registry.next_id(), 0u);
  EXPECT_EQ(registry.next_id(), 1u);
  EXPECT_EQ(registry.next_id(), 2u);
}

}  // namespace
}  // namespace qv::invocations
