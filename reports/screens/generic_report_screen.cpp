/*
 * Runs a report definition as a page: the constructor builds only the controls that the definition
 * asks for, and their edits go straight into state_, from which loading, drawing, printing and
 * export all read. load() takes a ticket, fetches rows away from the UI thread and hands them back
 * to the state under that ticket; refresh() then redraws the page, so it has to follow a state
 * change that should be seen. shown_ ties a tapped table row to its report row. Further down, the
 * tapped voucher's dialog and the row actions are joined to the session and registered with the
 * screen.
 */
#include "reports/screens/generic_report_screen.h"

#include <tuple>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/journals/journal_service.h"
#include "company/opening/company_session.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/files/xlsx_writer.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "printing/report/report_frame.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/screens/printing_screens.h"
#include "reports/engine/report_sets.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A load's end as the page receives it: the rows, or the error's text form.
struct GenericReportLoadEnd {
    // Empty when error is set; the completion in load() tests error before it takes the rows.
    ReportRows rows;
    std::optional<std::string> error;
    std::optional<std::string> workingDay;  // read by the first load of a definition that has one
    std::optional<std::vector<ReportChoiceOption>> choices;  // read by every load of a definition with a choice
};

// A group total's label translated, its " (n)" kept as it is.
QString genericReportTotalLabel(const std::string& text) {
    // The last " (" is the cut, so a name with brackets of its own stays whole: "Cash (old) (3)"
    // translates "Cash (old)" and puts " (3)" back. A text without " (" is translated entire.
    const auto open = text.rfind(" (");
    if (open == std::string::npos) return trq(text);
    return qs(tesvar::tr(text.substr(0, open)) + text.substr(open));
}

// None stays none instead of becoming "00:00", so an unset filter can be told from midnight. The
// text is zero-padded 24-hour time: five past nine in the evening gives "21:05".
std::optional<std::string> genericReportTimeText(const std::optional<QTime>& time) {
    if (!time) return std::nullopt;
    return time->toString(QStringLiteral("HH:mm")).toStdString();
}

}  // namespace

