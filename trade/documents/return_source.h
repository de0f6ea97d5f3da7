#pragma once
// The data of the return source picker: which documents a return may be written against, the lines of the
// chosen one with what earlier returns already took, and the return document built from the lines chosen.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// What the picker hands back to the editor.
struct ReturnSourceChoice {
    std::int64_t source_id = 0;
    std::string doc_no;
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
    std::vector<DocumentLine> lines;  // the lines to return, each with its returned quantity
    std::string payment_method = "cash";
};

// The most source documents one list shows.
inline constexpr int kMaxSourceRows = 300;

class ReturnSourcePicker {
public:
    // sourceKinds must not be empty: the first is the kind searched.
    ReturnSourcePicker(DataGateway& gateway, std::vector<std::string> sourceKinds,
                       std::optional<std::int64_t> partnerId = std::nullopt);

    std::string searchText;
    const std::string& sourceKind();

    // The newest 300 documents of the kind (drafts never), matching the search in number, party name or phone.
    void loadSourceInvoices();
    // The document of exactly that number opens; otherwise the list is filtered by the text.
    void findSourceInvoiceByNumber(const std::string& typed);
    void openSourceInvoice(std::int64_t id);
    void loadSourceInvoiceLines(const Row& source);

    const Rows& invoices() const { return invoices_; }
    const std::optional<Row>& chosen() const { return chosen_; }
    const std::vector<DocumentLine>& lines() const { return lines_; }
    // Per item, what earlier saved returns took, in base units (drafts not counted): the save's own rule.
    const std::map<std::int64_t, double>& takenQty() const { return takenQty_; }
    // What each chosen line may still return, in the line's own unit: the item's returnable base quantity
    // shared over its lines in line order.
    const std::vector<double>& returnableQty() const { return returnable_; }
    bool loading() const { return loading_; }

    // The choice for the given quantities (one per line, in the line's unit; 0 leaves the line out).
    ReturnSourceChoice choose(const std::vector<double>& quantities) const;

private:
    std::string partnerNameSql() const;
    DataGateway& gateway_;
    std::vector<std::string> kinds_;
    std::optional<std::string> kind_;
    std::optional<std::int64_t> partnerId_;
    Rows invoices_;
    std::optional<Row> chosen_;
    std::vector<DocumentLine> lines_;
    std::map<std::int64_t, double> takenQty_;
    std::vector<double> returnable_;
    bool loading_ = true;
};

// The return of the chosen lines: kind, source, party and method of the source; each line keeps its own
// discount in proportion to the quantity returned, and the source's document discount is carried in
// proportion to the returned subtotal, so the refund never exceeds what the buyer paid for those goods.
TradeDocument returnDocumentFromChoice(DataGateway& gateway, const ReturnSourceChoice& choice, std::string_view returnKind);

}  // namespace tesvar
