// Errors as values: a Status names what failed (path and operation) and why.
// Result<T> carries either a value or the Status that prevented it. No exception
// crosses a module boundary; library exceptions are caught where they enter.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vorn {

class Status {
 public:
  enum class Kind { kOk, kNotFound, kPermissionDenied, kInvalidInput, kIoError, kUnsupported, kCancelled };

  Status() = default;
  static Status ok() { return Status(); }
  static Status error(Kind kind, std::string message) { return Status(kind, std::move(message)); }
  static Status io_error(std::string message) { return Status(Kind::kIoError, std::move(message)); }
  static Status invalid(std::string message) { return Status(Kind::kInvalidInput, std::move(message)); }

  bool is_ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_ = Kind::kOk;
  std::string message_;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Status status) : state_(std::move(status)) {}     // NOLINT(google-explicit-constructor)

  bool is_ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  Status status() const { return is_ok() ? Status::ok() : std::get<Status>(state_); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace vorn
