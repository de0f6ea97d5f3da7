/*
 * Supplies an empty statement list, so it contributes no tables.
 */
#include "database/schema/schema_tables.h"

namespace tesvar::schema {

const StatementList& hotelTables() {
    // Static, so the returned reference stays valid after the call.
    static const StatementList statements = {};
    return statements;
}

}  // namespace tesvar::schema
