/*
 * Lua that Redis runs as one step, so no other client's command falls between a check and the
 * writes that rest on it. A refusal comes back as an ordinary answer, not as an error, so callers
 * can tell a lost race from a failed call. The commit and compact scripts share the record's
 * layout of v, n, w and numbered patches, and must change together.
 */
#include "services/redis_store/redis_scripts.h"

namespace vesk::services::redis_store {

// With v 7 and n 3 the record was last whole at version 4. A node expecting 5 gets p2 and p3, the
// writes of versions 6 and 7; one expecting 3 gets -1.
const RedisScript kCommitScript{R"lua(
local held = redis.call('HMGET', KEYS[1], 'v', 'n')
local v = tonumber(held[1] or '0')
local n = tonumber(held[2] or '0')
local turn = redis.call('GET', KEYS[2])
if turn and turn ~= ARGV[5] then return {2, v, 0} end
local expected = tonumber(ARGV[1])
if v ~= expected then
  -- The writes the node has not seen yet, while they are patches still.
  local whole = v - n
  if expected < whole or expected > v then return {0, v, -1} end
  local missed = {0, v, v - expected}
  for i = expected - whole + 1, n do
    missed[#missed + 1] = redis.call('HGET', KEYS[1], 'p' .. i) or ''
  end
  return missed
end
v = v + 1
if ARGV[2] == 'w' then
  n = 0
  redis.call('DEL', KEYS[1])
  redis.call('HSET', KEYS[1], 'v', v, 'n', 0, 'w', ARGV[3])
else
  n = n + 1
  redis.call('HSET', KEYS[1], 'v', v, 'n', n, 'p' .. n, ARGV[3])
end
redis.call('PUBLISH', ARGV[4], v .. '\n' .. ARGV[3])
if turn then redis.call('DEL', KEYS[2]) end
return {1, v, n}
)lua"};

const RedisScript kCompactScript{R"lua(
if tonumber(redis.call('HGET', KEYS[1], 'v') or '0') ~= tonumber(ARGV[1]) then return 0 end
redis.call('DEL', KEYS[1])
redis.call('HSET', KEYS[1], 'v', ARGV[1], 'n', 0, 'w', ARGV[2])
return 1
)lua"};

const RedisScript kCreateAccountScript{R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
redis.call('HSET', KEYS[1], 'uid', ARGV[1], 'email', ARGV[2], 'hash', ARGV[3], 'name', ARGV[4])
return 1
)lua"};

const RedisScript kTakeTokenScript{R"lua(
local token = redis.call('HMGET', KEYS[1], 'uid', 'expires')
redis.call('DEL', KEYS[1])
return token
)lua"};

const RedisScript kShareConnectedScript{R"lua(
redis.call('DEL', KEYS[1])
for i = 2, #ARGV do redis.call('SADD', KEYS[1], ARGV[i]) end
redis.call('SADD', KEYS[1], '')
redis.call('EXPIRE', KEYS[1], ARGV[1])
return 1
)lua"};

const RedisScript kHoldHousekeepingScript{R"lua(
local holder = redis.call('GET', KEYS[1])
if holder and holder ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'EX', ARGV[2])
return 1
)lua"};

const RedisScript kClaimUidScript{R"lua(
local holder = redis.call('HGET', KEYS[1], ARGV[1])
if holder and holder ~= ARGV[2] then return 0 end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
return 1
)lua"};

// The line break in the prefix comparison ends the node's name, so node "ab" does not match a
// participant held by node "abc".
const RedisScript kLeaveChannelScript{R"lua(
if redis.call('HGET', KEYS[1], ARGV[1]) ~= ARGV[2] then return 0 end
redis.call('HDEL', KEYS[1], ARGV[1])
local held = redis.call('GET', KEYS[2])
if held and string.sub(held, 1, #ARGV[2] + 1) == ARGV[2] .. '\n' then redis.call('DEL', KEYS[2]) end
redis.call('PUBLISH', ARGV[4], 'o ' .. ARGV[1] .. ' ' .. ARGV[3] .. ' ' .. ARGV[2])
return 1
)lua"};

}  // namespace vesk::services::redis_store
