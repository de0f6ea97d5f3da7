#pragma once
// The one translation function of the application: every user text is written in Arabic and passed through
// tr(), which gives its English text when the interface language is English.

#include <string>
#include <string_view>

namespace tesvar {

// "ar" or "en".
std::string uiLanguage();
void setUiLanguage(std::string_view language);

// The English text of an Arabic text when the interface is English; the text unchanged otherwise.
std::string tr(std::string_view arabic);
// The Arabic-to-English lookup itself, whatever the interface language.
std::string translateToEnglish(std::string_view arabic);

}  // namespace tesvar
