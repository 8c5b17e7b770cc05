/*
 * Talks to a running server over loopback as a WebSocket client, or with a single HTTP GET, both
 * with and without TLS. Each client has its own io_context, which runs on the calling thread only
 * while a call waits, so nothing is received between calls. Asynchronous operations report into an
 * Outcome, and Loop runs the context until that is done or a deadline passes. The JSON functions
 * build on the text messages: they number requests, pick out an answer by its id and set other
 * messages aside for NextPush.
 */
#include "tests/server/test_client.h"

#include <functional>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace vesk::testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// How an operation ended. The handler and the waiter share ownership, so a handler that runs after
// its waiter gave up still writes to live memory.
struct Outcome {
  bool done = false;
  beast::error_code error;
};

// The context every client runs by itself, on the test's thread, and the
// TLS settings that must outlive its stream.
struct Loop {
  explicit Loop(const std::string& trustedCertificate) {
    // Without a certificate tls stays null, which suits plain streams only; MakeStream
    // dereferences it for a TLS stream.
    if (trustedCertificate.empty()) return;
    tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->load_verify_file(trustedCertificate);
    // A TLS context does not check the peer's certificate unless told to, and the file loaded
    // above would then have no effect.
    tls->set_verify_mode(asio::ssl::verify_peer);
  }

  // Runs until outcome is done or the deadline passes; whether it is done.
  bool RunUntil(const std::shared_ptr<Outcome>& outcome, Clock::time_point deadline) {
    // A context that has run out of work counts as stopped and would return at once from later
    // runs, so it is restarted before each wait.
    io.restart();
    while (!outcome->done && Clock::now() < deadline) io.run_one_until(deadline);
    return outcome->done;
  }
  // Starts an operation with a handler and waits for it.
  beast::error_code Await(const std::function<void(std::function<void(beast::error_code)>)>& start,
                          std::chrono::milliseconds timeout = TestClient::kWait) {
    auto outcome = std::make_shared<Outcome>();
    start([outcome](beast::error_code error) {
      outcome->done = true;
      outcome->error = error;
    });
    // Timing out does not cancel the operation. It stays pending, and its handler may still run
    // during a later wait on the same context.
    if (!RunUntil(outcome, Clock::now() + timeout)) return asio::error::timed_out;
    return outcome->error;
  }

  asio::io_context io;
  std::unique_ptr<asio::ssl::context> tls;
};

template <class Stream>
Stream MakeStream(Loop& loop) {
  if constexpr (std::is_same_v<Stream, TlsStream>) {
    return Stream(loop.io, *loop.tls);
  } else {
    return Stream(loop.io);
  }
}

// Connects stream's socket to the port on loopback, with its TLS handshake.
template <class Stream>
bool ConnectStream(Loop& loop, Stream& stream, std::uint16_t port, int receiveBuffer) {
  beast::error_code error;
  tcp::socket& socket = beast::get_lowest_layer(stream).socket();
  socket.open(tcp::v4(), error);
  // The size is set between opening and connecting because TCP settles its window scaling while it
  // connects. With 0 the system's default stays.
  if (receiveBuffer > 0) {
    socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
  }
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  // Await returns an error code, which is true on failure, so this branch is the failed
  // connection.
  if (loop.Await([&](auto done) {
        socket.async_connect(server, [done](beast::error_code e) { done(e); });
      })) {
    return false;
  }
  if constexpr (std::is_same_v<Stream, TlsStream>) {
    if (loop.Await([&](auto done) {
          stream.async_handshake(asio::ssl::stream_base::client,
                                 [done](beast::error_code e) { done(e); });
        })) {
      return false;
    }
  }
  return true;
}

// A WebSocket client over either kind of stream. It is meant for one thread, as each call runs the
// shared context itself.
template <class Stream>
class BeastClient final : public TestClient {
 public:
  explicit BeastClient(const Options& options)
      : loop_(options.trustedCertificate), ws_(MakeStream<Stream>(loop_)) {}

