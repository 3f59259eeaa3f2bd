/*
 * Draws a rate-limited progress line on standard error and formats durations, time left and rates
 * for it. Show drops an update that comes within the interval of the last one unless forced; on a
 * terminal it rewrites one line in place with a carriage return and padding, in a log it writes
 * whole prefixed lines. Clear and Finish take the terminal line away before other output, and the
 * destructor clears it too.
 */
#include "app/report_render/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "base/unicode_text.h"

namespace fr {
namespace {

constexpr auto kTerminalRedraw = std::chrono::milliseconds(100);
constexpr const char* kTool = "report-render: ";

}  // namespace

TProgressLine::TProgressLine(std::ostream& err, bool terminal, double interval)
    : FErr(err),
      FTerminal(terminal),
      FInterval(terminal ? Clock::duration(kTerminalRedraw)
                         : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval))) {}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Show(const std::string& text, bool force) {
  const Clock::time_point now = Clock::now();
  // The first line waits for one interval too: short runs say nothing.
  if (!FEver) {
    FEver = true;
    FLast = now;
    // With an interval of 0 the first line is shown at once.
    if (!force && FInterval.count() > 0) return;
  } else if (!force && now - FLast < FInterval) {
    return;
  }
  // A shown line, forced or not, restarts the interval.
  FLast = now;
  FPrinted = true;
  if (!FTerminal) {
    FErr << kTool << text << '\n' << std::flush;
    return;
  }
  // Width is counted in characters, not bytes, so the padding matches what the terminal shows.
  const std::size_t width = utf8::length(text);
  FErr << '\r' << text;
  // Blanks over what is left of a longer line before.
  if (FShown && width < FWidth) FErr << std::string(FWidth - width, ' ') << '\r' << text;
  FErr << std::flush;
  FWidth = width;
  FShown = true;
}

void TProgressLine::Clear() {
  // Lines written to a log stay; only a terminal line can be taken back.
  if (!FTerminal || !FShown) return;
  FErr << '\r' << std::string(FWidth, ' ') << '\r' << std::flush;
  FShown = false;
  FWidth = 0;
}

void TProgressLine::Finish(const std::string& text) {
  Clear();
  FErr << kTool << text << '\n' << std::flush;
}

std::string DurationText(double seconds) {
  // Rounds to whole seconds and treats negatives as 0: 125.4 gives "2 min 05 s", 3725 gives "1 h
  // 02 min".
  const long long s = std::llround(std::max(0.0, seconds));
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%lld s", s);
  else if (s < 3600) std::snprintf(buf, sizeof buf, "%lld min %02lld s", s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, s / 60 % 60);
  return buf;
}

std::string TimeLeftText(double done, double total, double elapsed) {
  if (done <= 0 || total <= done || elapsed < 0.5) return {};
  // Assumes a steady pace: 25 of 100 done after 10 s gives 75 * 10 / 25 = 30, "about 30 s left".
  return "about " + DurationText((total - done) * elapsed / done) + " left";
}

std::string RateText(double count, double elapsed, const char* unit) {
  if (elapsed < 0.5) return {};
  // For example 6000 rows in 5 s gives "1200 rows/s".
  return std::to_string(std::llround(count / elapsed)) + " " + unit + "/s";
}

}  // namespace fr
