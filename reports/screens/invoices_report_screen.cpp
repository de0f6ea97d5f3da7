/*
 * Shows invoices as a filtered table, in a summary or a detailed view, with columns the user
 * picks. The filter controls write into state_; load() fetches the matching data away from the UI
 * thread under a ticket, and refresh() redraws buttons, count and table from the state. A table's
 * headings are fixed when it is made, so a change of columns replaces the table through
 * columnsChanged() and refills it without a new load. The columns dialog edits the open screen's
 * state directly and saves the choice only when it is confirmed. The registration at the end draws
 * the services of this screen and of the profit analysis from the session.
 */
#include "reports/screens/invoices_report_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/posting/trade_document.h"
#include "company/opening/company_session.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "printing/report/report_frame.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/screens/printing_screens.h"
#include "reports/screens/generic_report_screen.h"
#include "reports/screens/profit_analysis_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// What the worker hands back. When error is set, data is empty and the completion does not read
// it.
struct InvoicesScreenLoadEnd {
    InvoicesReportData data;
    std::optional<std::string> error;
};

// An unset time stays none, so it cannot be taken for midnight; a set one becomes zero-padded
// 24-hour text such as "08:30".
std::optional<std::string> invoicesScreenTime(const std::optional<QTime>& time) {
    if (!time) return std::nullopt;
    return time->toString(QStringLiteral("HH:mm")).toStdString();
}

// The first colours a return's document row, the second a line row, even a line under a return.
// The third tints the view button's icon while the detailed view is on.
const QColor kInvoicesReturnColour(0x9A, 0x3B, 0x2E);
const QColor kInvoicesLineColour(0x5B, 0x66, 0x72);
const QColor kInvoicesDetailColour(0x1B, 0x6E, 0x4B);

}  // namespace

