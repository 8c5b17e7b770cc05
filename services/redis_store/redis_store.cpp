/*
 * Keeps records, accounts, tokens, analytics events and the list of connected accounts in Redis
 * for several nodes at once. Single commands and scripts go through the links and block the
 * caller, while asynchronous commits go through the pipes and answer in a callback. A record's
 * writes are checked against a version inside Redis, and a commit that is taken is also published
 * on the record's channel. Load subscribes to that channel, and OnMessage turns what arrives into
 * a change for the watcher. Two mutexes guard the shared state: one the map from channel to
 * record, the other the watcher.
 */
#include "services/redis_store/redis_store.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "services/backend/random_tokens.h"
#include "services/redis_store/redis_keys.h"
#include "services/redis_store/redis_link.h"
#include "services/redis_store/redis_links.h"
#include "services/redis_store/redis_pipe.h"
#include "services/redis_store/redis_scripts.h"
#include "services/redis_store/redis_watch.h"

namespace vesk::services::redis_store {

using backend::CommitOutcome;
using backend::CommitResult;
using backend::SharedPatch;
using backend::SharedRecordText;
using backend::StoredAccount;
using backend::StoredToken;
using backend::TokenKind;
using backend::TreePath;

namespace {

// Empty unless the settings ask for it, so that the server's own persistence settings are
// otherwise left as they are.
std::vector<std::vector<std::string>> AofCommands(const RedisStoreSettings& settings) {
  if (!settings.configureAof) return {};
  return {{"CONFIG", "SET", "appendonly", "yes"},
          {"CONFIG", "SET", "appendfsync",
           settings.fsync == AppendFsync::ALWAYS ? "always" : "everysec"}};
}

// The view points into the reply and is good only while that reply lives; copy it to keep it
// longer. A nil, an integer or a null reply gives an empty view, so callers that must tell nil
// from empty text check the type themselves.
std::string_view TextOf(const redisReply* reply) {
  return reply != nullptr && (reply->type == REDIS_REPLY_STRING ||
                              reply->type == REDIS_REPLY_STATUS)
             ? std::string_view(reply->str, reply->len)
             : std::string_view();
}

// Covers both ways a call can fail. Without a reply, error keeps what the call left in it; with an
// error reply, it is overwritten by the server's text. A nil reply is not an error here.
bool IsError(const RedisReply& reply, std::string& error) {
  if (!reply) return true;
  if (reply->type != REDIS_REPLY_ERROR) return false;
  error = "Redis refused: " + std::string(reply->str, reply->len);
  return true;
}

// The whole text has to be digits: "12" gives 12, while "12a", "-1", an empty text and a number
// too large for 64 bits give none.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "PATH\nVALUE" as a patch; none when there is no line break.
std::optional<SharedPatch> PatchOf(std::string_view text) {
  // Only the first line break separates, so a value may hold line breaks of its own but a path may
  // not.
  const std::size_t split = text.find('\n');
  if (split == std::string_view::npos) return std::nullopt;
  return SharedPatch{std::string(text.substr(0, split)), std::string(text.substr(split + 1))};
}

// The reverse of PatchOf, and the form in which the scripts store and publish a write.
std::string TextOf(const SharedPatch& patch) { return patch.path + "\n" + patch.value; }

// Connections for commands: one for each thread that may send at once (a
// server's network threads, its account threads, the change hand-over).
constexpr std::size_t kLinks = 8;

// Connections for the commits of clients' writes, many on their way on each:
// a record's always on the same one, and each has a thread of its own for
// what follows a commit.
constexpr std::size_t kPipes = 4;

// How long a node that claimed a record's turn holds the others back.
constexpr std::chrono::milliseconds kTurn{50};

}  // namespace

// node_ is drawn afresh for each store object and is what the commit script compares with the
// holder of a turn. The callbacks made here capture this, so the object has to stay where it is
// while links, pipes and watch exist.
RedisStore::RedisStore(RedisStoreSettings settings)
    : settings_(std::move(settings)),
      node_(backend::RandomUrlSafeText(12)),
      link_(std::make_unique<RedisLinks>(LinkOptions(), kLinks)),
      watch_(std::make_unique<RedisWatch>(settings_.address, settings_.patience,
                                          [this](std::string_view line) { Log(line); })) {
  for (std::size_t i = 0; i < kPipes; ++i)
    pipes_.push_back(std::make_unique<RedisPipe>(LinkOptions()));
  // The handlers are set once the members they use exist. The watcher is called with watcherMutex_
  // held, so a Watch() from another thread waits for a call under way, and the old watcher gets no
  // calls after it returns.
  watch_->SetHandlers({[this](const std::string& channel, const std::string& message) {
                         OnMessage(channel, message);
                       },
                       [this] {
                         std::lock_guard lock(watcherMutex_);
                         if (watcher_.missed) watcher_.missed();
                       }});
}

RedisLink::Options RedisStore::LinkOptions() {
  return RedisLink::Options{settings_.address, settings_.patience, std::chrono::milliseconds(5000),
                            AofCommands(settings_), [this](std::string_view line) { Log(line); }};
}

// The order matters. A pipe's callback may call Commit, which needs link_, so the pipes go while
// the rest still stands. The watch loses its handlers before it is destroyed, so that a late
// message finds nothing to call in an object that is being taken apart.
RedisStore::~RedisStore() {
  pipes_.clear();
  watch_->SetHandlers({});
  watch_.reset();
}

// Any answer that is not an error counts as reachable; otherwise error tells why.
bool RedisStore::Reachable(std::string& error) {
  RedisReply pong = link_->Command({"PING"}, error);
  return !IsError(pong, error);
}

void RedisStore::Log(std::string_view line) const {
  if (settings_.log) {
    settings_.log(line);
  } else {
    std::cerr << line << '\n';
  }
}

// The account is stored under its e-mail key, then a second key leads from the uid to that e-mail
// key, which FindAccountOfUid depends on. The script comes first because it decides whether the
// e-mail key is free.
bool RedisStore::InsertAccount(const StoredAccount& account) {
  std::string error;
  RedisReply made =
      link_->Script(kCreateAccountScript, {AccountKey(account.emailKey)},
                    {account.uid, account.email, account.passwordHash, account.displayName}, error);
  // A key already taken is answered with 0, which is no error reply, so the caller gets false and
  // a line is logged only when there is an error text.
  if (IsError(made, error) || made->type != REDIS_REPLY_INTEGER || made->integer != 1) {
    if (!error.empty()) Log("redis store: an account was not stored: " + error);
    return false;
  }
  RedisReply indexed = link_->Command({"SET", AccountOfUidKey(account.uid), account.emailKey}, error);
  if (IsError(indexed, error)) {
    Log("redis store: an account's uid was not stored: " + error);
    return false;
  }
  return true;
}

std::optional<StoredAccount> RedisStore::FindAccount(std::string_view emailKey) const {
  std::string error;
  RedisReply found =
      link_->Command({"HMGET", AccountKey(emailKey), "uid", "email", "hash", "name"}, error);
  if (IsError(found, error)) {
    Log("redis store: an account could not be read: " + error);
    return std::nullopt;
  }
  // HMGET answers with four elements even for a key that does not exist, each of them nil then, so
  // the type of the uid tells whether there is an account.
  if (found->type != REDIS_REPLY_ARRAY || found->elements != 4 ||
      found->element[0]->type != REDIS_REPLY_STRING) {
    return std::nullopt;
  }
  return StoredAccount{std::string(TextOf(found->element[0])), std::string(TextOf(found->element[1])),
                       std::string(emailKey), std::string(TextOf(found->element[2])),
                       std::string(TextOf(found->element[3]))};
}

// Two reads: uid to e-mail key, then e-mail key to account. They are not one step in Redis, so the
// account's own uid is compared at the end, and an index entry that leads to somebody else's
// account gives none.
std::optional<StoredAccount> RedisStore::FindAccountOfUid(std::string_view uid) const {
  std::string error;
  RedisReply key = link_->Command({"GET", AccountOfUidKey(uid)}, error);
  if (IsError(key, error)) {
    Log("redis store: an account could not be read: " + error);
    return std::nullopt;
  }
  if (key->type != REDIS_REPLY_STRING) return std::nullopt;
  std::optional<StoredAccount> account = FindAccount(TextOf(key.get()));
  if (account && account->uid != uid) return std::nullopt;
  return account;
}

bool RedisStore::UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) {
  // Looking the account up first gives its e-mail key, and keeps HSET from making a hash with
  // nothing but a password for an unknown uid.
  const std::optional<StoredAccount> account = FindAccountOfUid(uid);
  if (!account) return false;
  std::string error;
  RedisReply set = link_->Command({"HSET", AccountKey(account->emailKey), "hash", passwordHash}, error);
  if (IsError(set, error)) {
    Log("redis store: a password was not stored: " + error);
    return false;
  }
  return true;
}

