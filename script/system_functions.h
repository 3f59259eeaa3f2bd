// The built-in library every script sees after AddRTTI: types, constants,
// conversion, formatting, date, string, math and miscellaneous functions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "script/host_registration.h"

namespace fr {

// The first registration module of every script.
std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script);

// ShowMessage's platform side; without one the message is dropped.
void fsSetShowMessageHandler(std::function<void(const std::string&)> handler);

// StrToDate and friends, in the process-wide format settings; false on bad text.
bool fsTryStrToDate(const std::string& s, double& out);
bool fsTryStrToTime(const std::string& s, double& out);
bool fsTryStrToDateTime(const std::string& s, double& out);

}  // namespace fr
