// The terminal through /dev/tty and isatty.
#include "platform/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorn::platform {

bool is_terminal(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return ::isatty(STDIN_FILENO) == 1;
    case StandardStream::kOutput:
      return ::isatty(STDOUT_FILENO) == 1;
    case StandardStream::kError:
      return ::isatty(STDERR_FILENO) == 1;
  }
  return false;
}

int terminal_columns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::optional<std::string> ask_terminal(std::string_view prompt) {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  std::size_t written = 0;
  while (written < prompt.size()) {
    const ssize_t n = ::write(terminal, prompt.data() + written, prompt.size() - written);
    if (n <= 0) {
      ::close(terminal);
      return std::nullopt;
    }
    written += static_cast<std::size_t>(n);
  }
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(terminal, &c, 1);
    if (n <= 0) {
      ::close(terminal);
      return std::nullopt;  // end of input or an interrupted read: no answer
    }
    if (c == '\n') break;
    if (line.size() < 4096) line.push_back(c);
  }
  ::close(terminal);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vorn::platform
