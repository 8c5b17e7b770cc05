// The load client's connections: Beast WebSocket streams over tcp_stream,
// each one's handlers on the io_context of its thread, so that a connection
// needs no lock of its own.
#include "benchmarks/server_load_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace vesk::bench {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Bounds the TCP connect alone; the WebSocket handshake has the stream's own timeouts.
constexpr std::chrono::seconds kConnectTimeout{10};

// Once the threads run, a connection is touched only by handlers on its own io_context, and by the
// destructor after the threads have been joined.
struct Connection {
  explicit Connection(asio::io_context& io) : ws(io) {}

  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;
  bool writing = false;
  bool welcomed = false;
  // Its read has ended: closed, broken or never opened.
  bool ended = false;
};

}  // namespace

class LoadClient::Impl {
 public:
  Impl(std::vector<std::uint16_t> ports, std::size_t connections, Options options, Handler handler)
      : ports_(std::move(ports)), options_(options), handler_(std::move(handler)) {
    // With zero threads or a group of zero, ContextOf would divide by zero.
    options_.threads = std::max(1u, options_.threads);
    options_.group = std::max<std::size_t>(1, options_.group);
    for (unsigned t = 0; t < options_.threads; ++t) {
      // One context for each thread, and one thread for each context: this is what keeps two
      // handlers of one connection from running at once.
      contexts_.push_back(std::make_unique<asio::io_context>(1));
      // Without the work guard, run() would return as soon as a context had nothing pending, which
      // is the case before Open posts anything.
      work_.emplace_back(contexts_.back()->get_executor());
    }
    connections_.reserve(connections);
    for (std::size_t i = 0; i < connections; ++i) {
      connections_.push_back(std::make_unique<Connection>(ContextOf(i)));
    }
    // Started last, when contexts_ and connections_ are complete. Neither changes size until the
    // destructor, so any thread may look up an entry by index without a lock.
    for (auto& context : contexts_) threads_.emplace_back([&io = *context] { io.run(); });
  }

  ~Impl() {
    // stop() makes run() return in spite of the work guards and drops the operations still
    // pending. After the joins no handler can run, so the connections can be destroyed without a
    // lock.
    for (auto& context : contexts_) context->stop();
    for (std::thread& thread : threads_) thread.join();
    // The sockets go before their contexts.
    connections_.clear();
  }

