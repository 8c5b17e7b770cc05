#pragma once

namespace vesk::server {

// The network threads a server runs unless told how many: one for each core
// this process may run on (its affinity: a server pinned to a few cores, or
// given a cpuset, sizes itself to those) but two, which the persister and
// password hashing need, and at least one. More than six did not serve
// more moves on a 15-core machine, so never more than eight.
unsigned DefaultNetworkThreads();
// The same for a number of cores; 0 (not known) gives four.
unsigned NetworkThreadsFor(unsigned cores);

}  // namespace vesk::server
