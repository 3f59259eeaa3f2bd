// The questionnaire's report template in its report XML form, built into the
// program from app/report/questionnaire.fr3.
#pragma once

#include <string_view>

namespace fr {

std::string_view QuestionnaireTemplate();

}  // namespace fr
