// The integrity check and the migration wizard as plain state, over real company files.

#include "accounting/migration/integrity_check.h"
#include "accounting/migration/migration_wizard_state.h"
#include "accounting/migration/tests/migration_fixture.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Tests the integrity check and the migration wizard through their state objects, without a screen
// but over real company files. Fixture writes stock and journals that agree or disagree and runs
// the check on them. Wizard connects a MigrationWizardState to a target and a source file through
// callbacks that a test can steer. Its steps run in order: chooseSource leads to step 1, next to
// step 2, and beginRun to step 3 with a job; the job is executed outside the state, and finishRun
// or failRun brings the outcome back.
struct Fixture {
    CompanyFile file;
    std::int64_t item, warehouse;
    Fixture() {
        item = file.addItem("A");
        warehouse = file.db().execute("INSERT INTO warehouses (code, name) VALUES ('W', 'الرئيسي')");
    }
    // Writes one stock row and one movement per entry, independently of each other, so a test can
    // make them disagree. An itemId of 0 means the fixture's own item.
    void stock(double qty, const std::vector<double>& moves, std::int64_t itemId = 0) {
        const std::int64_t i = itemId ? itemId : item;
        file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, ?, ?)", {i, warehouse, qty});
        // The sign picks the column: 7 becomes qty_in 7, and -2 becomes qty_out 2. The other
        // column gets 0, so both hold amounts that are not negative.
        for (double m : moves)
            file.db().execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out) VALUES "
                              "('x', 0, '2026-01-01', ?, ?, ?, ?)",
                              {i, warehouse, m > 0 ? m : 0.0, m < 0 ? -m : 0.0});
    }
    // Writes a debit line and a credit line with amounts of the caller's choice. With lines set to
    // false only the header is written, which gives a journal with no lines at all.
    void journal(double debit, double credit, bool lines = true) {
        const std::int64_t j = file.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('J', '2026-01-01')");
        if (!lines) return;
        file.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (?, 1, ?)", {j, debit});
        file.db().execute("INSERT INTO journal_lines (journal_id, account_id, credit) VALUES (?, 2, ?)", {j, credit});
    }
    IntegrityFindings check() { return runIntegrityQueries(file.db()); }
};

// Each case states a small difference and whether it should be listed, so the tolerances of the
// check are pinned from both sides.
TEST(IntegrityCheck, EachCheckListsOnlyRealDamage) {
    struct StockCase {
        double qty;
        std::vector<double> moves;
        bool listed;
    };
    // 7 - 2 = 5 matches. A difference of 0.0002 is listed and one of 0.00005 is not, so the
    // tolerance lies between them. Stock of 3 with no movements is a difference, while 0 with none
    // is not.
    for (const StockCase& c : std::vector<StockCase>{{5, {7, -2}, false}, {5.0002, {5}, true}, {5.00005, {5}, false}, {3, {}, true}, {0, {}, false}}) {
        // A new file for each case, so the expected size is 0 or 1 and earlier cases add nothing.
        Fixture f;
        f.stock(c.qty, c.moves);
        EXPECT_EQ(f.check().stockDifferences.size(), c.listed ? 1u : 0u) << c.qty;
    }
    struct JournalCase {
        double debit, credit;
        bool lines, listed;
    };
    // A gap of 0.04 passes and one of 0.1 is listed. A journal without lines has nothing out of
    // balance and is not listed.
    for (const JournalCase& c : std::vector<JournalCase>{{100, 99.96, true, false}, {100, 99.9, true, true}, {0, 0, false, false}}) {
        Fixture f;
        f.journal(c.debit, c.credit, c.lines);
        EXPECT_EQ(f.check().unbalancedJournals.size(), c.listed ? 1u : 0u) << c.credit;
    }
    Fixture f;
    // Each row gets its date put in before the closing bracket: ('100', 'sale') becomes ('100',
    // 'sale', '2026-01-02').
    for (const char* row : {"('100', 'sale')", "('100', 'sale')", "('100', 'purchase')", "('', 'sale')", "('', 'sale')"})
        f.file.db().execute(std::string("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ") +
                            std::string(row).insert(std::string(row).size() - 1, ", '2026-01-02'"));
    const Rows d = f.check().duplicateNumbers;
    // Only the two sales numbered 100 are a duplicate. The purchase has the same number under
    // another kind, and the two empty numbers don't count as numbers. ASSERT, because front() on
    // an empty list is undefined.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.front().text("kind"), "sale");
    EXPECT_EQ(d.front()["n"], Value(2));
    EXPECT_EQ(d.front().text("dates"), "2026-01-02 · 2026-01-02");
    // Adds 400 numbers, N1000 to N1399, each used twice. The single transaction spares a commit
    // for each of the 800 inserts.
    f.file.db().transaction([&] {
        for (int i = 0; i < 400; ++i)
            for (int k = 0; k < 2; ++k)
                f.file.db().execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES (?, 'stock_in', '2026-01-01')", {"N" + std::to_string(1000 + i)});
    });
    // There are now 401 duplicates, counting the sale from before, but the list stops at 300.
    EXPECT_EQ(f.check().duplicateNumbers.size(), 300u);
}

