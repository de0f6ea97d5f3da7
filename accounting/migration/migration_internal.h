#pragma once
// Helpers the migration sections share; nothing outside this topic includes them.

#include <string>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar::migration {

const std::vector<std::string>& invoiceKinds();   // sale, sale_return, purchase, purchase_return
const std::vector<std::string>& voucherKinds();   // receipt, payment, expense
const std::vector<std::string>& documentKinds();  // the ten kinds whose journals belong to their documents
Args toArgs(const std::vector<std::string>& values);

}  // namespace tesvar::migration
