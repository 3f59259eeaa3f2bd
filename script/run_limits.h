// What bounds a running script: the time limit, checked at loop passes and
// calls, and the size of the strings and arrays a script may build.
#pragma once

#include <cstddef>

#include "script/interpreter.h"

namespace fr {

// Loop passes and calls between two reads of the clock.
constexpr int kStepsPerClockRead = 4096;

// Steps left on this thread before the clock is read again.
extern constinit thread_local int tfsStepsLeft;

// Reads the clock; raises EfsTimeLimitError when the deadline of script (or
// of a scope above it) has passed.
[[gnu::noinline]] void fsCheckTimeLimit(const TfsScript& script);

// One loop pass or call of script code.
inline void fsCountStep(const TfsScript& script) {
  if (--tfsStepsLeft <= 0) [[unlikely]] fsCheckTimeLimit(script);
}

// The largest string or array a script may build, in bytes: past it the
// script stops with "Out of memory" before the process is starved.
constexpr std::size_t kMaxScriptValueBytes = std::size_t(256) << 20;

// Raises EfsOutOfMemory.
[[noreturn]] void fsOutOfMemory();

// Whether a string of `bytes` bytes may be built; raises EfsOutOfMemory when not.
inline void fsCheckStringSize(std::size_t bytes) {
  if (bytes > kMaxScriptValueBytes) [[unlikely]] fsOutOfMemory();
}

}  // namespace fr
