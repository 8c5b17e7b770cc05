#pragma once

// Included by the sources that include network.h only.

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace vesk::server::network {

// The layer under a connection's WebSocket stream: every write to the socket
// goes through it, whole and one at a time, in the order asked. Beast's own
// writes (the handshake's answer, pongs, pings, the close) and the frames
// the link builds itself so that everything its outbox holds goes out in
// one write (one syscall, where a write per frame was a third of a network
// thread's time) can then never interleave. Runs on the connection's thread.
template <class Stream>
class OrderedWrites {
 public:
  using executor_type = typename Stream::executor_type;
  using next_layer_type = Stream;

  explicit OrderedWrites(Stream stream) : next_(std::move(stream)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Stream& next_layer() noexcept { return next_; }
  const Stream& next_layer() const noexcept { return next_; }

  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return next_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  // Writes all of buffers after what was asked before; they must last until
  // handler runs.
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
        [this](auto&& done, const Buffers& what) {
          using Done = std::decay_t<decltype(done)>;
          Queue(std::make_unique<Write<Buffers, Done>>(what, std::forward<decltype(done)>(done)));
        },
        handler, buffers);
  }

  template <class TeardownHandler>
  friend void async_teardown(boost::beast::role_type role, OrderedWrites& stream,
                             TeardownHandler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_, std::forward<TeardownHandler>(handler));
  }
  friend void teardown(boost::beast::role_type role, OrderedWrites& stream,
                       boost::beast::error_code& error) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_, error);
  }

 private:
  struct Pending {
    virtual ~Pending() = default;
    // Writes, then hands the outcome on and starts the next write.
    virtual void Start(OrderedWrites& layer, std::unique_ptr<Pending> self) = 0;
  };
  template <class Buffers, class Handler>
  struct Write final : Pending {
    Write(const Buffers& buffers, Handler handler)
        : buffers(buffers), handler(std::move(handler)) {}
    void Start(OrderedWrites& layer, std::unique_ptr<Pending> self) override {
      boost::asio::async_write(layer.next_, buffers,
                               [&layer, self = std::move(self)](boost::beast::error_code error,
                                                                std::size_t bytes) mutable {
                                 auto& write = static_cast<Write&>(*self);
                                 Handler done = std::move(write.handler);
                                 self.reset();
                                 layer.writing_ = false;
                                 layer.Next();
                                 std::move(done)(error, bytes);
                               });
    }
    Buffers buffers;
    Handler handler;
  };

  void Queue(std::unique_ptr<Pending> write) {
    pending_.push_back(std::move(write));
    if (!writing_) Next();
  }
  void Next() {
    if (pending_.empty()) return;
    writing_ = true;
    std::unique_ptr<Pending> write = std::move(pending_.front());
    pending_.pop_front();
    Pending& starting = *write;
    starting.Start(*this, std::move(write));
  }

  Stream next_;
  std::deque<std::unique_ptr<Pending>> pending_;
  bool writing_ = false;
};

}  // namespace vesk::server::network
