/*
 * Assembles the server from its parts and runs it: TLS, the listening port, the backend service,
 * the network threads and a repeating timer. Start prepares everything that can fail before it
 * marks the server started, then builds the objects that connections use and launches one thread
 * per io context. From then on Tick drives the video relay and the sweep of sessions from the
 * first context. Stop takes the parts down in an order that lets connections finish while the
 * workers and the service they depend on still exist. Server itself only forwards to Impl.
 */
#include "server/server.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/attempt_throttle.h"
#include "server/conversation.h"
#include "server/live_links.h"
#include "server/metrics.h"
#include "server/network.h"
#include "server/session_registry.h"
#include "server/video_relay.h"
#include "services/backend/service_start.h"
#include "services/video/service.h"

namespace vesk::server {

namespace {

namespace asio = network::asio;
namespace beast = network::beast;
using network::tcp;

// How often sessions whose tokens expired are looked for.
constexpr std::chrono::seconds kSweepInterval{1};

// The fallback keeps its mutex in a shared_ptr because a std::function must be copyable; copies of
// the logger, such as the one given to the backend, then share one lock and their lines do not
// mix.
std::function<void(std::string_view)> LogOrStandardError(
    std::function<void(std::string_view)> log) {
  if (log) return log;
  return [mutex = std::make_shared<std::mutex>()](std::string_view line) {
    std::lock_guard lock(*mutex);
    std::cerr << line << '\n';
  };
}

}  // namespace

class Server::Impl {
 public:
  // Members are initialised in the order of their declaration, so settings_ has to stay first: the
  // others read their values from it, not from the moved argument.
  explicit Impl(ServerSettings settings)
      : settings_(std::move(settings)),
        log_(LogOrStandardError(settings_.log)),
        signIns_(settings_.limits.attemptsPerMinute),
        resets_(settings_.limits.attemptsPerMinute),
        relay_(channels_, settings_.videoGrace, {}, settings_.presence, settings_.janus),
        sessions_(SessionRegistry::Options{settings_.sessionLifetime,
                                           settings_.limits.sessionsPerAccount,
                                           settings_.limits.answersKept, settings_.backend.now,
                                           [this](const RemoteSession& session) {
                                             // backend_ is still null while the registry is built;
                                             // it is read only when a session ends.
                                             backend_->EndSession(session.backend.token);
                                             relay_.Quit(session.id);
                                           }}),
        links_(settings_.limits.connectionsPerAddress),
        accountPool_(std::max(1u, settings_.accountThreads)),
        accountWork_(accountPool_.get_executor()) {}

  ~Impl() { Stop(); }

  bool Start(std::string& error);
  void Stop();

  std::string listeningOn_;
  std::uint16_t port_ = 0;
  std::unique_ptr<services::backend::Service> backend_;

 private:
  bool StartBackend(std::string& error);
  bool LoadTls(std::string& error);
  std::optional<tcp::acceptor> Listen(std::string& error);
  // The video polls, and now and then the sweep of expired sessions.
  void Tick();

  // The order of these members matters beyond settings_: relay_ is given channels_, and
  // accountWork_ takes its executor from accountPool_, so each must come after what it uses.
  const ServerSettings settings_;
  const std::function<void(std::string_view)> log_;
  services::video::Service channels_;
  Metrics metrics_;
  AttemptThrottle signIns_;
  AttemptThrottle resets_;
  VideoRelay relay_;
  SessionRegistry sessions_;
  LiveLinks links_;
  asio::thread_pool accountPool_;
  network::AsioExecutor accountWork_;
  std::unique_ptr<ConversationContext> conversations_;
  std::unique_ptr<network::LinkEnvironment> environment_;
  // One io context per network thread, each connection on one of them, so
  // that the threads do not contend for one queue. Before the service goes,
  // so that the connections they hold let go of their subscriptions first.
  std::vector<std::unique_ptr<asio::io_context>> ios_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
  std::atomic<std::size_t> nextContext_{0};
  std::optional<asio::ssl::context> tls_;
  std::shared_ptr<network::Listener> listener_;
  std::optional<asio::steady_timer> ticks_;
  std::chrono::steady_clock::time_point lastSweep_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  bool stopped_ = false;
};

bool Server::Impl::StartBackend(std::string& error) {
  // A copy, because settings_ is const and two of the fields are changed here.
  services::backend::ServiceSettings backendSettings = settings_.backend;
  // Devices of other processes must never act on a write that a crash of
  // the server would take back: they hear of it once it is on disk, as its
  // writer does.
  backendSettings.notifyOnceStored = true;
  if (!backendSettings.log) backendSettings.log = log_;
  std::optional<services::backend::StoreProblem> problem;
  backend_ = services::backend::StartService(std::move(backendSettings), problem);
  if (!problem) {
    sessions_.KeepTokensIn(*backend_);
    return true;
  }
  error = "cannot use the game's database: " + problem->message;
  if (problem->damaged) {
    error += "; start vesk-server with --recover to move it aside and begin with a fresh one";
  }
  return false;
}

bool Server::Impl::LoadTls(std::string& error) {
  // Plain connections are served only when both paths are empty. With just one of them set,
  // loading goes ahead and fails on the missing one, so that half a configuration does not
  // silently turn TLS off.
  if (settings_.tlsCertificate.empty() && settings_.tlsKey.empty()) return true;
  tls_.emplace(asio::ssl::context::tls_server);
  // With these versions ruled out, TLS 1.2 is the oldest a client can use.
  tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1);
  beast::error_code failed;
  tls_->use_certificate_chain_file(settings_.tlsCertificate.string(), failed);
  if (failed) {
    error = "cannot use the TLS certificate " + settings_.tlsCertificate.string() + ": " +
            failed.message();
    return false;
  }
  // Loaded after the certificate, so that OpenSSL also reports a key that does not belong to it.
  tls_->use_private_key_file(settings_.tlsKey.string(), asio::ssl::context::pem, failed);
  if (failed) {
    error = "cannot use the TLS key " + settings_.tlsKey.string() + ": " + failed.message();
    return false;
  }
  return true;
}

