#pragma once

// The network side of the server: Beast and Asio types. Only the sources
// that speak to sockets include this (they compile slowly).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "async/executor.h"
#include "server/conversation.h"
#include "server/live_links.h"
#include "server/metrics.h"
#include "server/protocol_limits.h"

namespace vesk::server::network {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using HttpRequest = http::request<http::string_body>;

// Posts to an Asio executor (a connection's io context, a thread pool).
class AsioExecutor final : public Executor {
 public:
  explicit AsioExecutor(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  void Post(std::function<void()> action) override { asio::post(executor_, std::move(action)); }

 private:
  asio::any_io_executor executor_;
};

// What a connection needs of the server.
struct LinkEnvironment {
  ConversationContext& conversations;
  LiveLinks& links;
  Metrics& metrics;
  const ProtocolLimits& limits;
  std::chrono::milliseconds heartbeat;
  std::function<void(std::string_view)> log;
  // The /metrics text.
  std::function<std::string()> metricsText;
};

// Takes over a connection whose HTTP request asked for the upgrade, and
// speaks the protocol on it until it closes. address: the client's IP.
void StartWebSocketLink(PlainStream stream, HttpRequest request, std::string address,
                        LinkEnvironment& environment);
void StartWebSocketLink(TlsStream stream, HttpRequest request, std::string address,
                        LinkEnvironment& environment);

// Accepts connections on a listening socket and serves each: its HTTP
// request (/healthz, /metrics, 404) or its WebSocket upgrade.
class Listener {
 public:
  virtual ~Listener() = default;
  // Takes no more connections. Any thread.
  virtual void Stop() = 0;
};
// The context a new connection runs on; called on the listener's.
using ContextForNext = std::function<asio::io_context&()>;
// With tls, every connection begins with a TLS handshake.
std::shared_ptr<Listener> StartListener(tcp::acceptor acceptor, ContextForNext contextForNext,
                                        asio::ssl::context* tls, LinkEnvironment& environment);

}  // namespace vesk::server::network
