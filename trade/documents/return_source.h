#pragma once
// The data of the return source picker: which documents a return may be written against, the lines of the
// chosen one with what earlier returns already took, and the return document built from the lines chosen.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/trade_document.h"
#include "core/format/exact_amount.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// What a source document charged for each of its lines and what the saved returns against it already gave
// back. Every figure is exact until it is compared or handed out: a return gives back the difference of two
// cumulative figures of its source (what everything returned up to and including it comes to, less the
// same for everything returned before it), each rounded once, so any partition of a sale into returns sums
// to the sale to the halala.
struct SourceLineAllowance {
    std::int64_t line_no = 0;  // the line's number in the source (invoice_lines.line_no)
    std::int64_t item_id = 0;
    ExactAmount qty;           // base units
    ExactAmount price;         // the line's price, as written
    ExactAmount unitFactor = ExactAmount::whole(1);
    double taxRate = 0, exciseRate = 0;  // the line's VAT and excise rates
    ExactAmount net, vat;      // after the source's document discount
    ExactAmount discount;      // the line's share of the document discount
    ExactAmount excise;        // after the document discount
    ExactAmount total;         // what the buyer owes for the line: net + excise + VAT
    // What the returns naming this line took: base units, and the halalas of their own net and VAT.
    ExactAmount takenQty;
    Halalas takenNet = 0, takenVat = 0;
    int takenCount = 0;
    // Base units counted as returned of the line: those of the returns naming it, and what the returns naming
    // no line took of its item, shared over the item's lines in line order.
    ExactAmount returnedQty;
    Halalas netHalalas() const;
    Halalas vatHalalas() const;
};
// Per item, what every earlier return of it took (those naming a line and those that do not).
struct ItemAllowanceTaken {
    ExactAmount qty;
    Halalas net = 0, vat = 0;
};
// Per item, its source lines together.
struct ItemAllowanceSold {
    ExactAmount qty, dearestNet, dearestVat;
    Halalas net = 0, vat = 0;
};
struct ReturnAllowances {
    std::vector<SourceLineAllowance> lines;  // the source's lines of a positive quantity, in line order
    std::map<std::int64_t, ItemAllowanceTaken> taken;
    std::map<std::int64_t, ItemAllowanceSold> sold;
    ExactAmount factor = ExactAmount::whole(1);  // the source's document discount factor
    // What the earlier returns gave back, each total in the halalas it stored: what the buyer owed, the
    // document discount, the VAT and the excise.
    Halalas givenTotal = 0, givenDiscount = 0, givenVat = 0, givenExcise = 0;
    // The source's rounding up of what the buyer paid to a whole unit (an added charge that is no charge of
    // its own: the part of its added amount it marks so, or the added amount below a unit that brings its
    // payable to a whole unit), and what the other saved returns of it gave back of it (every one of them,
    // whatever its id: the rounding goes back once, with the last of the goods).
    Halalas sourceRounding = 0, givenRounding = 0;
    // The place of each line number in `lines` (-1: none), indexed by the number.
    std::vector<std::int64_t> index;
    // Per item, the places in `lines` of its lines, in line order.
    std::map<std::int64_t, std::vector<std::size_t>> linesOfItem;
    // The line of that number, none when the source has no such line.
    const SourceLineAllowance* line(std::int64_t lineNo) const;
    SourceLineAllowance* line(std::int64_t lineNo);
};
// The allowances of `source` (with its lines' line numbers as stored) after the given earlier returns. The
// figures a return gives back count only the returns saved before it (of an id below `ownId`; all of them
// when it is new), so a return saved again gives back what it did; what every other return took counts
// against the caps.
ReturnAllowances returnAllowances(const TradeDocument& source, const std::vector<TradeDocument>& earlierReturns,
                                  std::int64_t ownId = 0);