// state_ reads services_ because the parameter has already been moved from, so services_ must be
// declared ahead of state_ in the class.
InvoicesReportScreen::InvoicesReportScreen(QColor accent, InvoicesReportServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      accent_(accent),
      state_(services_.today ? services_.today() : todayIsoDate(), services_.canOpenKind) {
    setObjectName("InvoicesReportScreen");
    std::optional<std::string> restoreError;
    // The saved columns are restored before rebuildTable() runs below, so the first table already
    // has them. An error is only kept here and shown once the page is complete.
    if (services_.settings) restoreError = state_.restoreColumns(*services_.settings);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    auto* bar = new ActionBar(this);
    // Shared by the date, search and number fields: typing stores the text in the state, and Enter
    // loads. No query runs for each keystroke.
    const auto field = [this, bar](const std::string& text, int width, bool numeric, const std::string& hint,
                                   std::function<void(std::string)> store) {
        AppTextFieldOptions options;
        options.hint = hint;
        options.numeric = numeric;
        options.onChanged = [store = std::move(store)](const QString& t) { store(t.toStdString()); };
        options.onSubmitted = [this](const QString&) { load(); };
        auto* f = new AppTextField(options, bar);
        f->setText(qs(text));
        f->setFixedWidth(width);
        return f;
    };
    bar->addWidget(kitLabel(LabelRole::heading, trq("من"), std::nullopt, bar));
    from_ = field(state_.from, 112, false, {}, [this](std::string t) { state_.from = std::move(t); });
    bar->addWidget(from_);
    // The time filters have no Enter to wait for, so they store the time and load at once.
    bar->addWidget(new TimeOfDayFilter(std::nullopt, [this](std::optional<QTime> t) {
        state_.timeFrom = invoicesScreenTime(t);
        load();
    }, bar));
    bar->addWidget(kitLabel(LabelRole::heading, trq("إلى"), std::nullopt, bar));
    to_ = field(state_.to, 112, false, {}, [this](std::string t) { state_.to = std::move(t); });
    bar->addWidget(to_);
    bar->addWidget(new TimeOfDayFilter(std::nullopt, [this](std::optional<QTime> t) {
        state_.timeTo = invoicesScreenTime(t);
        load();
    }, bar));
    search_ = field({}, 210, false, "رقم · جهة · جوال · ملاحظة", [this](std::string t) { state_.search = std::move(t); });
    bar->addWidget(search_);
    fromNumber_ = field({}, 78, true, "من رقم", [this](std::string t) { state_.fromNumber = std::move(t); });
    toNumber_ = field({}, 78, true, "إلى رقم", [this](std::string t) { state_.toNumber = std::move(t); });
    bar->addWidget(fromNumber_);
    bar->addWidget(toNumber_);
    auto* payment = new DropdownField({{QStringLiteral("all"), trq("كل الفواتير")},
                                       {QStringLiteral("cash"), trq("النقدية فقط")},
                                       {QStringLiteral("credit"), trq("الآجلة فقط")}},
                                      QVariant(QStringLiteral("all")),
                                      [this](std::optional<QVariant> v) {
                                          const QString choice = v ? v->toString() : QString();
                                          // Only "cash" and "credit" narrow the list; an empty or
                                          // different value means all invoices.
                                          state_.payment = choice == "cash"     ? InvoicesPayment::cash
                                                           : choice == "credit" ? InvoicesPayment::credit
                                                                                : InvoicesPayment::all;
                                          load();
                                      },
                                      {}, bar);
    payment->setFixedWidth(118);
    bar->addWidget(payment);
    bar->addWidget(new ActionBarButton(kitIcon("search"), "عرض", [this] { load(); }, accent_, true, bar));
    view_ = new ActionBarButton(kitIcon("list-tree"), "تفصيلي", [this] { toggleView(); }, accent_, true, bar);
    bar->addWidget(view_);
    columns_ = new ActionBarButton(kitIcon("layout-grid"), "الأعمدة", [this] {
        // The dialog works on this screen while exec() runs, so the table behind it changes with
        // each tick.
        InvoiceColumnsDialog dialog(*this);
        dialog.exec();
    }, accent_, true, bar);
    bar->addWidget(columns_);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent_, false, bar);
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير Excel", [this] { exportToExcel(); }, accent_,
                                 false, bar);
    bar->addWidget(print_);
    bar->addWidget(excel_);
    bar->addStretch();
    page->addWidget(bar);

    auto* chipRow = new QWidget(this);
    auto* flow = new FlowLayout(chipRow, 6, 6);
    for (const std::string& kind : state_.offeredKinds()) {
        auto* chip = new QToolButton(chipRow);
        chip->setCheckable(true);
        // Checked before the signal is connected below. The other way round, each chip that starts
        // out chosen would call setKindChosen() and begin a load while the page is still being
        // built.
        chip->setChecked(state_.kindChosen(kind));
        chip->setText(qs(tesvar::tr(documentKindTitle(kind))));
        chip->setProperty("kind", QString::fromStdString(kind));
        chip->setStyleSheet("QToolButton { padding: 4px 10px; border: 1px solid " + accent_.name() +
                            "; border-radius: 12px; } QToolButton:checked { background: " + accent_.name() +
                            "; color: white; }");
        connect(chip, &QToolButton::toggled, this, [this, kind](bool on) { setKindChosen(kind, on); });
        flow->addWidget(chip);
        chips_.push_back(chip);
    }
    page->addWidget(chipRow);

    count_ = new QLabel(this);
    setTextTone(count_, Tone::muted);
    tableHolder_ = new QWidget(this);
    body_ = new QStackedLayout(tableHolder_);
    body_->addWidget(new PageSkeleton(tableHolder_));
    body_->addWidget(new EmptyStateView(kInvoicesReportEmptyText, "clipboard-list", tableHolder_));
    // Needs tableHolder_ and body_, so it comes after them. The table becomes the third page,
    // behind the placeholder (0) and the empty state (1).
    rebuildTable();
    page->addWidget(new SectionCard(kInvoicesReportTitle, tableHolder_, accent_, {count_}, 0, this), 1);
    refresh();
    // The seen list that could not be written is said, not passed over; the columns show all the same.
    if (restoreError) toast(*restoreError, true);
    load();
}

std::string InvoicesReportScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }

