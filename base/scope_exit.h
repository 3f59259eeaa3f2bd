// Runs a function when the scope is left, by return or by an exception: the
// "finally" of state that must be put back. Release() keeps it from running,
// for a restore wanted only when what follows fails:
//   auto undo = ScopeExit([&] { value = std::move(old); });
//   Check(value);
//   undo.Release();
#pragma once

#include <utility>

namespace fr {

template <typename F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F f) : FAction(std::move(f)) {}
  ~ScopeExit() {
    if (FActive) FAction();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void Release() { FActive = false; }

 private:
  F FAction;
  bool FActive = true;
};

}  // namespace fr
