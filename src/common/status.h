// Error values of the core. Success is one null pointer; a failure carries its
// code and the message written where it was found. Only src/py turns these into
// Python exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane {

enum class Code : uint8_t {
  kOk,
  kInvalid,   // bad input value
  kCapacity,  // a document exceeds a per-document limit
  kCorrupt,   // stored data failed a check
  kIo,        // a file or OS call failed
  kInternal,  // a broken invariant
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  // `detail` is a subsystem's own finer code (the archive's error kind, say),
  // 0 when there is none; it travels with the message so nobody parses text.
  Status(Code code, std::string message, uint8_t detail = 0)
      : err_(std::make_unique<Err>(Err{code, detail, std::move(message)})) {}

  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  Status(const Status& other)
      : err_(other.err_ ? std::make_unique<Err>(*other.err_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) err_ = other.err_ ? std::make_unique<Err>(*other.err_) : nullptr;
    return *this;
  }

  static Status ok_status() { return Status(); }

  bool ok() const { return err_ == nullptr; }
  Code code() const { return err_ ? err_->code : Code::kOk; }
  uint8_t detail() const { return err_ ? err_->detail : 0; }
  std::string_view message() const {
    return err_ ? std::string_view(err_->message) : std::string_view();
  }

 private:
  struct Err {
    Code code;
    uint8_t detail;
    std::string message;
  };
  std::unique_ptr<Err> err_;
};

}  // namespace sorvane

// Returns a failed Status from the enclosing function.
#define SV_TRY(expr)                                  \
  do {                                                \
    ::sorvane::Status sv_try_status_ = (expr);        \
    if (!sv_try_status_.ok()) return sv_try_status_;  \
  } while (0)
