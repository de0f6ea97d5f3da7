// The documents section of a run: trading documents, stock notes, vouchers and journals with everything that
// hangs on them. It copies what was recorded; it posts nothing and computes no cost. A document is copied only
// when everything it refers to exists here, and only once.

#include <cmath>
#include <set>

#include "accounting/migration/migration_engine.h"
#include "accounting/migration/migration_sections.h"
#include "accounting/posting/trade_document.h"
#include "accounting/reports/ledger_rows.h"
#include "core/format/numbers.h"
#include "database/gateway/local_database.h"
#include "database/schema/document_numbering.h"
#include "core/format/journal_halalas.h"
#include "core/format/money.h"

namespace tesvar {

using namespace migration;

namespace {

// E-invoice states in which the document reached the authority: its number is inside the signed XML and the
// QR, so the copy can never take another one.
bool isSentToAuthority(const std::string& status) {
    // The match is exact, so a status outside this set, a blank one included, counts as not sent.
    // copyInvoice then feels free to renumber the invoice and leaves its e-invoice row behind, so
    // a new state in which the authority holds the document has to be added here.
    static const std::set<std::string> sent = {"cleared", "reported", "accepted", "reported_with_warnings", "cleared_with_warnings"};
    return sent.count(status) > 0;
}

// Strips blanks, tabs and line ends from both ends. A text of nothing else comes back empty: the
// first erase gets npos and removes it whole, and in the second npos + 1 wraps to 0, which is
// harmless on an empty string.
std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// Amounts go into the identity keys as text with two decimals, so 150 and 150.0 both read
// "150.00". The test against zero turns a negative zero into a plain one; without it the same
// document could give "-0.00" on one side and "0.00" on the other and not be recognised.
std::string roundedText(const Value& v) {
    const double r = roundToHalalas(toDoubleOrZero(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", r == 0 ? 0.0 : r);
    return buf;
}

// A document left out for a figure the program would not take.
std::string refusedNote(const std::string& reason) { return "فيه مبلغٌ لا يقبله النظام: " + reason; }

// Names the number sequence a journal draws from. Receipts and payments have their own; the rest,
// "expense" and "manual" among them, share "journal". run() must load used_ through this same
// function, or a taken number would look free.
std::string voucherKindOrJournal(const std::string& sourceType) {
    return sourceType == "receipt" || sourceType == "payment" ? sourceType : "journal";
}

// Carries the state of one run: id maps, known identities, taken numbers, pending stock changes
// and notes. The copy methods read and check everything about a document first and write only
// after the last check, so a document that is left out leaves no rows behind. The engine, source,
// result and options are held by reference and must outlive the object.
class DocumentStep {
public:
    // The taken-over documents go into each kind's shared sequence: the migration fills a new company on one
    // computer before any device numbers in it, so no terminal or branch part belongs in those numbers.
    DocumentStep(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const MigrationOptions& options)
        : engine_(engine), target_(engine.target), source_(source), result_(result), options_(options), numbering_(engine.target, SettingsMap{}) {}

    void run(const std::function<void(std::int64_t)>& chunkDone);

private:
    // Builds the text by which a document is recognised on both sides. A creation time stands in
    // for the number, because a copy may have been renumbered; the number, marked with "#", serves
    // only when that time is blank. A receipt of 2024-01-05 with no creation time, number 17 and
    // total 150 gives "receipt|2024-01-05|#17|150.00".
    std::string identityKey(const std::string& kind, const Value& date, const Value& created, const Value& number, const Value& total) {
        const std::string stamp = trim(created.toText());
        return kind + "|" + date.toText() + "|" + (stamp.empty() ? "#" + trim(number.toText()) : stamp) + "|" + roundedText(total);
    }
    // Gives the period as a condition with both ends included, or an empty text when no date is
    // set. With both dates it reads "doc_date >= ? AND doc_date <= ?". dateArgs() must yield its
    // values under the same tests and in the same order, since the placeholders bind by position.
    std::string dateWhere() const {
        std::string w;
        if (!options_.fromDate.empty()) w = "doc_date >= ?";
        if (!options_.toDate.empty()) w += std::string(w.empty() ? "" : " AND ") + "doc_date <= ?";
        return w;
    }
    Args dateArgs() const {
        Args a;
        if (!options_.fromDate.empty()) a.emplace_back(options_.fromDate);
        if (!options_.toDate.empty()) a.emplace_back(options_.toDate);
        return a;
    }
    // The period always lands after the given condition, so callers bind their own arguments first
    // and the dates last. The condition passed in must not be empty, or the text would start with
    // AND.
    std::string appendDateConditions(const std::string& where) const {
        const std::string d = dateWhere();
        return d.empty() ? where : where + " AND " + d;
    }
    // Each omission is counted, but only the first 20 texts are kept; finishNotes() reports the
    // rest as a number, from the difference between the two.
    void addSkipNote(const std::string& text) {
        ++skipped_;
        if (skipNotes_.size() < 20) skipNotes_.push_back(text);
    }
    // The number a copy takes: its own while it is free here, else the next free one of the sequence.
    std::string takeFreeDocumentNumber(const std::string& sequence, const std::string& sourceNumber);
    // A blank number is never free, so a document without one is given a drawn number. The check
    // claims nothing; takeFreeDocumentNumber() does that.
    bool numberIsFree(const std::string& sequence, const std::string& number) const {
        return !number.empty() && !used_.count(sequence + "|" + number);
    }
    // The source journal's lines and the first reason they cannot be copied.
    std::pair<Rows, std::optional<std::string>> checkJournalLines(std::int64_t journalId);
    // Expects lines that checkJournalLines() passed, and a source id already translated to this
    // side, since it is written as given.
    std::int64_t copyMigratedJournal(const Row& journal, const Rows& lines, const Value& sourceIdForCopy);
    void copyDocumentCostCenters(const std::string& docType, std::int64_t sourceId, std::int64_t targetId);
    void copyInvoice(const Row& doc);
    void copyJournal(const Row& journal);
    void applyStockChanges();
    void finishNotes();

    MigrationEngine& engine_;
    DataGateway& target_;
    LocalDatabase& source_;
    MigrationResult& result_;
    const MigrationOptions& options_;
    DocumentNumbering numbering_;

    // Source id to target id, filled once at the start of run(). Accounts and warehouses have
    // their maps in the engine instead.
    std::map<std::int64_t, std::int64_t> items_, partners_, currencies_, costCenters_, branches_, users_;
    // Identity key to target id for the invoices the target held when the run began. Copies made
    // during the run are not added, so two source documents with equal keys are both copied.
    std::map<std::string, std::int64_t> invoiceKeys_;
    std::set<std::string> journalKeys_;
    // Taken numbers as "sequence|number". The same number may stand in two sequences without a
    // clash.
    std::set<std::string> used_;
    // Source invoice id to target id, for documents copied or found present in this run. Later
    // documents and vouchers resolve their links through it, so it depends on the order in which
    // run() works.
    std::map<std::int64_t, std::int64_t> invoices_;
    std::vector<std::string> examples_;
    std::vector<std::string> skipNotes_;
    std::int64_t skipped_ = 0;
    std::int64_t unsentEInvoices_ = 0;
    // Stays set after applyStockChanges() has emptied the pending changes, because finishNotes()
    // still needs to know at the end.
    bool anyStockChange_ = false;
    // Net quantity by target item and warehouse, gathered since the last applyStockChanges().
    std::map<std::pair<std::int64_t, std::int64_t>, double> stockChanges_;
    // For each target pair, the first source pair that led to it. The source's average cost is
    // filed under source ids and can only be found through this.
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>> firstSourcePair_;
};

std::string DocumentStep::takeFreeDocumentNumber(const std::string& sequence, const std::string& sourceNumber) {
    const std::string own = trim(sourceNumber);
    if (numberIsFree(sequence, own)) {
        // Claimed at once, so that a later document of this run with the same number has to take
        // another.
        used_.insert(sequence + "|" + own);
        return own;
    }
    // The sequence may hand out a number that a copied document already took under its own number;
    // insert() then reports no insertion and the next one is drawn. The bound keeps a sequence
    // that yields nothing new from looping forever.
    for (int i = 0; i < 100000; ++i) {
        const std::string drawn = numbering_.nextDocumentNumber(sequence);
        if (used_.insert(sequence + "|" + drawn).second) {
            ++result_.renumberedDocuments;
            // The note at the end shows at most eight pairs of old and new number, while the
            // counter goes on counting.
            if (examples_.size() < 8) examples_.push_back(own + " ← " + drawn);
            return drawn;
        }
    }
    throw DbException("تعذّر إيجاد رقمٍ حرٍّ في تسلسل " + sequence);
}

// Reads the lines from the source and writes nothing, so callers can run it before their first
// insert. The reason given is the first one met: an unreadable figure, then a missing account or
// partner, then a number the program refuses. The lines are fit for copying only when no reason
// comes back.
std::pair<Rows, std::optional<std::string>> DocumentStep::checkJournalLines(std::int64_t journalId) {
    Rows lines;
    for (const Row& raw : source_.query("SELECT * FROM journal_lines WHERE journal_id = ? ORDER BY line_no, id", {journalId})) {
        SourceFigures read = readSourceFigures(engine_, "journal_lines", raw);
        if (read.refusal) return {Rows{}, refusedNote(*read.refusal)};
        lines.push_back(std::move(read.row));
    }
    for (const Row& l : lines) {
        const std::int64_t account = l.integer("account_id");
        if (!engine_.accountIds.count(account)) {
            std::string code = std::to_string(account);
            try {
                // The code is looked up just for the message, as the user knows accounts by code.
                // If the lookup fails or finds nothing, the source id stays in the text and the
                // refusal stands.
                if (auto c = queryScalar(source_, "SELECT code FROM accounts WHERE id = ?", {account}); c && !c->isNull()) code = c->toText();
            } catch (const std::exception&) {
            }
            return {std::move(lines), "الحساب " + code + " غير موجود هنا"};
        }
        // A line may have no partner, which reads as 0; an account is required, so there 0 gets no
        // such exception.
        if (l.integer("partner_id") != 0 && !partners_.count(l.integer("partner_id")))
            return {std::move(lines), std::string("جهةٌ في أسطره غير موجود هنا")};
    }
    for (const Row& l : lines)
        if (auto reason = refusedNumberIn(l)) return {std::move(lines), refusedNote(*reason)};
    return {std::move(lines), std::nullopt};
}

std::int64_t DocumentStep::copyMigratedJournal(const Row& journal, const Rows& lines, const Value& sourceIdForCopy) {
    // A missing type is written out as "manual", so the key built from the copy on a later run
    // equals the one copyJournal() builds from the source row.
    const std::string sourceType = journal["source_type"].isNull() ? "manual" : journal.text("source_type");
    const std::string entry = trim(journal.text("entry_no"));
    // The lines arrive in halalas, balanced, as the upgrade brings a file's own lines: an older file's 1.005
    // would otherwise reach a target whose upgrade has already run, and each reader would round it its own way.
    std::vector<std::pair<double, double>> sides;
    // Both vectors follow the order of lines; the insert loop pairs rounded[i] with lines[i] and
    // would put amounts on the wrong accounts if one were filtered or sorted alone.
    for (const Row& l : lines) sides.emplace_back(l.number("debit"), l.number("credit"));
    const std::vector<LineHalalas> rounded = journalLinesInHalalas(sides);
    // The listed columns replace the source's values: ids are translated, numbers are claimed on
    // this side, and the shift is cleared because shifts have no map here. A blank entry number
    // stays null and claims nothing.
    const std::int64_t id = insertFromSource(
        engine_, "journals", journal,
        {{"doc_no", takeFreeDocumentNumber(voucherKindOrJournal(sourceType), journal.text("doc_no"))},
         {"entry_no", entry.empty() ? Value() : Value(takeFreeDocumentNumber("journal", entry))},
         {"source_id", sourceIdForCopy},
         {"source_type", sourceType},
         {"branch_id", mapped(branches_, journal["branch_id"])},
         {"user_id", mapped(users_, journal["user_id"])},
         {"currency_id", mapped(currencies_, journal["currency_id"])},
         {"shift_id", Value()},
         // The totals to the halala as written, not summed again: a second run recognises the copy by them.
         {"total_debit", roundToHalalas(journal.number("total_debit"))},
         {"total_credit", roundToHalalas(journal.number("total_credit"))}});
    // The lines need the new journal's id, so the header goes in first and they follow as one
    // batch.
    std::vector<SqlStatement> batch;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Row& l = lines[i];
        batch.push_back(buildInsertFromSource(engine_, "journal_lines", l,
                                              {{"journal_id", id},
                                               {"debit", fromHalalas(rounded[i].debit)},
                                               {"credit", fromHalalas(rounded[i].credit)},
                                               {"account_id", mapped(engine_.accountIds, l["account_id"])},
                                               {"partner_id", mapped(partners_, l["partner_id"])},
                                               {"cost_center_id", mapped(costCenters_, l["cost_center_id"])},
                                               {"currency_id", mapped(currencies_, l["currency_id"])},
                                               {"branch_id", mapped(branches_, l["branch_id"])}}));
    }
    target_.batch(batch);
    copyDocumentCostCenters("journal", journal.integer("id"), id);
    return id;
}

// Copies the split of a document over cost centres. A share never stops the document, which is
// already written by now: one whose centre has no match is passed over, and one with a refused
// figure is passed over with a note.
void DocumentStep::copyDocumentCostCenters(const std::string& docType, std::int64_t sourceId, std::int64_t targetId) {
    Rows rows;
    try {
        rows = source_.query("SELECT * FROM doc_cost_centers WHERE doc_type = ? AND doc_id = ?", {docType, sourceId});
    } catch (const std::exception&) {
        // A source that cannot answer for this table is treated as one without such splits.
        return;
    }
    std::vector<SqlStatement> batch;
    for (const Row& raw : rows) {
        const SourceFigures read = readSourceFigures(engine_, "doc_cost_centers", raw);
        const Row& r = read.row;
        const Value center = mapped(costCenters_, r["cost_center_id"]);
        if (center.isNull()) continue;
        if (auto reason = read.refusal ? read.refusal : refusedNumberIn(r)) {
            result_.notes.push_back("توزيعٌ على مركز تكلفة لم يُنقل — " + refusedNote(*reason));
            continue;
        }
        batch.push_back(buildInsertFromSource(engine_, "doc_cost_centers", r, {{"doc_id", targetId}, {"cost_center_id", center}}));
    }
    target_.batch(batch);
}

// Works in two halves. Down to the test on the e-invoice number it only reads and checks, and each
// failure leaves through skip(); from the first insert on, every reference that must exist is
// known to. A new check belongs in the first half, or it could leave half a document behind.
void DocumentStep::copyInvoice(const Row& sourceDoc) {
    const SourceFigures readDoc = readSourceFigures(engine_, "invoices", sourceDoc);
    const Row& doc = readDoc.row;
    const std::string kind = doc.text("kind");
    const std::string title = documentKindTitle(kind) + " " + doc.text("doc_no");
    const std::int64_t sourceId = doc.integer("id");
    const bool invoiceGroup = kind != "stock_in" && kind != "stock_out";
    // The invoice kinds share one tally, while stock_in and stock_out each have their own,
    // matching the tallies run() names beforehand.
    MigrationTally& tally = engine_.tally(invoiceGroup ? "invoices" : kind, invoiceGroup ? "الفواتير" : documentKindTitle(kind));

    if (auto it = invoiceKeys_.find(identityKey(kind, doc["doc_date"], doc["created_at"], doc["doc_no"], doc["net_total"]));
        it != invoiceKeys_.end()) {
        // A document already here is not copied, but its id is still recorded, so that returns and
        // collections pointing at it can be linked to the existing one. The test comes before the
        // checks, so a present document is not reported as left out.
        invoices_[sourceId] = it->second;
        ++result_.existingDocuments;
        ++tally.present;
        return;
    }
    // Leaves the whole document out, with a note and a count in its tally. Used as "return
    // skip(...)", since the lambda itself does not end copyInvoice().
    const auto skip = [&](const std::string& reason) {
        addSkipNote(title + ": " + reason);
        ++tally.skipped;
    };
    if (doc.integer("partner_id") != 0 && !partners_.count(doc.integer("partner_id"))) return skip("الجهة غير موجودة هنا");
    if (readDoc.refusal) return skip(refusedNote(*readDoc.refusal));
    if (auto reason = refusedNumberIn(doc)) return skip(refusedNote(*reason));
    // Every row that hangs on the document, with the figures an older file keeps as text read as numbers; the
    // first that is none leaves the document out whole.
    std::optional<std::string> unreadable;
    // Does not stop at a bad row; it remembers the first refusal in unreadable and returns the
    // rows regardless. The caller must test unreadable after each call before trusting the
    // figures.
    const auto readAll = [&](std::string_view table, const Rows& rows) {
        Rows out;
        for (const Row& r : rows) {
            SourceFigures read = readSourceFigures(engine_, table, r);
            if (read.refusal && !unreadable) unreadable = read.refusal;
            out.push_back(std::move(read.row));
        }
        return out;
    };
    const Rows lines = readAll("invoice_lines", source_.query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {sourceId}));
    if (unreadable) return skip(refusedNote(*unreadable));
    for (const Row& l : lines)
        if (auto reason = refusedNumberIn(l)) return skip(refusedNote(*reason));
    for (const Row& l : lines) {
        // Every line must name an item known here. The consumed item is optional, so 0 passes, but
        // one that is named must be known as well.
        const std::int64_t item = l.integer("item_id");
        const std::int64_t consume = l.integer("consume_item_id");
        if (item == 0 || !items_.count(item) || (consume != 0 && !items_.count(consume))) return skip("مادةٌ فيها غير موجودة هنا");
    }
    // Takes the journal the document points at together with the automatic ones made from it. The
    // type is compared too, because source_id alone could belong to a row of another table. run()
    // keeps journals of document kinds out of its own list, so they travel only with their
    // document.
    const Rows journals = readAll("journals", source_.query(
        "SELECT * FROM journals WHERE id = ? OR (is_auto = 1 AND source_id = ? AND source_type = ?) ORDER BY id",
        {doc.integer("journal_id"), sourceId, kind}));
    if (unreadable) return skip(refusedNote(*unreadable));
    std::vector<Rows> journalLines;
    for (const Row& j : journals) {
        auto [jl, problem] = checkJournalLines(j.integer("id"));
        if (problem) return skip(*problem);
        // Kept in step with journals: journalLines[i] belongs to journals[i] when they are written
        // below.
        journalLines.push_back(std::move(jl));
    }
    const Rows moves = readAll("stock_moves", source_.query("SELECT * FROM stock_moves WHERE doc_id = ? AND doc_type = ? ORDER BY id", {sourceId, kind}));
    if (unreadable) return skip(refusedNote(*unreadable));
    for (const Row& m : moves) {
        const std::int64_t item = m.integer("item_id");
        if (item == 0 || !items_.count(item)) return skip("مادةٌ في حركة مخزونها غير موجودة هنا");
        if (auto reason = refusedNumberIn(m)) return skip(refusedNote(*reason));
    }
    // A move without its warehouse would leave the stock short of what the document says it moved.
    for (const Row& m : moves)
        if (!engine_.warehouseIds.count(m.integer("warehouse_id"))) return skip("مستودعٌ في حركة مخزونها غير موجود هنا");
    // The document's own warehouses must be here too: a copy pointing at another warehouse's id would move
    // that warehouse's stock.
    for (const char* column : {"warehouse_id", "warehouse_to_id"})
        if (doc.integer(column) != 0 && !engine_.warehouseIds.count(doc.integer(column))) return skip("مستودعها غير موجود هنا");
    Rows payments;
    try {
        payments = readAll("invoice_payments", source_.query("SELECT * FROM invoice_payments WHERE invoice_id = ?", {sourceId}));
    } catch (const DbException& e) {
        // A source without this table simply has no payments to bring. Another database error goes
        // on up, as swallowing it would copy the invoice without its payments.
        if (!isMissingTableError(e)) throw;
    }
    if (unreadable) return skip(refusedNote(*unreadable));
    for (const Row& p : payments)
        if (auto reason = refusedNumberIn(p)) return skip(refusedNote(*reason));
    Rows einvoices;
    try {
        einvoices = source_.query("SELECT * FROM zatca_docs WHERE invoice_id = ?", {sourceId});
    } catch (const std::exception&) {
    }
    bool sent = false;
    for (const Row& z : einvoices) sent = sent || isSentToAuthority(z.text("status"));
    const std::string ownNumber = trim(doc.text("doc_no"));
    // A reported invoice cannot be renumbered, so a taken number leaves it out. Nothing claims a
    // number between this test and the insert, so takeFreeDocumentNumber() below then returns the
    // invoice's own.
    if (sent && !numberIsFree(kind, ownNumber)) return skip("فاتورتها الإلكترونية مُبلَّغة ورقمها مأخوذ هنا");

    // The journal starts out null because invoice and journal refer to each other: the journal
    // needs this new id first, and the link back is set once it exists. source_doc_id resolves
    // only if that document was handled earlier in the run.
    const std::int64_t id = insertFromSource(engine_, "invoices", doc,
                                             {{"doc_no", takeFreeDocumentNumber(kind, doc.text("doc_no"))},
                                              {"partner_id", mapped(partners_, doc["partner_id"])},
                                              {"currency_id", mapped(currencies_, doc["currency_id"])},
                                              {"cost_center_id", mapped(costCenters_, doc["cost_center_id"])},
                                              {"branch_id", mapped(branches_, doc["branch_id"])},
                                              {"user_id", mapped(users_, doc["user_id"])},
                                              {"warehouse_id", mapped(engine_.warehouseIds, doc["warehouse_id"])},
                                              {"warehouse_to_id", mapped(engine_.warehouseIds, doc["warehouse_to_id"])},
                                              {"cash_account_id", mapped(engine_.accountIds, doc["cash_account_id"])},
                                              {"bank_account_id", mapped(engine_.accountIds, doc["bank_account_id"])},
                                              {"source_doc_id", mapped(invoices_, doc["source_doc_id"])},
                                              {"payment_term_id", Value()},
                                              {"journal_id", Value()},
                                              {"shift_id", Value()}});
    invoices_[sourceId] = id;
    // Source line id to new line id. The lines are inserted one at a time for this, as the stock
    // moves below must point at their new line.
    std::map<std::int64_t, std::int64_t> lineIds;
    for (const Row& l : lines)
        lineIds[l.integer("id")] = insertFromSource(engine_, "invoice_lines", l,
                                                         {{"invoice_id", id},
                                                          {"item_id", mapped(items_, l["item_id"])},
                                                          {"consume_item_id", mapped(items_, l["consume_item_id"])},
                                                          {"warranty_policy_id", Value()}});
    std::vector<SqlStatement> batch;
    for (const Row& p : payments) batch.push_back(buildInsertFromSource(engine_, "invoice_payments", p, {{"invoice_id", id}}));
    // Only e-invoices the authority already has come along, marked as another device's chain so that they
    // never join this file's chain or queue; this file makes and sends the others itself.
    for (const Row& z : einvoices) {
        if (!isSentToAuthority(z.text("status"))) {
            ++unsentEInvoices_;
            continue;
        }
        batch.push_back(buildInsertFromSource(engine_, "zatca_docs", z, {{"invoice_id", id}, {"egs", "migrated:" + z.text("egs")}}));
    }
    for (const Row& m : moves) {
        const Value item = mapped(items_, m["item_id"]);
        const Value warehouse = mapped(engine_.warehouseIds, m["warehouse_id"]);
        batch.push_back(buildInsertFromSource(engine_, "stock_moves", m,
                                              {{"doc_id", id},
                                               {"line_id", mapped(lineIds, m["line_id"])},
                                               {"item_id", item},
                                               {"warehouse_id", warehouse},
                                               {"partner_id", mapped(partners_, m["partner_id"])}}));
        // The pair is in target ids, so several moves add up: 10 in and 3 out leave a change of
        // +7. Nothing touches the stock table here; applyStockChanges() does that at the end of
        // the unit.
        const std::pair key{item.intValue(), warehouse.intValue()};
        stockChanges_[key] += m.number("qty_in") - m.number("qty_out");
        // try_emplace keeps the first source pair when more than one leads to the same target
        // pair, so the cost taken later does not depend on the last move.
        firstSourcePair_.try_emplace(key, m.integer("item_id"), m.integer("warehouse_id"));
        anyStockChange_ = true;
    }
    target_.batch(batch);
    copyDocumentCostCenters(kind, sourceId, id);
    for (std::size_t i = 0; i < journals.size(); ++i) {
        const Row& j = journals[i];
        // An automatic journal names the new invoice as its source; one that was merely linked
        // gets none, because its old source id would mean nothing here.
        const std::int64_t newJournal = copyMigratedJournal(j, journalLines[i], j.integer("is_auto") == 1 ? Value(id) : Value());
        if (j.integer("id") == doc.integer("journal_id"))
            target_.execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {newJournal, id});
    }
    (invoiceGroup ? result_.invoices : result_.stockNotes) += 1;
    ++tally.copied;
}

void DocumentStep::copyJournal(const Row& sourceJournal) {
    const SourceFigures readJournal = readSourceFigures(engine_, "journals", sourceJournal);
    const Row& journal = readJournal.row;
    const std::string sourceType = journal["source_type"].isNull() ? "manual" : journal.text("source_type");
    // "expense" counts as a voucher for the tally and the collections, though its number comes
    // from the journal sequence.
    const bool voucher = sourceType == "receipt" || sourceType == "payment" || sourceType == "expense";
    MigrationTally& tally = engine_.tally(voucher ? "vouchers" : "journals", voucher ? "السندات" : "القيود");
    // Tested before the figures are checked, so a journal that is already here counts as present
    // even if its source row would now be refused.
    if (journalKeys_.count(identityKey(sourceType, journal["doc_date"], journal["created_at"], journal["doc_no"], journal["total_debit"]))) {
        ++result_.existingDocuments;
        ++tally.present;
        return;
    }
    const std::string title = journalSourceTitle(sourceType) + " " + journal.text("doc_no");
    if (auto reason = readJournal.refusal ? readJournal.refusal : refusedNumberIn(journal)) {
        addSkipNote(title + ": " + refusedNote(*reason));
        ++tally.skipped;
        return;
    }
    auto [lines, problem] = checkJournalLines(journal.integer("id"));
    if (problem) {
        addSkipNote(title + ": " + *problem);
        ++tally.skipped;
        return;
    }
    // What source_id points at depends on the type, and only these two types are translated. For
    // others it stays null rather than pointing at an unrelated row that happens to have the same
    // id.
    Value copySource;
    if (sourceType == "partner_opening") copySource = mapped(partners_, journal["source_id"]);
    if (sourceType == "cost_adjust") copySource = mapped(items_, journal["source_id"]);
    const std::int64_t id = copyMigratedJournal(journal, lines, copySource);
    if (voucher) {
        std::vector<SqlStatement> batch;
        try {
            for (const Row& raw : source_.query("SELECT * FROM invoice_collections WHERE journal_id = ?", {journal.integer("id")})) {
                const SourceFigures read = readSourceFigures(engine_, "invoice_collections", raw);
                const Row& c = read.row;
                // Collections can be linked only to invoices this run copied or found, which is
                // why documents come before journals. When the invoice groups are not selected the
                // map is empty and the voucher is copied without them.
                const Value invoice = mapped(invoices_, c["invoice_id"]);
                if (invoice.isNull()) continue;
                if (auto reason = read.refusal ? read.refusal : refusedNumberIn(c)) {
                    result_.notes.push_back(title + ": تحصيلٌ منه لم يُنقل — " + refusedNote(*reason));
                    continue;
                }
                batch.push_back(buildInsertFromSource(engine_, "invoice_collections", c, {{"invoice_id", invoice}, {"journal_id", id}}));
            }
        } catch (const DbException& e) {
            if (!isMissingTableError(e)) throw;
        }
        target_.batch(batch);
        ++result_.vouchers;
    } else {
        ++result_.journals;
    }
    ++tally.copied;
}

// Brings the stock table in line with the moves copied since the last call. A pair already held
// here gets its quantity changed and keeps its average cost; a new pair takes the source's average
// cost, or 0 if none could be read.
void DocumentStep::applyStockChanges() {
    if (stockChanges_.empty()) return;
    // Read afresh on each call, so pairs inserted by an earlier unit are updated and not inserted
    // again.
    std::set<std::pair<std::int64_t, std::int64_t>> held;
    for (const Row& r : target_.query("SELECT item_id, warehouse_id FROM stock"))
        held.emplace(r.integer("item_id"), r.integer("warehouse_id"));
    std::map<std::pair<std::int64_t, std::int64_t>, double> sourceCosts;
    try {
        for (const Row& raw : source_.query("SELECT item_id, warehouse_id, avg_cost FROM stock")) {
            const SourceFigures read = readSourceFigures(engine_, "stock", raw);
            if (!read.refusal && !refusedNumberIn(read.row))
                sourceCosts[{read.row.integer("item_id"), read.row.integer("warehouse_id")}] = read.row.number("avg_cost");
        }
    } catch (const DbException& e) {
        if (!isMissingTableError(e)) throw;
    }
    std::vector<SqlStatement> batch;
    for (const auto& [key, change] : stockChanges_) {
        if (held.count(key)) {
            // Adds to what is there instead of setting it: a stock of 5 with a change of -2
            // becomes 3, so quantities from documents already in the target survive.
            batch.push_back({"UPDATE stock SET qty = qty + ? WHERE item_id = ? AND warehouse_id = ?", {change, key.first, key.second}});
        } else {
            const auto cost = sourceCosts.find(firstSourcePair_[key]);
            batch.push_back({"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                             {key.first, key.second, change, cost == sourceCosts.end() ? 0.0 : cost->second}});
        }
    }
    target_.batch(batch);
    // Emptied once written, or the next unit would add the same quantities again.
    stockChanges_.clear();
    firstSourcePair_.clear();
}

// Turns the counters of the whole run into notes, so it runs once, after the last unit.
void DocumentStep::finishNotes() {
    if (skipped_ > 0) {
        result_.notes.push_back("لم يُنقل " + std::to_string(skipped_) + " مستنداً لغياب ما يُشار إليه هنا:");
        for (const auto& n : skipNotes_) result_.notes.push_back(n);
        // With 26 documents left out and 20 texts kept, the closing line speaks of 6 others.
        if (skipped_ > static_cast<std::int64_t>(skipNotes_.size()))
            result_.notes.push_back("… و" + std::to_string(skipped_ - static_cast<std::int64_t>(skipNotes_.size())) + " غيرها");
    }
    if (result_.renumberedDocuments > 0) {
        std::string joined;
        for (const auto& e : examples_) joined += (joined.empty() ? "" : "، ") + e;
        if (static_cast<std::int64_t>(examples_.size()) < result_.renumberedDocuments) joined += "…";
        result_.notes.push_back("أخذ " + std::to_string(result_.renumberedDocuments) + " مستنداً رقماً جديداً لأنّ رقمه مأخوذٌ هنا: " + joined);
    }
    if (unsentEInvoices_ > 0)
        result_.notes.push_back("الفواتير الإلكترونية غير المُبلَّغة (" + std::to_string(unsentEInvoices_) +
                                "): لم تُنقل — يُنشئها هذا الملف ويرسلها");
    if (anyStockChange_)
        result_.notes.push_back(
            "نُقلت حركاتُ المخزون بتكلفتها كما كانت؛ وإن كانت طريقةُ التكلفة «الوارد أوّلاً» فشغّل «إعادة احتساب التكلفة» من أدوات المعالجة.");
}

void DocumentStep::run(const std::function<void(std::int64_t)>& chunkDone) {
    // The maps come first because each check and insert below relies on them. The engine's account
    // and warehouse maps are not built here and must be filled before the run.
    items_ = buildKeyMap(engine_, source_, "items");
    partners_ = buildKeyMap(engine_, source_, "partners");
    currencies_ = buildKeyMap(engine_, source_, "currencies");
    costCenters_ = buildKeyMap(engine_, source_, "cost_centers");
    branches_ = buildKeyMap(engine_, source_, "branches");
    users_ = buildKeyMap(engine_, source_, "users", "username");
    // These keys are limited to the chosen period because the source rows are limited to it too,
    // and the date is part of the key.
    const std::string where = dateWhere();
    const Args dates = dateArgs();
    for (const Row& r : target_.query("SELECT id, kind, doc_date, created_at, doc_no, net_total FROM invoices" +
                                          (where.empty() ? std::string() : " WHERE " + where),
                                      dates))
        invoiceKeys_[identityKey(r.text("kind"), r["doc_date"], r["created_at"], r["doc_no"], r["net_total"])] = r.integer("id");
    for (const Row& r : target_.query("SELECT source_type, doc_date, created_at, doc_no, total_debit FROM journals" +
                                          (where.empty() ? std::string() : " WHERE " + where),
                                      dates))
        journalKeys_.insert(identityKey(r.text("source_type"), r["doc_date"], r["created_at"], r["doc_no"], r["total_debit"]));
    // Unlike the keys, the taken numbers are read without the period: a number used by a document
    // outside it is just as taken.
    for (const Row& r : target_.query("SELECT kind, doc_no FROM invoices")) used_.insert(r.text("kind") + "|" + r.text("doc_no"));
    for (const Row& r : target_.query("SELECT source_type, doc_no, entry_no FROM journals")) {
        used_.insert(voucherKindOrJournal(r.text("source_type")) + "|" + r.text("doc_no"));
        if (const std::string e = trim(r.text("entry_no")); !e.empty()) used_.insert("journal|" + e);
    }

    std::vector<std::string> kinds;
    const auto& groups = options_.documentGroups;
    if (groups.count("invoices")) kinds.insert(kinds.end(), invoiceKinds().begin(), invoiceKinds().end());
    if (groups.count("stock_in")) kinds.push_back("stock_in");
    if (groups.count("stock_out")) kinds.push_back("stock_out");
    // Tallies are named before any row is read, so that a group whose rows were all lost still shows.
    if (groups.count("invoices"))
        engine_.tally("invoices", "الفواتير", "invoices", appendDateConditions("kind IN (" + placeholdersFor(4) + ")"),
                      [&] { Args a = toArgs(invoiceKinds()); a.insert(a.end(), dates.begin(), dates.end()); return a; }());
    for (const char* k : {"stock_in", "stock_out"})
        if (groups.count(k))
            engine_.tally(k, documentKindTitle(k), "invoices", appendDateConditions("kind IN (?)"),
                          [&] { Args a{std::string(k)}; a.insert(a.end(), dates.begin(), dates.end()); return a; }());

    std::vector<std::string> values;
    std::string op;
    // Decides which journals are read on their own. With both groups it is everything but the
    // document kinds; with vouchers alone, just the voucher kinds; with journals alone, everything
    // that is neither. With no group chosen the condition is built from an empty list, but the
    // query is never run.
    const bool vouchers = groups.count("vouchers") > 0, journals = groups.count("journals") > 0;
    if (vouchers && journals) {
        op = "NOT IN";
        values = documentKinds();
    } else if (vouchers) {
        op = "IN";
        values = voucherKinds();
    } else if (journals) {
        op = "NOT IN";
        values = documentKinds();
        values.insert(values.end(), voucherKinds().begin(), voucherKinds().end());
    }
    Args journalArgs = toArgs(values);
    journalArgs.insert(journalArgs.end(), dates.begin(), dates.end());
    // A journal without a source type is "manual", which is no document kind, so it belongs to the journals.
    const std::string column = op == "IN" ? "source_type" : "COALESCE(source_type, 'manual')";
    // In SQL a null compared by NOT IN gives null, not true, so without the COALESCE journals
    // lacking a type would drop out of the result unnoticed.
    const std::string journalWhere = appendDateConditions(column + " " + op + " (" + placeholdersFor(values.size()) + ")");
    if (vouchers) {
        engine_.tally("vouchers", "السندات", "journals", appendDateConditions("source_type IN (" + placeholdersFor(3) + ")"),
                      [&] { Args a = toArgs(voucherKinds()); a.insert(a.end(), dates.begin(), dates.end()); return a; }());
    }
    if (journals) {
        std::vector<std::string> all = documentKinds();
        all.insert(all.end(), voucherKinds().begin(), voucherKinds().end());
        // Has its own condition instead of journalWhere, which covers vouchers as well when both
        // groups are chosen and would count them under journals.
        engine_.tally("journals", "القيود", "journals",
                      appendDateConditions("COALESCE(source_type, 'manual') NOT IN (" + placeholdersFor(all.size()) + ")"),
                      [&] { Args a = toArgs(all); a.insert(a.end(), dates.begin(), dates.end()); return a; }());
    }

    Rows docs;
    if (!kinds.empty()) {
        Args args = toArgs(kinds);
        args.insert(args.end(), dates.begin(), dates.end());
        // Oldest first, so that a document usually comes after the one it refers to and
        // source_doc_id finds it in invoices_.
        docs = source_.query("SELECT * FROM invoices WHERE " + appendDateConditions("kind IN (" + placeholdersFor(kinds.size()) + ")") +
                                 " ORDER BY doc_date, id",
                             args);
    }
    Rows sourceJournals;
    if (vouchers || journals)
        sourceJournals = source_.query("SELECT * FROM journals WHERE " + journalWhere + " ORDER BY doc_date, id", journalArgs);

    // Units of work of kMigrationDocumentChunk documents each, documents first, then the journals.
    const std::int64_t total = static_cast<std::int64_t>(docs.size() + sourceJournals.size());
    // The test for start == 0 gives an empty run one pass, so chunkDone is still called, with 0.
    // If the chunk were 100 and the total 250, the units would end at 100, 200 and 250.
    for (std::int64_t start = 0; start < total || start == 0; start += kMigrationDocumentChunk) {
        target_.transaction([&] {
            const std::int64_t end = std::min(total, start + kMigrationDocumentChunk);
            for (std::int64_t i = start; i < end; ++i) {
                if (i < static_cast<std::int64_t>(docs.size())) {
                    copyInvoice(docs[static_cast<std::size_t>(i)]);
                } else {
                    // One index runs over both lists: with 3 documents, index 5 is the journal at
                    // position 2. A unit may hold the last documents and the first journals
                    // together.
                    copyJournal(sourceJournals[static_cast<std::size_t>(i) - docs.size()]);
                }
            }
            // Within the same transaction as the moves, so quantities and the moves behind them
            // are committed together.
            applyStockChanges();
            // Called while the transaction is still open, with the number of documents handled so
            // far, those left out or already present included.
            if (chunkDone) chunkDone(end);
        });
        if (total == 0) break;
    }
    finishNotes();
}

}  // namespace

void migrateDocuments(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const MigrationOptions& options,
                      const std::function<void(std::int64_t)>& chunkDone) {
    // A fresh object for each call, as its maps, counters and notes are filled for a single run
    // and are not reset.
    DocumentStep(engine, source, result, options).run(chunkDone);
}

}  // namespace tesvar