int InvoicesReportScreen::bodyPage() const { return body_->currentIndex(); }

void InvoicesReportScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

// Makes a new table for the columns now visible and puts it in place of the old one. The new table
// has no rows, so refresh() has to follow; the constructor and columnsChanged() both do that.
void InvoicesReportScreen::rebuildTable() {
    DataTableOptions options;
    for (const InvoiceReportColumn* c : state_.visibleColumns()) {
        // Titles and widths are added in step, so entry k of both lists belongs to the same
        // column.
        options.columns.push_back(c->title);
        options.columnFlex.push_back(c->width);
    }
    options.accent = accent_;
    options.rowHeight = 34;
    options.onRowTap = [this](int row) {
        try {
            tapRow(row);
        } catch (const std::exception& e) {
            toast(errorText(e), true);
        }
    };
    auto* table = new DataTableView(options, tableHolder_);
    if (table_) {
        // The old table leaves the stack before the new one enters, so the new one takes its place
        // and pages 0 and 1 keep their numbers. deleteLater() waits for the event loop, so the old
        // table is not destroyed in the middle of a call that may still be using it.
        body_->removeWidget(table_);
        table_->deleteLater();
    }
    table_ = table;
    body_->addWidget(table_);
}

void InvoicesReportScreen::load() {
    // When the state finds nothing to ask for, the page is emptied and redrawn without a query.
    if (!state_.needsLoad()) {
        state_.clear();
        refresh();
        return;
    }
    // The ticket goes with the work and comes back in the completion, where the state uses it to
    // tell this load's answer from that of a later one. The refresh that follows shows the
    // placeholder.
    const unsigned ticket = state_.beginLoad();
    refresh();
    auto gateway = services_.gateway ? services_.gateway() : nullptr;
    // Query and gateway are copied into the work, so filter edits made during the load count only
    // from the next one.
    const InvoicesReportQuery query = state_.query(services_.scopes ? services_.scopes() : DataScopes{});
    runWithFeedback(
        this,
        [gateway, query]() -> InvoicesScreenLoadEnd {
            try {
                // Thrown inside the try, so a missing gateway comes back as error text just like a
                // failed query.
                if (!gateway) throw DbException(kNoDatabaseMessage);
                return {loadInvoicesReport(*gateway, query), std::nullopt};
            } catch (...) {
                return {{}, currentErrorText()};
            }
        },
        {},
        [this, ticket](std::optional<InvoicesScreenLoadEnd> end) {
            if (!end) end = InvoicesScreenLoadEnd{{}, std::string(kNoDatabaseMessage)};
            if (end->error) {
                // Page and toast change only if failLoad() returns a text; otherwise the answer is
                // passed over in silence.
                if (const auto text = state_.failLoad(ticket, *end->error)) {
                    refresh();
                    toast(*text, true);
                }
                return;
            }
            if (state_.finishLoad(ticket, std::move(end->data))) refresh();
        });
}

void InvoicesReportScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    excel_->setEnabled(state_.canExport());
    // The button names the view it switches to, not the one on show: in the detailed view it
    // offers the summary.
    view_->setText(trq(state_.detail() ? "مجمل" : "تفصيلي"));
    view_->setIcon(kitIcon(state_.detail() ? "list-details" : "list-tree", state_.detail() ? std::optional<QColor>(kInvoicesDetailColour) : std::nullopt));
    columns_->setText(qs(tesvar::tr("الأعمدة") + " (" + std::to_string(state_.visibleColumns().size()) + ")"));
    count_->setText(qs(state_.countText()));
    if (state_.loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state_.documents().empty()) {
        body_->setCurrentIndex(1);
        return;
    }
    // Filled before setData(), whose row builder reads it by index; tapRow() later uses the same
    // indexes. The builder also carries its own copy of the column list, so cells stay in step
    // with the headings.
    shown_ = state_.shownRows();
    const auto columns = state_.visibleColumns();
    table_->setData(static_cast<int>(shown_.size()), false, false, [this, columns](int index) {
        const auto& row = shown_[static_cast<std::size_t>(index)];
        const std::string kind = row.document->text("kind");
        // Tests for the ending "_return", which is 7 characters long. In "sale_return", with 11,
        // the comparison starts at position 4 and matches. The length test comes first because
        // compare() throws if its start lies beyond the end of the text.
        const bool isReturn = kind.size() > 7 && kind.compare(kind.size() - 7, 7, "_return") == 0;
        TableCells cells;
        for (const InvoiceReportColumn* c : columns) {
            TableCell cell;
            std::string text = state_.cellText(row, *c);
            // Only fixed words are translated: four columns by key, and the partner column just
            // where a document row holds the cash word itself. Other texts, partner names among
            // them, are shown as they were entered.
            cell.text = c->key == "kind" || c->key == "status" || c->key == "journal" || c->key == "payment" ||
                                (c->key == "partner" && !row.line && text == "نقدي")
                            ? trq(text)
                            : qs(text);
            cell.numeric = c->numeric;
            // Document rows are bold and their lines are not, which sets them apart in the
            // detailed view.
            cell.bold = !row.line;
            if (row.line) cell.color = kInvoicesLineColour;
            else if (isReturn) cell.color = kInvoicesReturnColour;
            cells.push_back(std::move(cell));
        }
        return cells;
    });
    TableCells footer;
    const auto totals = state_.totalsRow();
    // totals runs parallel to the visible columns, so one k serves both. Only the first cell is
    // translated, as it carries the label.
    for (std::size_t k = 0; k < columns.size(); ++k) {
        TableCell cell;
        cell.text = k == 0 ? trq(totals[k]) : qs(totals[k]);
        cell.bold = true;
        cell.numeric = columns[k]->numeric;
        footer.push_back(std::move(cell));
    }
    table_->setFooter(std::move(footer));
    // The page is looked up by the table itself rather than by a number, because rebuildTable()
    // replaces the table.
    body_->setCurrentIndex(body_->indexOf(table_));
}

// The state changes before load(), since load() builds its query from the state as it then stands.
// setKindChosen() keeps the same order.
void InvoicesReportScreen::toggleView() {
    state_.setDetail(!state_.detail());
    load();
}

void InvoicesReportScreen::setKindChosen(const std::string& kind, bool chosen) {
    state_.setKindChosen(kind, chosen);
    load();
}

// Line rows and document rows both point to their document, so a tap on a line opens the document
// it belongs to. An index outside shown_, or a missing openDocument service, does nothing.
void InvoicesReportScreen::tapRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || !services_.openDocument) return;
    services_.openDocument(this, shown_[static_cast<std::size_t>(row)].document->integer("id"));
}

// The order matters: refresh() fills whichever table is in place, so the new one must be there
// first. The documents already held are enough, so nothing is loaded.
void InvoicesReportScreen::columnsChanged() {
    rebuildTable();
    refresh();
}

// Does nothing without a settings store. The work gets the store's pointer and a copy of the keys,
// not the page, so the store has to outlive the save.
void InvoicesReportScreen::saveColumns() {
    if (!services_.settings) return;
    SettingsStore* settings = services_.settings;
    const std::vector<std::string> keys = state_.visibleKeys();
    // A failed save shows its error; the choice stays in the open report.
    runWithFeedback(this, [settings, keys] { saveInvoiceReportColumns(*settings, keys); });
}

void InvoicesReportScreen::print() {
    if (!state_.canPrint() || !services_.print) return;
    services_.print(this, state_.printRequest());
}

