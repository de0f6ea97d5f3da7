/*
 * Draws the migration wizard and the integrity check from their state objects and turns clicks
 * into calls on those objects. A click changes the state and refresh() then rebuilds the visible
 * content from it, so the widgets hold no facts of their own. Reading a source, migrating and
 * checking run through runInBackground: the work closure gets copies of what it needs, and the
 * completion closure stores the outcome in the state and redraws. Completion closures hold the
 * widget through a QPointer, because it may be destroyed before the work ends. Printing goes
 * through a replaceable function that by default lays the report out as HTML for the system's
 * print dialog.
 */
#include "accounting/migration/screens/migration_screens.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Text from the report goes through here before it is joined to markup, so a name such as "A<B"
// prints as written instead of opening a tag.
QString htmlEscaped(const std::string& s) { return qs(s).toHtmlEscaped(); }

// Builds the page by plain concatenation in reading order: title, subtitle, facts, table, free
// lines, note. The facts table is left out when there are no facts, while the main table and the
// note paragraph are written even when empty. Any interface language other than "en" gives a
// right-to-left page.
QString printoutHtml(const ReportPrintout& p) {
    QString h = QStringLiteral("<html dir=\"%1\"><body>").arg(uiLanguage() == "en" ? "ltr" : "rtl");
    h += "<h2>" + htmlEscaped(p.title) + "</h2><p>" + htmlEscaped(p.subtitle) + "</p>";
    if (!p.facts.empty()) {
        h += "<table cellpadding=\"3\">";
        for (const auto& [label, value] : p.facts) h += "<tr><td><b>" + htmlEscaped(label) + "</b></td><td>" + htmlEscaped(value) + "</td></tr>";
        h += "</table>";
    }
    h += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\"><tr>";
    for (const auto& c : p.columns) h += "<th>" + htmlEscaped(c) + "</th>";
    h += "</tr>";
    for (const auto& row : p.rows) {
        h += "<tr>";
        for (const auto& cell : row) h += "<td>" + htmlEscaped(cell) + "</td>";
        h += "</tr>";
    }
    h += "</table>";
    for (const auto& l : p.lines) h += "<p>" + htmlEscaped(l) + "</p>";
    h += "<p><i>" + htmlEscaped(p.note) + "</i></p></body></html>";
    return h;
}

}  // namespace

// Blocks in the print dialog, and a cancelled dialog returns before any document is built. The
// printer object has to outlive both the dialog, which writes the chosen settings into it, and the
// document, which is printed on it.
void printReportPrintout(QWidget* context, const ReportPrintout& printout) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(qs(printout.title));
    QPrintDialog dialog(&printer, context);
    if (dialog.exec() != QDialog::Accepted) return;
    QTextDocument doc;
    doc.setHtml(printoutHtml(printout));
    doc.print(&printer);
}

// ---------------------------------------------------------------------------------------------------------
// The wizard

MigrationWizardPage::MigrationWizardPage(MigrationWizardState::Services services, bool newDatabaseMode, PrintReport print,
                                         QWidget* parent)
    : QWidget(parent), state_(std::move(services), newDatabaseMode), print_(print ? std::move(print) : PrintReport(printReportPrintout)) {
    // An empty print argument was already replaced by printReportPrintout in the initialiser list,
    // so print_ can be called without testing it.
    setObjectName(QStringLiteral("migration-wizard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    title_ = kitLabel(LabelRole::line, qs(state_.title()), std::nullopt, this);
    title_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title_);
    steps_ = new QLabel(this);
    steps_->setTextFormat(Qt::RichText);
    layout->addWidget(steps_);
    // The scroll area is the part that changes with the step: refresh() gives it a new page each
    // time, while the title, step bar, error line and buttons around it are created once here and
    // then only updated. Its stretch of 1 gives it the spare height.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_, 1);
    error_ = kitLabel(LabelRole::text, QString(), std::nullopt, this);
    error_->setObjectName(QStringLiteral("error"));
    setTextTone(error_, Tone::danger);
    layout->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(trq("السابق"), this);
    print_button_ = new QPushButton(kitIcon("printer"), trq("طباعة"), this);
    next_ = new QPushButton(trq("التالي"), this);
    start_ = new QPushButton(trq("ابدأ الترحيل"), this);
    close_ = new QPushButton(trq("إغلاق"), this);
    next_->setObjectName(QStringLiteral("next"));
    start_->setObjectName(QStringLiteral("start"));
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(print_button_);
    buttons->addWidget(next_);
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // The button handlers follow one pattern: let the state decide, then redraw. Without the
    // refresh() the state would have moved on while the old step stayed on screen.
    connect(back_, &QPushButton::clicked, this, [this] {
        state_.back();
        refresh();
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        state_.next();
        refresh();
    });
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onClose) onClose(true);
    });
    connect(print_button_, &QPushButton::clicked, this, [this] { print_(this, state_.resultPrintout()); });
    // The profiles must be loaded before the first refresh(), since step 0 makes one button for
    // each profile the state holds at that moment.
    state_.loadProfiles();
    refresh();
}

