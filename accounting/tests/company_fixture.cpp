/*
 * Gives each test a real SQLite company file of its own and fills it with plain SQL inserts. The
 * constructor copies a ready-made template and opens the copy; the add functions then insert rows
 * and return their ids. Accounts are found by code through id(), so an account has to exist before
 * a child account or a partner names it. context() supplies the settings and permissions a service
 * needs, and dump() turns the file into text for comparison.
 */
#include "accounting/tests/company_fixture.h"
#include "ui/testing/background_work.h"

#include <filesystem>

#include "database/schema/schema.h"

namespace tesvar::testing {

namespace {
// Creating the whole schema takes most of a second; it is made once per test run with ensureSchema and
// every test starts from a copy of that file.
const std::string& templateFile() {
    // Declared before path, whose initialiser uses it, and static so that the folder outlasts the
    // tests that copy from it.
    static TempFolder folder;
    static const std::string path = [] {
        std::string p = folder.file("template.db");
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        // Closed before the path is returned, because a copy takes only what is in the file
        // itself, not what an open connection still holds.
        db.close();
        return p;
    }();
    return path;
}
}  // namespace

CompanyFile::CompanyFile() : path_(folder_.file("company.db")) {
    std::filesystem::copy_file(templateFile(), path_);
    db_ = std::make_unique<LocalDatabase>(path_);
    db_->open();
}

// A screen's job may still read the file through the contexts this fixture hands out.
CompanyFile::~CompanyFile() { finishBackgroundWork(); }

std::int64_t CompanyFile::addAccount(const std::string& code, const std::string& name, const std::string& parentCode,
                                     const std::string& category, int securityLevel) {
    Value parent;
    // Without a parent code the value stays null and the account is a root. An unknown code makes
    // id() throw before anything is inserted.
    if (!parentCode.empty()) parent = id(parentCode);
    // level is the length of the code, not the depth in the tree: 1311 gets 4, and 121001 directly
    // under 121 gets 6.
    return db_->execute(
        "INSERT INTO accounts (code, name, parent_id, level, category, security_level) VALUES (?, ?, ?, ?, ?, ?)",
        {code, name, parent, static_cast<std::int64_t>(code.size()), category, securityLevel});
}

std::int64_t CompanyFile::id(const std::string& code) {
    auto v = queryScalar(*db_, "SELECT id FROM accounts WHERE code = ?", {code});
    if (!v) throw std::runtime_error("no account " + code);
    return v->intValue();
}

// Parents come before their children, since addAccount looks each parent up at once. The category
// is not inherited, so accounts outside the assets pass their own.
void CompanyFile::addStandardChart() {
    addAccount("1", "الأصول");
    addAccount("12", "الذمم والمخزون", "1");
    addAccount("121", "العملاء", "12");
    addAccount("123", "المخزون", "12");
    addAccount("1232", "مخزون البضاعة", "123");
    addAccount("124", "ضريبة المدخلات", "12");
    addAccount("13", "النقدية", "1");
    addAccount("131", "الصناديق", "13");
    addAccount("1311", "الصندوق", "131");
    addAccount("1312", "صندوق الفرع", "131");
    addAccount("132", "المصارف", "13");
    addAccount("1321", "المصرف", "132");
    addAccount("2", "الخصوم", "", "liability");
    addAccount("22", "الدائنون", "2", "liability");
    addAccount("221", "الموردون", "22", "liability");
    addAccount("224", "ضريبة المخرجات", "22", "liability");
    addAccount("226", "الضريبة الانتقائية", "22", "liability");
    addAccount("4", "الإيرادات", "", "revenue");
    addAccount("41", "المبيعات", "4", "revenue");
    addAccount("411", "مبيعات البضاعة", "41", "revenue");
    addAccount("42", "مردودات المبيعات", "4", "revenue");
    addAccount("44", "إيرادات أخرى", "4", "revenue");
    addAccount("5", "المصاريف", "", "expense");
    addAccount("508", "حسم ممنوح", "5", "expense");
    addAccount("6", "المشتريات", "", "trading");
    addAccount("61", "مشتريات البضاعة", "6", "trading");
    addAccount("62", "مردودات المشتريات", "6", "trading");
    addAccount("63", "مصاريف الشراء", "6", "trading");
    addAccount("7", "التكاليف", "", "expense");
    addAccount("73", "تكلفة البضاعة المباعة", "7", "expense");
}

std::int64_t CompanyFile::addPartner(const std::string& code, const std::string& kind, std::optional<std::string> accountCode) {
    Value account;
    if (accountCode) account = id(*accountCode);
    return db_->execute("INSERT INTO partners (code, name, kind, account_id) VALUES (?, ?, ?, ?)",
                        {code, "جهة " + code, kind, account});
}

std::int64_t CompanyFile::addCreditInvoice(const CreditInvoice& in) {
    const std::int64_t invoiceId = db_->execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, net_total, paid_amount, is_posted, status, "
        "buyer_name, source_doc_id) VALUES (?, ?, ?, ?, ?, ?, 1, 'open', ?, ?)",
        {in.docNo, in.kind, in.date, in.partnerId, in.net, in.paid,
         in.buyerName.empty() ? Value() : Value(in.buyerName), in.sourceId ? Value(*in.sourceId) : Value()});
    const Rows account = db_->query("SELECT account_id FROM partners WHERE id = ?", {in.partnerId});
    // The part left on credit: net 100 with 30 paid leaves 70, booked as a debit for a sale and as
    // a credit for a purchase.
    const double owed = in.net - in.paid;
    // A fully paid invoice, or a partner without an account, gets no journal, and the invoice's
    // journal_id is not set.
    if (account.empty() || account.front()["account_id"].isNull() || owed == 0) return invoiceId;
    const bool debit = in.kind == "sale" || in.kind == "purchase_return";
    // The header shows owed on both sides, but only the partner's line is inserted, so a test
    // cannot expect the lines of this journal to balance.
    const std::int64_t journalId = db_->execute(
        "INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto, total_debit, total_credit) "
        "VALUES (?, ?, ?, ?, 1, ?, ?)",
        {in.docNo, in.date, in.kind, invoiceId, owed, owed});
    // Journal and invoice point at each other. The journal needs the invoice's id as source_id, so
    // the link back can be filled in only afterwards.
    db_->execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {journalId, invoiceId});
    db_->execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) VALUES (?, 1, ?, ?, ?)",
                 {journalId, account.front()["account_id"], debit ? owed : 0.0, debit ? 0.0 : owed});
    return invoiceId;
}

