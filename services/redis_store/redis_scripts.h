#pragma once

#include "services/redis_store/redis_link.h"

namespace vesk::services::redis_store {

// A record is one hash: v its version, w the write that made it whole
// ("PATH\nVALUE"), n how many patches followed, p1..pn those patches.

// KEYS[1] the record, KEYS[2] its turn, ARGV the version the write was
// checked on, "w" (whole) or "p" (patch), the write as "PATH\nVALUE", the
// record's channel, the writing node. While another node holds the turn it
// gives {2, version, 0} and changes nothing; a write of the holder gives the
// turn back. Applies the write, bumps the
// version, publishes "VERSION\nPATH\nVALUE" and gives {1, version, patches}.
// Refused, it gives {0, version, count, the writes since the expected
// version...}, or a count of -1 when they are no longer patches (the record
// was written whole since).
extern const RedisScript kCommitScript;
// KEYS[1] the record, ARGV the version and "PATH\nVALUE" of the whole record:
// replaces the patches when the version is still the same.
extern const RedisScript kCompactScript;
// KEYS[1] an account, ARGV uid, e-mail, password hash, display name: 1 when
// the account was made, 0 when the key is taken.
extern const RedisScript kCreateAccountScript;
// KEYS[1] a token: its uid and expiry, and it is gone.
extern const RedisScript kTakeTokenScript;
// KEYS[1] a node's connected accounts, ARGV seconds to keep them, then the
// accounts: the set replaced.
extern const RedisScript kShareConnectedScript;
// KEYS[1] the housekeeper, ARGV the node and seconds: 1 when the node holds
// it (now or already, and for that long again), 0 when another node does.
extern const RedisScript kHoldHousekeepingScript;
// KEYS[1] a channel's members, ARGV a uid and a node: 1 when the uid is
// now that node's (nobody had it, or the node did), 0 when another node's.
extern const RedisScript kClaimUidScript;
// KEYS[1] a channel's members, KEYS[2] the account's participant; ARGV the
// uid, its node, the reason, the presence channel: when the uid is still
// that node's it leaves, the account's participant is forgotten when it
// was that one, and the departure is published ("o UID REASON NODE"); 1
// then, else 0.
extern const RedisScript kLeaveChannelScript;

}  // namespace vesk::services::redis_store