// True only when both the fields and the expiry were taken. EXPIREAT reads its argument as Unix
// seconds, so expiresAt has to be in seconds as well.
bool RedisStore::InsertToken(TokenKind kind, const StoredToken& token) {
  const std::string key = TokenKey(kind, token.tokenHash);
  const std::string expires = std::to_string(token.expiresAt);
  std::string error;
  RedisReply set = link_->Command({"HSET", key, "uid", token.uid, "expires", expires}, error);
  if (!IsError(set, error)) {
    // Redis forgets it once it is of no use.
    RedisReply expiry = link_->Command({"EXPIREAT", key, expires}, error);
    if (!IsError(expiry, error)) return true;
  }
  Log("redis store: a token was not stored: " + error);
  return false;
}

// A token that is not there counts as removed: DEL then answers 0, which is no error.
bool RedisStore::DeleteToken(TokenKind kind, std::string_view tokenHash) {
  std::string error;
  RedisReply gone = link_->Command({"DEL", TokenKey(kind, tokenHash)}, error);
  if (!IsError(gone, error)) return true;
  Log("redis store: a token was not removed: " + error);
  return false;
}

// Reading and deleting are one script, so of two callers with the same token only one gets it. The
// expiry is handed back unchecked, and one that does not read becomes 0.
std::optional<StoredToken> RedisStore::TakeToken(TokenKind kind, std::string_view tokenHash) {
  std::string error;
  RedisReply taken = link_->Script(kTakeTokenScript, {TokenKey(kind, tokenHash)}, {}, error);
  if (IsError(taken, error)) {
    Log("redis store: a token could not be read: " + error);
    return std::nullopt;
  }
  if (taken->type != REDIS_REPLY_ARRAY || taken->elements != 2 ||
      taken->element[0]->type != REDIS_REPLY_STRING) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> expires = NumberOf(TextOf(taken->element[1]));
  return StoredToken{std::string(tokenHash), std::string(TextOf(taken->element[0])),
                     static_cast<std::int64_t>(expires.value_or(0))};
}

