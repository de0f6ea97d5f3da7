/*
 * Gives the Umrah screens their module colour from the module catalogue, and copies a vocabulary
 * into owned code and label strings in its own order.
 */
#include "umrah/screens/umrah_widgets.h"

#include "access/modules/module_catalogue.h"
#include "ui/widgets/feedback.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

QColor umrahColor() { return QColor(qs(moduleColorText(AppModule::umrah))); }

std::vector<std::pair<std::string, std::string>> umrahChoices(const UmrahVocabulary& vocabulary) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const UmrahCode& c : vocabulary) out.emplace_back(std::string(c.code), std::string(c.label));
    return out;
}

}  // namespace tesvar
