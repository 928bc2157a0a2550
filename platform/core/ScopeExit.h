// Clean-up that must run however a scope is left.
//
// A destructor runs while an error may already be unwinding the stack; if it raises then, the
// process ends. So the one guard type here takes only a noexcept step (checked when it is
// compiled). Clean-up that can itself fail is not a guard's business: the normal path does it
// explicitly, so its failure reaches the caller, and the error path does it through
// CleanUpAfterError, where its failure gives way to the error that is already on its way.
#pragma once
#include <type_traits>
#include <utility>

namespace vx {

template <class F> class TScopeExit {
  static_assert(std::is_nothrow_invocable_v<F&>,
                "a scope-exit step must be noexcept; do clean-up that can fail explicitly");

 public:
  explicit TScopeExit(F f) noexcept(std::is_nothrow_move_constructible_v<F>)
      : f_(std::move(f)) {}
  ~TScopeExit() {
    if (armed_) f_();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  // The step is no longer needed (the work it undoes was kept).
  void Release() noexcept { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

// For a catch block that rethrows: runs a clean-up step whose own failure must not replace
// the error being handled. Never use it on the normal path, where a failure has to be seen.
template <class F> void CleanUpAfterError(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {  // the original error is the one the caller needs
  }
}

}  // namespace vx
