#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drev {

// What a failure carries beyond its messages, opaque to the core: for
// example the Python exception raised by code that the core called.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

// A failure as a value: a chain of messages, the outermost (most general
// context) first. Only the outermost message reaches Python callers; the rest
// is kept for diagnostics.
class Error {
 public:
  explicit Error(std::string message) { messages_.push_back(std::move(message)); }

  // Wraps this error in an outer context message.
  Error context(std::string outer) && {
    messages_.insert(messages_.begin(), std::move(outer));
    return std::move(*this);
  }

  // Attaches what caused this failure outside the core.
  Error with_detail(std::shared_ptr<const ErrorDetail> detail) && {
    detail_ = std::move(detail);
    return std::move(*this);
  }
  const std::shared_ptr<const ErrorDetail>& detail() const { return detail_; }

  const std::string& message() const { return messages_.front(); }
  const std::vector<std::string>& messages() const { return messages_; }

  // The whole chain, "outer: inner: innermost".
  std::string chain() const {
    std::string text;
    for (const auto& m : messages_) {
      if (!text.empty()) text += ": ";
      text += m;
    }
    return text;
  }

 private:
  std::vector<std::string> messages_;
  std::shared_ptr<const ErrorDetail> detail_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// The failure of `failed` under the outer message `outer`, for returning.
template <class T>
std::unexpected<Error> failed_with(Result<T>& failed, std::string outer) {
  return fail(std::move(failed.error()).context(std::move(outer)));
}

// Adds an outer context to a failed result; leaves a success untouched.
template <class T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (!result) return fail(std::move(result.error()).context(std::move(outer)));
  return result;
}

}  // namespace drev

// Unwraps a Result inside a function returning a Result, propagating failure.
// Uses a statement expression (GCC/Clang) so it can sit inside an expression.
#define DREV_TRY(...)                                                     \
  ({                                                                      \
    auto&& drev_try_result_ = (__VA_ARGS__);                              \
    if (!drev_try_result_)                                                \
      return ::drev::fail(std::move(drev_try_result_).error());           \
    std::move(*drev_try_result_);                                         \
  })

// The same for a Result<void>: returns the failure, continues on success.
#define DREV_CHECK(...)                                                   \
  do {                                                                    \
    auto&& drev_check_result_ = (__VA_ARGS__);                            \
    if (!drev_check_result_)                                              \
      return ::drev::fail(std::move(drev_check_result_).error());         \
  } while (false)
