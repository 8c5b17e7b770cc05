#pragma once

#include <cstdint>
#include <utility>

#include "server/answer_cache.h"
#include "services/backend/service.h"

namespace vesk::server {

// Told what happens to a session it holds. Calls come from any thread; a
// holder hands them to its own.
class SessionHolder {
 public:
  virtual ~SessionHolder() = default;
  // The session of that id is no longer this holder's: another connection
  // resumed it, or it was ended.
  virtual void SessionEnded(std::uint64_t session) = 0;
};

// One signed-in account as the server keeps it across the connections of
// one device. The service's own session token never leaves the server; the
// device holds a resume token (see SessionRegistry).
struct RemoteSession {
  RemoteSession(std::uint64_t id, services::backend::Session backend, std::size_t answersKept)
      : id(id), backend(std::move(backend)), answers(answersKept) {}

  const std::uint64_t id;
  const services::backend::Session backend;
  AnswerCache answers;
};

}  // namespace vesk::server
