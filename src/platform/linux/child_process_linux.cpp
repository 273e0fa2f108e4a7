// Child processes on Linux through posix_spawnp: pipes for the output, /dev/null
// for the input, a clean signal mask so the child is not deaf to SIGTERM/SIGINT
// (the program blocks them on every thread).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_process.hpp"
#include "platform/linux/errno_status.hpp"

extern char** environ;

namespace vorn::platform {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read_end = fds[0];
  pipe.write_end = fds[1];
  return true;
}

// Returns false at the end of the stream (or on an error, which ends it too).
bool drain(int fd, std::string& into, std::size_t limit) {
  char buffer[16384];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  const std::size_t room = limit > into.size() ? limit - into.size() : 0;
  into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

}  // namespace

Result<ChildOutcome> run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds time_limit, std::size_t max_output_bytes) {
  Pipe out;
  Pipe err;
  if (!make_pipe(out)) return errno_status(errno, "pipe for", program);
  if (!make_pipe(err)) {
    close_fd(out.read_end);
    close_fd(out.write_end);
    return errno_status(errno, "pipe for", program);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = -1;
  const int spawn_error = ::posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close_fd(out.write_end);
  close_fd(err.write_end);
  if (spawn_error != 0) {
    close_fd(out.read_end);
    close_fd(err.read_end);
    return errno_status(spawn_error, "start", program);
  }

  ChildOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  while (out.read_end >= 0 || err.read_end >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd watched[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (watched[0].revents != 0 && !drain(out.read_end, outcome.standard_output, max_output_bytes)) {
      close_fd(out.read_end);
    }
    if (watched[1].revents != 0 && !drain(err.read_end, outcome.standard_error, max_output_bytes)) {
      close_fd(err.read_end);
    }
  }
  close_fd(out.read_end);
  close_fd(err.read_end);

  // A child may close its output and live on: keep the time limit while waiting.
  int wait_status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &wait_status, outcome.timed_out ? 0 : WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
    } else if (done == 0) {
      ::usleep(5000);
    }
  }
  outcome.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return outcome;
}

}  // namespace vorn::platform
