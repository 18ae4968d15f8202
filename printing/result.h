// A value or the failure that stopped it, the failure in words the user can read.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace posquill {

// What went wrong, in words the user can read (for a failed system call, the system's own).
struct Failure {
    std::string text;
};

// A value or the failure that stopped it; a small stand-in for std::expected.
template <class T> class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Failure failure) : v_(std::move(failure)) {}

    explicit operator bool() const { return v_.index() == 0; }
    const T& operator*() const { return std::get<0>(v_); }
    T& operator*() { return std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const Failure& failure() const { return std::get<1>(v_); }

  private:
    std::variant<T, Failure> v_;
};

struct Done {};
using Outcome = Result<Done>;

} // namespace posquill
