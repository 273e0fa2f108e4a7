// Child processes on Windows: CreateProcessW with each argument quoted by the rules
// CommandLineToArgvW reads back (no shell), the program found on PATH by this code
// (never in the current folder), standard input from NUL, standard output and error
// through pipes, no console window, and a job object so that the time limit ends the
// child and whatever it started.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/platform.hpp"
#include "platform/windows/windows_support.hpp"

namespace vorn::platform {

namespace {

// One argument as CommandLineToArgvW and the C runtime split it back.
std::wstring quoted_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(argument[i]);
  }
  out.push_back(L'"');
  return out;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program's full path: as given when it names a folder, else the first match in a
// PATH folder that is absolute, with ".exe" tried after the bare name.
std::optional<std::wstring> find_program(const std::wstring& program) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) {
    if (is_file(program)) return program;
    if (is_file(program + L".exe")) return program + L".exe";
    return std::nullopt;
  }
  const std::optional<std::string> path = environment_text("PATH");
  if (!path) return std::nullopt;
  const std::wstring folders = wide_text(*path);
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(L';', start);
    if (end == std::wstring::npos) end = folders.size();
    std::wstring folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || !std::filesystem::path(folder).is_absolute()) continue;
    if (folder.back() != L'\\') folder.push_back(L'\\');
    if (is_file(folder + program)) return folder + program;
    if (is_file(folder + program + L".exe")) return folder + program + L".exe";
  }
  return std::nullopt;
}

void read_all(HANDLE pipe, std::string& out, std::size_t max_bytes) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (out.size() < max_bytes) out.append(buffer, std::min<std::size_t>(got, max_bytes - out.size()));
  }
}

}  // namespace

Result<ChildOutcome> run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds time_limit, std::size_t max_output_bytes) {
  const std::optional<std::wstring> found = find_program(wide_text(program));
  if (!found) return Status::error(Status::Kind::kNotFound, "start " + program + ": not found on PATH");
  std::wstring command_line = quoted_argument(wide_text(program));
  for (const std::string& argument : arguments) command_line += L" " + quoted_argument(wide_text(argument));

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0)) return windows_status(GetLastError(), "start", program);
  UniqueHandle output_read(out_read), output_write(out_write);
  if (!CreatePipe(&err_read, &err_write, &inherited, 0)) return windows_status(GetLastError(), "start", program);
  UniqueHandle error_read(err_read), error_write(err_write);
  SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr));
  if (!input.valid()) return windows_status(GetLastError(), "start", program);

  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.valid()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output_write.get();
  startup.hStdError = error_write.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(found->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &process)) {
    return windows_status(GetLastError(), "start", program);
  }
  UniqueHandle child(process.hProcess);
  UniqueHandle child_thread(process.hThread);
  if (job.valid()) AssignProcessToJobObject(job.get(), child.get());
  ResumeThread(child_thread.get());
  // Our copies of the child's ends go, so the pipes end when the child's do.
  output_write.reset();
  error_write.reset();
  input.reset();

  ChildOutcome outcome;
  std::thread output_reader(read_all, output_read.get(), std::ref(outcome.standard_output), max_output_bytes);
  std::thread error_reader(read_all, error_read.get(), std::ref(outcome.standard_error), max_output_bytes);
  const DWORD waited = WaitForSingleObject(child.get(), static_cast<DWORD>(std::max<long long>(time_limit.count(), 0)));
  if (waited != WAIT_OBJECT_0) {
    outcome.timed_out = true;
    if (job.valid()) TerminateJobObject(job.get(), 1);
    TerminateProcess(child.get(), 1);
    WaitForSingleObject(child.get(), 5000);
  }
  // Closing the job ends whatever the child started, which may still hold the pipes.
  job.reset();
  output_reader.join();
  error_reader.join();
  DWORD exit_code = 0;
  if (!outcome.timed_out && GetExitCodeProcess(child.get(), &exit_code)) outcome.exit_code = static_cast<int>(exit_code);
  return outcome;
}

}  // namespace vorn::platform