// Reads a source without blocking the window. beginChoose() may decline, and then nothing is
// redrawn or started; otherwise the refresh() shows the state it has set before the worker begins.
// The path is copied into both closures because the caller's string may be gone by the time they
// run.
void MigrationWizardPage::choose(const std::string& path) {
    if (!state_.beginChoose(path)) return;
    refresh();
    // ok tells a source that was read and gave an empty map from one that could not be read; it
    // stays false unless readMigrationSourceCounts() returned normally.
    struct Read {
        std::map<std::string, std::int64_t> counts;
        std::string error;
        bool ok = false;
    };
    QPointer<MigrationWizardPage> self(this);
    // This closure runs on the worker, so it touches its own path and a local Read and leaves
    // state_ and the widgets alone. Errors are turned into text here and travel back as a plain
    // string.
    std::function<Read()> work = [path] {
        Read r;
        try {
            r.counts = readMigrationSourceCounts(path);
            r.ok = true;
        } catch (const std::exception& e) {
            r.error = tesvar::tr(userErrorText(e, ErrorCause::shown));
        }
        return r;
    };
    runInBackground<Read>(this, std::move(work), [self, path](ActionOutcome<Read> outcome) {
        // The page may have been closed during the read; its state went with it, so the counts are
        // dropped.
        if (!self) return;
        if (outcome.value && outcome.value->ok) {
            self->state_.endChoose(path, std::move(outcome.value->counts));
        } else {
            // Picks the most specific text there is: the error caught during the read, else the
            // runner's failure when no value came back, else an empty string.
            self->state_.failChoose(outcome.value ? outcome.value->error : outcome.failure ? outcome.failure->text : std::string());
        }
        self->refresh();
    });
}

// The dialog returns an empty name when it is cancelled, and then the earlier choice stays as it
// is. A picked file takes the same route through choose() as a profile button.
void MigrationWizardPage::pickFile() {
    const QString filter = trq("قاعدة بيانات أو نسخة احتياطية") + QStringLiteral(" (*.db *.sqlite *.bak)");
    const QString file = QFileDialog::getOpenFileName(this, qs(state_.title()), {}, filter);
    if (!file.isEmpty()) choose(file.toStdString());
}

// Redraws before looking at the job, so that both results of beginRun() become visible: with a job
// the page shows the progress step, without one it shows the error the state has set, for example
// after a date was refused, and the method ends there.
void MigrationWizardPage::start() {
    auto job = state_.beginRun();
    refresh();
    if (!job) return;
    // result is filled when the run returns normally. After a MigrationFailed, report and error
    // are filled; after another exception just error is, so an empty result is what marks the
    // failure.
    struct Outcome {
        std::optional<MigrationResult> result;
        std::optional<MigrationResult> report;
        std::string error;
    };
    QPointer<MigrationWizardPage> self(this);
    // The job is copied into the closure, and with it a shared_ptr to the target, so the gateway
    // lives until the work ends even if the page is destroyed first.
    std::function<Outcome()> work = [job = *job, self]() {
        Outcome o;
        try {
            o.result = executeMigrationRun(job, [self](const std::string& label) {
                // The section callback is called from the run on the worker, while state_ and the
                // widgets belong to the UI thread, hence the post. self is tested inside the
                // posted closure, since the page can disappear between posting and delivery.
                UiDelivery::post([self, label] {
                    if (!self) return;
                    self->state_.setSection(label);
                    self->refresh();
                });
            });
        } catch (const MigrationFailed& e) {
            // Handlers are tried in order, so this one has to stay ahead of the general one, which
            // keeps the text alone and would lose the report.
            o.report = e.result();
            o.error = tesvar::tr(userErrorText(e, ErrorCause::shown));
        } catch (const std::exception& e) {
            o.error = tesvar::tr(userErrorText(e, ErrorCause::shown));
        }
        return o;
    };
    runInBackground<Outcome>(this, std::move(work), [self](ActionOutcome<Outcome> outcome) {
        if (!self) return;
        // If the runner brings back no value, an empty Outcome stands in for it. It has no result
        // and no error text, so the code below takes the failure path with the runner's own text.
        Outcome o = outcome.value ? std::move(*outcome.value) : Outcome{};
        if (o.result) {
            self->state_.finishRun(std::move(*o.result));
        } else {
            // The run's own error text wins; the runner's failure text is used when that is empty
            // and a failure exists. The report is passed on even when empty, which tells the state
            // that there are no figures to show.
            self->state_.failRun(o.error.empty() && outcome.failure ? outcome.failure->text : o.error, std::move(o.report));
        }
        self->refresh();
    });
}

