// The progress of a long run on standard error: one line rewritten in place
// on a terminal, a line every few seconds in a log.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace fr {

class TProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // `interval`: seconds between lines when `terminal` is false (0: every
  // update); a terminal is redrawn at most ten times a second.
  TProgressLine(std::ostream& err, bool terminal, double interval);
  ~TProgressLine();
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  // Shows `text` unless the last one is too recent; `force` shows it anyway.
  void Show(const std::string& text, bool force = false);
  // Takes the line off a terminal, so that a message can be printed; the
  // next Show puts it back.
  void Clear();
  // A closing line: on a terminal it replaces the progress line and stays.
  void Finish(const std::string& text);
  // Whether anything was shown yet: a short run shows nothing at all.
  bool Printed() const { return FPrinted; }

 private:
  std::ostream& FErr;
  bool FTerminal;
  Clock::duration FInterval;
  Clock::time_point FLast{};
  bool FShown = false, FEver = false, FPrinted = false;
  std::size_t FWidth = 0;  // characters of the line on the terminal
};

// "5 s", "2 min 05 s", "1 h 02 min".
std::string DurationText(double seconds);
// "about 5 s left" from work done, work in all and the time so far; "" when
// it cannot be told yet.
std::string TimeLeftText(double done, double total, double elapsed);
// "1200 rows/s"; "" before the first second of work.
std::string RateText(double count, double elapsed, const char* unit);

}  // namespace fr
