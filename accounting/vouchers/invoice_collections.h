#pragma once
// How the invoices settled after they were saved were paid: the method of each receipt linked to them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

// The method by which the receipt whose journal id is the given SQL column was taken: the one its desk
// recorded with it (a folio, rent or Umrah booking payment), else the account it was received into (a cash
// box is cash, a bank account a transfer). A bank transfer reads "transfer" whichever desk wrote it.
std::string collectionMethodSql(std::string_view journalColumn);

// What settled the invoice after it was saved, by method, in the order the methods first came: the
// collections of receipts that still exist.
struct CollectedByMethod {
    std::string method;
    double amount = 0;
};
std::vector<CollectedByMethod> invoiceCollectionsByMethod(DataGateway& gateway, std::int64_t invoiceId);

}  // namespace tesvar