// The same, read from the file: the source and its saved returns, leaving out drafts and `excludeId`.
std::optional<ReturnAllowances> loadReturnAllowances(DataGateway& gateway, std::int64_t sourceId, std::int64_t excludeId);

struct SourceFiguresTaken;
// A return's line gives back its source line when it names it (or names none and the first line of its item
// at its price and unit still holds its quantity, which it then names) and is written at the line's price and
// unit. Such lines get the source's own rates and figures. Given the source's stored figures (`stored`), each
// line gives back its share of its source line's (as returnFigures makes them, the figures its save stores);
// without them, of each of the source's totals (what the buyer owes, the document discount, the VAT and the
// excise), what everything returned up to and including this return comes to, worked exactly and rounded
// once, less what the returns before it gave back, each line its line's share the same way, the halala the
// document's rounding leaves on its largest line. The line's discount, the document's discount and the
// line's VAT are written so that the return's own arithmetic gives those figures; a line's discount is never
// below nothing (a net its quantity at its price reaches only by rounding is left to that rounding). The other
// lines keep their own and are held to the caps below. The return that brings back the last of the source's
// goods also gives back what of the source's rounding up the other returns left (sourceRounding), as the part
// of its added amount it marks as rounding (rounding_value); any other return carries no such part.
void giveBackSourceFigures(const ReturnAllowances& allowances, TradeDocument& ret, const SourceFiguresTaken* stored = nullptr);
// Whether the return's line gives back its source line at the source's figures (as above, once named).
bool givesBackSourceLine(const ReturnAllowances& allowances, const DocumentLine& line);

// A source's stored figures and, per line of it, what the saved returns naming the line took of them: the
// returns already in the file, whatever their ids (a return made on a device apart gets its id when it
// arrives), drafts and the return being saved left out.
struct SourceFiguresTaken {
    DocumentFigures source;
    struct Line {
        double qty = 0;       // the source line's base units
        double takenQty = 0;  // base units the returns naming it took
        FigureSet own, riyals;
    };
    std::map<std::int64_t, Line> lines;  // by the source's line number
    // Per item, the stored figures of the source's lines of it and what every saved return of the item took
    // of them, whether its lines named a source line or not.
    struct Item {
        double soldQty = 0, takenQty = 0;  // base units
        FigureSet sold, soldRiyals, taken, takenRiyals;
    };
    std::map<std::int64_t, Item> items;
};
// None when the source has no stored figures.
std::optional<SourceFiguresTaken> loadSourceFiguresTaken(DataGateway& gateway, std::int64_t sourceId,
                                                         std::string_view returnKind, std::int64_t excludeId);

// A return's figures. A line that gives back its source line (givesBackSourceLine; without allowances, one
// naming a line of the same item at its price and unit) takes, of each of that line's stored figures in its
// currency and in riyals, what everything returned of it up to and including this line comes to, rounded
// once, less what was taken before (all that is left when the line is returned whole), and the line's group;
// short of the whole line its net is at most its quantity at its price rounded once, what is above it left to
// the pieces after it, so no piece needs a discount below nothing; and no figure passes what the returns of
// its item left of the item's (a return naming no line may have taken more than its line's share), and the
// line that brings back the last of its item takes all the item has left. Any other line keeps the figures of its own arithmetic. Groups and the document are the sums of the lines,
// so the returns of a source add up to it in every figure, and a zero-rated group gives back no VAT.
DocumentFigures returnFigures(const SourceFiguresTaken& taken, const ReturnAllowances* allowances, const TradeDocument& ret);

// A return's line, or the lines of one item, asking back more than the source allows.
struct ReturnValueRefusal {
    std::int64_t item_id = 0;
    std::string item_name;
    bool vat = false;  // the VAT is beyond its cap (else the net)
    Halalas asked = 0, most = 0;
};
// The first of the return's lines that asks back more than its source allows, in the return's line order.
// A line that gives back its source line at the source's figures is never refused for its value. A line naming its source line is held to that line: its share of the line in proportion to the quantity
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
