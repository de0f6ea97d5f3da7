#include "ui/text/translation.h"

#include <atomic>

namespace tesvar {
namespace {
std::atomic<bool> gEnglish{false};
}

std::string uiLanguage() { return gEnglish.load() ? "en" : "ar"; }

void setUiLanguage(std::string_view language) { gEnglish.store(language == "en"); }

// The tables come with the start-up work; until then a text is its own translation.
std::string translateToEnglish(std::string_view arabic) { return std::string(arabic); }

std::string tr(std::string_view arabic) {
    return gEnglish.load() ? translateToEnglish(arabic) : std::string(arabic);
}

}  // namespace tesvar