std::optional<tcp::acceptor> Server::Impl::Listen(std::string& error) {
  const std::string where = settings_.host + ":" + std::to_string(settings_.port);
  beast::error_code failed;
  const asio::ip::address address = asio::ip::make_address(settings_.host, failed);
  if (failed) {
    error = "cannot listen on " + where + ": not an IP address";
    return std::nullopt;
  }
  const tcp::endpoint endpoint(address, settings_.port);
  // Needs the first io context, so Start creates the contexts before it calls Listen.
  tcp::acceptor acceptor(ios_.front()->get_executor());
  acceptor.open(endpoint.protocol(), failed);
  // Each step runs only if those before it succeeded, so failed still holds the first error when
  // it is reported below.
  if (!failed) acceptor.set_option(asio::socket_base::reuse_address(true), failed);
  if (!failed) acceptor.bind(endpoint, failed);
  if (!failed) acceptor.listen(asio::socket_base::max_listen_connections, failed);
  if (failed) {
    error = "cannot listen on " + where + ": " + failed.message();
    return std::nullopt;
  }
  // Asked of the socket rather than taken from the settings, since with port 0 the system picks
  // the number. An IPv6 address gets brackets to set it apart from the port, as in "[::1]:7300".
  const tcp::endpoint bound = acceptor.local_endpoint(failed);
  port_ = bound.port();
  listeningOn_ = (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
                 std::to_string(port_);
  return acceptor;
}

bool Server::Impl::Start(std::string& error) {
  if (started_) return true;
  // At least one context is made even when networkThreads is 0, as the acceptor and the timer live
  // on the first. The work guard keeps run() from returning while a context has nothing to do.
  for (unsigned i = 0; i < std::max(1u, settings_.networkThreads); ++i) {
    ios_.push_back(std::make_unique<asio::io_context>(1));
    keepRunning_.emplace_back(ios_.back()->get_executor());
  }
  if (!LoadTls(error)) return false;
  // The port is bound before the database is opened, so an address already in use ends the start
  // without touching the data.
  std::optional<tcp::acceptor> acceptor = Listen(error);
  if (!acceptor) return false;
  if (!StartBackend(error)) return false;
  // Set only once nothing more can return false; after a failed start, Stop therefore finds
  // nothing to do.
  started_ = true;

  conversations_.reset(new ConversationContext{*backend_, sessions_, relay_, signIns_, resets_,
                                               metrics_, accountWork_, settings_.limits,
                                               settings_.heartbeat});
  environment_.reset(new network::LinkEnvironment{
      *conversations_, links_, metrics_, settings_.limits, settings_.heartbeat, log_,
      [this] { return metrics_.Text(backend_->ChildCount("gameRooms")); }});
  // New connections go to the contexts in turn.
  listener_ = network::StartListener(
      std::move(*acceptor),
      [this]() -> asio::io_context& { return *ios_[nextContext_++ % ios_.size()]; },
      tls_ ? &*tls_ : nullptr, *environment_);
  ticks_.emplace(*ios_.front());
  // The first call runs on this thread before any network thread exists. Later ones run on the
  // first context, which has a single thread, so two ticks never overlap.
  Tick();
  for (const auto& io : ios_) threads_.emplace_back([&io = *io] { io.run(); });
  return true;
}

void Server::Impl::Tick() {
  relay_.Tick();
  const auto now = std::chrono::steady_clock::now();
  // With the default poll of 100 ms, about one tick in ten gets to the sweep.
  if (now - lastSweep_ >= kSweepInterval) {
    lastSweep_ = now;
    sessions_.Sweep();
  }
  // Armed again only after the work above, so a slow tick delays the next one instead of piling
  // up. A cancelled wait arrives with an error and ends the chain.
  ticks_->expires_after(settings_.videoPoll);
  ticks_->async_wait([this](beast::error_code error) {
    if (!error) Tick();
  });
}

void Server::Impl::Stop() {
  if (!started_ || stopped_) return;
  stopped_ = true;
  // New connections are shut out first, so that the wait below is for those already there.
  listener_->Stop();
  if (!links_.StopAll(settings_.stopTimeout)) {
    log_("stopping: connections that did not close in time are cut");
  }
  // What the connections handed to the account workers is done.
  accountPool_.join();
  // Dropping the guards alone would not end run(), because the tick timer keeps arming itself;
  // hence the explicit stop. The contexts run until here so that results from the account workers
  // can still reach their connections.
  keepRunning_.clear();
  for (const auto& io : ios_) io->stop();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // The timer and the listener use the contexts, so they go before ios_ is cleared.
  ticks_.reset();
  listener_.reset();
  // The connections still held by handlers go with the context, letting go
  // of their subscriptions; then the service writes what is left.
  ios_.clear();
  backend_.reset();
}

Server::Server(ServerSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Server::~Server() = default;

bool Server::Start(std::string& error) {
  return impl_->Start(error);
}

std::string Server::ListeningOn() const {
  return impl_->listeningOn_;
}

std::uint16_t Server::Port() const {
  return impl_->port_;
}

void Server::Stop() {
  impl_->Stop();
}

services::backend::Service& Server::Backend() {
  // Valid from a successful Start until Stop, which destroys the service.
  return *impl_->backend_;
}

}  // namespace vesk::server