void RedisStore::Watch(Watcher watcher) {
  std::lock_guard lock(watcherMutex_);
  watcher_ = std::move(watcher);
}

std::optional<SharedRecordText> RedisStore::Load(const TreePath& record, std::string& error) {
  const std::string channel = ChangeChannel(record);
  {
    std::lock_guard lock(watchedMutex_);
    // Entered before subscribing, since OnMessage drops messages of channels it does not find
    // here. Loading the same record again leaves the entry as it was.
    recordOfChannel_.emplace(channel, record);
  }
  // Subscribing comes before reading: a commit between the two then still arrives as a message,
  // whereas the other order would lose it. The same write may therefore be both in the text and in
  // a message; its version tells.
  if (!watch_->Subscribe(channel, error)) return std::nullopt;
  RedisReply fields = link_->Command({"HGETALL", RecordKey(record)}, error);
  if (IsError(fields, error)) return std::nullopt;
  if (fields->type != REDIS_REPLY_ARRAY) {
    error = "Redis holds something else than a record at " + RecordKey(record);
    return std::nullopt;
  }
  SharedRecordText text;
  std::map<std::uint64_t, SharedPatch> patches;
  bool readable = true;
  // HGETALL gives names and values by turns, in no promised order, so the patches are gathered in
  // a map under their number. As numbers, p10 sorts after p2, which it would not as text. The
  // field n is passed over, as the patches found speak for themselves.
  for (std::size_t i = 0; i + 1 < fields->elements; i += 2) {
    const std::string_view name = TextOf(fields->element[i]);
    const std::string_view value = TextOf(fields->element[i + 1]);
    if (name == "v") {
      const std::optional<std::uint64_t> version = NumberOf(value);
      readable = readable && version.has_value();
      text.version = version.value_or(0);
    } else if (name == "w") {
      std::optional<SharedPatch> whole = PatchOf(value);
      readable = readable && whole.has_value();
      if (whole) text.whole = std::move(whole->value);
    } else if (name.starts_with("p")) {
      const std::optional<std::uint64_t> at = NumberOf(name.substr(1));
      std::optional<SharedPatch> patch = PatchOf(value);
      readable = readable && at && patch;
      if (at && patch) patches.emplace(*at, std::move(*patch));
    }
  }
  if (!readable) {
    // The node still reads what it can; the record's own checks decide.
    Log("redis store: " + RecordKey(record) + " holds fields that do not read; they are skipped");
  }
  for (auto& [at, patch] : patches) text.patches.push_back(std::move(patch));
  return text;
}

