// poll() for the waits, then one recv/send that cannot block: the socket was just
// reported ready and only this thread uses it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/connection_io.hpp"

namespace vorn::platform {
namespace {

bool wait_for(int socket_handle, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket_handle, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;  // ready, or an error/hang-up the next call reports
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool wait_until_readable(SocketHandle socket_handle, Deadline deadline) {
  return wait_for(static_cast<int>(socket_handle), POLLIN, deadline);
}

bool wait_until_writable(SocketHandle socket_handle, Deadline deadline) {
  return wait_for(static_cast<int>(socket_handle), POLLOUT, deadline);
}

std::ptrdiff_t receive_before(SocketHandle socket_handle, char* buffer, std::size_t size, Deadline deadline) {
  for (;;) {
    if (!wait_until_readable(socket_handle, deadline)) return -1;
    const ssize_t got = ::recv(socket_handle, buffer, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
}

std::ptrdiff_t send_before(SocketHandle socket_handle, const char* data, std::size_t size, Deadline deadline) {
  for (;;) {
    if (!wait_until_writable(socket_handle, deadline)) return -1;
    const ssize_t sent = ::send(socket_handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
}

namespace {

// The sockets waiting for their clients to close, watched by one thread for the life
// of the process.
class Closer {
 public:
  void add(int socket_handle, Deadline until) {
    std::lock_guard guard(lock_);
    if (incoming_.size() >= kMaxWatched) {
      ::close(socket_handle);  // a flood of refused clients: no grace for the rest
      return;
    }
    incoming_.push_back({socket_handle, until});
    if (!started_) {
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    wake_.notify_one();
  }

 private:
  struct Watched {
    int socket_handle;
    Deadline until;
  };
  static constexpr std::size_t kMaxWatched = 4096;

  void run() {
    std::vector<Watched> watched;
    std::vector<pollfd> entries;
    char sink[16384];
    for (;;) {
      {
        std::unique_lock guard(lock_);
        if (watched.empty()) wake_.wait(guard, [this] { return !incoming_.empty(); });
        for (const Watched& entry : incoming_) {
          if (watched.size() < kMaxWatched) {
            watched.push_back(entry);
          } else {
            ::close(entry.socket_handle);
          }
        }
        incoming_.clear();
      }
      entries.clear();
      for (const Watched& entry : watched) entries.push_back({entry.socket_handle, POLLIN, 0});
      ::poll(entries.data(), entries.size(), 50);
      const Deadline now = std::chrono::steady_clock::now();
      std::size_t kept = 0;
      for (std::size_t i = 0; i < watched.size(); ++i) {
        bool is_done = now >= watched[i].until;
        if (!is_done && entries[i].revents != 0) {
          ssize_t got = 0;
          while ((got = ::recv(watched[i].socket_handle, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
          }
          is_done = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (is_done) {
          ::close(watched[i].socket_handle);
        } else {
          watched[kept++] = watched[i];
        }
      }
      watched.resize(kept);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Watched> incoming_;
  bool started_ = false;
};

}  // namespace

void close_after_client(SocketHandle socket_handle, std::chrono::milliseconds grace) {
  static Closer* const closer = new Closer();  // never destroyed: its thread outlives main
  ::shutdown(socket_handle, SHUT_WR);
  closer->add(static_cast<int>(socket_handle), std::chrono::steady_clock::now() + grace);
}

void close_connection(SocketHandle socket_handle) {
  ::shutdown(socket_handle, SHUT_WR);
  ::close(static_cast<int>(socket_handle));
}

int set_listen_backlog(SocketHandle socket_handle, int backlog) { return ::listen(static_cast<int>(socket_handle), backlog); }

}  // namespace vorn::platform
