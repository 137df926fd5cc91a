// What a call that can fail gives back: its value, or the error line the tool prints for
// the failure ("Error: ..." and its line end).
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace brindle {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  static Result Failure(std::string message) {
    Result result;
    result.error_ = std::move(message);
    return result;
  }

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const std::string& Error() const { return error_; }
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

// A call with nothing to give but whether it worked.
class Status {
 public:
  Status() = default;
  static Status Failure(std::string message) {
    Status status;
    status.failed_ = true;
    status.error_ = std::move(message);
    return status;
  }
  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  const std::string& Error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace brindle