// None means that Redis could not be asked. A record without a version counts as 0, just as in the
// commit script, so a first commit expects version 0.
std::optional<std::uint64_t> RedisStore::Version(const TreePath& record, std::string& error) {
  RedisReply version = link_->Command({"HGET", RecordKey(record), "v"}, error);
  if (IsError(version, error)) return std::nullopt;
  if (version->type == REDIS_REPLY_NIL) return 0;
  return NumberOf(TextOf(version.get())).value_or(0);
}

// NX leaves a turn that is already held alone, and PX ends it after kTurn even if its holder never
// commits. When another node has it Redis answers nil, which is not logged, and the caller is not
// told either.
void RedisStore::ClaimTurn(const TreePath& record) {
  std::string error;
  const std::string lasts = std::to_string(kTurn.count());
  RedisReply claimed = link_->Command({"SET", TurnKey(record), node_, "NX", "PX", lasts}, error);
  if (IsError(claimed, error)) Log("redis store: a turn was not claimed: " + error);
}

namespace {

// The commit script's answer {outcome, version, patches or missed count,
// missed patches...}; 2: another node holds the record's turn.
bool TurnHeldElsewhere(const RedisReply& done) {
  return done && done->type == REDIS_REPLY_ARRAY && done->elements == 3 &&
         done->element[0]->type == REDIS_REPLY_INTEGER && done->element[0]->integer == 2;
}

// version is the one the caller expected, and is handed back when the write failed; otherwise the
// result carries the version Redis reported. A refused write becomes MOVED, with the missed writes
// where they can be given.
CommitResult CommitResultOf(const RedisReply& done, std::string error, std::uint64_t version) {
  if (IsError(done, error)) {
    return CommitResult{CommitOutcome::FAILED, version, 0,
                        "The shared store did not take the write (" + error + ")", {}};
  }
  if (done->type != REDIS_REPLY_ARRAY || done->elements < 3) {
    return CommitResult{CommitOutcome::FAILED, version, 0, "The shared store answered oddly.", {}};
  }
  const auto number = [&](std::size_t i) {
    return done->element[i]->type == REDIS_REPLY_INTEGER ? done->element[i]->integer : 0;
  };
  const auto newVersion = static_cast<std::uint64_t>(number(1));
  if (number(0) == 1) {
    return CommitResult{CommitOutcome::WRITTEN, newVersion, static_cast<std::size_t>(number(2)),
                        {}, {}};
  }
  CommitResult moved{CommitOutcome::MOVED, newVersion, 0, {}, {}};
  // The count has to agree with what follows it: {0, 7, 2, p2, p3} has five elements, three of
  // them ahead of the patches, so 2 fits. A count of -1 leaves here without a list of missed
  // writes.
  if (number(2) < 0 || static_cast<std::size_t>(number(2)) != done->elements - 3) return moved;
  std::vector<SharedPatch> missed;
  for (std::size_t i = 3; i < done->elements; ++i) {
    std::optional<SharedPatch> patch = PatchOf(TextOf(done->element[i]));
    // All or nothing: a list with a gap would have the caller apply later patches on a state they
    // were not made for.
    if (!patch) return moved;
    missed.push_back(std::move(*patch));
  }
  moved.missed = std::move(missed);
  return moved;
}

}  // namespace