// The members are set in the order the class declares them. services_ takes over the parameter
// first, so state_ must read services_ and not the emptied parameter; declaring state_ before
// services_ would break this. Without a permission check the cost.view flag is false.
GenericReportScreen::GenericReportScreen(ReportDefinitionPtr definition, QColor accent, std::string initialSearch,
                                         GenericReportServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      accent_(accent),
      state_(std::move(definition), std::move(initialSearch),
             services_.today ? services_.today() : todayIsoDate(),
             services_.hasPermission && services_.hasPermission("cost.view")) {
    const ReportDefinition& d = state_.definition();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    auto* bar = new ActionBar(this);
    // Typing only stores the text in the state. The field has no submit handler, so a typed date
    // takes effect with the next load, whatever starts it.
    const auto dateField = [this](const std::string& text, std::function<void(std::string)> store) {
        AppTextFieldOptions options;
        options.onChanged = [store = std::move(store)](const QString& t) { store(t.toStdString()); };
        auto* field = new AppTextField(options, this);
        field->setText(qs(text));
        field->setFixedWidth(118);
        return field;
    };
    // A range gets both date fields, an as-of report only the second, and a report without dates
    // neither. The pointers of the fields left out stay null, which is why later code tests from_
    // and to_ before using them.
    if (d.dates == ReportDates::range) {
        bar->addWidget(kitLabel(LabelRole::heading, trq("من"), std::nullopt, bar));
        from_ = dateField(state_.from(), [this](std::string t) { state_.setFrom(std::move(t)); });
        bar->addWidget(from_);
        if (d.timeOfDay) {
            // Unlike the date fields, a time filter loads as soon as it changes. The state is set
            // first because load() takes its filter from there.
            timeFrom_ = new TimeOfDayFilter(std::nullopt, [this](std::optional<QTime> t) {
                state_.setTimeFrom(genericReportTimeText(t));
                load();
            }, bar);
            bar->addWidget(timeFrom_);
        }
    }
    if (d.dates != ReportDates::none) {
        bar->addWidget(kitLabel(LabelRole::heading, trq(d.dates == ReportDates::asOf ? "في تاريخ" : "إلى"), std::nullopt, bar));
        to_ = dateField(state_.to(), [this](std::string t) { state_.setTo(std::move(t)); });
        bar->addWidget(to_);
    }
    // The upper time depends on timeOfDay alone, whereas the lower one also needs a date range. An
    // as-of report with timeOfDay therefore has only this filter.
    if (d.timeOfDay) {
        timeTo_ = new TimeOfDayFilter(std::nullopt, [this](std::optional<QTime> t) {
            state_.setTimeTo(genericReportTimeText(t));
            load();
        }, bar);
        bar->addWidget(timeTo_);
    }
    if (d.choice) {
        bar->addWidget(kitLabel(LabelRole::heading, trq(d.choice->label), std::nullopt, bar));
        // The chooser starts with the none entry alone, held as an invalid QVariant; the records
        // arrive with a load's answer, through fillChoices().
        choice_ = new DropdownField({{QVariant(), trq(d.choice->noneText)}}, QVariant(),
                                    [this](std::optional<QVariant> value) {
                                        std::optional<std::int64_t> id;
                                        // None can come in two ways, as an empty optional or as
                                        // the invalid QVariant of the first entry. Both leave id
                                        // empty and so clear the choice.
                                        if (value && value->isValid()) id = value->toLongLong();
                                        state_.setChoice(id);
                                        load();
                                    },
                                    {}, bar);
        choice_->setObjectName(QStringLiteral("report-choice"));
        choice_->setMinimumWidth(280);
        bar->addWidget(choice_);
    }
    AppTextFieldOptions searchOptions;
    searchOptions.hint = d.searchHint.value_or("بحث");
    // Typing stores the search text without loading; Enter loads.
    searchOptions.onChanged = [this](const QString& t) { state_.setSearch(t.toStdString()); };
    searchOptions.onSubmitted = [this](const QString&) { load(); };
    search_ = new AppTextField(searchOptions, bar);
    search_->setText(qs(state_.search()));
    search_->setFixedWidth(190);
    bar->addWidget(search_);
    show_ = new ActionBarButton(kitIcon("search"), "عرض", [this] { load(); }, accent_, true, bar);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent_, false, bar);
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير Excel", [this] { exportToExcel(); }, accent_, true, bar);
    bar->addWidget(show_);
    bar->addWidget(print_);
    bar->addWidget(excel_);
    bar->addStretch();
    count_ = new QLabel(bar);
    setTextTone(count_, Tone::muted);
    bar->addWidget(count_);
    if (from_ && to_) QWidget::setTabOrder(from_, to_);
    if (to_) QWidget::setTabOrder(to_, search_);
    page->addWidget(bar);

    net_ = new QLabel(this);
    QFont netFont = net_->font();
    netFont.setBold(true);
    net_->setFont(netFont);
    page->addWidget(net_);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    setTextTone(note_, Tone::muted);
    setTextRole(note_, TextRole::caption);
    note_->setVisible(d.note.has_value());
    if (d.note) note_->setText(trq(*d.note));
    page->addWidget(note_);

    auto* holder = new QWidget(this);
    body_ = new QStackedLayout(holder);
    // The order of adding fixes the page numbers that refresh() and bodyPage() use: 0 for the
    // placeholder, 1 for the empty state, 2 for the card with the table. A page put in between
    // would shift them.
    body_->addWidget(new PageSkeleton(holder));
    empty_ = new EmptyStateView(kReportEmptyText, "clipboard-list", holder);
    body_->addWidget(empty_);
    DataTableOptions options;
    // The headings are set once, here, from the visible columns. A table position is thus not a
    // definition column: with visible columns 0, 2 and 3, position 1 shows column 2. refresh()
    // walks the same list when it fills the cells.
    for (std::size_t column : state_.visibleColumns()) options.columns.push_back(d.columns[column]);
    options.accent = accent_;
    options.rowHeight = 34;
    // A grouped report writes its group totals' labels under the first column.
    if (d.grouping) options.columnFlex = {3};
    if (d.rowAction)
        options.onRowTap = [this](int row) {
            // tapRow() throws when there is no gateway, and the row action may throw too. The
            // exception becomes a toast here because it must not travel up through Qt's event
            // handling.
            try {
                tapRow(row);
            } catch (const std::exception& e) {
                toast(errorText(e), true);
            }
        };
    table_ = new DataTableView(options, holder);
    body_->addWidget(new SectionCard(d.title, table_, accent_, {}, 0, holder));
    page->addWidget(holder, 1);

    refresh();
    load();
}

