// Stand-ins for the parts of the clinic seed that the clinic upgrade steps run, until the module seed
// lists are in. They are weak: the real definitions beside the module seeds take their place at link time.
// Remove this file once those definitions exist.
#include "database/schema/schema_tables.h"

namespace tesvar::schema {

[[gnu::weak]] std::vector<SqlStatement> radiologyTemplateSeed() { return {}; }
[[gnu::weak]] std::vector<SqlStatement> crmSeedStatements() { return {}; }
[[gnu::weak]] std::vector<SqlStatement> crmContactIndexStatements() { return {}; }

}  // namespace tesvar::schema
