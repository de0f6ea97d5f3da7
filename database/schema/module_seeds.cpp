#include "database/schema/schema_tables.h"

namespace tesvar::schema {

std::vector<SqlStatement> hotelSeedStatements() { return {}; }
std::vector<SqlStatement> clinicSeedStatements() { return {}; }

}  // namespace tesvar::schema