// The working day read by the first load goes before the service's date and the system's. Printing
// and the export's file name both use this day.
std::string GenericReportScreen::today() const {
    if (workingDay_) return *workingDay_;
    return services_.today ? services_.today() : todayIsoDate();
}

int GenericReportScreen::bodyPage() const { return body_->currentIndex(); }

// The text is also kept in lastToast_, so it can still be read through lastToast() after the
// message has gone.
void GenericReportScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

void GenericReportScreen::load() {
    // The ticket marks this load among those the page starts. The completion hands it back, so
    // that a slow answer cannot replace the rows of a later load. refresh() follows at once to
    // show the loading state.
    const unsigned ticket = state_.beginLoad();
    refresh();
    // Gateway, filter and definition are fetched here and copied into the work, which does not
    // touch the page itself. Edits made while it runs do not reach it, and it does not depend on
    // the page staying open.
    auto gateway = services_.gateway ? services_.gateway() : nullptr;
    const ReportFilter filter = state_.filter(services_.scopes ? services_.scopes() : DataScopes{});
    const ReportDefinitionPtr definition = state_.definitionPtr();
    // The first load of a report with a working day reads that day and loads on the dates it opens with.
    const bool readDay = !workingDayAsked_ && definition->workingDay;
    // Set when the day is asked for, not when it arrives, so one page asks once and later loads
    // keep the dates in its fields.
    workingDayAsked_ = true;
    // The failure is the page's own toast ("تعذّر تحميل التقرير: …"), so the work hands it back as a value.
    runWithFeedback(
        this,
        [gateway, definition, filter, readDay]() -> GenericReportLoadEnd {
            try {
                // Thrown inside the try so that a missing gateway takes the same way back as a
                // failing query: as error text in the result.
                if (!gateway) throw DbException(kNoDatabaseMessage);
                // A private copy, since the working day may replace its dates. The state gets the
                // same opening dates only later, on the UI thread.
                ReportFilter used = filter;
                std::optional<std::string> day;
                if (readDay) {
                    day = definition->workingDay(*gateway);
                    // An empty day counts as no working day; the filter then keeps the dates it
                    // came with.
                    if (day && day->empty()) day.reset();
                    if (day) std::tie(used.from, used.to) = GenericReportState::openingDates(*definition, *day);
                }
                std::optional<std::vector<ReportChoiceOption>> choices;
                // The choices are read before the rows and inside the same try, so a failure here
                // fails the whole load. A choice without an options function leaves the chooser as
                // it is.
                if (definition->choice && definition->choice->options) choices = definition->choice->options(*gateway);
                // A definition without a loader gives no rows and no error, which the page treats
                // as an ordinary empty answer.
                return {definition->loader ? definition->loader(*gateway, used) : ReportRows{}, std::nullopt, day,
                        std::move(choices)};
            } catch (...) {
                return {{}, userErrorText(std::current_exception()), std::nullopt, std::nullopt};
            }
        },
        {},
        [this, ticket, filter](std::optional<GenericReportLoadEnd> end) {
            // No result at all is turned into the no-database error, so the lines below can rely
            // on end having a value.
            if (!end) end = GenericReportLoadEnd{{}, std::string(kNoDatabaseMessage), std::nullopt, std::nullopt};
            // Choices and working day are tested against the current ticket by hand, because they
            // change the page before failLoad() or finishLoad() sees the ticket. An overtaken
            // answer must not reset the chooser or the date fields.
            if (end->choices && ticket == state_.currentTicket()) fillChoices(std::move(*end->choices));
            if (end->workingDay && ticket == state_.currentTicket()) {
                workingDay_ = end->workingDay;
                // The state moves to the working day's dates first; the fields are then filled
                // from the state, so that both show the same dates.
                state_.openOn(*workingDay_);
                if (from_) from_->setText(qs(state_.from()));
                if (to_) to_->setText(qs(state_.to()));
            }
            if (end->error) {
                // Without a text from failLoad() nothing is redrawn, announced or reported. With
                // one, the page is redrawn before the toast appears over it.
                if (const auto text = state_.failLoad(ticket, *end->error)) {
                    refresh();
                    toast(*text, true);
                    if (services_.answered) services_.answered(false);
                }
                return;
            }
            if (state_.finishLoad(ticket, std::move(end->rows))) {
                shownFilter_ = filter;
                refresh();
                if (services_.answered) services_.answered(true);
            }
        });
}

