/*
 * Shows and changes the counters that number documents. A counter is a row of the sequences table
 * holding a prefix and the next number; its name starts with the document kind and continues with
 * '@' or '#' when numbering is separate. NumberingSettingsService reads and writes those rows,
 * checks a new number against documents already saved, switches separate numbering, and numbers
 * older vouchers that have none. The screen state loads through the service, hands out editor and
 * dialog states by value, and takes them back to save or run, then reloads and sets a toast.
 */
#include "accounting/admin/numbering_settings.h"

#include <algorithm>

#include "access/settings/settings_store.h"
#include "accounting/admin/branches.h"  // kNoSettingsEditRight
#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

constexpr const char* kPerTerminalKey = "sequences.per_terminal";
constexpr const char* kPerBranchKey = "sequences.per_branch";

// Where the numbers of a document kind are stored. Table and column names are fixed here, never read from
// data; the condition is this file's own SQL with "?" arguments.
struct NumberSource {
    const char* table;
    const char* column;
    std::string condition;  // "" or " AND …"
    Args args;
};

// Receipts and payments share the journals table and are told apart by source_type. Kinds not
// named here fall through to invoices and are selected by their kind column, so a new kind stored
// elsewhere needs its own line before the last return.
std::vector<NumberSource> numberSourcesFor(const std::string& kind) {
    if (kind == "receipt" || kind == "payment") return {{"journals", "doc_no", " AND source_type = ?", {kind}}};
    if (kind == "journal") {
        // The journal counter numbers manual journals, the journals the posting engine and the other modules
        // write (their doc_no), and the journals of receipts and payments (their entry_no).
        return {{"journals", "doc_no", " AND source_type NOT IN (?, ?)", {"receipt", "payment"}},
                {"journals", "entry_no", " AND entry_no IS NOT NULL", {}}};
    }
    if (kind == "stock_take") return {{"stock_takes", "doc_no", "", {}}};
    if (kind == "prod_order") return {{"prod_orders", "doc_no", "", {}}};
    if (kind == "install_plan") return {{"install_plans", "doc_no", "", {}}};
    if (kind == "rest_order") return {{"rest_orders", "order_no", "", {}}};
    return {{"invoices", "doc_no", " AND kind = ?", {kind}}};
}


}  // namespace

const std::vector<NumberingKind>& numberingKinds() {
    static const std::vector<NumberingKind> kinds{
        {"sale", "فاتورة مبيعات"},
        {"sale_return", "مرتجع مبيعات"},
        {"purchase", "فاتورة مشتريات"},
        {"purchase_return", "مرتجع مشتريات"},
        {"quote", "عرض سعر"},
        {"sale_order", "طلب بيع"},
        {"purchase_order", "طلب شراء"},
        {"transfer", "مناقلة مستودعية"},
        {"stock_in", "مذكرة إدخال"},
        {"stock_out", "مذكرة إخراج"},
        {"receipt", "سند قبض"},
        {"payment", "سند صرف"},
        {"journal", "قيد يومية وقيود سندات القبض والصرف"},
        {"stock_take", "جرد فعلي"},
        {"prod_order", "أمر تشغيل"},
        {"install_plan", "خطة أقساط"},
        {"rest_order", "طلب مطعم"},
    };
    return kinds;
}

std::string sequenceKindOf(std::string_view name) {
    // find() gives npos, the largest value, for a missing character, so min() picks the first
    // separator present. In "sale@A#2" the positions are 4 and 6 and "sale" remains; in plain
    // "sale" both are npos and substr() keeps the whole name.
    return std::string(name.substr(0, std::min(name.find('@'), name.find('#'))));
}

// Missing and blank text both mean no date limit; only text that was typed and cannot be read as a
// date throws.
std::optional<std::string> requireDateText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string typed = trimmed(*text);
    if (typed.empty()) return std::nullopt;
    if (auto date = normalizeDateText(std::string_view(typed))) return date;
    throw ValidationError(invalidDateMessage(typed));
}

