#pragma once
// The pharmacy's data service over the company gateway: the registered drug code of a stock item (its SFDA
// code, the GTIN printed on its packs, the generic name and whether the payer must authorise it first), the
// stock drug search of the dispensing lines' picker, and the little the lines need to know of an item.
//
// Every read and write takes the gateway of the context; without one it throws DbException
// "لا يوجد اتصال بقاعدة البيانات". A drug code save is one statement that replaces the item's whole row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"

namespace tesvar {

struct DrugCode {
    std::int64_t itemId = 0;
    std::optional<std::string> sfdaCode;
    std::optional<std::string> gtin;
    std::optional<std::string> genericName;
    bool needsAuth = false;
    bool operator==(const DrugCode&) const = default;
};

// One row of the stock drug picker.
struct StockDrug {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::string> sfdaCode;
    double onHand = 0;
};

// What a dispensing line shows of its item.
struct PharmacyItemInfo {
    std::int64_t id = 0;
    std::string name;
    bool needsAuth = false;
};

// The picker's rows: the item's code, " — " and its name; below it "SFDA " and the code when there is one
// and the translated "الرصيد" with the balance, joined by " · ".
std::string codeDashName(const StockDrug& drug);
std::string stockDrugSubtitle(const StockDrug& drug);

class PharmacyService {
public:
    explicit PharmacyService(HealthContext context);

    // The item's drug code row, or none when it has none.
    std::optional<DrugCode> drugCode(std::int64_t itemId) const;
    // Replaces the item's row; each text trimmed, an empty one stored as none. The GTIN is kept as typed
    // (a 13-digit code still matches the 14-digit GTIN of its packs).
    void saveDrugCode(std::int64_t itemId, std::string_view sfdaCode, std::string_view gtin, std::string_view genericName,
                      bool needsAuth) const;
    // Active stock items, at most 100 by name: for a text, the name or generic name containing it (taken
    // literally: "%" and "_" are no wildcards) or the code, first barcode or SFDA code equal to it.
    std::vector<StockDrug> searchStockDrugs(std::string_view text) const;
    // The item's name and prior-authorisation flag; none when the item does not exist.
    std::optional<PharmacyItemInfo> pharmacyItemInfo(std::int64_t itemId) const;

    const HealthContext& context() const { return context_; }

private:
    HealthContext context_;
};

}  // namespace tesvar
