/*
 * Picks the remote link when the endpoint carries a server connection; otherwise the endpoint's
 * service pointer is dereferenced and must not be null.
 */
#include "platform/backend/service_link.h"

#include "platform/backend/embedded_link.h"
#include "platform/backend/endpoint.h"
#include "platform/backend/remote_link.h"

namespace vesk::backend_client::detail {

std::shared_ptr<ServiceLink> MakeServiceLink(const Endpoint& endpoint) {
  if (endpoint.Server()) return RemoteLink::Make(endpoint.Server());
  return std::make_shared<EmbeddedLink>(*endpoint.EmbeddedService());
}

}  // namespace vesk::backend_client::detail