// ---- NumberingSettingsService ----

NumberingSettingsService::NumberingSettingsService(SettingsStore& store, LedgerContext context)
    : store_(store), context_(std::move(context)) {}

DataGateway& NumberingSettingsService::gateway() {
    DataGateway* db = store_.gateway().get();
    return requireGateway(db);
}

// Called first by every writing method here, before any setting or row is touched; the reading
// methods do not call it.
void NumberingSettingsService::requireRight() const {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
}

bool NumberingSettingsService::perTerminal() const { return getFlagSetting(store_, kPerTerminalKey); }
bool NumberingSettingsService::perBranch() const { return getFlagSetting(store_, kPerBranchKey); }

std::vector<NumberingRow> NumberingSettingsService::numberingRows() {
    std::shared_ptr<DataGateway> db = store_.gateway();
    DocumentNumbering numbering = documentNumberingFor(db.get(), *store_.snapshot());
    std::map<std::string, Row> byName;
    for (Row& r : db->query("SELECT * FROM sequences ORDER BY name")) byName.emplace(r.text("name"), std::move(r));
    std::vector<NumberingRow> rows;
    for (const NumberingKind& k : numberingKinds()) {
        NumberingRow row;
        row.name = numbering.sequenceNameFor(k.kind);
        row.label = k.label;
        auto own = byName.find(row.name);
        row.used = own != byName.end();
        if (row.used) {
            row.prefix = own->second.text("prefix");
            row.next_no = own->second.integer("next_no");
        } else {
            // No row exists under this name yet. A separate counter is offered the prefix of the
            // kind's shared counter, then the default one if that is missing or blank; a shared
            // counter, whose name is the kind itself, is left without a prefix. Nothing is stored
            // until the row is saved.
            if (row.name != k.kind) {
                if (auto shared = byName.find(k.kind); shared != byName.end()) row.prefix = shared->second.text("prefix");
                if (row.prefix.empty()) row.prefix = numbering.defaultSequencePrefix(k.kind);
            }
            row.next_no = 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only the kind part of the name selects the documents, so numbers issued under the same prefix by
// another counter of that kind count as well.
std::int64_t NumberingSettingsService::highestUsedNumber(std::string_view sequenceName, std::string_view prefix) {
    DataGateway& db = gateway();
    const std::string p(prefix);
    std::int64_t highest = 0;
    // The prefix is compared as a leading substring: no pattern characters, no case folding, and what follows
    // it is the number.
    for (const NumberSource& source : numberSourcesFor(sequenceKindOf(sequenceName))) {
        // With prefix "A-" the document "A-105" passes the filter because its first 2 characters
        // match, and substr() from position 3 gives 105. "B-200" is filtered out. An empty prefix
        // matches every non-null number, and COALESCE turns no match into 0.
        const std::string sql = std::string("SELECT COALESCE(MAX(CAST(substr(") + source.column +
                                ", length(?) + 1) AS INTEGER)), 0) FROM " + source.table + " WHERE substr(" +
                                source.column + ", 1, length(?)) = ?" + source.condition;
        // One prefix for each of the three placeholders, in the order length, length, comparison;
        // the condition's own arguments must follow.
        Args args{p, p, p};
        args.insert(args.end(), source.args.begin(), source.args.end());
        highest = std::max(highest, queryInt(db, sql, args));
    }
    return highest;
}

std::string NumberingSettingsService::saveNumberingRow(const NumberingRow& row, const std::string& typedPrefix,
                                                       const std::string& typedNext) {
    requireRight();
    DataGateway& db = gateway();
    const std::string prefix = trimmed(typedPrefix);
    // Separate counters of one kind number the same sort of document, so blank prefixes would let
    // two of them hand out equal numbers. A name without a separator may keep a blank prefix.
    if (row.name.find_first_of("@#") != std::string::npos && prefix.empty()) {
        throw ValidationError("الترقيم المستقل يوجب بادئة تميّز هذا الفرع أو الجهاز — مثل «" +
                              deviceNumberPrefix(store_.deviceCode()) + "» أو «ك١-»");
    }
    // Text that is not a whole number counts as 1, which passes only while no number is used under
    // this prefix.
    const std::int64_t next = parseIntOrNull(trimmed(typedNext)).value_or(1);
    // The check and the write are one unit, so a document saved meanwhile is counted.
    db.transaction([&] {
        // The numbers this sequence will hand out carry the prefix being saved, so that is the prefix the
        // check looks under.
        const std::int64_t highest = highestUsedNumber(row.name, prefix);
        // With 105 as the highest, typing 105 is refused and 106 is accepted. With nothing used
        // the highest is 0, so 1 is the smallest number that passes.
        if (next <= highest) {
            throw ValidationError("الرقم " + std::to_string(next) + " مستعمل سلفاً — اختر رقماً أكبر من " +
                                  std::to_string(highest));
        }
        db.execute("INSERT INTO sequences (name, prefix, next_no) VALUES (?, ?, ?) ON CONFLICT(name) DO UPDATE SET "
                   "prefix = excluded.prefix, next_no = excluded.next_no",
                   {row.name, prefix, std::max<std::int64_t>(next, 1)});
    });
    return "ضُبط ترقيم " + row.label;
}

std::string NumberingSettingsService::setPerBranchNumbering(bool on) {
    requireRight();
    // Called only for its check: without a database it throws before the switch is saved.
    gateway();
    saveSetting(store_, kPerBranchKey, on ? "1" : "0");
    return on ? "صار لكل فرع تسلسله — بادئته رمزُه" : "عاد الترقيم مشتركاً بين الفروع";
}

std::string NumberingSettingsService::setPerTerminalNumbering(bool on) {
    requireRight();
    DataGateway& db = gateway();
    saveSetting(store_, kPerTerminalKey, on ? "1" : "0");
    // The counters are created ahead only when numbering becomes separate and the device has a
    // code. Switching off changes the setting alone and leaves the rows, so switching on again
    // finds the numbers where they stopped.
    if (on && !store_.deviceCode().empty()) {
        // A fresh numbering object reads the switch just saved.
        DocumentNumbering numbering = documentNumberingFor(&db, *store_.snapshot());
        std::vector<SqlStatement> statements;
        for (const NumberingKind& k : numberingKinds()) {
            // On a row that exists, next_no is untouched and a prefix already set is kept, so
            // running this again cannot restart a counter; only a blank prefix receives the
            // default.
            statements.emplace_back(
                "INSERT INTO sequences (name, prefix, next_no) VALUES (?, ?, 1) ON CONFLICT(name) DO UPDATE SET "
                "prefix = CASE WHEN sequences.prefix = '' THEN excluded.prefix ELSE sequences.prefix END",
                Args{numbering.sequenceNameFor(k.kind), numbering.defaultSequencePrefix(k.kind)});
        }
        db.batch(statements);
    }
    return on ? "صار لكل جهاز تسلسله — اضبط رقم هذا الجهاز وبادئته" : "عاد الترقيم مشتركاً بين الأجهزة";
}

std::int64_t NumberingSettingsService::countUnnumberedVouchers(const std::optional<std::string>& fromDate) {
    JournalService journals(&gateway(), context_);
    return static_cast<std::int64_t>(journals.listUnnumberedVoucherIds(fromDate).size());
}

std::string NumberingSettingsService::previewJournalNumber() {
    // The journal numbering that renumbering draws from, with this device's codes.
    return JournalService(&gateway(), context_).numbering().previewDocumentNumber("journal");
}

VoucherRenumbering NumberingSettingsService::renumberUnnumberedVouchers(const std::string& fromDate,
                                                                        std::optional<std::int64_t> userId) {
    requireRight();
    DataGateway& db = gateway();
    const std::optional<std::string> date = requireDateText(fromDate);
    JournalService journals(&db, context_);
    // Declared outside the transaction so the catch block still knows which numbers were taken.
    std::vector<std::string> drawn;
    VoucherRenumbering result;
    try {
        db.transaction([&] {
            const std::vector<std::int64_t> ids = journals.listUnnumberedVoucherIds(date);
            if (ids.empty()) return;
            std::vector<SqlStatement> updates;
            updates.reserve(ids.size());
            for (std::int64_t id : ids) {
                // Recorded before its UPDATE is prepared, so the numbers drawn can be given back,
                // and drawn.back() pairs this number with this voucher.
                drawn.push_back(journals.numbering().nextDocumentNumber("journal"));
                updates.emplace_back("UPDATE journals SET entry_no = ? WHERE id = ?", Args{drawn.back(), id});
            }
            db.batch(updates);
        });
    } catch (...) {
        // Numbers are given back newest first, undoing the draws in reverse: 41, 42, 43 return as
        // 43, 42, 41. A failure while giving one back is swallowed so the rest are still tried and
        // the error that stopped the run is the one rethrown.
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
            try {
                journals.numbering().giveBackDocumentNumber("journal", *it);
            } catch (...) {
            }
        }
        throw;
    }
    if (drawn.empty()) return result;
    result.count = static_cast<std::int64_t>(drawn.size());
    result.first = drawn.front();
    result.last = drawn.back();
    std::string details = std::to_string(result.count) + " — " + result.first + " … " + result.last;
    if (date) details += " (من " + *date + ")";
    (void)userId;  // the audit writer of the context records the signed-in user
    // Written after the transaction, so a failed run leaves no entry.
    context_.writeAudit("ترقيم قيود السندات السابقة", "journals", std::nullopt, details);
    return result;
}

// ---- dialogs ----

std::string NumberingEditorState::title() const {
    for (const NumberingKind& k : numberingKinds()) {
        if (k.kind == sequenceKindOf(row.name)) {
            // The journal counter's own title on its dialog, as documents call it.
            return "ترقيم " + (k.kind == "journal" ? std::string("قيد يومية") : k.label);
        }
    }
    return "ترقيم " + row.label;
}

std::string NumberingEditorState::usedText() const {
    if (highest == 0) return "لا مستندات محفوظة من هذا النوع بعد.";
    return "أعلى رقم مستعمل الآن: " + std::to_string(highest) + " — اختر رقماً أكبر منه حتى لا يتكرّر رقمان لمستندين.";
}

std::string RenumberDialogState::statusText() const {
    if (dateError) return *dateError;
    if (!count) return {};
    if (*count == 0) return "لا قيودَ سنداتٍ بلا رقمٍ منذ هذا التاريخ";
    return "سيُرقَّم " + std::to_string(*count) + " قيدَ سند — أوّلُها **" + firstNumber + "**";
}

// ---- screen ----

NumberingSettingsScreenState::NumberingSettingsScreenState(SettingsStore& store, LedgerContext context,
                                                           std::optional<std::int64_t> userId)
    : store_(store), service_(store, std::move(context)), userId_(userId) {}

void NumberingSettingsScreenState::loadNumberingRows() {
    perTerminal_ = service_.perTerminal();
    perBranch_ = service_.perBranch();
    unnumbered_ = service_.countUnnumberedVouchers();
    rows_ = service_.numberingRows();
    // Set last, so a first load that throws leaves the screen still marked as loading.
    loading_ = false;
}

// Takes over what loadNumberingRows() fills and nothing else; the toast and the user id stay this
// object's own.
void NumberingSettingsScreenState::showLoaded(const NumberingSettingsScreenState& other) {
    perTerminal_ = other.perTerminal_;
    perBranch_ = other.perBranch_;
    unnumbered_ = other.unnumbered_;
    rows_ = other.rows_;
    loading_ = other.loading_;
}

std::string NumberingSettingsScreenState::hintText() const {
    if (perTerminal_) {
        const std::string code = store_.deviceCode();
        return "الترقيم مستقل لكل جهاز: ما تراه هنا تسلسل هذا الجهاز (" + (code.empty() ? std::string("—") : code) +
               ") وحده. أعطِ كل نقطة بيع بادئةً تميّزها — «ك١-» و«ك٢-» مثلاً — فيُعرف من رقم الفاتورة أيّ جهاز "
               "أصدرها. واضبط ذلك على كل جهاز من شاشته.";
    }
    return "الترقيم مشترك بين كل الأجهزة: كاشير يأخذ 100 والآخر 101 بلا تعارض. والرقم يُعطى عند الحفظ لا عند فتح "
           "الشاشة، ففتحُ شاشة وإغلاقها لا يحرق رقماً.";
}

std::optional<std::string> NumberingSettingsScreenState::renumberButtonText() const {
    if (unnumbered_ <= 0) return std::nullopt;
    return "ترقيم قيود السندات السابقة (" + std::to_string(unnumbered_) + ")";
}

NumberingEditorState NumberingSettingsScreenState::editorFor(const NumberingRow& row) {
    NumberingEditorState editor;
    editor.row = row;
    // Looked up under the present prefix for display; saveNumberingRow() looks again under the
    // prefix typed, so the two can differ.
    editor.highest = service_.highestUsedNumber(row.name, row.prefix);
    editor.prefix = row.prefix;
    editor.nextText = std::to_string(row.next_no);
    return editor;
}

bool NumberingSettingsScreenState::saveEditor(const NumberingEditorState& editor) {
    toast_.reset();
    try {
        const std::string message = service_.saveNumberingRow(editor.row, editor.prefix, editor.nextText);
        loadNumberingRows();
        toast_ = CardToast{message, false};
        return true;
    } catch (const std::exception& e) {
        toast_ = CardToast{errorText(e), true};
        return false;
    }
}

void NumberingSettingsScreenState::setPerBranch(bool on) {
    toast_.reset();
    // Unlike in saveEditor(), an exception leaves this method, with the old toast already cleared.
    const std::string message = service_.setPerBranchNumbering(on);
    loadNumberingRows();
    toast_ = CardToast{message, false};
}

void NumberingSettingsScreenState::setPerTerminal(bool on) {
    toast_.reset();
    const std::string message = service_.setPerTerminalNumbering(on);
    // The switch changes the counter names, so the rows have to be read again.
    loadNumberingRows();
    toast_ = CardToast{message, false};
}

RenumberDialogState NumberingSettingsScreenState::renumberDialog() {
    RenumberDialogState dialog;
    dialog.firstNumber = service_.previewJournalNumber();
    recount(dialog);
    return dialog;
}

void NumberingSettingsScreenState::recount(RenumberDialogState& dialog) {
    // Both results are cleared first, so after a bad date no count from an earlier date remains.
    // Only ValidationError is turned into dialog text; other exceptions go to the caller. The
    // first number is not previewed again.
    dialog.count.reset();
    dialog.dateError.reset();
    std::optional<std::string> date;
    try {
        date = requireDateText(dialog.dateText);
    } catch (const ValidationError& e) {
        dialog.dateError = e.what();
        return;
    }
    dialog.count = service_.countUnnumberedVouchers(date);
}

bool NumberingSettingsScreenState::runRenumber(const RenumberDialogState& dialog) {
    toast_.reset();
    try {
        // The service reads the date text again and draws its own numbers; the dialog's count and
        // first number are for display only.
        const VoucherRenumbering done = service_.renumberUnnumberedVouchers(dialog.dateText, userId_);
        loadNumberingRows();
        toast_ = CardToast{"رُقّم " + std::to_string(done.count) + " قيدَ سند: من " + done.first + " إلى " + done.last,
                           false};
        return true;
    } catch (const std::exception& e) {
        toast_ = CardToast{errorText(e), true};
        return false;
    }
}

}  // namespace tesvar