  // The layers come up from the bottom: TCP, then TLS where the stream has it, then the WebSocket
  // upgrade. A failure at one step skips the rest.
  bool Open(std::uint16_t port, const Options& options) {
    if (!ConnectStream(loop_, ws_.next_layer(), port, options.receiveBuffer)) return false;
    return !loop_.Await([&](auto done) {
      ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/",
                          [done](beast::error_code e) { done(e); });
    });
  }

  void SendText(const std::string& text) override { Write(text, true); }
  void SendBinary(const std::string& bytes) override { Write(bytes, false); }

  std::optional<std::string> NextText(std::chrono::milliseconds timeout) override {
    if (closed_) return std::nullopt;
    // A read that timed out is still in progress, and Beast allows only one at a time. The next
    // call therefore goes on waiting for the same read, and a message that arrives late is not
    // lost.
    if (!reading_) {
      reading_ = std::make_shared<Outcome>();
      ws_.async_read(buffer_, [outcome = reading_](beast::error_code error, std::size_t) {
        outcome->done = true;
        outcome->error = error;
      });
    }
    if (!loop_.RunUntil(reading_, Clock::now() + timeout)) return std::nullopt;
    const beast::error_code error = reading_->error;
    // Cleared before the error is looked at, so that the next call starts a new read after a
    // message.
    reading_.reset();
    if (error) {
      closed_ = true;
      closedBy_ = error;
      return std::nullopt;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // Beast appends to the buffer, so without this the next text would begin with the previous
    // one.
    buffer_.consume(buffer_.size());
    return text;
  }

  Closed WaitForClose(std::chrono::milliseconds timeout) override {
    const Clock::time_point deadline = Clock::now() + timeout;
    // Messages that arrive before the close are read and thrown away; the close is noticed only by
    // reading.
    while (!closed_ && Clock::now() < deadline) {
      NextText(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
    // Only a proper closing handshake carries a code and a reason. A timeout, a broken connection
    // or the client's own Cut gives an empty Closed.
    if (!closed_ || closedBy_ != websocket::error::closed) return {};
    const websocket::close_reason& reason = ws_.reason();
    return {reason.code, std::string(reason.reason.data(), reason.reason.size())};
  }

  void Goodbye() override {
    loop_.Await([&](auto done) {
      ws_.async_close(websocket::close_code::normal, [done](beast::error_code e) { done(e); });
    });
  }

  // Closes the TCP socket beneath TLS and WebSocket, so the server gets no close frame, as when a
  // device loses its network. Marking the client closed makes later reads return at once.
  void Cut() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    closed_ = true;
  }

 private:
  void Write(const std::string& bytes, bool text) {
    // The stream keeps the frame type as a setting, so it is set again before each write, as texts
    // and binary messages may alternate.
    ws_.text(text);
    loop_.Await([&](auto done) {
      ws_.async_write(asio::buffer(bytes), [done](beast::error_code e, std::size_t) { done(e); });
    });
  }

  // Declared before the stream, which is built on its context and TLS settings and must be
  // destroyed before them.
  Loop loop_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::shared_ptr<Outcome> reading_;
  bool closed_ = false;
  beast::error_code closedBy_;
};

template <class Stream>
std::unique_ptr<TestClient> Open(std::uint16_t port, const TestClient::Options& options) {
  auto client = std::make_unique<BeastClient<Stream>>(options);
  // A client that could not finish its handshakes is not handed out; the caller gets null.
  if (!client->Open(port, options)) return nullptr;
  return client;
}

template <class Stream>
HttpResult Get(std::uint16_t port, const std::string& target,
               const std::string& trustedCertificate) {
  Loop loop(trustedCertificate);
  Stream stream = MakeStream<Stream>(loop);
  // Failure at this or a later step gives a default HttpResult instead of an error.
  if (!ConnectStream(loop, stream, port, 0)) return {};
  // The 11 is how Beast writes HTTP/1.1, which requires the Host field set next.
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (loop.Await([&](auto done) {
        http::async_write(stream, request, [done](beast::error_code e, std::size_t) { done(e); });
      })) {
    return {};
  }
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  if (loop.Await([&](auto done) {
        http::async_read(stream, buffer, response,
                         [done](beast::error_code e, std::size_t) { done(e); });
      })) {
    return {};
  }
  return {static_cast<int>(response.result_int()), response.body()};
}

}  // namespace

std::unique_ptr<TestClient> TestClient::Connect(std::uint16_t port, const Options& options) {
  if (options.trustedCertificate.empty()) return Open<PlainStream>(port, options);
  return Open<TlsStream>(port, options);
}

std::optional<TestClient::Json> TestClient::Next(std::chrono::milliseconds timeout) {
  const std::optional<std::string> text = NextText(timeout);
  if (!text) return std::nullopt;
  // Text that is not JSON becomes a discarded value instead of an exception, which keeps it
  // distinct from nullopt, where no message came.
  return Json::parse(*text, nullptr, false);
}

TestClient::Json TestClient::Hello() {
  Send({{"hello", "vesk"}, {"version", 1}});
  // An object even when nothing came (a connection refused at once), so
  // that callers may ask it for its fields.
  const std::optional<Json> answer = Next();
  return answer && answer->is_object() ? *answer : Json::object();
}

std::uint64_t TestClient::Request(Json request) {
  // An id given by the caller is kept and does not move the counter. With nextId at 5, a request
  // without an id is sent as 5 and leaves 6, while one with id 40 is sent as 40 and still leaves
  // 6.
  if (!request.contains("id")) request["id"] = nextId++;
  const std::uint64_t id = request["id"].get<std::uint64_t>();
  Send(request);
  return id;
}

TestClient::Json TestClient::AnswerTo(std::uint64_t id, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // One deadline covers all the messages read here, so a steady stream of notifications cannot
  // stretch the wait. A timeout or a closed connection gives a null Json.
  while (Clock::now() < deadline) {
    std::optional<Json> message =
        Next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!message) break;
    if (message->contains("id") && (*message)["id"] == id) return *message;
    // Answers to other requests end up here too. AnswerTo does not search this queue, so an answer
    // passed over can be had only from NextPush.
    pushed_.push_back(std::move(*message));
  }
  return Json();
}

std::optional<TestClient::Json> TestClient::NextPush(std::chrono::milliseconds timeout) {
  // Messages set aside while waiting for an answer came earlier than anything still unread, so
  // they go first and the order of arrival is kept.
  if (!pushed_.empty()) {
    Json first = std::move(pushed_.front());
    pushed_.pop_front();
    return first;
  }
  return Next(timeout);
}

HttpResult HttpGet(std::uint16_t port, const std::string& target,
                   const std::string& trustedCertificate) {
  if (trustedCertificate.empty()) return Get<PlainStream>(port, target, trustedCertificate);
  return Get<TlsStream>(port, target, trustedCertificate);
}

}  // namespace vesk::testing
