#pragma once
// "طابعات الأقسام": every item group with the printer its kitchen tickets go to. A stored printer that is
// not installed on this computer shows as none (its value stays until the user changes it); choosing writes
// the printer's id and its name beside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "printing/print/direct_print.h"

namespace tesvar {

struct SectionPrinterGroup {
    std::int64_t id = 0;
    std::string name;
    std::string storedPrinter;  // printer.group.<id> as stored
};
struct SectionPrintersData {
    std::vector<SectionPrinterGroup> groups;  // by code
    std::vector<PrinterInfo> printers;        // installed; empty when listing them failed
};

inline constexpr const char* kNoSectionPrinter = "بدون طابعة مخصصة";

// The groups (all, by code) and the installed printers; a failing printer list is an empty one. Safe on a
// worker. DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
SectionPrintersData loadSectionPrinters(DataGateway* gateway, const SettingsMap& settings,
                                        const std::function<std::vector<PrinterInfo>()>& listPrinters);

class SectionPrintersState {
public:
    void setData(SectionPrintersData data);
    const SectionPrintersData& data() const { return data_; }
    bool loading() const { return loading_; }
    // "2 طابعة متاحة".
    std::string countText() const;
    // The hint above the rows: no printer installed, or what a section without one does.
    std::string hintText() const;
    // The printer a group's drop-down shows: its stored one when installed, else "" (none).
    std::string shownPrinter(const SectionPrinterGroup& group) const;
    // The two settings a choice writes: the id ("" for none) and the installed printer's name ("" if none).
    SettingsMap choiceSettings(std::int64_t groupId, const std::string& printerId) const;

private:
    SectionPrintersData data_;
    bool loading_ = true;
};

}  // namespace tesvar
