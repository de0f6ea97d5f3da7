// Renders the migration wizard's four steps, its result page and the integrity check with findings,
// offscreen, in Arabic and in English, into PNG files:
//   QT_QPA_PLATFORM=offscreen migration-screens-shot <folder>
#include <QApplication>
#include <QDir>
#include <QFont>

#include "accounting/migration/screens/migration_screens.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"

using namespace tesvar;

namespace {

// The literal ids in the later inserts count on empty tables: accounts 2 and 3 are the second and
// third rows inserted here ('11' and '3'), item 1 is 'A' and warehouse 1 is 'W1'. Changing the
// order of these inserts, or of the rows in them, moves the stock and the journal onto other
// records.
void makeCompany(LocalDatabase& db, bool withData) {
    db.open();
    ensureSchema(db);
    if (!withData) return;
    db.execute("INSERT INTO accounts (code, name) VALUES ('1', 'الأصول'), ('11', 'النقدية'), ('3', 'حقوق الملكية')");
    db.execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'المستودع الرئيسي')");
    db.execute("INSERT INTO items (code, name) VALUES ('A', 'قلم حبر'), ('B', 'دفتر')");
    // The run tests expect a row with an empty code to be left out with a note, so this item gives
    // the run something to report.
    db.execute("INSERT INTO items (code, name) VALUES ('', 'مادة بلا رمز')");
    db.execute("INSERT INTO partners (code, name) VALUES ('C1', 'مؤسسة النور')");
    db.execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('1', '2025-12-31', 'manual')");
    db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, 2, 1500, 0), (1, 3, 0, 1500)");
    db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (1, 1, 12, 2.5)");
    db.execute("INSERT INTO users (username, password_hash, full_name) VALUES ('sara', 'x', 'سارة')");
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, created_at) VALUES ('15', 'sale', '2026-02-01', 10, 's15')");
}

// The widget must be shown and its pending events handled before the grab, so that the picture has
// the layout of the new size.
void save(QWidget& w, const QString& folder, const QString& name) {
    w.resize(720, 560);
    w.show();
    QApplication::processEvents();
    w.grab().save(folder + "/" + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    // Set before any widget is built, so that the pages of both languages are drawn in it.
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        const bool en = std::string(language) == "en";
        QApplication::setLayoutDirection(en ? Qt::LeftToRight : Qt::RightToLeft);
        const QString suffix = en ? "-en" : "-ar";
        // Declared ahead of the databases and so destroyed after them. Each language gets a folder
        // of its own and therefore starts from a target that no run has touched.
        testing::TempFolder folder;
        LocalDatabase target(folder.file("company.db"));
        LocalDatabase source(folder.file("older-company.db"), {.separateConnection = true});
        makeCompany(target, false);
        makeCompany(source, true);
        source.close();
        // The deleter does nothing because target lives on the stack. The page and the check share
        // this pointer without owning the database, and being declared later they are destroyed
        // before it.
        std::shared_ptr<DataGateway> gateway(&target, [](DataGateway*) {});
        const std::vector<DatabaseProfile> profiles = {
            {.mode = DbMode::local, .path = folder.file("company.db"), .title = en ? "Current company" : "الشركة الحالية"},
            {.mode = DbMode::local, .path = folder.file("older-company.db"), .title = en ? "Older company" : "الشركة القديمة"},
            {.mode = DbMode::remote, .baseUrl = "https://data.example.sa", .company = "acme", .title = en ? "Head office" : "المركز الرئيسي"}};
        MigrationWizardPage page(
            {.loadProfiles = [&] { return profiles; },
             .currentProfile = [&] { return std::optional<DatabaseProfile>(profiles.front()); },
             .gateway = [&] { return gateway; },
             .fiscalYear = [] { return std::optional<int>(2026); },
             .mayMigrate = [] { return true; }},
            false);
        save(page, out, "migration-step1" + suffix);
        page.state().chooseSource(folder.file("older-company.db"));
        page.state().setGroup("invoices", true);
        page.state().setBalances(true);
        page.refresh();
        save(page, out, "migration-step2" + suffix);
        page.state().next();
        page.refresh();
        save(page, out, "migration-step3" + suffix);
        // The job is executed further down, on this same thread, so no run is under way while step
        // 4 is pictured. That is why the section name is set by hand.
        auto job = page.state().beginRun();
        page.state().setSection("المستندات");
        page.refresh();
        save(page, out, "migration-step4" + suffix);
        page.state().finishRun(executeMigrationRun(*job, {}));
        page.refresh();
        save(page, out, "migration-result" + suffix);

        // Damage for the check to find: a stock row without its moves, an unbalanced entry, a repeated number.
        target.execute("UPDATE stock SET qty = qty + 3");
        target.execute("INSERT INTO journals (doc_no, doc_date, description) VALUES ('77', '2026-03-01', 'قيد يدوي')");
        // last_insert_rowid() is the id of journal '77' from the statement just above, so no other
        // insert may come between the two. The line has a debit of 40 and no credit, which makes
        // the entry unbalanced.
        target.execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (last_insert_rowid(), 1, 40)");
        target.execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('100', 'sale', '2026-03-02'), ('100', 'sale', '2026-03-03')");
        IntegrityCheckScreen check({.gateway = [&] { return gateway; }});
        save(check, out, "migration-integrity-empty" + suffix);
        check.state().run();
        check.refresh();
        // save() would set the size back to 720 by 560, so the larger picture with the findings is
        // grabbed directly.
        check.resize(900, 700);
        QApplication::processEvents();
        check.grab().save(out + "/migration-integrity" + suffix + ".png");
        target.close();
    }
    return 0;
}
