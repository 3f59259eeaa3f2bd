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

// Needs a QApplication. Applies the actions, then produces the outputs in
// their order: the state JSON on `out`; "Сохранить в pdf" or "Сохранить
// анкету…" with the output file as the answer to the file dialog. Returns the
// process exit code: 0; 2 after printing one line on `err` when an action
// cannot be applied (then nothing is produced); 1 when an output failed, with
// the messages the window would have shown written to `err`. Questions the
// window would ask are answered as a batch wants them (an empty organisation
// field does not stop the PDF) and noted on `err`.
int RunHeadless(const TCommandLine& line, std::ostream& out, std::ostream& err);

// Writes the questionnaire document a saved PDF carries to `out`, byte for
// byte as stored, once it reads as a questionnaire. Returns 0, or 1 after one
// line on `err` (no document, a damaged file, a foreign JSON).
int RunExtract(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace fr