// Blocks the calling thread, for the round trip and for as long as another node's turn makes it
// wait.
CommitResult RedisStore::Commit(const TreePath& record, std::uint64_t version,
                                const SharedPatch& patch, bool whole) {
  std::string error;
  const std::string expected = std::to_string(version);
  const std::string text = TextOf(patch);
  // With kTurn at 50 ms the wait ends after about 100 ms, trying again every 200 microseconds or
  // so. The loop tests its deadline last, so the write is tried at least once, and a failed call
  // leaves it at once.
  RedisReply done;
  // Another node's turn lasts kTurn at most: this write waits for it.
  const auto until = std::chrono::steady_clock::now() + 2 * kTurn;
  do {
    done = link_->Script(kCommitScript, {RecordKey(record), TurnKey(record)},
                         {expected, whole ? "w" : "p", text, ChangeChannel(record), node_}, error);
    if (!TurnHeldElsewhere(done)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (std::chrono::steady_clock::now() < until);
  // If the turn is still held elsewhere at the end, the last answer {2, version, 0} comes out as
  // MOVED with an empty list of missed writes.
  return CommitResultOf(done, std::move(error), version);
}

void RedisStore::CommitAsync(const TreePath& record, std::uint64_t version,
                             const SharedPatch& patch, bool whole, CommitDone done) {
  const std::string expected = std::to_string(version);
  const std::string text = TextOf(patch);
  const std::string key = RecordKey(record);
  // The pipe follows from the record's key alone, so it is the same one for each commit of a
  // record as long as the number of pipes stays fixed.
  RedisPipe& pipe = *pipes_[std::hash<std::string>{}(key) % pipes_.size()];
  // The callback runs after this method may have returned, so it holds copies of the record and
  // the patch for a possible second try. On either path it calls done once.
  pipe.Script(kCommitScript, {key, TurnKey(record)},
              {expected, whole ? "w" : "p", text, ChangeChannel(record), node_},
              [this, record, version, patch, whole, done = std::move(done)](
                  RedisReply reply, const std::string& error) {
                // Rare (a record other nodes keep taking): waited out on
                // the links, holding up this pipe's other answers a little.
                if (TurnHeldElsewhere(reply)) return done(Commit(record, version, patch, whole));
                done(CommitResultOf(reply, error, version));
              });
}

// Folds the patches into one whole value without raising the version, so what nodes know of the
// version stays true. If a commit came in between, the script answers 0 and changes nothing, which
// is not logged. The path goes in front because Load reads w as "PATH\nVALUE".
void RedisStore::Compact(const TreePath& record, std::uint64_t version, const std::string& text) {
  std::string error;
  RedisReply done = link_->Script(kCompactScript, {RecordKey(record)},
                                  {std::to_string(version), backend::JoinPath(record) + "\n" + text},
                                  error);
  // Patches that stay are read a little slower, nothing more.
  if (IsError(done, error)) Log("redis store: a record was not compacted: " + error);
}

void RedisStore::AppendEvent(const backend::AnalyticsEvent& event) {
  const std::string text =
      nlohmann::json{{"at", event.atMillis}, {"uid", event.uid}, {"name", event.name}}.dump();
  std::string error;
  RedisReply done = link_->Command({"RPUSH", kEventsKey, text}, error);
  if (IsError(done, error)) Log("redis store: an analytics event was dropped: " + error);
}

// Walks the keys with SCAN, page by page, so that Redis can serve others in between. A key may
// turn up twice, and one added or removed during the walk may be there or not.
std::optional<std::vector<std::string>> RedisStore::Keys(std::string_view pattern,
                                                        std::string& error) {
  std::vector<std::string> keys;
  std::string cursor = "0";
  do {
    RedisReply page = link_->Command({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"}, error);
    if (IsError(page, error)) return std::nullopt;
    if (page->type != REDIS_REPLY_ARRAY || page->elements != 2 ||
        page->element[1]->type != REDIS_REPLY_ARRAY) {
      error = "Redis answered SCAN oddly";
      return std::nullopt;
    }
    cursor = std::string(TextOf(page->element[0]));
    for (std::size_t i = 0; i < page->element[1]->elements; ++i) {
      keys.emplace_back(TextOf(page->element[1]->element[i]));
    }
  } while (cursor != "0");
  return keys;
}

// A failed scan gives an empty list with error set, so the caller has to look at error to tell it
// from a store without records.
std::vector<TreePath> RedisStore::Records(std::string& error) {
  std::vector<TreePath> records;
  const std::optional<std::vector<std::string>> keys = Keys(kRecordKeys, error);
  if (!keys) return records;
  for (const std::string& key : *keys) {
    if (std::optional<TreePath> record = RecordOfKey(key)) {
      records.push_back(std::move(*record));
    } else {
      Log("redis store: " + key + " names no record; left alone");
    }
  }
  return records;
}

// Writes this node's set first, then gives the union over the nodes' sets. A node that stops
// calling drops out when its set expires, so calls have to come more often than keep. None means
// that the sets could not be written or read in full.
std::optional<std::set<std::string>> RedisStore::ShareConnected(
    const std::string& node, const std::set<std::string>& connected, std::chrono::seconds keep) {
  std::string error;
  // At least one second, since an expiry of 0 would remove the set at once.
  const std::string seconds = std::to_string(std::max<long long>(1, keep.count()));
  // These are views into seconds and connected, both of which outlive the call.
  std::vector<std::string_view> args{seconds};
  args.insert(args.end(), connected.begin(), connected.end());
  RedisReply shared = link_->Script(kShareConnectedScript, {ConnectedKey(node)}, args, error);
  std::optional<std::vector<std::string>> keys;
  if (!IsError(shared, error)) keys = Keys(kConnectedKeys, error);
  if (!keys) {
    Log("redis store: connected accounts are not shared: " + error);
    return std::nullopt;
  }
  std::set<std::string> everyone;
  for (const std::string& key : *keys) {
    RedisReply members = link_->Command({"SMEMBERS", key}, error);
    if (IsError(members, error) || members->type != REDIS_REPLY_ARRAY) {
      Log("redis store: connected accounts cannot be read: " + error);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < members->elements; ++i) {
      const std::string_view uid = TextOf(members->element[i]);
      if (!uid.empty()) everyone.emplace(uid);
    }
  }
  return everyone;
}

// The hold runs out after keep, so the holder has to call again before then to stay it. When Redis
// fails the answer is false, so a node does not take itself for the holder without an answer.
bool RedisStore::HoldHousekeeping(const std::string& node, std::chrono::seconds keep) {
  std::string error;
  const std::string seconds = std::to_string(std::max<long long>(1, keep.count()));
  RedisReply held = link_->Script(kHoldHousekeepingScript, {std::string(kHousekeeperKey)},
                                  {node, seconds}, error);
  if (IsError(held, error)) {
    Log("redis store: housekeeping is left for now: " + error);
    return false;
  }
  return held->type == REDIS_REPLY_INTEGER && held->integer == 1;
}

// Nothing in a message names its writer, so this node's own commits are passed on like those of
// others, and the version is what tells them apart. "8\na/b\n5" becomes version 8 with path a/b
// and value 5.
void RedisStore::OnMessage(const std::string& channel, const std::string& message) {
  TreePath record;
  {
    // The record is copied out under the lock, which is released before the watcher is called, so
    // a Load elsewhere need not wait for the watcher.
    std::lock_guard lock(watchedMutex_);
    const auto found = recordOfChannel_.find(channel);
    if (found == recordOfChannel_.end()) return;
    record = found->second;
  }
  const std::size_t split = message.find('\n');
  const std::optional<std::uint64_t> version =
      split == std::string::npos ? std::nullopt : NumberOf(std::string_view(message).substr(0, split));
  std::optional<SharedPatch> patch =
      version ? PatchOf(std::string_view(message).substr(split + 1)) : std::nullopt;
  if (!patch) {
    Log("redis store: a message on " + channel + " does not read; skipped");
    return;
  }
  std::lock_guard lock(watcherMutex_);
  if (watcher_.changed) watcher_.changed(backend::SharedChange{record, *version, std::move(*patch)});
}

}  // namespace vesk::services::redis_store