  // Starts the first batch only; each connection that settles starts the next one, so no more than
  // options_.opening are under way at once. With 1000 connections and 256 opening, connection 256
  // begins when the first of 0 to 255 settles. The wait ends once all have settled, even if some
  // failed, and the result then compares the welcomed ones. After a timeout the remaining openings
  // go on in the background.
  bool Open(std::chrono::milliseconds timeout) {
    const std::size_t first = std::min(options_.opening, connections_.size());
    for (std::size_t k = 0; k < first; ++k) OpenNext();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return settled_ == connections_.size(); });
    return welcomed_ == connections_.size();
  }

  std::size_t Size() const { return connections_.size(); }
  std::size_t OpenCount() const { return open_.load(); }

  // Dispatch runs the lambda in place when the caller is already on the connection's thread and
  // queues it otherwise. Text for a connection that has ended is dropped without a word to the
  // caller.
  void Send(std::size_t i, std::string text) {
    asio::dispatch(ContextOf(i), [this, i, text = std::move(text)]() mutable {
      Connection& c = *connections_[i];
      if (c.ended) return;
      c.outgoing.push_back(std::move(text));
      // While a write is under way the text only joins the queue; the completion handler of that
      // write sends it.
      if (!c.writing) WriteNext(i);
    });
  }

  void Post(std::size_t i, std::function<void()> action) {
    asio::dispatch(ContextOf(i), std::move(action));
  }

  // Connections not yet welcomed are left alone, since they are not counted in open_.
  bool CloseAll(std::chrono::milliseconds timeout) {
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      Post(i, [this, i] {
        Connection& c = *connections_[i];
        if (c.ended || !c.welcomed) return;
        // The result of the close is not needed: the pending read then completes with an error,
        // and Ended lowers open_, which the wait below watches.
        c.ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
      });
    }
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return open_.load() == 0; });
  }

 private:
  asio::io_context& ContextOf(std::size_t i) {
    // With groups of 5 and 4 threads, connections 0 to 4 are on thread 0, 5 to 9 on thread 1, and
    // 20 to 24 on thread 0 again.
    return *contexts_[(i / options_.group) % contexts_.size()];
  }

  void OpenNext() {
    // Called from Open and from every client thread, hence the atomic counter. It climbs past the
    // number of connections once all have begun, and those calls do nothing.
    const std::size_t i = next_.fetch_add(1);
    if (i < connections_.size()) asio::post(ContextOf(i), [this, i] { Connect(i); });
  }

  // A connection welcomed, or failed before its welcome; the next one
  // begins.
  void Settled(std::size_t i, bool welcomed) {
    // Reached once for each connection: from a failed connect or handshake, from its first
    // message, or from a read that ends before one.
    Connection& c = *connections_[i];
    c.welcomed = welcomed;
    if (!welcomed) {
      c.ended = true;
      beast::get_lowest_layer(c.ws).close();
    }
    {
      // open_ is atomic, yet it is changed under the mutex, so that a waiter cannot check its
      // condition just before the change and then miss the notification.
      std::lock_guard lock(mutex_);
      ++settled_;
      if (welcomed) {
        ++welcomed_;
        ++open_;
      }
    }
    changed_.notify_all();
    OpenNext();
  }

  void Connect(std::size_t i) {
    beast::tcp_stream& stream = beast::get_lowest_layer(connections_[i]->ws);
    stream.expires_after(kConnectTimeout);
    stream.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), PortOf(i)),
                         [this, i](beast::error_code error) {
                           if (error) return Settled(i, false);
                           Handshake(i);
                         });
  }

  void Handshake(std::size_t i) {
    Connection& c = *connections_[i];
    beast::tcp_stream& stream = beast::get_lowest_layer(c.ws);
    // A device sends each request as it comes, without waiting to fill a
    // segment.
    stream.socket().set_option(tcp::no_delay(true));
    // The connect's deadline must be lifted before the WebSocket stream's timeouts take over, or
    // it would still cut the connection later.
    stream.expires_never();
    c.ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    c.ws.async_handshake("127.0.0.1:" + std::to_string(PortOf(i)), "/",
                         [this, i](beast::error_code error) {
                           if (error) return Settled(i, false);
                           Connection& c = *connections_[i];
                           c.ws.text(true);
                           c.outgoing.push_back(R"({"hello":"vesk","version":1})");
                           // The hello is the first thing written. Reading starts without waiting
                           // for it to be sent, as a stream allows one read and one write at the
                           // same time.
                           WriteNext(i);
                           Read(i);
                         });
  }

  // Needs a text in outgoing and no write under way: a WebSocket stream allows a single
  // outstanding write, which the writing flag stands for.
  void WriteNext(std::size_t i) {
    Connection& c = *connections_[i];
    c.writing = true;
    c.ws.async_write(asio::buffer(c.outgoing.front()),
                     [this, i](beast::error_code error, std::size_t) {
                       Connection& c = *connections_[i];
                       c.writing = false;
                       c.outgoing.pop_front();
                       if (error) {
                         c.outgoing.clear();  // the read hears of it too
                         return;
                       }
                       if (!c.outgoing.empty()) WriteNext(i);
                     });
  }

  void Read(std::size_t i) {
    Connection& c = *connections_[i];
    c.ws.async_read(c.buffer, [this, i](beast::error_code error, std::size_t) {
      // Taken before anything else, so that the time spent on the message is not counted in its
      // arrival.
      const Clock::time_point arrived = Clock::now();
      Connection& c = *connections_[i];
      if (error) return Ended(i);
      // A flat_buffer keeps the whole message in one contiguous piece, so a string_view can cover
      // it without a copy. The view ends with the clear() below.
      const beast::flat_buffer::const_buffers_type data = c.buffer.cdata();
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      // The first message decides whether the connection is welcomed and is not passed to the
      // handler. Without a "welcome" in it, Settled closes the socket and no further read is
      // started.
      if (!c.welcomed) {
        Settled(i, text.find("\"welcome\"") != std::string_view::npos);
        if (c.ended) return;
      } else {
        handler_(i, text, arrived);
      }
      // async_read appends to the buffer; left uncleared, the next text would begin with this one.
      c.buffer.clear();
      Read(i);
    });
  }

  // Before the welcome this counts as a failed opening, so that Open does not wait for it; after
  // the welcome it lowers the count that CloseAll waits on.
  void Ended(std::size_t i) {
    Connection& c = *connections_[i];
    if (c.ended) return;
    c.ended = true;
    c.outgoing.clear();
    if (!c.welcomed) return Settled(i, false);
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    changed_.notify_all();
  }

  std::uint16_t PortOf(std::size_t i) const {
    // With two ports and groups of 5, connection 6 goes to ports[1] when groups stay together (6 /
    // 5 = 1), and to ports[0] otherwise (6 % 2 = 0).
    const std::size_t at = options_.groupsTogether ? i / options_.group : i;
    return ports_[at % ports_.size()];
  }

  const std::vector<std::uint16_t> ports_;
  Options options_;
  // Called from all the client's threads, so state shared by connections of different threads
  // needs its own protection.
  const Handler handler_;
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<std::thread> threads_;

  std::atomic<std::size_t> next_{0};
  // Guards settled_ and welcomed_; open_ is atomic so that OpenCount can read it without the lock.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t settled_ = 0;
  std::size_t welcomed_ = 0;
  std::atomic<std::size_t> open_{0};
};

LoadClient::LoadClient(std::vector<std::uint16_t> ports, std::size_t connections, Options options,
                       Handler handler)
    : impl_(std::make_unique<Impl>(std::move(ports), connections, options, std::move(handler))) {}

LoadClient::~LoadClient() = default;

bool LoadClient::Open(std::chrono::milliseconds timeout) {
  return impl_->Open(timeout);
}

std::size_t LoadClient::Size() const {
  return impl_->Size();
}

std::size_t LoadClient::OpenCount() const {
  return impl_->OpenCount();
}

void LoadClient::Send(std::size_t connection, std::string text) {
  impl_->Send(connection, std::move(text));
}

void LoadClient::Post(std::size_t connection, std::function<void()> action) {
  impl_->Post(connection, std::move(action));
}

bool LoadClient::CloseAll(std::chrono::milliseconds timeout) {
  return impl_->CloseAll(timeout);
}

}  // namespace vesk::bench
