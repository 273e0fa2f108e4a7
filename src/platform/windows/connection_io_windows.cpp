// Deadline-bound socket reads and writes on Windows (Winsock): WSAPoll for the wait,
// the socket switched to non-blocking so a call after the wait never blocks.
#include <winsock2.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/connection_io.hpp"

namespace vorn::platform {

namespace {

SOCKET as_socket(SocketHandle handle) { return static_cast<SOCKET>(handle); }

bool wait_for(SOCKET socket, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WSAPOLLFD entry{socket, events, 0};
    const int ready = WSAPoll(&entry, 1, static_cast<INT>(std::min<long long>(left.count(), 1000)));
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
}

void make_non_blocking(SOCKET socket) {
  u_long yes = 1;
  ioctlsocket(socket, FIONBIO, &yes);
}

}  // namespace

bool wait_until_readable(SocketHandle socket_handle, Deadline deadline) {
  return wait_for(as_socket(socket_handle), POLLRDNORM, deadline);
}

bool wait_until_writable(SocketHandle socket_handle, Deadline deadline) {
  return wait_for(as_socket(socket_handle), POLLWRNORM, deadline);
}

std::ptrdiff_t receive_before(SocketHandle socket_handle, char* buffer, std::size_t size, Deadline deadline) {
  const SOCKET socket = as_socket(socket_handle);
  make_non_blocking(socket);
  for (;;) {
    if (!wait_until_readable(socket_handle, deadline)) return -1;
    const int got = ::recv(socket, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (got >= 0) return got;
    if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINTR) return -1;
  }
}

std::ptrdiff_t send_before(SocketHandle socket_handle, const char* data, std::size_t size, Deadline deadline) {
  const SOCKET socket = as_socket(socket_handle);
  make_non_blocking(socket);
  for (;;) {
    if (!wait_until_writable(socket_handle, deadline)) return -1;
    const int sent = ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (sent >= 0) return sent;
    if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINTR) return -1;
  }
}

namespace {

// The sockets waiting for their clients to close, watched by one thread for the life
// of the process.
class Closer {
 public:
  void add(SOCKET socket, Deadline until) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (incoming_.size() > 4096) {
      ::closesocket(socket);  // a flood of refused clients: no grace for the rest
      return;
    }
    incoming_.push_back({socket, until});
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    wake_.notify_one();
  }

 private:
  struct Watched {
    SOCKET socket;
    Deadline until;
  };

  void run() {
    std::vector<Watched> watched;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (watched.empty()) wake_.wait(lock, [this] { return !incoming_.empty(); });
        watched.insert(watched.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
      }
      std::vector<WSAPOLLFD> entries;
      for (const Watched& entry : watched) entries.push_back({entry.socket, POLLRDNORM, 0});
      WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), 100);
      const auto now = std::chrono::steady_clock::now();
      std::vector<Watched> kept;
      for (std::size_t i = 0; i < watched.size(); ++i) {
        bool closed = now >= watched[i].until || (entries[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (!closed && (entries[i].revents & POLLRDNORM) != 0) {
          char sink[4096];
          const int got = ::recv(watched[i].socket, sink, sizeof sink, 0);
          closed = got <= 0 && !(got < 0 && WSAGetLastError() == WSAEWOULDBLOCK);
        }
        if (closed) {
          ::closesocket(watched[i].socket);
        } else {
          kept.push_back(watched[i]);
        }
      }
      watched.swap(kept);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Watched> incoming_;
  bool started_ = false;
};

}  // namespace

void close_after_client(SocketHandle socket_handle, std::chrono::milliseconds grace) {
  static Closer* closer = new Closer();  // lives until the process ends
  make_non_blocking(as_socket(socket_handle));
  ::shutdown(as_socket(socket_handle), SD_SEND);
  closer->add(as_socket(socket_handle), std::chrono::steady_clock::now() + grace);
}

void close_connection(SocketHandle socket_handle) {
  ::shutdown(as_socket(socket_handle), SD_SEND);
  ::closesocket(as_socket(socket_handle));
}

int set_listen_backlog(SocketHandle socket_handle, int backlog) { return ::listen(as_socket(socket_handle), backlog); }

}  // namespace vorn::platform