// Returned without a parent: the layout it is added to puts it under the step page, which then
// owns it. A new card is made on each call, as both step 1 and step 2 show one.
QWidget* MigrationWizardPage::sourceCardView() {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(card);
    auto* path = kitLabel(LabelRole::line, qs(state_.sourcePath()), std::nullopt, card);
    // A file path reads from left to right even in a right-to-left interface, where its parts
    // could otherwise appear out of order.
    path->setLayoutDirection(Qt::LeftToRight);
    v->addWidget(path);
    v->addWidget(kitLabel(LabelRole::text, qs(state_.sourceCard()), std::nullopt, card));
    return card;
}

// Fills the empty layout that refresh() passes in with the controls of the current step. Widgets
// made here without a parent get one when they join the layout. The callbacks write to state_,
// which is what carries a choice over to the next rebuild.
void MigrationWizardPage::buildStep(QVBoxLayout* into) {
    const int step = state_.step();
    // Being busy before step 3 means a source is being read. The step's controls are replaced by a
    // bar of range 0 to 0, which Qt draws as an endless animation, so no second source can be
    // picked meanwhile. Step 3 shows its own progress below.
    if (state_.busy() && step < 3) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);
        into->addWidget(bar);
        return;
    }
    if (step == 0) {
        into->addWidget(kitLabel(LabelRole::text, qs(MigrationWizardState::sourceIntro())));
        if (state_.canResume()) {
            into->addWidget(kitLabel(LabelRole::text, qs(state_.pendingNote())));
            auto* resume = new QPushButton(trq("استئناف الترحيل"));
            connect(resume, &QPushButton::clicked, this, [this] {
                state_.resume();
                refresh();
            });
            into->addWidget(resume);
        }
        for (const DatabaseProfile& p : state_.profiles()) {
            const bool remote = p.mode == DbMode::remote;
            // A profile is ticked by comparing paths. The remote test comes first because a server
            // entry with an empty path would otherwise match while no source is chosen yet.
            const bool chosen = !remote && p.path == state_.sourcePath();
            auto* entry = new QPushButton;
            entry->setIcon(kitIcon(chosen ? "check" : "database-export"));
            const std::string second = remote ? p.baseUrl : p.path;
            // Two lines: the title, with a server tag for remote profiles, then the address or
            // path cut in the middle to 520 pixels, so that both its beginning and the file name
            // at its end stay readable.
            entry->setText(qs(connectionProfileTitle(p)) + (remote ? QStringLiteral("  ·  ") + trq("خادم") : QString()) +
                           QStringLiteral("\n") + QFontMetrics(entry->font()).elidedText(qs(second), Qt::ElideMiddle, 520));
            entry->setEnabled(state_.canChooseProfile(p) && !state_.busy());
            // Style sheet alignment names a physical side and does not mirror itself, so the side
            // is chosen from the application's direction.
            entry->setStyleSheet(QApplication::isRightToLeft() ? QStringLiteral("text-align: right; padding: 6px;") : QStringLiteral("text-align: left; padding: 6px;"));
            // Copied because p refers to an element of the state's list, which the click handler
            // must not depend on later.
            const std::string path = p.path;
            connect(entry, &QPushButton::clicked, this, [this, path] { choose(path); });
            into->addWidget(entry);
        }
        auto* browse = new QPushButton(kitIcon("folder-open"), qs(MigrationWizardState::browseLabel()));
        connect(browse, &QPushButton::clicked, this, [this] { pickFile(); });
        into->addWidget(browse, 0, Qt::AlignLeading);
    } else if (step == 1) {
        into->addWidget(sourceCardView());
        for (const auto& o : state_.pullOptions()) {
            // One callback serves the whole list: it carries its option's key, and the comparisons
            // pick the matching setter. A key that is not among them changes nothing but still
            // redraws. The redraw is needed because the list of options and the texts below are
            // computed from the options as they now stand.
            auto* box = new LabeledCheckbox(o.on, tesvar::tr(o.label), [this, key = o.key](bool on) {
                if (key == "items") state_.setItems(on);
                if (key == "partners") state_.setPartners(on);
                if (key == "accounts") state_.setAccounts(on);
                if (key == "balances") state_.setBalances(on);
                if (key == "stock") state_.setStock(on);
                refresh();
            });
            if (o.key == "stock") box->setContentsMargins(24, 0, 0, 0);
            into->addWidget(box);
        }
        auto* heading = kitLabel(LabelRole::text, qs(tesvar::tr("المستندات بحركتها")));
        heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
        into->addWidget(heading);
        for (const auto& key : MigrationWizardState::groupKeys())
            into->addWidget(new LabeledCheckbox(state_.groupTicked(key), state_.groupLabel(key), [this, key](bool on) {
                state_.setGroup(key, on);
                refresh();
            }));
        // An empty string is the state's way of saying that there is nothing to warn about, so no
        // blank label is added.
        if (const auto w = state_.doublingWarning(); !w.empty()) {
            auto* warning = kitLabel(LabelRole::text, qs(w));
            setTextTone(warning, Tone::warning);
            into->addWidget(warning);
        }
        into->addWidget(kitLabel(LabelRole::text, qs(MigrationWizardState::matchingNote())));
    } else if (step == 2) {
        into->addWidget(sourceCardView());
        // Builds one labelled date row. The label is given as the Arabic source text and
        // translated here, so callers must not translate it first.
        const auto field = [this](const std::string& label, const std::string& value, std::function<void(std::string)> set) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(kitLabel(LabelRole::line, qs(tesvar::tr(label)), std::nullopt, row));
            auto* edit = new QLineEdit(qs(value), row);
            edit->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
            edit->setLayoutDirection(Qt::LeftToRight);
            edit->setMaximumWidth(140);
            // Stores the text on each keystroke, so a half-typed "2024-0" is kept as it stands;
            // dates are judged later, in beginRun(). There is deliberately no refresh() here: it
            // would replace this edit during typing and lose the cursor.
            connect(edit, &QLineEdit::textChanged, this, [set = std::move(set)](const QString& t) { set(t.toStdString()); });
            h->addWidget(edit);
            h->addStretch();
            return row;
        };
        // The opening date matters just when balances are pulled, and the date range further down
        // just when a document group is ticked, so each is offered under that condition.
        if (state_.options().balances)
            into->addWidget(field("تاريخ القيد الافتتاحي", state_.options().openingDate, [this](std::string d) { state_.setOpeningDate(std::move(d)); }));
        into->addWidget(kitLabel(LabelRole::text, qs(state_.balancesNote())));
        if (!state_.options().documentGroups.empty()) {
            auto* dates = new QWidget;
            auto* h = new QHBoxLayout(dates);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(field("مستندات من تاريخ", state_.options().fromDate, [this](std::string d) { state_.setFromDate(std::move(d)); }));
            h->addWidget(field("إلى تاريخ", state_.options().toDate, [this](std::string d) { state_.setToDate(std::move(d)); }));
            into->addWidget(dates);
            into->addWidget(kitLabel(LabelRole::text, qs(state_.datesNote())));
        }
        auto* plan = new QFrame;
        plan->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(plan);
        v->addWidget(kitLabel(LabelRole::text, qs(tesvar::tr("سيُنفَّذ:"))));
        for (const auto& l : state_.planLines()) v->addWidget(kitLabel(LabelRole::text, qs(l), std::nullopt, plan));
        into->addWidget(plan);
    } else {
        // Without a result the run is either going on or has failed. Busy gives the range 0 to 0,
        // an endless animation; otherwise the range is 0 to 1, which stops it. The result lines
        // are added in both cases, so a failed run can explain itself here.
        if (!state_.result()) {
            auto* bar = new QProgressBar;
            bar->setRange(0, state_.busy() ? 0 : 1);
            into->addWidget(bar);
            into->addWidget(kitLabel(LabelRole::text, qs(state_.progressText())));
            into->addWidget(kitLabel(LabelRole::text, qs(MigrationWizardState::progressWarning())));
            for (const auto& l : state_.resultLines()) into->addWidget(kitLabel(LabelRole::text, qs(l)));
        } else {
            auto* head = kitLabel(LabelRole::text, qs("✔ " + state_.resultHeadline()));
            head->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
            setTextTone(head, Tone::success, true);
            into->addWidget(head);
            for (const auto& [label, value] : state_.resultRows()) {
                auto* row = new QWidget;
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(kitLabel(LabelRole::line, qs(label), std::nullopt, row));
                h->addStretch();
                h->addWidget(kitLabel(LabelRole::line, qs(value), std::nullopt, row));
                into->addWidget(row);
            }
            for (const auto& l : state_.resultLines()) into->addWidget(kitLabel(LabelRole::text, qs(l)));
        }
    }
    into->addStretch();
}

