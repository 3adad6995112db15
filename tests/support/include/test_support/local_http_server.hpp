#pragma once
// A real HTTP server on 127.0.0.1, on a port the system picks, serving canned
// responses from a background thread and recording every request it gets.
// Link the `local_http_server` target to use it.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct RecordedRequest {
  std::string method;
  std::string target;  // the path and query exactly as the client sent them
  // Every header the client sent, names as sent, sorted by name.
  std::vector<std::pair<std::string, std::string>> headers;
};

// How a canned body travels.
enum class Delivery {
  // With its length announced up front.
  Whole,
  // In chunks, so the client learns its length only by reading it.
  Chunked,
  // Announced 100 bytes longer than it is, the connection closed after it:
  // a transfer that breaks off.
  CutShort,
};

struct CannedResponse {
  int status = 200;
  std::string body = {};
  std::vector<std::pair<std::string, std::string>> headers = {};
  Delivery delivery = Delivery::Whole;
  // How long the server takes before it answers: a slow service.
  std::chrono::milliseconds delay = {};
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    // One request per connection: a client that is done never leaves a
    // worker waiting on an idle connection when the server stops.
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    // The socket already listens, so requests made before the thread serves
    // wait in the system's queue. A stop() that came before the server runs
    // would be lost, so the constructor returns only once it runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;
  ~LocalHttpServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  // "http://127.0.0.1:{port}", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Answers GET requests for `target` with `response`. Other targets get 404
  // with an empty body.
  void respond(const std::string& target, CannedResponse response) {
    const std::lock_guard lock(mutex_);
    responses_[target] = std::move(response);
  }

  // The requests received so far, in the order they arrived.
  std::vector<RecordedRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    CannedResponse canned{404, "", {}, Delivery::Whole};
    {
      const std::lock_guard lock(mutex_);
      RecordedRequest& recorded = requests_.emplace_back();
      recorded.method = request.method;
      recorded.target = request.target;
      for (const auto& header : request.headers) {
        if (!is_server_note(header.first)) recorded.headers.push_back(header);
      }
      if (auto found = responses_.find(request.target); found != responses_.end()) {
        canned = found->second;
      }
    }
    std::this_thread::sleep_for(canned.delay);
    response.status = canned.status;
    for (const auto& [name, value] : canned.headers) response.set_header(name, value);
    switch (canned.delivery) {
      case Delivery::Whole:
        response.set_content(canned.body, "application/json");
        return;
      case Delivery::Chunked:
        response.set_chunked_content_provider(
            "application/json",
            [body = std::move(canned.body)](std::size_t offset, httplib::DataSink& sink) {
              constexpr std::size_t kChunk = 64 * 1024;
              if (offset < body.size()) {
                return sink.write(body.data() + offset, std::min(kChunk, body.size() - offset));
              }
              sink.done();
              return true;
            });
        return;
      case Delivery::CutShort: {
        const std::size_t announced = canned.body.size() + 100;
        response.set_content_provider(
            announced, "application/json",
            [body = std::move(canned.body)](std::size_t offset, std::size_t,
                                            httplib::DataSink& sink) {
              // Returning false drops the connection.
              return offset < body.size() && sink.write(body.data() + offset, body.size() - offset);
            });
        return;
      }
    }
  }

  // The server library files the connection's addresses among the headers.
  static bool is_server_note(const std::string& name) {
    return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
           name == "REMOTE_PORT";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, CannedResponse> responses_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace test_support
