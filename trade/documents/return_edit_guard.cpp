/*
 * Compares a stored document with the saved returns written against it, before and after an edit,
 * and throws when the edit leaves less than they took. Constructing ReturnEditGuard records the
 * earlier figures; check() reads the document and its returns again and adds the returns up one
 * after another. Both sides go through editFiguresOf, so their units, net and discount are worked
 * out alike. The constructor must run before the edit's lines are written, and check() after them
 * on the same object.
 */
#include "trade/documents/return_edit_guard.h"

#include <optional>
#include <vector>

#include "accounting/posting/exact_document_figures.h"
#include "accounting/posting/posting_error.h"
#include "accounting/posting/trade_document.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

using Figures = ReturnEditGuard::Figures;

// Base units asked back beyond a line by no more than this are binary noise of stored quantities, as the
// return check reads them.
const ExactAmount& editQuantitySlack() {
    // 0.0001 of a base unit, granted to units only; net and discount are whole halalas, compared
    // without slack.
    static const ExactAmount s = ExactAmount::whole(1) / ExactAmount::whole(10000);
    return s;
}
// Strictly above: equal amounts leave zero, so a document holding just what came back passes.
bool exceeds(const ExactAmount& a, const ExactAmount& b) { return (b - a).isNegative(); }
// `fallback` is the same amount in plain doubles, rounded when the exact one yields no halalas.
Halalas editHalalasOf(const ExactAmount& exact, double fallback) {
    if (const auto h = exact.halalas()) return *h;
    return toHalalas(fallback);
}

bool editCountsAsLine(const DocumentLine& l) { return l.item_id && l.qty > 0; }

// Example: 2 at 50.00 with a line discount of 10.00 and a document factor of 0.9 give gross
// 100.00, net 90.00 × 0.9 = 81.00 and discount 19.00. The discount is whatever net leaves of
// gross, so both kinds land in it.
Figures editFiguresOf(const DocumentLine& l, const ExactAmount& factor) {
    Figures f;
    f.qty = ExactAmount::of(lineBaseQuantity(l));
    const ExactAmount gross = ExactAmount::of(l.qty) * ExactAmount::of(l.price);
    const ExactAmount net = exactLineNet(l) * factor;
    const double plainNet = (l.qty * l.price - lineDiscountAmount(l)) * factor.toDouble();
    f.net = editHalalasOf(net, plainNet);
    f.discount = editHalalasOf(gross - net, l.qty * l.price - plainNet);
    return f;
}
void addFigures(Figures& to, const Figures& f) {
    to.qty += f.qty;
    to.net += f.net;
    to.discount += f.discount;
}

// A stored document with the row id of each of its lines, in their stored order.
struct EditStoredDocument {
    TradeDocument document;
    std::vector<std::int64_t> lineIds;
};
// `lineIds` and `lines` grow together, so index k means the same line in both. The query's order
// fixes each line's place, which editedDocumentFigures counts as its number.
EditStoredDocument loadEditedDocument(DataGateway& gateway, const Row& header) {
    EditStoredDocument d{tradeDocumentFromRow(header), {}};
    for (const Row& r : gateway.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id",
                                      {header.integer("id")})) {
        d.document.lines.push_back(documentLineFromRow(r));
        d.lineIds.push_back(r.integer("id"));
    }
    return d;
}

// The saved returns against the document (drafts take nothing), in the order they were saved.
std::vector<EditStoredDocument> loadReturnsOfEdited(DataGateway& gateway, std::int64_t id) {
    std::vector<EditStoredDocument> out;
    for (const Row& r : gateway.query("SELECT * FROM invoices WHERE source_doc_id = ? AND COALESCE(status, '') <> 'draft' "
                                      "ORDER BY id",
                                      {id}))
        out.push_back(loadEditedDocument(gateway, r));
    return out;
}

// The document's lines by their stored number, and its items, as their figures.
struct EditDocumentFigures {
    std::map<std::int64_t, Figures> lines, items;
    std::map<std::int64_t, std::int64_t> itemOfLine;
    std::map<std::int64_t, std::string> names;
};
EditDocumentFigures editedDocumentFigures(const TradeDocument& d) {
    EditDocumentFigures out;
    const ExactAmount factor = exactDocumentDiscountFactor(d);
    // A line is named by its place among the document's lines as stored, as the returns name it.
    std::int64_t lineNo = 0;
    for (const DocumentLine& l : d.lines) {
        ++lineNo;
        if (!editCountsAsLine(l)) continue;
        const Figures f = editFiguresOf(l, factor);
        out.lines[lineNo] = f;
        out.itemOfLine[lineNo] = *l.item_id;
        addFigures(out.items[*l.item_id], f);
        out.names.try_emplace(*l.item_id, l.item_name);
    }
    return out;
}

}  // namespace

std::string returnEditRefusal(ReturnEditFigure figure, std::string_view returnTitle, std::string_view itemName,
                              std::string_view taken, std::string_view now) {
    const char* pattern = nullptr;
    switch (figure) {
        case ReturnEditFigure::units:
            pattern = "لا يُحفظ التعديل: أرجع {} من الصنف «{}» {} وفي المستند بعد التعديل {} — لا تُنقَص الكمية عمّا "
                      "أُرجع منها؛ عدّل المرتجع أو احذفه أولاً";
            break;
        case ReturnEditFigure::value:
            pattern = "لا يُحفظ التعديل: أرجع {} من قيمة الصنف «{}» {} وقيمته في المستند بعد التعديل {} — لا تُنقَص "
                      "القيمة عمّا أُرجع منها؛ عدّل المرتجع أو احذفه أولاً";
            break;
        case ReturnEditFigure::discount:
            pattern = "لا يُحفظ التعديل: حمل {} من حسم الصنف «{}» {} وحسمه في المستند بعد التعديل {} — لا يُنقَص "
                      "الحسم عمّا حمله المرتجع منه؛ عدّل المرتجع أو احذفه أولاً";
            break;
    }
    return fillPlaceholders(pattern, {std::string(returnTitle), std::string(itemName), std::string(taken), std::string(now)});
}