// Rebuilds the step page from scratch instead of patching it, so it must follow each state change
// that should be seen. It runs on the UI thread; the worker reaches it through UiDelivery or a
// completion closure.
void MigrationWizardPage::refresh() {
    QString bar;
    const auto names = MigrationWizardState::stepNames();
    // Needs at least four step names, as they are read by index. At step 1 the first name is
    // plain, the second bold, and the third and fourth gray. Names are escaped because the label
    // shows rich text.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1) + QStringLiteral(". ") + qs(names[static_cast<std::size_t>(i)]).toHtmlEscaped();
        if (i == state_.step()) bar += "<b>" + n + "</b>";
        else if (i > state_.step()) bar += "<span style=\"color: gray\">" + n + "</span>";
        else bar += n;
        if (i < 3) bar += QStringLiteral("&nbsp;&nbsp;›&nbsp;&nbsp;");
    }
    steps_->setText(bar);
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setSpacing(8);
    buildStep(v);
    // The scroll area takes ownership of the new page and deletes the previous one, which is why
    // no member points at a widget inside a step page.
    scroll_->setWidget(page);
    error_->setText(qs(state_.error()));
    error_->setVisible(!state_.error().empty());
    const int step = state_.step();
    // Step 0 offers next, step 1 back and next, step 2 back and start, and step 3 nothing until
    // the run has ended. Visibility follows the step, while the can... rules of the state decide
    // whether a visible button may be pressed.
    back_->setVisible(step == 1 || step == 2);
    back_->setEnabled(state_.canGoBack());
    next_->setVisible(step == 0 || step == 1);
    next_->setEnabled(state_.canGoNext());
    start_->setVisible(step == 2);
    start_->setEnabled(state_.canStart());
    close_->setVisible(step == 3 && !state_.busy());
    // Printing needs figures: those of a finished run or of a failed one that left a report. After
    // a failure without a report, close stands alone.
    print_button_->setVisible(step == 3 && !state_.busy() && (state_.result() || state_.failedResult()));
}

