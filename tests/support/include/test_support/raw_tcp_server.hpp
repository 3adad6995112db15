#pragma once
// TCP sockets on 127.0.0.1 for the failures a well-behaved HTTP server never
// shows: a port that refuses, a server that accepts and never answers, a
// queue that is full, a response that breaks off or stalls.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// A TCP socket bound to 127.0.0.1 at a port the system picks. Until listen()
// it refuses every connection.
class RawSocket {
 public:
  RawSocket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind a port on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  ~RawSocket() {
    for (const int fd : fillers_) ::close(fd);
    ::close(fd_);
  }

  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // The system completes connections into the queue by itself, whether or
  // not anyone accepts them.
  void listen(int backlog) {
    if (::listen(fd_, backlog) != 0) throw std::runtime_error("listen failed");
  }

  // Fills a queue of length 1 with connections nobody accepts: the system
  // then drops further connection attempts instead of completing them.
  void fill_queue() {
    listen(0);
    for (int i = 0; i < 2; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
  }

 private:
  int fd_;
  int port_ = 0;
  std::vector<int> fillers_;
};

// What a ScriptedServer does once its reply is sent.
enum class AfterReply {
  // Keeps the connection open until the client hangs up.
  WaitForTheClient,
  // Closes the connection at once.
  HangUp,
};

// Accepts one connection, reads the request, sends `reply` as it is (a
// response cut short, say), then does what `after` says. A server that nobody
// connected to stops when it is destroyed.
class ScriptedServer {
 public:
  ScriptedServer(std::string reply, AfterReply after) {
    if (::pipe(stop_) != 0) throw std::runtime_error("cannot make a pipe");
    socket_.listen(1);
    thread_ = std::thread([this, reply = std::move(reply), after] {
      pollfd waiting[2] = {{socket_.fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(waiting, 2, -1) < 1 || (waiting[0].revents & POLLIN) == 0) return;
      const int client = ::accept(socket_.fd(), nullptr, nullptr);
      char buffer[4096];
      [[maybe_unused]] const auto received = ::recv(client, buffer, sizeof buffer, 0);
      [[maybe_unused]] const auto sent = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      pollfd reading[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      while (after == AfterReply::WaitForTheClient && ::poll(reading, 2, -1) > 0 &&
             (reading[1].revents & POLLIN) == 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(client);
    });
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  std::string url(std::string_view path = "/") const { return socket_.url(path); }

 private:
  RawSocket socket_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace test_support