// The state is set directly instead of counting on the chooser to report its new value, so the
// load below sees the id in either case. An empty id goes back to the none entry.
void GenericReportScreen::choose(std::optional<std::int64_t> id) {
    state_.setChoice(id);
    if (choice_) choice_->setValue(id ? QVariant(static_cast<qlonglong>(*id)) : QVariant());
    load();
}

// Must be called only for a definition with a choice, as it reads that choice and the chooser
// untested. load() keeps to this: options are delivered only where a choice supplied them.
void GenericReportScreen::fillChoices(std::vector<ReportChoiceOption> options) {
    std::vector<DropdownField::Item> items{{QVariant(), trq(state_.definition().choice->noneText)}};
    // Codes and names show as typed; a date in a caption after Arabic words keeps its order (year first).
    const bool arabic = uiLanguage() != "en";
    for (ReportChoiceOption& o : options)
        items.push_back({QVariant(static_cast<qlonglong>(o.id)), qs(arabic ? isolateDatesLeftToRight(o.text) : o.text)});
    choice_->setItems(std::move(items));
    // The items have just been replaced, so the selection is put back from the state, which holds
    // the chosen id across loads.
    const auto& id = state_.choice();
    choice_->setValue(id ? QVariant(static_cast<qlonglong>(*id)) : QVariant());
}

