#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/service.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// A copy of a stored node to share; null when nothing is stored.
JsonValue SharedCopy(const Json* stored);

// The change sinks by path. Not thread-safe: the service calls it with the
// tree locked, which is also what keeps notifications in write order.
class Subscriptions {
 public:
  // whole: the sink takes the subtree at path; else only what each write did.
  std::uint64_t Add(TreePath path, Service::ChangeSink sink, bool whole = true);
  void Remove(std::uint64_t id);

  // After a write at written: every subscription at, above or below it gets
  // the subtree at its own path, built once per path and shared, with where
  // the write landed and what it left there (see Change::WrittenPath). Gives
  // the change built for path record, if there was one (the persister reuses
  // it).
  // Given deferred, the sinks are not run but put there with their change,
  // in order, for the caller to run later.
  // The sinks are shared, not copied: a sink keeps its state (a count of
  // what it was given) from one delivery to the next, and a delivery made
  // after an unsubscription still reaches it.
  using SharedSink = std::shared_ptr<Service::ChangeSink>;
  using Deliveries = std::vector<std::pair<SharedSink, std::shared_ptr<const Change>>>;
  // atWritten: what the write left at written, when the caller has copied
  // it already.
  std::shared_ptr<const Change> Notify(const TreePath& written, const JsonTree& tree,
                                       const TreePath& record, Deliveries* deferred = nullptr,
                                       std::optional<JsonValue> atWritten = std::nullopt) const;

 private:
  struct Entry {
    std::uint64_t id;
    SharedSink sink;
    bool whole;
  };
  std::shared_ptr<const Change> NotifyPath(const TreePath& path, const std::vector<Entry>& entries,
                                           const JsonTree& tree, std::string writtenPath,
                                           JsonValue writtenValue, Deliveries* deferred) const;

  // Ordered so that all paths below one path follow it in one run.
  std::map<TreePath, std::vector<Entry>> byPath_;
  std::unordered_map<std::uint64_t, TreePath> pathOf_;
  std::uint64_t nextId_ = 1;
};

}  // namespace vesk::services::backend