MigrationWizard::MigrationWizard(MigrationWizardState::Services services, bool newDatabaseMode, QWidget* parent) : QDialog(parent) {
    setModal(true);
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty print argument makes the page fall back to the system's print dialog. The page
    // must exist before the window title is set, since the title is asked from its state.
    page_ = new MigrationWizardPage(std::move(services), newDatabaseMode, {}, this);
    layout->addWidget(page_);
    setWindowTitle(qs(page_->state().title()));
    // done() ends exec(), so the page's true or false reaches the opener as Accepted or Rejected.
    page_->onClose = [this](bool value) { done(value ? QDialog::Accepted : QDialog::Rejected); };
}

// Qt sends both Escape and the title bar's close button through reject(), so overriding it covers
// both; the plain version would report Rejected even after a completed migration.
void MigrationWizard::reject() {
    // The window's own close: true once a run has finished, so that the opener reloads its list. A run still
    // going on ends unseen, and what it writes stays written.
    done(page_->state().closedWithHeader() ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------------------
// The integrity check

IntegrityCheckScreen::IntegrityCheckScreen(IntegrityCheckState::Services services, PrintReport print, QWidget* parent)
    : QWidget(parent), state_(std::move(services)), print_(print ? std::move(print) : PrintReport(printReportPrintout)) {
    setObjectName(QStringLiteral("integrity-check"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* actions = new ActionBar(this);
    // this-> is required: inside the constructor the bare name print means the parameter, which
    // has already been moved from, and not the method.
    actions->addWidget(new ActionBarButton(kitIcon("printer"), "طباعة", [this] { this->print(); }));
    actions->addWidget(new ActionBarButton(kitIcon("shield-check"), "تشغيل الفحص", [this] { runCheck(); }));
    actions->addStretch();
    layout->addWidget(actions);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    // body_ is the layout in which refresh() swaps its one content widget, so it has to be set
    // before the refresh() at the end of this constructor.
    body_ = new QVBoxLayout(holder);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
    refresh();
}

// Fetches the gateway on the UI thread, where a refusal can be shown at once, and leaves the
// queries to the worker. done is called after success, after failure and when no gateway could be
// had, but not if the screen is destroyed before the work ends.
void IntegrityCheckScreen::runCheck(std::function<void()> done) {
    std::shared_ptr<DataGateway> gateway;
    try {
        gateway = state_.gatewayToCheck();
    } catch (const std::exception& e) {
        showToast(this, tesvar::tr(userErrorText(e, ErrorCause::shown)), true);
        if (done) done();
        return;
    }
    QPointer<IntegrityCheckScreen> self(this);
    // Holds its own shared_ptr to the gateway, so the connection object outlives the queries even
    // if the screen closes, and returns the findings instead of writing them to state_ from the
    // worker.
    std::function<IntegrityFindings()> work = [gateway] { return runIntegrityQueries(*gateway); };
    runInBackground<IntegrityFindings>(this, std::move(work), [self, done](ActionOutcome<IntegrityFindings> outcome) {
        if (!self) return;
        if (outcome.value) {
            self->state_.apply(std::move(*outcome.value));
            self->refresh();
        } else if (outcome.failure) {
            // The earlier lists stay; the user learns the check did not run.
            showToast(self, outcome.failure->text, true);
        }
        if (done) done();
    });
}

void IntegrityCheckScreen::print() { print_(this, state_.printout()); }

// Replaces the whole content: first the note that nothing has run, later one card per section.
// content_ is null on the first call. Afterwards the old widget leaves the layout at once, but its
// deletion waits for the event loop.
void IntegrityCheckScreen::refresh() {
    if (content_) {
        body_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Keeps "not checked yet" apart from "checked and nothing found"; both have empty lists, but
    // the second shows the success lines.
    if (!state_.hasRun()) {
        v->addWidget(new EmptyStateView(IntegrityCheckState::emptyText()));
    } else {
        const auto sections = IntegrityCheckState::sections();
        // Matched to sections() by index alone: stock, journal, duplicates. Changing the order or
        // number of one means changing the other, and a section beyond the third would read past
        // the end of this list.
        const std::vector<std::vector<std::vector<std::string>>> cells = {state_.stockCells(), state_.journalCells(), state_.duplicateCells()};
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // A section counts as bad as soon as it has one row. That single test chooses between
            // success line and table and also sets the card's color.
            const bool bad = !cells[i].empty();
            const QColor color = bad ? kRemoveMarkColor : kPaidMarkColor;
            QWidget* child;
            if (!bad) {
                auto* ok = kitLabel(LabelRole::text, qs(sections[i].successLine));
                setTextTone(ok, Tone::success, true);
                child = ok;
            } else {
                auto* table = new QTableWidget(static_cast<int>(cells[i].size()), static_cast<int>(sections[i].columns.size()));
                QStringList headers;
                for (const auto& c : sections[i].columns) headers << qs(c);
                table->setHorizontalHeaderLabels(headers);
                table->verticalHeader()->setVisible(false);
                table->setEditTriggers(QAbstractItemView::NoEditTriggers);
                for (std::size_t r = 0; r < cells[i].size(); ++r)
                    for (std::size_t c = 0; c < cells[i][r].size(); ++c) {
                        auto* item = new QTableWidgetItem(qs(cells[i][r][c]));
                        // Marks the fifth column of the first section alone; indexes start at 0,
                        // and color is the bad one in this branch.
                        if (i == 0 && c == 4) item->setForeground(color);
                        table->setItem(static_cast<int>(r), static_cast<int>(c), item);
                    }
                table->horizontalHeader()->setStretchLastSection(true);
                table->resizeColumnsToContents();
                table->resizeRowsToContents();
                // Reserves about 30 pixels a row plus 40 for the header, up to 320: 3 rows give
                // 130, while 10 rows would give 340 and are held at 320. Without a minimum the
                // table could be squeezed inside the outer scroll area.
                table->setMinimumHeight(std::min(320, 40 + 30 * static_cast<int>(cells[i].size())));
                child = table;
            }
            v->addWidget(new SectionCard(sections[i].title, child, color));
        }
    }
    v->addStretch();
    body_->addWidget(content_);
}

}  // namespace tesvar