// Draws from state_ alone and needs the widgets the constructor makes. The count, the print button
// and the net line are updated before the body page is picked, so they change even when the method
// returns early for a running load or an empty report.
void GenericReportScreen::refresh() {
    const ReportDefinition& d = state_.definition();
    const auto& visible = state_.visibleColumns();
    count_->setText(qs(state_.rowCountText()));
    print_->setEnabled(state_.canPrint());
    const auto net = state_.netLine();
    net_->setVisible(net.has_value());
    // A left-to-right embedding keeps a negative amount's minus before its digits in a right-to-left line.
    if (net) net_->setText(qs(tesvar::tr(net->first) + ": \u202A" + net->second + "\u202C"));
    if (state_.loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    // A report of one chosen record shows its headings alone until a record is chosen: «no data in this
    // period» would say there is nothing, where nothing was asked yet.
    const bool awaitingChoice = d.choice && !state_.choice();
    if (state_.rows().empty() && !awaitingChoice) {
        body_->setCurrentIndex(1);
        return;
    }
    // Filled before the row count is passed on, because the row builder reads shown_ by index. It
    // holds the group total rows as well, so table index and shown_ index are the same.
    shown_ = state_.displayRows();
    table_->setData(static_cast<int>(shown_.size()), false, false, [this, &d, &visible](int index) {
        const ReportDisplayRow& row = shown_[static_cast<std::size_t>(index)];
        TableCells cells;
        for (std::size_t column : visible) {
            TableCell cell;
            // A row may hold fewer cells than the definition has columns; the missing ones show as
            // empty text. With three cells, column 4 gives "" instead of a read past the end.
            const std::string text = column < row.cells.size() ? row.cells[column] : std::string();
            cell.numeric = d.numericColumns.count(column) > 0;
            // Only the displayed text is reformatted. shown_ keeps the cell as loaded, and that is
            // what a row action receives.
            const std::string shown = cell.numeric ? reportNumberShownText(text) : text;
            // Group totals are the page's own texts; loaded cells show exactly as loaded.
            cell.text = row.total ? genericReportTotalLabel(shown) : qs(shown);
            if (row.total) {
                cell.bold = true;
                cell.color = accent_;
            }
            cells.push_back(std::move(cell));
        }
        return cells;
    });
    const ReportTotals totals = state_.totals();
    if (totals.empty()) {
        // Clears the footer explicitly, since the table is reused and would otherwise keep the
        // totals of an earlier load.
        table_->setFooter(std::nullopt);
    } else {
        TableCells footer;
        const auto texts = reportTotalsRow(d, visible, totals);
        // texts is indexed by table position, numericColumns by definition column. With visible
        // columns 0, 2 and 5, k = 2 takes texts[2] but asks whether column 5 is numeric. Position
        // 0 carries the label, so it is translated.
        for (std::size_t k = 0; k < visible.size(); ++k) {
            TableCell cell;
            cell.numeric = d.numericColumns.count(visible[k]) > 0;
            cell.text = k == 0 ? trq(texts[k]) : qs(cell.numeric ? reportNumberShownText(texts[k]) : texts[k]);
            cell.bold = true;
            footer.push_back(std::move(cell));
        }
        table_->setFooter(std::move(footer));
    }
    body_->setCurrentIndex(2);
}

void GenericReportScreen::print() {
    // Tested here as well as on the button, because print() is public. Calling an empty
    // std::function would throw.
    if (!state_.canPrint() || !services_.print) return;
    services_.print(this, state_.printRequest(today()));
}

void GenericReportScreen::exportToExcel() {
    // refresh() enables and disables the print button only, so for Excel this test is what stops
    // an export that the state does not allow.
    if (!state_.canExport()) return;
    try {
        if (services_.exportFile) {
            // The module's own file says where it went itself.
            services_.exportFile(this, state_, shownFilter_);
            return;
        }
        const auto bytes = encodeWorkbookRtl(state_.workbook());
        if (!bytes) return;
        const auto path = saveBytesWithDialog(this, state_.exportFileName(today()), *bytes, services_.askSavePath);
        // Without a path there is no message, so a cancelled save ends quietly.
        if (path) toast(tesvar::tr(kReportExportedPrefix) + *path, false);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

// The index counts displayed rows, group totals included, and is checked against shown_ first.
// Rows of a definition without a row action do nothing. The exception for a missing gateway is
// left to the caller; the table's own handler turns it into a toast.
void GenericReportScreen::tapRow(int displayRow) {
    if (displayRow < 0 || static_cast<std::size_t>(displayRow) >= shown_.size()) return;
    // A reference into shown_, valid only until refresh() assigns new rows.
    const ReportDisplayRow& row = shown_[static_cast<std::size_t>(displayRow)];
    if (row.total || !state_.definition().rowAction) return;
    const auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) throw DbException(kNoDatabaseMessage);
    const ReportRow cells = row.cells;  // the action may reload the page under it
    state_.definition().rowAction(this, *gateway, cells);
}

VoucherActionDialog::VoucherActionDialog(const VoucherActionChoice& choice, QWidget* parent) : QDialog(parent) {
    // The title must begin with the label and one separating character, which are cut off so that
    // the label can be translated alone. For label "Receipt" and title "Receipt 15", substr(8)
    // gives "15". A title no longer than its label would make substr throw.
    setWindowTitle(qs(tesvar::tr(choice.label) + " " + choice.title.substr(choice.label.size() + 1)));
    auto* column = new QVBoxLayout(this);
    auto* title = kitLabel(LabelRole::heading, trq(choice.title), std::nullopt, this);
    title->setText(windowTitle());
    column->addWidget(title);
    // The amount line, then the note of an automatic voucher on its own line.
    std::string content = choice.content;
    // Only the first line break counts: what stands before it is the amount line, everything after
    // it is the note. Without a break there is no note label.
    const auto lineBreak = content.find('\n');
    std::string amountLine = lineBreak == std::string::npos ? content : content.substr(0, lineBreak);
    const std::string prefix = "المبلغ: ";
    // rfind from position 0 tests whether the line starts with the prefix. Only the word is
    // translated and the rest is kept; a line that starts otherwise is shown unchanged.
    if (amountLine.rfind(prefix, 0) == 0) amountLine = tesvar::tr("المبلغ") + ": " + amountLine.substr(prefix.size());
    auto* text = new QLabel(qs(amountLine), this);
    text->setWordWrap(true);
    column->addWidget(text);
    if (lineBreak != std::string::npos) {
        auto* note = new QLabel(trq(content.substr(lineBreak + 1)), this);
        note->setWordWrap(true);
        setTextTone(note, Tone::muted);
        column->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(trq("إلغاء"), this);
    setButtonRole(cancel_, ButtonRole::secondary);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    // When the voucher may not be changed, delete_ and edit_ stay null and cancel is the only
    // button.
    if (choice.mayChange) {
        delete_ = new QPushButton(kitIcon("trash"), trq("حذف"), this);
        delete_->setObjectName(QStringLiteral("voucher-act-delete"));
        setButtonRole(delete_, ButtonRole::destructive);
        connect(delete_, &QPushButton::clicked, this, [this] {
            // Set before accept(), which ends exec(), so the caller finds the action in chosen().
            // Rejecting the dialog leaves it empty.
            chosen_ = "delete";
            accept();
        });
        buttons->addWidget(delete_);
        edit_ = new QPushButton(kitIcon("pencil"), trq("تعديل"), this);
        edit_->setObjectName(QStringLiteral("voucher-act-edit"));
        setButtonRole(edit_, ButtonRole::primary);
        connect(edit_, &QPushButton::clicked, this, [this] {
            chosen_ = "edit";
            accept();
        });
        buttons->addWidget(edit_);
    }
    column->addLayout(buttons);
    // Wide enough for its title beside the window's buttons, and its note in a few lines.
    setMinimumWidth(std::max(360, QFontMetrics(font()).horizontalAdvance(windowTitle()) + 120));
}

}  // namespace tesvar

// ---- Registration and the general reports' row actions -------------------------------------------------

namespace tesvar {

namespace {

// Finds the voucher behind the row, asks what to do with it, and then either opens the editor in a
// tab or confirms and deletes. A row without a voucher does nothing.
void genericVoucherRowAction(CompanySession& session, QWidget* page, DataGateway& gateway, const ReportRow& row) {
    const auto voucher = findVoucherForRow(gateway, row);
    if (!voucher) return;
    const auto user = session.user();
    const VoucherActionChoice choice = voucherActionChoice(*voucher, row, hasPermission(user.get(), "journals.edit"));
    // exec() runs an event loop of its own, in which the page may be closed. The QPointer then
    // turns null, and nothing further is done on the page.
    QPointer<QWidget> alive(page);
    VoucherActionDialog dialog(choice, page);
    dialog.exec();
    if (!alive || !dialog.chosen()) return;
    const std::string kind = voucher->receipt ? "receipt" : "payment";
    if (*dialog.chosen() == "edit") {
        const ScreenRef editor{"JournalEntryScreen",
                               {{"kind", kind}, {"sourceType", kind}, {"journalId", std::to_string(voucher->id)}}};
        // The tab's key holds the journal id, so vouchers do not share one: id 42 gives "jrn-42".
        openScreenTab(page, "jrn-" + std::to_string(voucher->id),
                      tesvar::tr("تعديل") + " " + tesvar::tr(choice.label) + " " + voucher->docNo, "#4A4A4A", editor);
        return;
    }
    // The sentences carry the kind in the interface's language, so their translation keeps it.
    VoucherActionChoice said = choice;
    said.label = tesvar::tr(choice.label);
    // The page is tested again after the question, since it may have gone while the question was
    // open.
    if (!confirmDialog(page, voucherDeleteQuestion(said, *voucher), "حذف", "حذف", ButtonRole::destructive) || !alive)
        return;
    // The journal service re-tests journals.edit and refuses an automatic voucher itself. The delete runs on a
    // worker: on a data server it travels.
    const auto shared = session.settingsStore().gateway();
    if (!shared) return;
    const VoucherTarget target = *voucher;
    runWithFeedback(
        page,
        [shared, context = ledgerContextFor(session), id = target.id] {
            JournalService journals(shared.get(), context);
            return journals.deleteJournal(id);
        },
        {},
        [alive, said, target](std::optional<std::optional<std::string>> refusal) {
            if (!alive || !refusal) return;
            if (*refusal) showToast(alive, **refusal, true);
            else showToast(alive, voucherDeletedText(said, target), false);
        });
}

void genericDocumentRowAction(CompanySession& session, QWidget* page, DataGateway& gateway, DocumentReportKind kind,
                          const ReportRow& row) {
    const auto id = findDocumentForRow(gateway, kind, row);
    if (!id || !page) return;
    openDocumentPrintDialog(page, *id, documentPrintOpeningFor(session));
}

// The partner's account statement, once the statements offer that screen; until then a tap does nothing.
void genericPartnerRowAction(QWidget* page, DataGateway& gateway, const ReportRow& row) {
    // Tested first, so that no query runs for a screen that is not registered.
    if (!screenRegistry().has("AccountStatementScreen")) return;
    const auto partner = findPartnerForRow(gateway, row);
    if (!partner || !page) return;
    const ScreenRef statement{"AccountStatementScreen",
                              {{"account_id", std::to_string(partner->accountId)}, {"title", partner->name}}};
    // Keyed by the partner's account id, the same id the statement receives: account 17 gives
    // "stmt-17".
    openScreenTab(page, "stmt-" + std::to_string(partner->accountId), partner->name,
                  moduleColorText(AppModule::accounting), statement);
}

}  // namespace

void registerGenericReportScreen(ScreenRegistry& registry, CompanySession& session) {
    GeneralReportActions actions;
    // These lambdas hold the session by reference and are kept in the report definitions, so the
    // session has to outlive them. The same goes for the screen builder below.
    actions.voucher = [&session](QWidget* page, DataGateway& gateway, const ReportRow& row) {
        genericVoucherRowAction(session, page, gateway, row);
    };
    actions.document = [&session](QWidget* page, DataGateway& gateway, DocumentReportKind kind, const ReportRow& row) {
        genericDocumentRowAction(session, page, gateway, kind, row);
    };
    actions.partner = genericPartnerRowAction;
    // Built once for the life of the program; the menu names a general report by its title.
    auto general = std::make_shared<const std::vector<ReportDefinitionPtr>>(generalReportDefinitions(actions));
    addReportDefinitionSet("", [general](const std::string& report) -> ReportDefinitionPtr {
        // The title must match exactly, and the first match wins if two definitions share one. The
        // lambda's shared pointer keeps the list alive.
        for (const ReportDefinitionPtr& d : *general)
            if (d->title == report) return d;
        return nullptr;
    });

    registry.add("GenericReportScreen", [&session](const ScreenRef& ref) -> QWidget* {
        const ReportDefinitionPtr definition = findReportDefinition(ref.arg("definitions"), ref.arg("report"));
        // The menu may name a report whose module has not added it yet; its tab says so.
        if (!definition) throw ValidationError(std::string(kReportNotAvailable));
        GenericReportServices services;
        // The session is asked at each call rather than once when the tab opens, so an open page
        // works with the gateway and the user of the moment.
        services.gateway = [&session] { return session.settingsStore().gateway(); };
        services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
        services.scopes = [&session] {
            const auto user = session.user();
            return user ? user->scopes : DataScopes{};
        };
        services.print = [&session](QWidget* page, const PrintableReport& report) {
            printReport(page, report, reportPrintEnvFor(session));
        };
        const std::string accent = ref.arg("accent");
        // The accent arrives as colour text; an empty one falls back to the accounting module's
        // colour.
        const QColor colour(QString::fromStdString(accent.empty() ? moduleColorText(AppModule::accounting) : accent));
        return new GenericReportScreen(definition, colour, ref.arg("search"), std::move(services));
    }, genericReportAvailable);
}

// Uses the same lookup and the same two arguments as the builder above, so the answer agrees with
// what opening the tab would find at that moment.
bool genericReportAvailable(const ScreenRef& ref) {
    return findReportDefinition(ref.arg("definitions"), ref.arg("report")) != nullptr;
}

}  // namespace tesvar
