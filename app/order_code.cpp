/*
 * Builds a breaker's order code and its readable designation from a series number and an array of
 * per-group choice indices. The current, breaking and phase indices pick entries from the
 * catalogue's code and value tables. All checks run before anything is appended, so a rejected
 * choice returns both strings empty. Series 0 ends its code with a digit chosen by FinalDigit, and
 * series 1 may add "1". Any series other than 0, 1 or 2 gives empty strings.
 */
#include "app/order_code.h"

namespace fr {
namespace {

// Slots of the groups the strings are made from (slot = group - 1).
enum : int {
  kCurrent = 1,
  kBreaking = 2,
  kInstallation = 4,
  kPhaseSpacing = 6,
  kMotorDrive = 8,
  kOperating = 9,
  kClosing = 11,
  kOpening = 12,
  kUndervoltage = 13,
};

template <std::size_t N>
bool InTable(const std::array<std::string_view, N>&, int index) {
  // The int8_t choices can be negative, so both bounds are checked.
  return index >= 0 && index < static_cast<int>(N);
}

// Series 0 ends its order code with a digit naming the control voltages;
// the first matching row wins, -1 matches any value.
std::string_view FinalDigit(const TChoices& f) {
  struct Row {
    std::string_view digit;
    int motor, operating, closing, opening, undervoltage;
  };
  static constexpr Row rows[] = {
      {"2", 1, 1, 1, 1, 0},
      {"3", 0, 0, 0, 0, 0},
      {"4", 1, 0, 0, 0, 0},
      {"5", -1, 0, 0, 0, 1},
  };
  // For example, motor drive 1 with the other four at 0 fails the first row on the operating slot
  // and the second on the motor slot, then takes "4". Undervoltage 1 with the others 0 matches
  // only the last row, whatever the motor drive.
  auto match = [](int want, int have) { return want < 0 || want == have; };
  for (const Row& r : rows) {
    if (match(r.motor, f[kMotorDrive]) && match(r.operating, f[kOperating]) && match(r.closing, f[kClosing]) &&
        match(r.opening, f[kOpening]) && match(r.undervoltage, f[kUndervoltage]))
      return r.digit;
  }
  // When no row matches, the empty view appends nothing and the code ends right after "У3".
  return {};
}

}  // namespace

TOrderCode ComposeOrderCode(int series, const TChoices& f) {
  TOrderCode out;
  const int cur = f[kCurrent], brk = f[kBreaking], phase = f[kPhaseSpacing];
  if (!InTable(CurrentCodes, cur) || !InTable(BreakingCodes, brk)) return out;
  const bool letter = InTable(PhaseLetters, phase);
  std::string& code = out.Code;
  std::string& name = out.Designation;
  switch (series) {
    case 0:
      if (!letter) return out;
      code.append("ВВЗАРН2").append(PhaseLetters[phase]).append("10").append(BreakingCodes[brk])
          .append(CurrentCodes[cur]).append("У3").append(FinalDigit(f));
      name.append("ВВ-ЗАРН-2-").append(PhaseLetters[phase]).append("-10-").append(BreakingValues[brk])
          .append("/").append(CurrentValues[cur]).append(" У3");
      break;
    case 1:
      if (!letter) return out;
      code.append("ВВЗАРН235").append(PhaseLetters[phase]).append(BreakingCodes[brk]).append(CurrentCodes[cur])
          .append("У3");
      // Only the code gets this digit, never the designation, and only when the installation
      // choice is 0.
      if (f[kInstallation] == 0) code.append("1");
      name.append("ВВ-ЗАРН-2-35-").append(PhaseLetters[phase]).append("-").append(BreakingValues[brk])
          .append("/").append(CurrentValues[cur]).append(" У3");
      break;
    case 2:
      code.append("ВВНЗАРН235").append(BreakingCodes[brk]).append(CurrentCodes[cur]).append("УХЛ1");
      name.append("ВВН-ЗАРН-35-").append(BreakingValues[brk]).append("/").append(CurrentValues[cur])
          .append(" УХЛ1");
      break;
    default:
      break;
  }
  return out;
}

}  // namespace fr
