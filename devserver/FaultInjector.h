#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::devserver {

// Faults that tests ask for through the admin endpoint: the next N requests to a path fail.
struct Fault {
  enum class Kind { Status, Drop, Stall };
  Kind kind = Kind::Status;
  std::string method;  // empty: any method
  std::string path;    // exact request path, without the query
  int remaining = 1;
  int status = 503;    // Kind::Status
  int stallMs = 0;     // Kind::Stall: wait this long, then answer normally
};

class FaultInjector {
public:
  void add(Fault fault);
  void clear();
  // Takes one use of the first fault matching the request, if any.
  [[nodiscard]] std::optional<Fault> take(const std::string &method, const std::string &path);

  void setSkipHello(bool skip);
  [[nodiscard]] bool skipHello();

private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
  bool skipHello_ = false;
};

// Cuts the TCP connection of a request without an answer: the peer sees the connection end
// before any status line. The socket is found by its two endpoints and only shut down; the
// server's own thread still owns and closes it.
void dropConnection(int localPort, const std::string &remoteAddr, int remotePort);

} // namespace wrenfold::devserver
