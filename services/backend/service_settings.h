#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/tree_path.h"

#include "services/backend/value_limits.h"

namespace vesk::services::backend {

class JsonTree;
class RuleSet;
class SharedStore;

// The served app's housekeeping: given the tree, the accounts connected now
// (see Housekeeper) and the service's clock, the paths to remove. The service
// removes them like any removal, telling their subscribers.
using Housekeeping = std::function<std::vector<TreePath>(
    const JsonTree& tree, const std::set<std::string>& connected,
    std::chrono::system_clock::time_point now)>;

inline constexpr std::string_view kDefaultDownloadSite = "https://vesk.example/download";

// The invitation text published under "shareText" unless a setting gives one.
std::string DefaultShareText(std::string_view downloadSite);

struct ServiceSettings {
  // Where the database file (backend.sqlite3) lives; created when missing.
  // Empty: nothing is kept on disk, and reset mails need outboxFolder. The
  // folder is made 0700 and the database files 0600.
  std::filesystem::path dataFolder;
  // Where password reset mails are written (0600 files in a 0700 folder);
  // empty: dataFolder/"outbox".
  std::filesystem::path outboxFolder;
  // A database file that is damaged (not a database, cut short, a folder in
  // its place) is moved aside, under its name with ".damaged-<UTC time>",
  // and a fresh one is made. Without this the service keeps it as it is and
  // fails every operation; Service::StorageProblem() says why.
  bool recoverDamagedDatabase = false;

  std::string downloadSite = std::string(kDefaultDownloadSite);
  // Published under "shareText" at every start. None: DefaultShareText of
  // downloadSite. Empty: nothing is published there.
  std::optional<std::string> shareText;

  std::chrono::seconds resetTokenLifetime = std::chrono::hours(1);

  // Hash passwords with argon2id's minimum limits instead of the interactive
  // ones, so that a test suite creating many accounts stays fast.
  bool minimumPasswordHashCost = false;

  // The wall clock for token expiry, analytics, housekeeping and the names
  // of damaged database files moved aside; none: the system clock.
  std::function<std::chrono::system_clock::time_point()> now;

  // How long changed records may wait before they are written to disk
  // together (see Service).
  std::chrono::milliseconds persistDelay{5};
  // Change notifications wait until the write is in the database file, and
  // are then handed to the sinks on the persister's thread, in write order.
  // A subscriber then never sees a change that a crash could take back (a
  // server whose subscribers are devices of other processes).
  bool notifyOnceStored = false;
  // How long a batch the database refused waits before it is tried again.
  std::chrono::milliseconds persistRetryDelay{1000};
  // How long a write to the database file waits for a lock that another
  // process holds before it counts as refused.
  std::chrono::milliseconds databaseBusyTimeout{5000};

  // The store this service shares with other nodes (a Redis): accounts,
  // tokens and records live there instead of in dataFolder's database, and a
  // write is acknowledged once the store has it. None: the database file.
  std::shared_ptr<SharedStore> sharedStore;

  // What one write may hold.
  ValueLimits limits;

  // Diagnostic lines; none: standard error.
  std::function<void(std::string_view)> log;

  // What each account may read and write: the served app's rules. None: the
  // service refuses everything.
  std::shared_ptr<RuleSet> rules;

  // Run with the tree locked when a write comes or a subscription begins or
  // ends, at most every housekeepingInterval. None: the service removes
  // nothing by itself.
  Housekeeping housekeeping;
  std::chrono::seconds housekeepingInterval{60};
  // How long an account counts as connected after its last write, or after
  // its last subscription ended (a client between two rooms, or reconnecting).
  std::chrono::seconds connectedGrace = std::chrono::minutes(5);
};

}  // namespace vesk::services::backend
