// Renders the accounts tree, the account card and the journal entry editor over a small sample chart,
// offscreen, into PNG files:
//   QT_QPA_PLATFORM=offscreen ledger-screens-shot <folder>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTimer>
#include <cstdio>

#include "accounting/screens/account_card_dialog.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/journal_entry_screen.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"

using namespace tesvar;

// Fills a throwaway database, then sets up each screen's state directly, shows it, lets Qt handle
// the pending events and grabs the widget. The accounts must exist before the screens that look
// them up.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Direction, font and language are set before the first widget is built, so all the pictures
    // share them.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    setUiLanguage("ar");
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    // Declared before the database on purpose: locals are destroyed in reverse order, so the
    // database object goes before the folder holding its file.
    testing::TempFolder folder;
    LocalDatabase db(folder.file("shot.db"));
    db.open();
    ensureSchema(db);
    // Adds one account and returns the result of the insert, used below as the account id. The
    // parent is found by its code, so parents must be added first; an empty code leaves the parent
    // unset. The level is the length of the code: "1311" gives 4.
    auto add = [&](const char* code, const char* name, const char* parent, const char* category, const char* type = "normal") {
        Value p;
        if (*parent) p = queryInt(db, "SELECT id FROM accounts WHERE code = ?", {parent});
        return db.execute("INSERT INTO accounts (code, name, parent_id, level, category, acc_type) VALUES (?, ?, ?, ?, ?, ?)",
                          {code, name, p, static_cast<std::int64_t>(std::string(code).size()), category, type});
    };
    add("1", "الأصول", "", "asset");
    add("13", "النقدية", "1", "asset");
    add("131", "الصناديق", "13", "asset");
    auto box = add("1311", "الصندوق الرئيسي", "131", "asset");
    add("132", "البنوك", "13", "asset");
    add("1321", "مصرف الراجحي", "132", "asset");
    add("2", "الخصوم", "", "liability");
    add("221", "الموردون", "2", "liability");
    add("4", "الإيرادات", "", "revenue");
    auto sales = add("411", "المبيعات", "4", "revenue");
    add("9", "الحسابات الختامية", "", "closing", "final");
    db.execute("INSERT INTO journals (id, doc_no, doc_date) VALUES (1, '1', '2025-01-01')");
    // The two lines balance at 1150: a debit on the cash box and a credit on sales.
    db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, 1150, 0)", {box});
    db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, 0, 1150)", {sales});
    db.execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة العامة')");

    LedgerContext context;
    context.hasPermission = [](std::string_view) { return true; };
    AccountsTreeScreen screen(&db, context, false);
    screen.treeView().expandAll();
    screen.state().selectAccountInTree(*AccountService(&db, context).findAccountById(box));
    screen.refresh();
    screen.resize(1100, 640);
    screen.show();
    // Pending layout and paint events must be handled before the grab, or the picture could miss
    // them.
    QApplication::processEvents();
    bool ok = screen.grab().save(out + QStringLiteral("/accounts_tree_ar.png"));

    // Relies on the selection made in the tree above; without it the dereference would have no
    // account to read.
    AccountCardState card(&db, context, *screen.state().selected());
    card.load();
    AccountCardDialog dialog(std::move(card));
    dialog.show();
    QApplication::processEvents();
    // The save stands left of the && so that it still runs after an earlier failure; ok remembers
    // whether every picture so far was written.
    ok = dialog.grab().save(out + QStringLiteral("/account_card_ar.png")) && ok;
    dialog.showTab(1);
    QApplication::processEvents();
    ok = dialog.grab().save(out + QStringLiteral("/account_card_budget_ar.png")) && ok;

    // The journal entry editor with a journal being typed, and the opening-balances entry.
    add("21", "حقوق الملكية", "2", "equity");
    // These equity accounts are added after the tree was drawn, so they do not appear in its
    // picture.
    add("213", "الأرصدة الافتتاحية", "21", "equity");
    AccountService accounts(&db, context);
    JournalEntryScreen journal(&db, context, {.sourceType = "manual"});
    const std::pair<const char*, double> typed[] = {{"1311", 1150}, {"411", -1000}, {"1321", 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        journal.state().setLineAccount(i, *accounts.findAccountByCode(typed[i].first));
        // Only the sign of the table value is used, to choose the side; the text is fixed. The
        // first line gets a debit of 1,150.00 and the second a credit of 1,000.00, so the typed
        // journal differs by 150.
        if (typed[i].second > 0) journal.state().setLineDebitText(i, "1,150.00");
        else journal.state().setLineCreditText(i, "1,000.00");
    }
    journal.state().setLineNote(0, "تحصيل نقدي");
    journal.state().noteText = "قيد تسوية المبيعات";
    journal.refresh();
    journal.resize(1200, 640);
    journal.show();
    QApplication::processEvents();
    ok = journal.grab().save(out + QStringLiteral("/journal_entry_ar.png")) && ok;

    JournalEntryScreen opening(&db, context, {.sourceType = "opening"});
    opening.state().setLineAccount(0, *accounts.findAccountByCode("1311"));
    opening.state().setLineDebitText(0, "1000");
    opening.state().setLineAccount(1, *accounts.findAccountByCode("1321"));
    opening.state().setLineDebitText(1, "500");
    // Until this call the entry has only debits, 1000 and 500, which leaves 1500 without a credit.
    opening.state().balanceOpeningJournal();
    opening.refresh();
    opening.resize(1200, 640);
    opening.show();
    QApplication::processEvents();
    ok = opening.grab().save(out + QStringLiteral("/opening_balances_ar.png")) && ok;
    std::printf("%s\n", ok ? "saved" : "failed");
    // The exit code is 0 only if all five pictures were saved, so a script can rely on it.
    return ok ? 0 : 1;
}
