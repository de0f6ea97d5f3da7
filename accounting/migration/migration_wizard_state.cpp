/*
 * Drives the migration wizard through four steps, from choosing a source and what to pull to the
 * options and the run, and builds the Arabic texts its pages and printout show. Slow work is split
 * in three: a begin call checks and sets busy_, a free function reads the source or runs the
 * migration using only its arguments, and an end or fail call stores the outcome and clears busy_.
 * After a begin call succeeds, one of its closing calls must follow, or the wizard stays busy. The
 * text functions only read the state, chiefly the options, the source counts and the stored result
 * or failure report.
 */
#include "accounting/migration/migration_wizard_state.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"

namespace tesvar {

// Works from the job alone and touches no wizard member. beginRun hands over a null target when
// there is no gateway, so that case ends here as an exception whose text the caller can pass to
// failRun.
MigrationResult executeMigrationRun(const MigrationRunJob& job, const std::function<void(const std::string&)>& onSection) {
    if (!job.target) throw DbException(std::string(kNoDatabaseMessage));
    return runMigration(*job.target, job.targetPath, job.sourcePath, job.options, onSection);
}

MigrationWizardState::MigrationWizardState(Services services, bool newDatabaseMode)
    : services_(std::move(services)), newDatabaseMode_(newDatabaseMode) {
    const std::optional<int> year = services_.fiscalYear ? services_.fiscalYear() : std::nullopt;
    // A fiscal year of 2024 gives "2024-01-01"; without a year, or with zero or less, the opening
    // date starts as today.
    options_.openingDate = year && *year > 0 ? std::to_string(*year) + "-01-01" : (services_.today ? services_.today() : todayIsoDate());
    if (services_.gateway)
        if (auto g = services_.gateway(); g && g->isRemote()) pending_ = pendingMigration(*g);
}

// A key the source counts do not hold reads as 0, so the labels can be built before a source is
// chosen.
std::int64_t MigrationWizardState::count(const std::string& key) const {
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

void MigrationWizardState::loadProfiles() {
    if (services_.loadProfiles) profiles_ = services_.loadProfiles();
}

std::map<std::string, std::int64_t> readMigrationSourceCounts(const std::string& path) {
    auto source = openMigrationSource(path);
    // Closes the source on every way out, including a throw from countSourceRows. It is declared
    // after the pointer, so it is destroyed first, while the database object still exists.
    struct Closer {
        LocalDatabase& db;
        ~Closer() { db.close(); }
    } closer{*source};
    return countSourceRows(*source);
}

// False means nothing was started: the caller must then skip the read and both closing calls. The
// busy_ test also keeps a second choice from starting while a read or a run is under way.
bool MigrationWizardState::beginChoose(const std::string& path) {
    if (path.empty() || busy_) return false;
    busy_ = true;
    error_.clear();
    return true;
}

void MigrationWizardState::endChoose(const std::string& path, std::map<std::string, std::int64_t> counts) {
    // The path is stored before the check below because isOpenCompanyFile reads sourcePath_. A
    // refused path stays stored, and canGoNext repeats the check, so the wizard cannot move on
    // with it.
    sourcePath_ = path;
    counts_ = std::move(counts);
    busy_ = false;
    if (isOpenCompanyFile()) {
        error_ = tr("هذا هو الملف المفتوح الآن — اختر قاعدة أخرى للسحب منها");
        step_ = 0;
    } else {
        step_ = 1;
    }
}

void MigrationWizardState::failChoose(const std::string& error) {
    // The earlier source and its counts stay.
    error_ = error;
    busy_ = false;
}

// The whole choice in one blocking call; a failure to open or count ends in failChoose as
// translated text, not as an exception.
void MigrationWizardState::chooseSource(const std::string& path) {
    if (!beginChoose(path)) return;
    try {
        endChoose(path, readMigrationSourceCounts(path));
    } catch (const std::exception& e) {
        failChoose(tr(userErrorText(e, ErrorCause::shown)));
    }
}

bool MigrationWizardState::isOpenCompanyFile() const {
    if (sourcePath_.empty() || !services_.currentProfile) return false;
    const auto profile = services_.currentProfile();
    // A remote profile has no file on this machine to compare with, so no source is refused on its
    // account.
    if (!profile || profile->mode == DbMode::remote || profile->path.empty()) return false;
    // By identity, not by spelling: a link, a relative path or "./" names the same file; and a check that
    // cannot be made refuses the source.
    return isSameDatabaseFile(profile->path, sourcePath_);
}

// Covers steps 0 and 1 only; the move from step 2 to step 3 belongs to beginRun, which checks the
// right and the dates first. The file identity is tested afresh on each call, so this reads the
// file system and not just members.
bool MigrationWizardState::canGoNext() const { return (step_ == 0 || step_ == 1) && !sourcePath_.empty() && !isOpenCompanyFile() && !busy_; }

void MigrationWizardState::next() {
    if (canGoNext()) ++step_;
}

void MigrationWizardState::back() {
    if (canGoBack()) --step_;
}

void MigrationWizardState::setGroup(const std::string& key, bool on) {
    if (on) {
        // Only the first group ticked turns the opening balances off, since the copied documents
        // already carry their effect. If the user turns balances on again and then ticks a second
        // group, that choice stands. Unticking the last group does not turn them back on.
        if (options_.documentGroups.empty()) options_.balances = false;
        options_.documentGroups.insert(key);
    } else {
        options_.documentGroups.erase(key);
    }
}

// Takes the source and options from the recorded run, because a resumed run must match them, and
// goes straight to the options step. The run itself still starts through beginRun.
void MigrationWizardState::resume() {
    if (!canResume()) return;
    if (auto o = migrationOptionsFromKey(pending_->optionsKey)) options_ = *o;
    sourcePath_ = pending_->sourcePath;
    error_.clear();
    step_ = 2;
}

std::optional<MigrationRunJob> MigrationWizardState::beginRun() {
    if (!canStart()) return std::nullopt;
    error_.clear();
    // Works on a copy, so the normalised dates and the permission flag go into the job while
    // options_ keeps what the user entered. A refusal returns before busy_ and step_ change,
    // leaving the wizard on its page with error_ set.
    MigrationOptions o = options_;
    // Asked again at every start, and a missing mayMigrate counts as no right. A new database
    // needs none, as nobody has signed in yet.
    o.allowed = newDatabaseMode_ || (services_.mayMigrate && services_.mayMigrate());
    try {
        if (!o.allowed) throw ValidationError(std::string(kNoMigrateRight));
        validateMigrationDates(o);
    } catch (const std::exception& e) {
        error_ = tr(userErrorText(e, ErrorCause::shown));
        return std::nullopt;
    }
    MigrationRunJob job;
    job.target = services_.gateway ? services_.gateway() : nullptr;
    if (services_.currentProfile)
        if (auto p = services_.currentProfile(); p && p->mode != DbMode::remote) job.targetPath = p->path;
    job.sourcePath = sourcePath_;
    job.options = std::move(o);
    busy_ = true;
    step_ = 3;
    // Gives progressText a section to name from the moment the run starts. It is kept in Arabic
    // and translated only when shown.
    section_ = "الحسابات";
    return job;
}

void MigrationWizardState::finishRun(MigrationResult result) {
    result_ = std::move(result);
    busy_ = false;
    // A completed run leaves nothing to resume, so the pending note goes away with it; failRun
    // leaves pending_ as it was.
    pending_.reset();
    if (services_.reloadSettings) services_.reloadSettings();
}

// The report is present when the run got as far as a reconciliation that did not add up, and empty
// for other failures, which have only the error text.
void MigrationWizardState::failRun(const std::string& error, std::optional<MigrationResult> report) {
    error_ = error;
    failed_ = std::move(report);
    busy_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Texts

std::string MigrationWizardState::label(const std::string& arabic) { return tr(arabic); }

std::string MigrationWizardState::title() const {
    return tr(newDatabaseMode_ ? "ترحيل البيانات إلى القاعدة الجديدة" : "معالج السحب والترحيل");
}

std::vector<std::string> MigrationWizardState::stepNames() { return {tr("المصدر"), tr("ما يُسحب"), tr("الخيارات"), tr("التنفيذ")}; }

std::string MigrationWizardState::sourceIntro() {
    return tr("اختر ما تُسحب منه البيانات: قاعدة مسجّلة على الجهاز، أو ملف قاعدة أو نسخة احتياطية من القرص. لا يُمسّ المصدر — القراءة منه فقط.");
}
std::string MigrationWizardState::serverTag() { return tr("خادم"); }
std::string MigrationWizardState::browseLabel() { return tr("تصفّح القرص…"); }
std::string MigrationWizardState::pickerGroup() { return tr("قاعدة بيانات أو نسخة احتياطية"); }

std::string MigrationWizardState::sourceCard() const {
    return std::to_string(count("items")) + " " + tr("مادة") + " · " + std::to_string(count("partners")) + " " + tr("جهة") + " · " +
           std::to_string(count("accounts")) + " " + tr("حساباً");
}

std::vector<MigrationWizardState::Option> MigrationWizardState::pullOptions() const {
    std::vector<Option> out = {{"items", tr("المنتجات — البطاقات والمجموعات والوحدات وكل الأسعار"), options_.items},
                               {"partners", tr("العملاء والموردون — ببياناتهم وحساباتهم"), options_.partners},
                               {"accounts", tr("شجرة الحسابات — تُنشأ الحسابات غير الموجودة هنا"), options_.accounts},
                               {"balances", tr("أرصدة الحسابات كأرصدة افتتاحية"), options_.balances}};
    if (stockShown()) out.push_back({"stock", tr("أرصدة المخزون كحركة إدخال افتتاحية"), options_.stock});
    return out;
}

// These keys serve as the entries of documentGroups, as keys into the source counts and as keys of
// documentKindLabel, so a change to one must be made in all of them.
std::vector<std::string> MigrationWizardState::groupKeys() { return {"journals", "invoices", "vouchers", "stock_in", "stock_out"}; }

std::string MigrationWizardState::documentKindLabel(const std::string& key) {
    static const std::map<std::string, std::string> labels = {{"journals", "القيود"},
                                                              {"invoices", "الفواتير — المبيعات والمشتريات ومرتجعاتها"},
                                                              {"vouchers", "سندات القبض والصرف"},
                                                              {"stock_in", "مذكرات الإدخال"},
                                                              {"stock_out", "مذكرات الإخراج"}};
    auto it = labels.find(key);
    return it == labels.end() ? key : it->second;
}

std::string MigrationWizardState::groupLabel(const std::string& key) const {
    return tr(documentKindLabel(key)) + " (" + std::to_string(count(key)) + ")";
}

std::string MigrationWizardState::doublingWarning() const {
    // The warning needs both choices. For example, an opening balance of 1 000 that already
    // includes an invoice of 200 becomes 1 200 once that invoice is copied too.
    if (options_.documentGroups.empty() || !options_.balances) return {};
    return tr("الأرصدة الافتتاحية مع المستندات تُضاعف الأثر — اجمعهما فقط إن كانت المستندات من فترةٍ بعد تاريخ الأرصدة");
}

std::string MigrationWizardState::matchingNote() {
    return tr("المطابقة بالرموز: ما رمزه موجود هنا لا يُكرَّر، فيمكن إعادة المعالج بلا خوف من التكرار.");
}

std::string MigrationWizardState::balancesNote() const {
    if (options_.balances)
        return tr("رصيد كل حساب في القاعدة القديمة يصير سطراً في قيد افتتاحي واحد بهذا التاريخ. لا تُنقل الفواتير ولا القيود القديمة، "
                  "فالملف الجديد يبدأ خفيفاً بأرصدة صحيحة. وإن اختلفت الشجرتان يُسجَّل الفرق على «فروق ترحيل الأرصدة» ليراجعه المحاسب.");
    return tr(options_.documentGroups.empty() ? "لن تُنقل أرصدة — البطاقات فقط." : "لن تُنقل أرصدة افتتاحية — أثرُ المستندات المنقولة يكفي.");
}

std::string MigrationWizardState::datesNote() const {
    if (options_.documentGroups.empty()) return {};
    return tr("يُترك التاريخان فارغين لنقل المستندات كلّها. والمستندُ يُنقل برقمه، فإن كان رقمه مأخوذاً هنا أخذ رقماً جديداً من تسلسل "
              "هذه القاعدة؛ وما نُقل من قبل لا يُنقل ثانيةً.");
}

std::vector<std::string> MigrationWizardState::planLines() const {
    std::vector<std::string> out;
    if (options_.items) out.push_back("• " + tr("المنتجات") + " (" + std::to_string(count("items")) + ")");
    if (options_.partners) out.push_back("• " + tr("العملاء والموردون") + " (" + std::to_string(count("partners")) + ")");
    if (options_.accounts) out.push_back("• " + tr("شجرة الحسابات") + " (" + std::to_string(count("accounts")) + ")");
    if (options_.balances) out.push_back("• " + tr("الأرصدة الافتتاحية بتاريخ " + isolateLeftToRight(options_.openingDate)));
    // Stock is listed only when balances and items are on as well, so a stock option left ticked
    // after items are turned off does not appear in the plan.
    if (options_.balances && options_.items && options_.stock) out.push_back("• " + tr("أرصدة المخزون"));
    for (const auto& key : groupKeys())
        if (groupTicked(key)) out.push_back("• " + groupLabel(key));
    return out;
}

std::string MigrationWizardState::progressText() const { return tr("جارٍ ترحيل") + ": " + tr(section_); }
std::string MigrationWizardState::progressWarning() { return tr("لا تُغلق النافذة حتى ينتهي الترحيل"); }

std::string MigrationWizardState::resultHeadline() const {
    if (!result_) return {};
    return tr(migrationWroteSomething(*result_) ? "تمّ الترحيل" : "لم يُرحَّل شيء جديد");
}

std::vector<std::pair<std::string, std::string>> MigrationWizardState::resultRows() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!result_) return out;
    for (const auto& [labelText, n] : migrationResultRows(*result_)) out.emplace_back(tr(labelText), std::to_string(n));
    // The opening journal gets a row only when it has a debit, so a run without balances does not
    // show a line of zeros.
    if (result_->openingDebit > 0)
        out.emplace_back(tr("القيد الافتتاحي"), tr("مدين") + " " + formatAmount(result_->openingDebit) + " · " + tr("دائن") + " " +
                                                 formatAmount(result_->openingCredit));
    return out;
}

std::vector<std::string> MigrationWizardState::reportLines(const MigrationResult& r) const {
    std::vector<std::string> out;
    out.push_back(tr("مطابقة الترحيل:"));
    // Each line can be checked by eye: 120 in the source should equal, say, 100 copied, 15 already
    // present and 5 skipped.
    for (const auto& t : r.report.tallies)
        out.push_back("• " + tr(t.label) + ": " + tr("في المصدر") + " " + std::to_string(t.source) + " · " + tr("نُقل") + " " +
                      std::to_string(t.copied) + " · " + tr("موجود") + " " + std::to_string(t.present) + " · " + tr("تُرك") + " " +
                      std::to_string(t.skipped));
    for (const auto& m : r.report.mismatches) out.push_back("✖ " + tr(m));
    if (!r.report.warnings.empty()) {
        out.push_back(tr("تنبيهات فحص السلامة:"));
        for (const auto& w : r.report.warnings) out.push_back("• " + tr(w));
    }
    return out;
}

std::vector<std::string> MigrationWizardState::resultLines() const {
    std::vector<std::string> out;
    // A stored result takes precedence over a failure report, so a failed attempt followed by a
    // successful one shows only the success. The closing reminder to check the books belongs to
    // success alone.
    if (result_) {
        for (const auto& n : result_->notes) out.push_back("• " + tr(n));
        for (auto& l : reportLines(*result_)) out.push_back(std::move(l));
        out.push_back(tr("راجع دفتر اليومية وميزان المراجعة قبل بدء العمل على الملف."));
    } else if (failed_) {
        for (auto& l : reportLines(*failed_)) out.push_back(std::move(l));
    }
    return out;
}

std::string MigrationWizardState::pendingNote() const {
    return pending_ ? tr(std::string(kMigrationPendingOther)) : std::string();
}

ReportPrintout MigrationWizardState::resultPrintout() const {
    ReportPrintout p;
    p.title = title();
    p.subtitle = services_.today ? services_.today() : todayIsoDate();
    // Prints whichever outcome exists, the result first. With neither, the page still has its
    // title, date and column heads but no rows.
    const MigrationResult* r = result_ ? &*result_ : failed_ ? &*failed_ : nullptr;
    if (result_) p.facts.emplace_back(tr("النتيجة"), resultHeadline());
    for (const auto& row : resultRows()) p.facts.push_back(row);
    p.columns = {tr("السجلات"), tr("في المصدر"), tr("نُقل"), tr("موجود"), tr("تُرك")};
    // Matches the columns by position: the label is text and the four counts are numbers. A column
    // added above needs its entry here and a cell in every row below.
    p.numeric = {false, true, true, true, true};
    if (r) {
        for (const auto& t : r->report.tallies)
            p.rows.push_back({tr(t.label), std::to_string(t.source), std::to_string(t.copied), std::to_string(t.present),
                              std::to_string(t.skipped)});
        for (const auto& n : r->notes) p.lines.push_back("• " + tr(n));
        for (const auto& m : r->report.mismatches) p.lines.push_back("✖ " + tr(m));
        for (const auto& w : r->report.warnings) p.lines.push_back("• " + tr(w));
    }
    // After a failure the error text takes the place of the reminder, so the paper itself says why
    // the run did not complete.
    p.note = error_.empty() ? tr("راجع دفتر اليومية وميزان المراجعة قبل بدء العمل على الملف.") : error_;
    return p;
}

}  // namespace tesvar
