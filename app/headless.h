// Driving the questionnaire window without a display: user actions go through
// the same widgets and handlers as mouse and keyboard, then the window's state
// is printed as one JSON object.
#pragma once

#include <ostream>
#include <string>

#include "app/command_line.h"

namespace fr {

class TMainForm;

// Applies one action to a shown window; false with a message when the user
// could not do it (a hidden row, an unknown control).
bool ApplyUserAction(TMainForm& form, const TUserAction& action, std::string& error);

std::string WindowStateJson(const TMainForm& form);

// Needs a QApplication. Returns the process exit code: 0, or 2 after printing
// one line on `err` when an action cannot be applied (nothing goes to `out`).
int RunStateMode(const TCommandLine& line, std::ostream& out, std::ostream& err);

// Applies the actions, then presses "Сохранить в pdf" with the output file as
// the answer to the save dialog. 0 after a successful export; 2 for an action
// that cannot be applied; 1 when saving failed, with the messages the window
// would have shown written to `err`.
int RunPdfMode(const TCommandLine& line, std::ostream& err);

}  // namespace fr
