#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::bench {

using Clock = std::chrono::steady_clock;

// Many WebSocket connections to a vesk-server on loopback, for the load
// benchmarks: a few threads of its own carry thousands of them. Each
// connection says its hello and waits for the welcome, then keeps a read
// pending for as long as it is open (which also answers the server's pings)
// and hands every later message to the handler, on its thread. Connection i
// runs on thread (i / group) % threads, so that the handlers of one group
// (the devices of one room) never run at once. Beast stays in the source.
class LoadClient {
 public:
  // text lasts for the call only; arrived is when its read completed.
  using Handler =
      std::function<void(std::size_t connection, std::string_view text, Clock::time_point arrived)>;
  struct Options {
    unsigned threads = 1;
    std::size_t group = 1;
    // Each group's connections all to the port of its first, rather than
    // connection i to ports[i % size].
    bool groupsTogether = false;
    // Connections being opened at once, within the server's listen backlog.
    std::size_t opening = 256;
  };

  LoadClient(std::uint16_t port, std::size_t connections, Options options, Handler handler)
      : LoadClient(std::vector<std::uint16_t>{port}, connections, options, std::move(handler)) {}
  // Connection i goes to ports[i % size] (see groupsTogether): the nodes of
  // one backend.
  LoadClient(std::vector<std::uint16_t> ports, std::size_t connections, Options options,
             Handler handler);
  // Cuts whatever is still open.
  ~LoadClient();
  LoadClient(const LoadClient&) = delete;
  LoadClient& operator=(const LoadClient&) = delete;

  // Opens every connection; true when each was welcomed within timeout.
  bool Open(std::chrono::milliseconds timeout);
  std::size_t Size() const;
  // Welcomed and not closed since.
  std::size_t OpenCount() const;

  // Sends text on a connection after what it was given before. Any thread;
  // on the connection's own thread the write starts at once.
  void Send(std::size_t connection, std::string text);
  // Runs action on the connection's thread: at once when called there.
  void Post(std::size_t connection, std::function<void()> action);

  // Closes every open connection normally (1000) and waits, at most
  // timeout, for the server to see them closed; true when it did.
  bool CloseAll(std::chrono::milliseconds timeout);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::bench
