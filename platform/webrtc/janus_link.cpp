/*
 * Carries JSON messages to and from a Janus server over one WebSocket, on an io_context run by a
 * thread of its own. Start resolves, connects and upgrades, then reads in a loop, each completion
 * handler starting the next step. Public calls post their work to that thread, so the outgoing
 * queue and the map of waiting answers need no lock. End finishes a failed link and tells the
 * waiting handlers and onEnd; Stop finishes it for the owner and tells nobody. Pending operations
 * hold a shared_ptr to Impl, which therefore outlives them.
 */
#include "platform/webrtc/janus_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/net/server_address.h"

namespace vesk::webrtc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string TextOf(const nlohmann::json& message, const char* key) {
  if (!message.is_object()) return {};
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::uint64_t NumberOf(const nlohmann::json& message, const char* key) {
  if (!message.is_object()) return 0;
  const auto found = message.find(key);
  // In parsed text 427 is unsigned and is returned; -1, 4.5 and "427" all give 0.
  return found != message.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// Looks in two places, since Janus itself refuses with "janus": "error", while a plugin reports
// its refusal inside plugindata.data of an otherwise normal event.
std::string JanusError(const nlohmann::json& answer) {
  if (!answer.is_object()) return "no answer";
  if (TextOf(answer, "janus") == "error") {
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_object() && error->contains("reason") &&
        (*error)["reason"].is_string()) {
      return (*error)["reason"].get<std::string>();
    }
    return "Janus refused the request";
  }
  const auto plugin = answer.find("plugindata");
  if (plugin != answer.end() && plugin->is_object()) {
    const auto data = plugin->find("data");
    if (data != plugin->end() && data->is_object() && data->contains("error")) {
      const auto& text = (*data)["error"];
      return text.is_string() ? text.get<std::string>() : std::string("the plugin refused");
    }
  }
  return {};
}

class JanusLink::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(Settings settings, std::function<void()> onOpen, Handler onEvent,
       std::function<void(const std::string&)> onEnd)
      : settings_(std::move(settings)),
        onOpen_(std::move(onOpen)),
        onEvent_(std::move(onEvent)),
        onEnd_(std::move(onEnd)),
        resolver_(io_),
        socket_(io_),
        keepaliveTimer_(io_),
        work_(asio::make_work_guard(io_)) {}

  void Start() {
    std::string error;
    const auto address = net::ParseServerAddress(settings_.url, error);
    if (!address || address->tls) {
      // Posted rather than called, so that onEnd runs on the link's thread and not inside the
      // constructor. An address that parses but asks for TLS leaves error empty, hence the other
      // text.
      asio::post(io_, [self = shared_from_this(), error] {
        self->End(error.empty() ? "only ws:// reaches Janus" : error);
      });
    } else {
      address_ = *address;
      resolver_.async_resolve(
          address_.host, address_.port,
          [self = shared_from_this()](beast::error_code failed, tcp::resolver::results_type found) {
            if (failed)
              return self->End("cannot resolve " + self->address_.host + ": " + failed.message());
            self->Connect(found);
          });
    }
    // The thread's own reference keeps Impl alive until run returns, even when the thread is
    // detached.
    thread_ = std::thread([self = shared_from_this()] { self->io_.run(); });
  }