void InvoicesReportScreen::exportToExcel() {
    // Tested again although refresh() disables the button, so that a direct call keeps to the same
    // rule.
    if (!state_.canExport()) return;
    try {
        const auto bytes = encodeWorkbookRtl(state_.workbook());
        if (!bytes) return;
        const auto path = saveBytesWithDialog(this, state_.exportFileName(today()), *bytes, services_.askSavePath);
        // A path comes back only for a saved file; after a cancelled dialog nothing is announced.
        if (path) toast(tesvar::tr("صُدِّر إلى ") + *path, false);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

// Offers a box for each known column, hidden ones included. Ticks take effect in the open report
// at once; closing the dialog without the done button keeps them there but does not save them.
InvoiceColumnsDialog::InvoiceColumnsDialog(InvoicesReportScreen& screen) : QDialog(&screen), screen_(screen) {
    setWindowTitle(trq("أعمدة التقرير"));
    auto* column = new QVBoxLayout(this);
    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    for (const InvoiceReportColumn& c : invoiceReportColumns()) {
        auto* check = new QCheckBox(trq(c.title), list);
        check->setProperty("key", QString::fromStdString(c.key));
        // The key is copied into the handler, since the handler outlives the loop that made it.
        connect(check, &QCheckBox::toggled, this, [this, key = c.key](bool on) {
            screen_.state().setColumnVisible(key, on);
            screen_.columnsChanged();
            // Reads the state back after the change, so the boxes show what the state holds and
            // not merely what was clicked.
            sync();
        });
        rows->addWidget(check);
        checks_.push_back(check);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(420, 460);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout();
    auto* defaults = new QPushButton(trq("الافتراضي"), this);
    auto* done = new QPushButton(trq("تم"), this);
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Resetting changes the open report only; the defaults are saved when the done button is
        // pressed.
        screen_.state().resetColumns();
        screen_.columnsChanged();
        sync();
    });
    connect(done, &QPushButton::clicked, this, [this] {
        screen_.saveColumns();
        accept();
    });
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(done);
    column->addLayout(buttons);
    sync();
}

void InvoiceColumnsDialog::sync() {
    for (QCheckBox* check : checks_) {
        // setChecked() would otherwise emit toggled, and the handler would write the state,
        // rebuild the table and call sync() again for each box that changes.
        const QSignalBlocker block(check);
        check->setChecked(screen_.state().columnVisible(check->property("key").toString().toStdString()));
    }
}

// The builders and services hold the session by reference, so it has to outlive the registry and
// the pages made from it.
void registerInvoicesAndProfitScreens(ScreenRegistry& registry, CompanySession& session) {
    registry.add("InvoicesReportScreen", [&session](const ScreenRef&) -> QWidget* {
        InvoicesReportServices services;
        services.gateway = [&session] { return session.settingsStore().gateway(); };
        services.scopes = [&session] {
            const auto user = session.user();
            return user ? user->scopes : DataScopes{};
        };
        // Settings and user are taken once, when the tab opens, and decide for the page's whole
        // life which document kinds it offers. Gateway and scopes, in contrast, are asked of the
        // session at each call, so a later change reaches them but not the kinds.
        const SettingsMap settings = *session.settingsStore().snapshot();
        const auto user = session.user();
        services.canOpenKind = [settings, user](const std::string& kind) {
            return canOpenDocumentKind(settings, [user](std::string_view key) { return hasPermission(user.get(), key); },
                                       kind);
        };
        // A plain pointer to the session's own store: the page uses it to restore and save the
        // columns and does not own it.
        services.settings = &session.settingsStore();
        services.print = [&session](QWidget* page, const PrintableReport& report) {
            printReport(page, report, reportPrintEnvFor(session));
        };
        services.openDocument = [&session](QWidget* page, std::int64_t id) {
            openDocumentPrintDialog(page, id, documentPrintOpeningFor(session));
        };
        return new InvoicesReportScreen(QColor(QString::fromLatin1(moduleColorText(AppModule::sales))), std::move(services));
    });
    // The profit analysis takes the generic report's services instead of the invoices' ones. Each
    // of them asks the session when called, the permission check included.
    registry.add("ProfitLossReportScreen", [&session](const ScreenRef&) -> QWidget* {
        GenericReportServices services;
        services.gateway = [&session] { return session.settingsStore().gateway(); };
        services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
        services.scopes = [&session] {
            const auto user = session.user();
            return user ? user->scopes : DataScopes{};
        };
        services.print = [&session](QWidget* page, const PrintableReport& report) {
            printReport(page, report, reportPrintEnvFor(session));
        };
        return new ProfitAnalysisScreen(std::move(services));
    });
}

}  // namespace tesvar
