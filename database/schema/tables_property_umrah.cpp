#include "database/schema/schema_tables.h"

namespace tesvar::schema {

const StatementList& propertyUmrahTables() {
    static const StatementList statements = {};
    return statements;
}

}  // namespace tesvar::schema
