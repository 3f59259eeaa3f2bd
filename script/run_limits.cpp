#include "script/run_limits.h"

namespace fr {

constinit thread_local int tfsStepsLeft = kStepsPerClockRead;

void fsCheckTimeLimit(const TfsScript& script) {
  tfsStepsLeft = kStepsPerClockRead;
  std::chrono::steady_clock::time_point deadline;
  if (!script.FindDeadline(deadline) || std::chrono::steady_clock::now() < deadline) return;
  // Once out of time, every further step of a limited script stops at once
  // (a host may call the next handler; a finally block may loop).
  tfsStepsLeft = 1;
  throw EfsTimeLimitError("Script time limit exceeded");
}

void fsOutOfMemory() { throw EfsOutOfMemory(); }

}  // namespace fr