  // Once; later calls and later requests change nothing. Every post goes
  // in before the stop's, so that the thread runs it before it ends: a
  // handler left in a context that no longer runs would keep the link alive.
  void Stop() {
    {
      std::lock_guard lock(postMutex_);
      if (stopRequested_) return;
      stopRequested_ = true;
    }
    asio::post(io_, [self = shared_from_this()] {
      // With closed_ set, the operations cancelled below reach End and return there, so onEnd
      // stays silent; waiting answers are dropped without a call.
      self->stopped_ = true;
      self->closed_ = true;
      self->pending_.clear();
      self->keepaliveTimer_.cancel();
      beast::error_code ignored;
      beast::get_lowest_layer(self->socket_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(self->socket_).close();
      self->resolver_.cancel();
      // Without the guard, run returns once the cancelled handlers have been through.
      self->work_.reset();
    });
    if (thread_.joinable()) {
      // A handler may close the link from the link's own thread, which cannot join itself.
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }
  }

  void Request(Json message, Handler answer) {
    PostUnlessStopped([self = shared_from_this(), message = std::move(message),
                     answer = std::move(answer)]() mutable {
      if (self->stopped_) return;
      // After a failure the thread keeps running until Stop, so a late request still gets its
      // error, with the reason the link ended for.
      if (self->closed_) {
        if (answer) answer(Failure(self->endReason_));
        return;
      }
      const std::string transaction = "t" + std::to_string(++self->lastTransaction_);
      message["transaction"] = transaction;
      // An empty handler is stored too: its reply is then consumed by Received instead of turning
      // up as an event.
      self->pending_.emplace(transaction, std::move(answer));
      self->Write(message.dump());
    });
  }

  void Send(Json message) {
    PostUnlessStopped([self = shared_from_this(), message = std::move(message)]() mutable {
      if (self->closed_) return;
      // Nothing is entered in pending_, so a reply other than an "ack" goes to onEvent.
      if (!message.contains("transaction")) {
        message["transaction"] = "t" + std::to_string(++self->lastTransaction_);
      }
      self->Write(message.dump());
    });
  }

  void KeepAlive(std::uint64_t session) {
    PostUnlessStopped([self = shared_from_this(), session] {
      self->session_ = session;
      self->ArmKeepalive();
    });
  }

 private:
  template <typename Handler>
  void PostUnlessStopped(Handler&& handler) {
    // Checking the flag and posting under one lock means that no post can slip in behind the
    // stop's.
    std::lock_guard lock(postMutex_);
    if (!stopRequested_) asio::post(io_, std::forward<Handler>(handler));
  }

  void Connect(const tcp::resolver::results_type& found) {
    // This deadline also covers the upgrade, as it is lifted only after the handshake: 3000 ms by
    // default for both together.
    beast::get_lowest_layer(socket_).expires_after(settings_.connectTimeout);
    beast::get_lowest_layer(socket_).async_connect(
        found, [self = shared_from_this()](beast::error_code failed, const tcp::endpoint&) {
          if (failed) {
            return self->End("cannot connect to " + self->settings_.url + ": " + failed.message());
          }
          self->Upgrade();
        });
  }

  void Upgrade() {
    socket_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::sec_websocket_protocol, "janus-protocol");
    }));
    socket_.async_handshake(address_.host + ":" + address_.port, address_.target,
                            [self = shared_from_this()](beast::error_code failed) {
                              if (self->stopped_) return;
                              if (failed) {
                                return self->End("no Janus WebSocket at " + self->settings_.url +
                                                 ": " + failed.message());
                              }
                              // An open link may be idle for long; the connect deadline would
                              // otherwise cut it off.
                              beast::get_lowest_layer(self->socket_).expires_never();
                              self->open_ = true;
                              // Messages written before the upgrade have been waiting in
                              // outgoing_.
                              self->Flush();
                              if (self->onOpen_) self->onOpen_();
                              self->Read();
                            });
  }

  void Read() {
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code failed, std::size_t) {
      if (failed) return self->End("the link to Janus broke: " + failed.message());
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      self->Received(text);
      if (!self->closed_) self->Read();
    });
  }

  void Received(const std::string& text) {
    if (stopped_) return;
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return;  // Janus only sends objects; anything else means nothing
    const std::string kind = TextOf(message, "janus");
    // An "ack" only says that the request arrived. It leaves the entry in pending_, so that for
    // t5, say, the plugin's later event with t5 still finds its handler.
    if (kind == "ack") return;
    const auto transaction = message.find("transaction");
    if (transaction != message.end() && transaction->is_string()) {
      const auto waiting = pending_.find(transaction->get<std::string>());
      if (waiting != pending_.end()) {
        Handler answer = std::move(waiting->second);
        // Each transaction is answered once; a further message carrying it is passed to onEvent.
        pending_.erase(waiting);
        if (answer) answer(message);
        return;
      }
    }
    if (onEvent_) onEvent_(message);
  }

  void Write(std::string text) {
    outgoing_.push_back(std::move(text));
    // With more than one text queued a write is already under way, and its completion sends the
    // next. Two quick calls thus start one write, and the second text follows when the first is
    // done.
    if (open_ && outgoing_.size() == 1) Flush();
  }

  void Flush() {
    // A WebSocket stream allows one write at a time, which writing_ ensures.
    if (outgoing_.empty() || writing_ || closed_) return;
    writing_ = true;
    socket_.text(true);
    // The buffer only points at the front string, so that string stays in the queue until the
    // write has completed; appending to a deque does not move it.
    socket_.async_write(asio::buffer(outgoing_.front()),
                        [self = shared_from_this()](beast::error_code failed, std::size_t) {
                          self->writing_ = false;
                          if (failed)
                            return self->End("cannot write to Janus: " + failed.message());
                          self->outgoing_.pop_front();
                          self->Flush();
                        });
  }

  void ArmKeepalive() {
    // Setting a new expiry cancels the wait in progress, so a second KeepAlive call replaces the
    // running cycle instead of adding another.
    keepaliveTimer_.expires_after(settings_.keepalive);
    keepaliveTimer_.async_wait([self = shared_from_this()](beast::error_code cancelled) {
      if (cancelled || self->closed_) return;
      self->Write(Json{{"janus", "keepalive"},
                       {"session_id", self->session_},
                       {"transaction", "k" + std::to_string(++self->lastTransaction_)}}
                      .dump());
      self->ArmKeepalive();
    });
  }

  // Shaped like Janus's own refusal, so that JanusError reads both alike.
  static Json Failure(const std::string& reason) {
    return Json{{"janus", "error"}, {"error", {{"code", 0}, {"reason", reason}}}};
  }

  void End(const std::string& reason) {
    if (closed_) return;
    // Set before any handler is called. Closing the socket makes the outstanding read fail and
    // call End again, which then returns at once.
    closed_ = true;
    endReason_ = reason;
    keepaliveTimer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
    // Waiting requests hear of the failure before onEnd does. The map is moved out first, leaving
    // pending_ empty while the handlers run.
    for (auto& [transaction, answer] : std::exchange(pending_, {})) {
      if (answer) answer(Failure(reason));
    }
    if (onEnd_) onEnd_(reason);
  }

  Settings settings_;
  std::function<void()> onOpen_;
  Handler onEvent_;
  std::function<void(const std::string&)> onEnd_;
  net::ServerAddress address_;

  // Declared before the resolver, socket, timer and work guard, which are built on it and must be
  // destroyed before it.
  asio::io_context io_;
  tcp::resolver resolver_;
  websocket::stream<beast::tcp_stream> socket_;
  asio::steady_timer keepaliveTimer_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outgoing_;
  bool open_ = false;
  bool writing_ = false;
  // No more traffic: the link failed or was closed.
  bool closed_ = false;
  // Closed by its owner: no handler runs any more.
  bool stopped_ = false;
  std::string endReason_;
  std::uint64_t lastTransaction_ = 0;
  std::uint64_t session_ = 0;
  std::map<std::string, Handler> pending_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::mutex postMutex_;
  bool stopRequested_ = false;  // under postMutex_
  std::thread thread_;
};

JanusLink::JanusLink(Settings settings, std::function<void()> onOpen, Handler onEvent,
                     std::function<void(const std::string&)> onEnd)
    : impl_(std::make_shared<Impl>(std::move(settings), std::move(onOpen), std::move(onEvent),
                                   std::move(onEnd))) {
  // Not done in Impl's constructor, as shared_from_this works only once a shared_ptr owns the
  // object.
  impl_->Start();
}

JanusLink::~JanusLink() {
  Close();
}

void JanusLink::Request(Json message, Handler answer) {
  impl_->Request(std::move(message), std::move(answer));
}
void JanusLink::Send(Json message) {
  impl_->Send(std::move(message));
}
void JanusLink::KeepAlive(std::uint64_t session) {
  impl_->KeepAlive(session);
}
void JanusLink::Close() {
  impl_->Stop();
}

}  // namespace vesk::webrtc
