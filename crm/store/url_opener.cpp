/*
 * Holds one process-wide opener, created on first use and handed out by reference so it can be
 * replaced; an empty opener makes openCrmUrl return false instead of throwing.
 */
#include "crm/store/url_opener.h"

#include "core/files/open_target.h"

namespace tesvar {

namespace {

UrlOpener desktopCrmUrlOpener() {
    return [](const std::string& link) { return openWithShell(link); };
}

}  // namespace

UrlOpener& crmUrlOpener() {
    static UrlOpener opener = desktopCrmUrlOpener();
    return opener;
}

void resetCrmUrlOpener() { crmUrlOpener() = desktopCrmUrlOpener(); }

bool openCrmUrl(const std::string& link) {
    const UrlOpener& opener = crmUrlOpener();
    return opener && opener(link);
}

}  // namespace tesvar