TEST(IntegrityCheck, TheScreenStateKeepsItsListsWhenAQueryFailsAndPrintsCounts) {
    Fixture f;
    f.stock(3, {});
    // The deleter does nothing because the fixture owns the database. An ordinary shared_ptr would
    // delete an object that is a member of f.
    auto gateway = std::shared_ptr<DataGateway>(&f.file.db(), [](DataGateway*) {});
    IntegrityCheckState state({.gateway = [&] { return gateway; }, .today = [] { return std::string("2026-12-16"); }});
    EXPECT_FALSE(state.hasRun());
    // Printing before the first run must work too, and gives zeros and no rows.
    const ReportPrintout empty = state.printout();
    EXPECT_EQ(empty.note, "لا قيود غير متوازنة.");
    EXPECT_EQ(empty.facts.front(), (std::pair<std::string, std::string>{"فروق أرصدة المخزون", "0"}));
    EXPECT_TRUE(empty.rows.empty());

    // The stock of 3 has no movements behind it, so this first run finds exactly one difference.
    state.run();
    EXPECT_TRUE(state.hasRun());
    ASSERT_EQ(state.stockCells().size(), 1u);
    EXPECT_EQ(state.stockCells().front()[4], "3");

    // A failing query: the error reaches the caller (the screen shows it as an error toast), the lists stay.
    f.file.db().execute("ALTER TABLE stock_moves RENAME TO stock_moves_gone");
    EXPECT_THROW(state.run(), DbException);
    // The lists must not be cleared before the new results are in, or a failed run would leave the
    // screen empty.
    EXPECT_EQ(state.stockCells().size(), 1u);
    f.file.db().execute("ALTER TABLE stock_moves_gone RENAME TO stock_moves");

    f.journal(10, 1);
    f.journal(10, 2);
    // Removing the stock row removes the only difference, so the next run must empty the stock
    // list while it finds the two new unbalanced journals.
    f.file.db().execute("DELETE FROM stock");
    state.run();
    EXPECT_TRUE(state.stockCells().empty()) << "a second run replaces the first";
    EXPECT_EQ(state.printout().note, "2 قيداً غير متوازن — راجعها في الشاشة.");

    // The callback returns a null gateway, which run() has to report as an error with its own
    // message instead of using it.
    IntegrityCheckState none({.gateway = [] { return std::shared_ptr<DataGateway>(); }});
    try {
        none.run();
        ADD_FAILURE();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
}

// The callbacks of the state capture `this`, so a Wizard must stay where it was built; a copy or a
// move would leave them pointing at the old object. The state is declared last, so the files and
// the gateway exist before it and outlive it.
struct Wizard {
    CompanyFile target;
    CompanyFile source;
    // Read each time the state asks for the right, so a test can take it away halfway through the
    // steps.
    bool may = true;
    // Points at the target's database without owning it, hence the empty deleter.
    std::shared_ptr<DataGateway> gateway{&target.db(), [](DataGateway*) {}};
    MigrationWizardState state;
    // A year of nullopt stands for a company without a fiscal year, and newDatabase selects the
    // wizard's mode for a new company.
    explicit Wizard(bool newDatabase = false, std::optional<int> year = 2026)
        : state(
              {.loadProfiles =
                   [this] {
                       return std::vector<DatabaseProfile>{{.mode = DbMode::local, .path = target.path(), .title = "الحالية"},
                                                           {.mode = DbMode::remote, .baseUrl = "https://srv", .company = "c"}};
                   },
               .currentProfile = [this] { return std::optional<DatabaseProfile>(DatabaseProfile{.mode = DbMode::local, .path = target.path()}); },
               .gateway = [this] { return gateway; },
               .fiscalYear = [year] { return year; },
               .today = [] { return std::string("2026-12-16"); },
               .mayMigrate = [this] { return may; }},
              newDatabase) {
        // One item in the source gives the counts and the result something to show. The file is
        // then closed, because the wizard opens it by its path.
        source.addItem("A");
        source.db().close();
    }
};

TEST(MigrationWizard, TheOpenFileIsRefusedAndAnotherSourceMovesOn) {
    Wizard w;
    w.state.loadProfiles();
    // The size is asserted because the next line indexes the second profile.
    ASSERT_EQ(w.state.profiles().size(), 2u);
    EXPECT_FALSE(w.state.canChooseProfile(w.state.profiles()[1])) << "a data-server profile";
    // Choosing the open file sets an error and leaves the wizard at step 0, with no way forward.
    w.state.chooseSource(w.target.path());
    EXPECT_EQ(w.state.error(), "هذا هو الملف المفتوح الآن — اختر قاعدة أخرى للسحب منها");
    EXPECT_EQ(w.state.step(), 0);
    EXPECT_FALSE(w.state.canGoNext());
    // A usable source clears the earlier error, counts its rows and moves on to step 1 by itself.
    w.state.chooseSource(w.source.path());
    EXPECT_TRUE(w.state.error().empty());
    EXPECT_EQ(w.state.step(), 1);
    EXPECT_EQ(w.state.count("items"), 1);
    EXPECT_EQ(w.state.sourceCard(), "1 مادة · 0 جهة · 0 حساباً");
    // A failed choice reports its error but doesn't replace the source already chosen, so the
    // wizard can carry on with that one.
    w.state.chooseSource(w.source.path() + ".missing");
    EXPECT_EQ(w.state.error(), std::string(kMigrationSourceMissing) + w.source.path() + ".missing");
    EXPECT_EQ(w.state.sourcePath(), w.source.path()) << "the earlier choice stays";
}

TEST(MigrationWizard, OptionsFollowTheRulesOfTheSteps) {
    Wizard w;
    // The opening date defaults to the first day of the fiscal year, 2026 giving 2026-01-01.
    // Without a year it is today's date, as the next wizard shows.
    EXPECT_EQ(w.state.options().openingDate, "2026-01-01");
    Wizard noYear(false, std::nullopt);
    EXPECT_EQ(noYear.state.options().openingDate, "2026-12-16");
    w.state.chooseSource(w.source.path());
    EXPECT_TRUE(w.state.doublingWarning().empty());
    // Copying documents and also carrying balances could count the same amounts twice, so choosing
    // the first group switches balances off.
    w.state.setGroup("journals", true);
    EXPECT_FALSE(w.state.options().balances) << "the first group switches balances off";
    // The user may switch them back on, and the state then answers with a warning instead of
    // refusing.
    w.state.setBalances(true);
    EXPECT_FALSE(w.state.doublingWarning().empty());
    // A second group must not undo that choice, so balances stay on.
    w.state.setGroup("invoices", true);
    EXPECT_TRUE(w.state.options().balances) << "only the first group does";
    // Switching items off removes the stock option from the list, since stock refers to items.
    w.state.setItems(false);
    for (const auto& o : w.state.pullOptions()) EXPECT_NE(o.key, "stock") << "stock hides without items";
    w.state.next();
    EXPECT_EQ(w.state.step(), 2);
    EXPECT_EQ(w.state.planLines(), (std::vector<std::string>{"• العملاء والموردون (0)", "• شجرة الحسابات (0)",
                                                               "• الأرصدة الافتتاحية بتاريخ \u20662026-01-01\u2069",
                                                               "• القيود (0)", "• الفواتير — المبيعات والمشتريات ومرتجعاتها (0)"}));
    w.state.back();
    EXPECT_EQ(w.state.step(), 1);
}

TEST(MigrationWizard, ARunReTestsTheRightAndTheDatesThenShowsItsResult) {
    Wizard w;
    w.state.chooseSource(w.source.path());
    w.state.next();
    // The right is withdrawn after the wizard has reached step 2, so only a test made in beginRun
    // itself can notice it. The wizard then stays on that step with the error.
    w.may = false;
    EXPECT_FALSE(w.state.beginRun());
    EXPECT_EQ(w.state.error(), kNoMigrateRight);
    EXPECT_EQ(w.state.step(), 2);
    w.may = true;
    // Well formed but not a real day, so checking the shape of the text is not enough.
    w.state.setOpeningDate("2026-02-30");
    EXPECT_FALSE(w.state.beginRun());
    EXPECT_EQ(w.state.error(), invalidDateMessage("2026-02-30"));
    w.state.setOpeningDate("2026-01-01");
    auto job = w.state.beginRun();
    // A null job means the run was refused, and it is dereferenced further down.
    ASSERT_TRUE(job);
    EXPECT_TRUE(w.state.busy());
    EXPECT_EQ(w.state.step(), 3);
    // The first section is shown as soon as the run begins, before the job has done any work.
    EXPECT_EQ(w.state.progressText(), "جارٍ ترحيل: الحسابات");
    // While a run is in progress the wizard can't be closed.
    EXPECT_FALSE(w.state.canClose());
    // The job runs apart from the state, and the state learns of the outcome only through
    // finishRun, which also supplies the headline and the rows below.
    w.state.finishRun(executeMigrationRun(*job, {}));
    EXPECT_EQ(w.state.resultHeadline(), "تمّ الترحيل");
    // The single item of the source is the one product reported.
    EXPECT_EQ(w.state.resultRows().front(), (std::pair<std::string, std::string>{"المنتجات", "1"}));
    EXPECT_EQ(w.state.resultLines().back(), "راجع دفتر اليومية وميزان المراجعة قبل بدء العمل على الملف.");
    EXPECT_TRUE(w.state.closedWithHeader());
    const ReportPrintout p = w.state.resultPrintout();
    EXPECT_FALSE(p.rows.empty());

    // The new company of the first-run wizard runs before anyone has signed in.
    Wizard first(true);
    first.may = false;
    first.state.chooseSource(first.source.path());
    first.state.next();
    EXPECT_TRUE(first.state.beginRun());
}

TEST(MigrationWizard, ARunThatDidNotAddUpShowsItsReportAndNeverSaysDone) {
    Wizard w;
    w.state.chooseSource(w.source.path());
    w.state.next();
    // Only puts the state into a running condition. The job is dropped, and the report below is
    // made by hand to reach a result that doesn't add up.
    ASSERT_TRUE(w.state.beginRun());
    MigrationResult report;
    // Three in the source and two copied, with none found or left out, leaves one row unaccounted
    // for.
    report.report.tallies.push_back({.label = "المستودعات", .source = 3, .copied = 2});
    report.report.mismatches.push_back("المستودعات: في المصدر 3 ونُقل 2 ووُجد 0 وتُرك 0");
    w.state.failRun(std::string(kMigrationDoesNotAddUp), report);
    EXPECT_FALSE(w.state.busy());
    // An empty headline keeps the word for success off the screen, and closedWithHeader stays
    // false for the same reason. The wizard can be closed again because the run is over.
    EXPECT_TRUE(w.state.resultHeadline().empty());
    EXPECT_FALSE(w.state.closedWithHeader());
    EXPECT_TRUE(w.state.canClose());
    EXPECT_EQ(w.state.error(), kMigrationDoesNotAddUp);
    const auto lines = w.state.resultLines();
    // The mismatch appears among the result lines with a mark in front, so the user sees which
    // section failed.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "✖ المستودعات: في المصدر 3 ونُقل 2 ووُجد 0 وتُرك 0"), lines.end());
    const ReportPrintout p = w.state.resultPrintout();
    // One printed row per tally, and the note carries the failure message, so a printout can't
    // pass for a finished migration.
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.note, kMigrationDoesNotAddUp);
}