ReturnEditGuard::ReturnEditGuard(DataGateway& gateway, std::int64_t documentId) : gateway_(gateway), id_(documentId) {
    const std::vector<EditStoredDocument> returns = loadReturnsOfEdited(gateway_, id_);
    // Without returns `named_` stays false and check() leaves at once, with no query.
    if (returns.empty()) return;
    const Rows header = gateway_.query("SELECT * FROM invoices WHERE id = ?", {id_});
    if (header.empty()) return;
    named_ = true;
    const EditDocumentFigures before = editedDocumentFigures(loadEditedDocument(gateway_, header.front()).document);
    linesBefore_ = before.lines;
    itemsBefore_ = before.items;
    // Keyed by the return line's row id, because source_line_no may be rewritten along with the
    // edit, while the old number is still needed to find the earlier figures in `linesBefore_`.
    for (const EditStoredDocument& r : returns)
        for (std::size_t k = 0; k < r.document.lines.size(); ++k)
            if (const auto& named = r.document.lines[k].source_line_no) namedBefore_[r.lineIds[k]] = *named;
}

void ReturnEditGuard::check() {
    if (!named_) return;
    const Rows header = gateway_.query("SELECT * FROM invoices WHERE id = ?", {id_});
    if (header.empty()) return;
    const EditDocumentFigures now = editedDocumentFigures(loadEditedDocument(gateway_, header.front()).document);
    // What the returns took so far, per line they name and per item; the return at which a figure first
    // passes what the edited document holds is the one the refusal names.
    std::map<std::int64_t, Figures> takenOfLine, takenOfItem;
    // `was` is the figure before the edit, null when none was recorded. Example: 10 sold, 4
    // returned, edited to 3: 4 is above 3 and so was 10, so it throws. Had the document already
    // held 3, `was` would not be above it and the save would pass. With a null `was`, being below
    // is enough to refuse.
    const auto refuseIfBelow = [&](const TradeDocument& r, std::int64_t item, const Figures& taken, const Figures& held,
                                   const Figures* was) {
        const std::string title = documentKindTitle(r.kind) + " " + r.doc_no;
        const std::string& name = now.names.count(item) ? now.names.at(item) : r.lines.front().item_name;
        if (exceeds(taken.qty, held.qty + editQuantitySlack()) && (!was || exceeds(was->qty, held.qty)))
            throw PostingError(returnEditRefusal(ReturnEditFigure::units, title, name,
                                                 formatNumberTrimmed(taken.qty.toDouble()),
                                                 formatNumberTrimmed(held.qty.toDouble())));
        if (taken.net > held.net && (!was || was->net > held.net))
            throw PostingError(returnEditRefusal(ReturnEditFigure::value, title, name, formatHalalas(taken.net),
                                                 formatHalalas(held.net)));
        if (taken.discount > held.discount && (!was || was->discount > held.discount))
            throw PostingError(returnEditRefusal(ReturnEditFigure::discount, title, name, formatHalalas(taken.discount),
                                                 formatHalalas(held.discount)));
    };
    // Zeros stand for an item the edit took out of the document, so what the returns took of it is
    // measured against nothing held.
    static const Figures none;
    // Loaded afresh, not kept from the constructor: source_line_no must be the number as now
    // stored, to match `now.lines`.
    for (const EditStoredDocument& stored : loadReturnsOfEdited(gateway_, id_)) {
        const TradeDocument& r = stored.document;
        const ExactAmount factor = exactDocumentDiscountFactor(r);
        for (std::size_t k = 0; k < r.lines.size(); ++k) {
            const DocumentLine& l = r.lines[k];
            if (!editCountsAsLine(l)) continue;
            const Figures f = editFiguresOf(l, factor);
            const std::int64_t item = *l.item_id;
            // Added before the comparison, so the total includes this line: returns of 3 and then
            // 2 against 4 held pass at 3 and fail at 5, naming the second.
            addFigures(takenOfItem[item], f);
            const auto heldItem = now.items.find(item);
            const auto wasItem = itemsBefore_.find(item);
            refuseIfBelow(r, item, takenOfItem[item], heldItem == now.items.end() ? none : heldItem->second,
                          wasItem == itemsBefore_.end() ? nullptr : &wasItem->second);
            // A line naming a line of the document is held to that line as well.
            if (!l.source_line_no) continue;
            const auto held = now.lines.find(*l.source_line_no);
            // The named line is gone or holds another item now, so only the item check above
            // applies.
            if (held == now.lines.end() || now.itemOfLine.at(*l.source_line_no) != item) continue;
            addFigures(takenOfLine[*l.source_line_no], f);
            const Figures* was = nullptr;
            if (const auto named = namedBefore_.find(stored.lineIds[k]); named != namedBefore_.end())
                if (const auto old = linesBefore_.find(named->second); old != linesBefore_.end()) was = &old->second;
            refuseIfBelow(r, item, takenOfLine[*l.source_line_no], held->second, was);
        }
    }
}

}  // namespace tesvar
