/*
 * Gathers the item groups with their stored printers and the printers installed here, and turns a
 * choice into settings. loadSectionPrinters builds the data, setData hands it to the state and
 * ends the loading, and the texts and choices are then computed from that copy. Nothing here saves
 * a choice: choiceSettings only returns the entries to write.
 */
#include "restaurant/kitchen/section_printers.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "restaurant/kitchen/kitchen_tickets.h"

namespace tesvar {

SectionPrintersData loadSectionPrinters(DataGateway* gateway, const SettingsMap& settings,
                                        const std::function<std::vector<PrinterInfo>()>& listPrinters) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    SectionPrintersData data;
    for (const Row& r : gateway->query("SELECT * FROM item_groups ORDER BY code")) {
        SectionPrinterGroup g;
        g.id = r.integer("id");
        g.name = r.text("name");
        const auto stored = settings.find(sectionPrinterKey(g.id));
        // A group without the setting keeps an empty printer, the same as a group whose choice was
        // set back to none.
        if (stored != settings.end()) g.storedPrinter = stored->second;
        data.groups.push_back(std::move(g));
    }
    try {
        if (listPrinters) data.printers = listPrinters();
    } catch (const std::exception&) {
        // No printers to choose from: every section then prints through the print dialog.
        data.printers.clear();
    }
    return data;
}

void SectionPrintersState::setData(SectionPrintersData data) {
    data_ = std::move(data);
    loading_ = false;
}

std::string SectionPrintersState::countText() const {
    return std::to_string(data_.printers.size()) + tr(" طابعة متاحة");
}

std::string SectionPrintersState::hintText() const {
    return tr(data_.printers.empty() ? "لم يُعثر على طابعات مثبّتة — ستُفتح نافذة الطباعة عند الإرسال."
                                     : "اختر طابعة لكل قسم؛ الأقسام بلا طابعة تُطبع على طابعة النظام الافتراضية.");
}

std::string SectionPrintersState::shownPrinter(const SectionPrinterGroup& group) const {
    for (const PrinterInfo& p : data_.printers)
        if (!group.storedPrinter.empty() && p.id == group.storedPrinter) return p.id;
    return {};
}

// Both keys are returned every time, so choosing none overwrites the old name as well as the old
// id. An id that is not in the installed list is kept, but with an empty name.
SettingsMap SectionPrintersState::choiceSettings(std::int64_t groupId, const std::string& printerId) const {
    std::string name;
    for (const PrinterInfo& p : data_.printers)
        if (!printerId.empty() && p.id == printerId) name = p.name;
    return {{sectionPrinterKey(groupId), printerId}, {sectionPrinterNameKey(groupId), name}};
}

}  // namespace tesvar