// Collects the texts of both screens, partly from the state itself and partly written out here,
// and asks for an English form of each. A source is chosen first because the source card is among
// them.
TEST(MigrationWizard, EveryFixedTextHasItsEnglishForm) {
    Wizard w;
    w.state.chooseSource(w.source.path());
    std::vector<std::string> texts = {MigrationWizardState::sourceIntro(), MigrationWizardState::serverTag(),
                                      MigrationWizardState::browseLabel(), MigrationWizardState::pickerGroup(),
                                      MigrationWizardState::matchingNote(), MigrationWizardState::progressWarning(),
                                      w.state.title(), w.state.sourceCard(), w.state.balancesNote(), w.state.pendingNote().empty() ? "خادم" : ""};
    for (const auto& s : MigrationWizardState::stepNames()) texts.push_back(s);
    for (const auto& o : w.state.pullOptions()) texts.push_back(o.label);
    // Each group is switched on while its label is collected, which prepares the warning read
    // after the loop.
    for (const auto& k : MigrationWizardState::groupKeys()) {
        texts.push_back(MigrationWizardState::documentKindLabel(k));
        w.state.setGroup(k, true);
    }
    // Needed after the loop: the first group switched balances off, and with them off there would
    // be no doubling warning to collect.
    w.state.setBalances(true);
    texts.push_back(w.state.doublingWarning());
    texts.push_back(w.state.datesNote());
    for (const char* part : {"المنتجات", "العملاء والموردون", "شجرة الحسابات", "الأرصدة الافتتاحية بتاريخ 2026-01-01", "أرصدة المخزون",
                             "مادة", "جهة", "حساباً", "القيد الافتتاحي", "مدين", "دائن", "جارٍ ترحيل"})
        texts.push_back(part);
    // Titles, success lines and column heads come from the sections themselves, so a section added
    // later is covered without a change here.
    for (const auto& s : IntegrityCheckState::sections()) {
        texts.push_back(s.title);
        texts.push_back(s.successLine);
        for (const auto& c : s.columns) texts.push_back(c);
    }
    // Messages built at run time are written out with example numbers, names and codes, so the
    // translation has to recognise the sentence around the changing part and not just a fixed
    // string.
    for (const std::string& t : {IntegrityCheckState::title(), IntegrityCheckState::emptyText(), IntegrityCheckState::runLabel(),
                                 std::string(kNoMigrateRight), std::string(kMigrationSourceDamaged), std::string(kMigrationIntoItself),
                                 std::string(kMigrationDoesNotAddUp), std::string(kMigrationPendingOther),
                                 std::string("القيد الافتتاحي مُرحَّل من قبل — لم يُكرَّر"),
                                 std::string("بلا رمز — لم يُرحَّل: قلم"), std::string("فاتورة مبيعات 16: الجهة غير موجودة هنا"),
                                 std::string("فاتورة مبيعات 17: مستودعٌ في حركة مخزونها غير موجود هنا"),
                                 std::string("فاتورة مبيعات 17: مستودعها غير موجود هنا"),
                                 std::string("فاتورة مبيعات 21: فاتورتها الإلكترونية مُبلَّغة ورقمها مأخوذ هنا"),
                                 std::string("الفواتير الإلكترونية غير المُبلَّغة (1): لم تُنقل — يُنشئها هذا الملف ويرسلها"),
                                 std::string("المنتجات: المصدر بلا نسبة ضريبة — أُخذت النسبة المعتادة 15"),
                                 std::string("الحساب P: جعلُه تحت أبيه يجعله من فروع نفسه — بقي في مكانه"),
                                 std::string("رصيد المادة A: مستودعه غير موجود هنا — لم يُرحَّل"),
                                 std::string("المستودعات: في المصدر 3 ونُقل 2 ووُجد 0 وتُرك 0"),
                                 std::string("القيد الافتتاحي: أسطره لا تساوي أرصدة المصدر"), std::string("القيد الافتتاحي: غير متوازن"),
                                 std::string("رصيد المخزون: 3 بدل 4"), std::string("مطابقة الترحيل:"), std::string("تنبيهات فحص السلامة:"),
                                 std::string("قيد غير متوازن: J (10.00 / 1.00)"), std::string("رصيد لا يطابق حركاته: قلم — الرئيسي (3)"),
                                 std::string("رقم مستند مكرّر: فاتورة مبيعات 100 (2)"), std::string("في المصدر"), std::string("نُقل"),
                                 std::string("موجود"), std::string("تُرك"), std::string("السجلات"), std::string("النتيجة"),
                                 std::string("لا قيود غير متوازنة."), std::string("2 قيداً غير متوازن — راجعها في الشاشة."),
                                 std::string("فروق أرصدة المخزون"), std::string("قيود غير متوازنة"), std::string("أرقام مستندات مكرّرة"),
                                 std::string("استئناف الترحيل"), std::string("تمّ الترحيل"), std::string("لم يُرحَّل شيء جديد"),
                                 std::string("المستندات"), std::string("الأرصدة الافتتاحية"), std::string("المستخدمون"),
                                 std::string("المجموعات والوحدات"), std::string("المواد"), std::string("الحسابات"), std::string("المستودعات"),
                                 std::string("المجموعات"), std::string("حسابات جديدة"), std::string("الفواتير"),
                                 std::string("مذكرات المخزن"), std::string("السندات"), std::string("القيود"),
                                 std::string("مستندات موجودة من قبل"), std::string("لم يُنقل 3 مستنداً لغياب ما يُشار إليه هنا:"),
                                 std::string("… و5 غيرها"), std::string("أخذ 2 مستنداً رقماً جديداً لأنّ رقمه مأخوذٌ هنا: 15 ← 3، ← 4"),
                                 std::string("فرق 120.50 سُجّل على «فروق ترحيل الأرصدة»"), std::string("الحساب 9 بلا مقابل — لم يُرحَّل رصيده"),
                                 std::string("المستخدم «Sara» موجودٌ هنا — بقي كما هو بكلمة مروره"),
                                 std::string("نُقلت حركاتُ المخزون بتكلفتها كما كانت؛ وإن كانت طريقةُ التكلفة «الوارد أوّلاً» فشغّل «إعادة احتساب التكلفة» من أدوات المعالجة."),
                                 std::string("راجع دفتر اليومية وميزان المراجعة قبل بدء العمل على الملف."),
                                 std::string("هذا هو الملف المفتوح الآن — اختر قاعدة أخرى للسحب منها"),
                                 std::string("ملف القاعدة القديمة غير موجود: /x/y.db"), std::string("تعذّر إيجاد رقمٍ حرٍّ في تسلسل sale"),
                                 std::string("فحص سلامة البيانات"), std::string("طباعة"), std::string("التالي"), std::string("السابق"),
                                 std::string("ابدأ الترحيل"), std::string("إغلاق"), std::string("تاريخ القيد الافتتاحي"),
                                 std::string("مستندات من تاريخ"), std::string("إلى تاريخ"), std::string("المستندات بحركتها"),
                                 std::string("سيُنفَّذ:"), std::string("فاتورة مبيعات 5: الحساب 44 غير موجود هنا"),
                                 std::string("سند قبض 7: جهةٌ في أسطره غير موجود هنا")})
        texts.push_back(t);
    for (const std::string& t : texts) {
        // Some texts can be empty depending on the state, and an empty string has no other form to
        // compare with.
        if (t.empty()) continue;
        // A text that comes back unchanged counts as untranslated. The check shows that a
        // translation exists, not that its wording is right.
        EXPECT_NE(translateToEnglish(t), t) << t;
    }
}

}  // namespace
}  // namespace tesvar
