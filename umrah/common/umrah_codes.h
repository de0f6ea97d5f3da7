#pragma once
// The code vocabularies of the Umrah tables, each an ordered list from code to Arabic label (dropdowns offer
// the labels in this order), the document numbers the module writes from a row's id, and the generic row
// saver. Rows travel between services and screens as the gateway returns them; a row to write is an ordered
// list of column and value, so the statement's columns keep the order the caller chose.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// The module's rule error is the kit's: a bare Arabic message shown unchanged.
using UmrahError = ValidationError;

struct UmrahCode {
    std::string_view code;
    std::string_view label;
};
using UmrahVocabulary = std::vector<UmrahCode>;

const UmrahVocabulary& umrahPackageKinds();
const UmrahVocabulary& umrahBoards();
const UmrahVocabulary& umrahRoomTypes();
const UmrahVocabulary& umrahDepartureStatuses();
const UmrahVocabulary& umrahGenders();
const UmrahVocabulary& umrahIdTypes();
const UmrahVocabulary& umrahMahramRelations();
const UmrahVocabulary& umrahDocumentKinds();
const UmrahVocabulary& umrahBookingStatuses();
const UmrahVocabulary& umrahVisaStatuses();

// The label of a code, empty when the code is not in the vocabulary.
std::string umrahLabel(const UmrahVocabulary& vocabulary, std::string_view code);
// The same label in the interface language.
std::string umrahShownLabel(const UmrahVocabulary& vocabulary, std::string_view code);
bool umrahHasCode(const UmrahVocabulary& vocabulary, std::string_view code);

// The allowed next visa statuses of a status, in the order the status dialog offers them; none for "used"
// and for a code outside the vocabulary.
const std::vector<std::string_view>& visaNextStatuses(std::string_view status);

// A prefix and the id padded with zeros on the left to the width; a longer id is written in full.
std::string umrahNumber(std::string_view prefix, std::int64_t id, int width);
inline std::string departureCode(std::int64_t id) { return umrahNumber("DP-", id, 4); }
inline std::string pilgrimFileNumber(std::int64_t id) { return umrahNumber("UM-", id, 5); }
inline std::string bookingNumber(std::int64_t id) { return umrahNumber("BK-", id, 5); }
inline std::string requestNumber(std::int64_t id) { return umrahNumber("RQ-", id, 5); }

// One row to write: columns in the order they go into the statement.
using UmrahRow = std::vector<std::pair<std::string, Value>>;

// Inserts (no id) or updates (id) a row of one of the twelve umr_ tables and returns its id. The table and
// every column must be one of that table's own (a fixed list); anything else throws std::invalid_argument
// before any SQL is built. Values are always bound.
std::int64_t saveUmrahRow(DataGateway& gateway, std::string_view table, std::optional<std::int64_t> id,
                          const UmrahRow& values);
// Whether the table is an Umrah table and the column one of its columns.
bool isUmrahColumn(std::string_view table, std::string_view column);

}  // namespace tesvar
