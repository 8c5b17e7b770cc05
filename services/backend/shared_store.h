#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/account_store.h"
#include "services/backend/store.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// One write to a record as a shared store keeps it: the full path written
// and the JSON text of what it left there ("null": nothing is left).
struct SharedPatch {
  std::string path;
  std::string value;
};

// A record as a shared store holds it: written whole once (none: nothing),
// then patched; version counts the writes that made it (0: never written).
struct SharedRecordText {
  std::uint64_t version = 0;
  std::optional<std::string> whole;
  std::vector<SharedPatch> patches;
};

// A write some node committed to a record this node watches.
struct SharedChange {
  TreePath record;
  std::uint64_t version = 0;
  SharedPatch patch;
};

enum class CommitOutcome { WRITTEN, MOVED, FAILED };
struct CommitResult {
  CommitOutcome outcome = CommitOutcome::FAILED;
  std::uint64_t version = 0;  // the record's version after the write
  std::size_t patches = 0;    // patches the store now keeps for the record
  std::string error;          // why it failed
  // MOVED: the writes since the version the commit expected, in order, when
  // the store still keeps them one by one; none: the record must be read.
  std::optional<std::vector<SharedPatch>> missed;
};

// The store that several service nodes share (ServiceSettings::sharedStore):
// accounts, tokens and every record of the tree live there, and a node's
// tree holds the records it has met, each at the version it read. A write
// commits only onto the version its checks ran on, so two nodes never both
// write on what one of them read; the store then tells every node watching
// the record, in version order. Everything is thread-safe.
class SharedStore : public AccountStore {
 public:
  bool Shared() const final { return true; }

  struct Watcher {
    // A committed write to a watched record, one at a time and in version
    // order per record, on the store's own thread.
    std::function<void(const SharedChange&)> changed;
    // The store may have missed changes (its link broke and is back, or the
    // store started afresh): every watched record must be read again.
    std::function<void()> missed;
  };
  // Replaces the watcher; when it returns, the old one is not running and
  // is never called again.
  virtual void Watch(Watcher watcher) = 0;

  // Reads a record and watches it from then on (the watch is in place
  // before the read, so no change falls between them). None with error
  // when the store cannot be reached.
  virtual std::optional<SharedRecordText> Load(const TreePath& record, std::string& error) = 0;
  // The record's version now, without reading it (0: never written).
  virtual std::optional<std::uint64_t> Version(const TreePath& record, std::string& error) = 0;
  // Adds patch to the record, or with whole replaces the record by it, when
  // the record's version is still version; else MOVED with what this node
  // missed, and nothing changed.
  virtual CommitResult Commit(const TreePath& record, std::uint64_t version,
                              const SharedPatch& patch, bool whole) = 0;
  // The same without waiting for the answer: done gets the result, maybe on
  // the store's own thread, where it must not wait for another commit.
  using CommitDone = std::function<void(CommitResult)>;
  virtual void CommitAsync(const TreePath& record, std::uint64_t version, const SharedPatch& patch,
                           bool whole, CommitDone done) {
    done(Commit(record, version, patch, whole));
  }
  // For a node that keeps losing the record to other nodes' writers: its
  // next commit to it goes first, the others waiting for it a short while.
  virtual void ClaimTurn(const TreePath& record) = 0;
  // Writes the record whole (JSON text) in place of its patches, when its
  // version is still version; nobody is told, since nothing changed.
  virtual void Compact(const TreePath& record, std::uint64_t version, const std::string& text) = 0;

  virtual void AppendEvent(const AnalyticsEvent& event) = 0;

  // Housekeeping across nodes. Every record the store holds.
  virtual std::vector<TreePath> Records(std::string& error) = 0;
  // Keeps node's connected accounts for `keep` (a node that dies stops
  // counting then) and gives those of every node; none when the store
  // cannot be reached.
  virtual std::optional<std::set<std::string>> ShareConnected(
      const std::string& node, const std::set<std::string>& connected,
      std::chrono::seconds keep) = 0;
  // Whether node keeps the house for the next `keep`: it did and renews
  // it, or nobody did (the node that did has died, or let it go).
  virtual bool HoldHousekeeping(const std::string& node, std::chrono::seconds keep) = 0;
};

}  // namespace vesk::services::backend
