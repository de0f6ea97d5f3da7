#pragma once
// The pilgrims register and the document checklist. A pilgrim's passport is stored upper-cased without
// spaces and is unique among pilgrims: the check and the write run in one transaction, so two desks saving
// the same passport at once do not both pass. A new pilgrim and its "UM-" file number are one transaction
// too. Writes re-test umrah.pilgrims. Passports, identity numbers, birth dates and mobiles never reach the
// program log or the audit details: the audit rows name the pilgrim's id only.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

class PilgrimRepository {
public:
    static constexpr int kDefaultLimit = 300;
    static constexpr int kPickerLimit = 40;

    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit PilgrimRepository(UmrahContext context);

    // Pilgrims with mahram_name and agent_name, newest first; a non-empty trimmed text must appear in the
    // name, English name, file number, passport, identity number or mobile.
    Rows searchPilgrims(std::string_view text, int limit = kDefaultLimit);
    std::optional<Row> getPilgrim(std::int64_t id);
    // The name of a pilgrim, empty when it is gone.
    std::string pilgrimName(std::int64_t id);
    std::int64_t savePilgrim(const UmrahInput& values, std::optional<std::int64_t> id);

    Rows listPilgrimDocuments(std::int64_t pilgrimId);
    // The kinds the pilgrim has at least one document row of.
    std::set<std::string> receivedDocumentKinds(std::int64_t pilgrimId);
    void addPilgrimDocument(std::int64_t pilgrimId, std::string_view kind);
    // Deletes every row of the kind for the pilgrim.
    void removePilgrimDocument(std::int64_t pilgrimId, std::string_view kind);

private:
    UmrahContext context_;
    DataGateway& db_;
};

// The passport as stored: trimmed, ASCII letters upper-cased, every space removed.
std::string normalizePassport(std::string_view text);

}  // namespace tesvar