std::int64_t CompanyFile::addItem(const std::string& code, const std::string& type) {
    return db_->execute("INSERT INTO items (code, name, item_type) VALUES (?, ?, ?)", {code, "صنف " + code, type});
}

void CompanyFile::setSetting(const std::string& key, const std::string& value) {
    db_->execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
}

// Settings come only from the argument; rows written with setSetting() are not read here, so a
// test that needs both must give both.
LedgerContext CompanyFile::context(std::map<std::string, std::string> settings) const {
    LedgerContext c;
    c.settings = std::make_shared<LedgerSettings>(settings.begin(), settings.end());
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

std::string CompanyFile::dump() {
    std::string out;
    for (const auto& t : db_->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        std::string table = t.text("name");
        out += "== " + table + "\n";
        // Table names come from the file's own catalogue, checked against the identifier pattern.
        bool safe = !table.empty();
        for (char c : table) safe = safe && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!safe) continue;
        for (const auto& r : db_->query("SELECT * FROM " + table)) {
            for (std::size_t i = 0; i < r.size(); ++i) out += r[i].toText() + "|";
            out += "\n";
        }
    }
    // The sqlite_ filter above leaves this table out, so it is added here: an AUTOINCREMENT
    // counter that moved shows up even when no row remained.
    for (const auto& r : db_->query("SELECT name, seq FROM sqlite_sequence ORDER BY name")) out += r.text("name") + "=" + r.text("seq") + "\n";
    return out;
}

}  // namespace tesvar::testing
