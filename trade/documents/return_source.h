#pragma once
// The data of the return source picker: which documents a return may be written against, the lines of the
// chosen one with what earlier returns already took, and the return document built from the lines chosen.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/exact_amount.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// What a source document charged for each of its lines and what the saved returns against it already gave
// back. Every figure is exact until it is compared or handed out, so a return in the sale's own proportion
// rounds as the sale did, and what is left of a line after earlier returns is counted in the halalas those
// returns gave back.
struct SourceLineAllowance {
    std::int64_t line_no = 0;  // the line's number in the source (invoice_lines.line_no)
    std::int64_t item_id = 0;
    ExactAmount qty;           // base units
    ExactAmount net, vat;      // after the source's document discount
    // What the returns naming this line took: base units, and the halalas of their own net and VAT.
    ExactAmount takenQty;
    Halalas takenNet = 0, takenVat = 0;
    int takenCount = 0;
    Halalas netHalalas() const;
    Halalas vatHalalas() const;
};
// Per item, what every earlier return of it took (those naming a line and those that do not).
struct ItemAllowanceTaken {
    ExactAmount qty;
    Halalas net = 0, vat = 0;
};
struct ReturnAllowances {
    std::vector<SourceLineAllowance> lines;  // the source's lines of a positive quantity, in line order
    std::map<std::int64_t, ItemAllowanceTaken> taken;
    ExactAmount factor = ExactAmount::whole(1);  // the source's document discount factor
    // The line of that number, none when the source has no such line.
    const SourceLineAllowance* line(std::int64_t lineNo) const;
};
// The allowances of `source` (with its lines' line numbers as stored) after the given earlier returns.
ReturnAllowances returnAllowances(const TradeDocument& source, const std::vector<TradeDocument>& earlierReturns);
// The same, read from the file: the source and its saved returns, leaving out drafts and `excludeId`.
std::optional<ReturnAllowances> loadReturnAllowances(DataGateway& gateway, std::int64_t sourceId, std::int64_t excludeId);

// A return's line, or the lines of one item, asking back more than the source allows.
struct ReturnValueRefusal {
    std::int64_t item_id = 0;
    std::string item_name;
    bool vat = false;  // the VAT is beyond its cap (else the net)
    Halalas asked = 0, most = 0;
};
// The first of the return's lines that asks back more than its source allows, in the return's line order.
// A line naming its source line is held to that line: its share of the line in proportion to the quantity
// (to the halala it reaches), at most what earlier returns left of it, and all that is left when it takes the
// rest of the line. A line naming none is held to its item's lines together: what earlier returns of the item
// left, at most the quantity at the dearest of its lines unless it takes the rest of the item. What every
// earlier return of the item gave back counts against both.
std::optional<ReturnValueRefusal> refuseReturnValues(const ReturnAllowances& allowances, const TradeDocument& ret);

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
    // What each chosen line may still return, in the line's own unit: the line's quantity less what the
    // returns naming it took, and what returns naming no line took of the item shared over its lines in line
    // order.
    const std::vector<double>& returnableQty() const { return returnable_; }
    // What the saved returns gave back of each line; none before a source is open or when it cannot be read.
    const std::optional<ReturnAllowances>& allowances() const { return allowances_; }
    bool loading() const { return loading_; }

    // The choice for the given quantities (one per line, in the line's unit; 0 leaves the line out). Each line
    // names its source line and keeps its share of the line's discount; a line that takes the rest of a line
    // earlier returns took from gives back what they left of its net and VAT, so the returns of a line add
    // up to what it charged.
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
    std::optional<ReturnAllowances> allowances_;
    bool loading_ = true;
};

// The return of the chosen lines: kind, source, party and method of the source; each line keeps its own
// discount in proportion to the quantity returned, and the source's document discount is carried in
// proportion to the returned subtotal, to the halala, so the refund never exceeds what the buyer paid for
// those goods. A line that takes the rest of a source line gives back what earlier returns left of it.
TradeDocument returnDocumentFromChoice(DataGateway& gateway, const ReturnSourceChoice& choice, std::string_view returnKind);

}  // namespace tesvar
