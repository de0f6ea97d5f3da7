#pragma once
// The one way CRM screens open a click-to-chat or web link. The links are built from digits and
// percent-encoded text and handed to the desktop without a shell; tests swap the opener to record what would
// open instead of opening it.

#include <functional>
#include <string>

namespace tesvar {

using UrlOpener = std::function<bool(const std::string& link)>;

// The process's opener: the desktop's (openWithShell) until a test sets another; resetCrmUrlOpener puts the
// desktop's back.
UrlOpener& crmUrlOpener();
void resetCrmUrlOpener();

// Opens `link` through the current opener; false when it was refused or the desktop did not take it.
bool openCrmUrl(const std::string& link);

}  // namespace tesvar
