/*
 * Lets the user choose a tax period and shows the return computed for it. setKind, shift and
 * pickDate each change the period state, redraw the bar and call load, which computes away from
 * the screen and hands back either a result or an error text. A result replaces result_, which
 * refreshSheet, print and exportToExcel read; an error leaves it as it was. refreshBar sets the
 * controls from the current state, while refreshSheet rebuilds the sheet from nothing. Company
 * settings are not cached: they are read again for each load, export and redraw of the sheet.
 */
#include "reports/screens/vat_return_screen.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/xlsx_export.h"

namespace tesvar {

namespace {

// The net box takes the green tone when the tax is payable and the blue one when it is
// recoverable.
const QColor kVatGreen(0x1B, 0x6E, 0x4B);
const QColor kVatBlue(0x1D, 0x5F, 0xA8);
// Indexed by the row number of vatSummaryRows in refreshSheet, so there must be one colour for
// each row that function returns.
const QColor kVatTileColours[] = {QColor(0x1F, 0x3A, 0x5F), QColor(0x1B, 0x6E, 0x4B), QColor(0x5B, 0x66, 0x72),
                               QColor(0x9A, 0x3B, 0x2E), QColor(0x8A, 0x6A, 0x1F), QColor(0x6A, 0x3D, 0x9A),
                               QColor(0x00, 0x69, 0x5C)};
// The chips are created in this order and refreshBar matches chips_[i] with kVatChipKinds[i], so
// the two lists must stay parallel. The custom kind has no chip, so none is checked while it is
// active.
constexpr VatPeriodKind kVatChipKinds[] = {VatPeriodKind::month, VatPeriodKind::quarter, VatPeriodKind::year};

}  // namespace

// services_ is declared before period_, so it is already filled when the opening date is taken
// from it; the parameter itself has been moved from by then.
VatReturnScreen::VatReturnScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), period_(services_.today ? services_.today() : todayIsoDate()) {
    const QColor accent(qs(std::string(moduleColor(AppModule::accounting))));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    auto* bar = new ActionBar(this);
    for (VatPeriodKind kind : kVatChipKinds) {
        auto* chip = new QToolButton(bar);
        chip->setText(trq(vatPeriodChipLabel(kind)));
        chip->setCheckable(true);
        // kind is captured by value because the loop variable is gone by the time the chip is
        // clicked.
        connect(chip, &QToolButton::clicked, this, [this, kind] { setKind(kind); });
        chips_.push_back(chip);
        bar->addWidget(chip);
    }
    // Back in time points right and forward points left, following a right-to-left line.
    previous_ = new QToolButton(bar);
    previous_->setIcon(kitIcon("chevron-right"));
    previous_->setToolTip(QString::fromUtf8("الفترة السابقة"));
    connect(previous_, &QToolButton::clicked, this, [this] { shift(-1); });
    bar->addWidget(previous_);
    periodLabel_ = new QLabel(bar);
    QFont semi = periodLabel_->font();
    semi.setWeight(QFont::DemiBold);
    periodLabel_->setFont(semi);
    bar->addWidget(periodLabel_);
    next_ = new QToolButton(bar);
    next_->setIcon(kitIcon("chevron-left"));
    next_->setToolTip(QString::fromUtf8("الفترة التالية"));
    connect(next_, &QToolButton::clicked, this, [this] { shift(1); });
    bar->addWidget(next_);
    // The date chips show the bounds of whatever period is active, and unlike the arrows they stay
    // visible for a custom one.
    fromChip_ = new QToolButton(bar);
    fromChip_->setIcon(kitIcon("calendar-event"));
    fromChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(fromChip_, &QToolButton::clicked, this, [this] { pickDate(true); });
    bar->addWidget(fromChip_);
    toChip_ = new QToolButton(bar);
    toChip_->setIcon(kitIcon("calendar-event"));
    toChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(toChip_, &QToolButton::clicked, this, [this] { pickDate(false); });
    bar->addWidget(toChip_);
    bar->addStretch();
    auto* spinner = new QProgressBar(bar);
    // A range of 0 to 0 makes the bar run without a percentage, as a load reports no progress.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(48);
    spinner->setTextVisible(false);
    spinner_ = spinner;
    bar->addWidget(spinner_);
    bar->addWidget(new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { load(); }, accent, true, bar));
    bar->addWidget(new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, true, bar));
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير Excel", [this] { exportToExcel(); }, accent, true, bar);
    excel_->setObjectName("zakat-excel");
    bar->addWidget(excel_);
    page->addWidget(bar);

    auto* holder = new QWidget(this);
    body_ = new QStackedLayout(holder);
    // Page 0 is an empty table with three untitled columns, shown until the first result arrives.
    // The order of the addWidget calls on body_ fixes the page numbers that refreshBar and
    // bodyPage use.
    DataTableOptions skeleton;
    skeleton.columns = {"", "", ""};
    auto* loading = new DataTableView(skeleton, holder);
    loading->setData(0, true, false, [](int) { return TableCells{}; });
    body_->addWidget(loading);
    auto* paper = new QWidget();
    auto* centre = new QHBoxLayout(paper);
    auto* sheet = new QFrame(paper);
    sheet->setObjectName("vatReturnSheet");
    // The sheet widens with the window up to 980 pixels; beyond that the stretches on both sides
    // take the rest and keep it centred.
    sheet->setMaximumWidth(980);
    // The id selector keeps the white background and rounded corners off the widgets inside the
    // sheet.
    sheet->setStyleSheet("#vatReturnSheet { background: white; border-radius: 6px; }");
    sheet_ = new QVBoxLayout(sheet);
    sheet_->setContentsMargins(20, 16, 20, 16);
    sheet_->setSpacing(10);
    centre->addStretch();
    centre->addWidget(sheet, 1);
    centre->addStretch();
    auto* scroll = new ScrollArea(paper, false, std::nullopt, holder);
    scroll->setWidgetResizable(true);
    body_->addWidget(scroll);
    page->addWidget(holder, 1);
    // The error line lies below the body and not in the stack, so it can be read together with the
    // figures of an earlier load.
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    error_->hide();
    page->addWidget(error_);

    // This must come last: it runs refreshBar and load, which use the chips, the labels, the body
    // stack and the error line created above.
    setKind(VatPeriodKind::quarter);
}

int VatReturnScreen::bodyPage() const { return body_->currentIndex(); }

// Returns a copy, empty when there is no ledger context or it carries no settings, so callers only
// need to look keys up with find.
LedgerSettings VatReturnScreen::settings() const {
    if (!services_.ledgerContext) return {};
    const auto snapshot = services_.ledgerContext().settings;
    return snapshot ? *snapshot : LedgerSettings{};
}

// Choosing the kind that is already active still loads again.
void VatReturnScreen::setKind(VatPeriodKind kind) {
    period_.setKind(kind);
    refreshBar();
    load();
}

// A custom period has no natural step. The arrows are hidden for it, and this check covers a
// direct call.
void VatReturnScreen::shift(int step) {
    if (period_.kind() == VatPeriodKind::custom) return;
    period_.shift(step);
    refreshBar();
    load();
}

// Offers the current bound as the starting date. When the picker is cancelled, the period stays as
// it is and nothing is loaded.
void VatReturnScreen::pickDate(bool fromDate) {
    const std::string current = fromDate ? period_.from() : period_.to();
    const auto picked = pickDateTextFrom(this, qs(current), QString("2020-01-01"));
    if (!picked) return;
    period_.pick(fromDate, picked->toStdString());
    refreshBar();
    load();
}

// The inputs are copied here, on the screen's side, so that changing the period while the work
// runs cannot alter a computation under way.
void VatReturnScreen::load() {
    busy_ = true;
    refreshBar();
    // The function is copied, not its result: the gateway is obtained inside the work itself,
    // which therefore needs no access to the screen object.
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    auto snapshot = std::make_shared<const LedgerSettings>(settings());
    const std::string from = period_.from(), to = period_.to(), title = period_.title();
    runStatementLoad<VatReturn>(
        this, guard_,
        [gatewayOf, scopes, snapshot, from, to, title] {
            VatReturnService service(gatewayOf ? gatewayOf() : nullptr, snapshot, scopes);
            return service.computeVatReturn(from, to, title);
        },
        [this](VatReturn r) {
            // result_ must be set before the two refreshes: refreshBar picks the body page by it
            // and refreshSheet draws from it.
            result_ = std::move(r);
            busy_ = false;
            error_->hide();
            refreshBar();
            refreshSheet();
        },
        [this](std::string text) {
            // The figures of the last load stay; the failure is said under them.
            busy_ = false;
            error_->setText(trq(text));
            error_->show();
            // If no load has succeeded yet, result_ is still empty and the placeholder page stays,
            // with the error beneath it.
            refreshBar();
        });
}

PrintPreviewDialog* VatReturnScreen::print() {
    if (!result_ || !services_.printEnv) return nullptr;
    return printReport(this, vatReturnPrintout(*result_), services_.printEnv());
}

// None comes back for a missing result, a workbook that could not be encoded, a cancelled dialog
// and an error while saving; only the last of these shows a toast.
std::optional<std::string> VatReturnScreen::exportToExcel() {
    if (!result_) return std::nullopt;
    const LedgerSettings s = settings();
    const auto bytes = encodeWorkbookRtl(vatReturnWorkbook(vatReturnFacts(*result_, s), vatReturnSections(*result_)));
    if (!bytes) return std::nullopt;
    const std::string today = services_.today ? services_.today() : todayIsoDate();
    std::optional<std::string> path;
    try {
        // The date in the file name is the day of the export, not a bound of the period.
        path = saveBytesWithDialog(this, safeExportFileName(kVatReturnTitle) + "-" + today + ".xlsx", *bytes,
                                   services_.askSavePath);
    } catch (...) {
        // The text is taken inside the handler, while the exception is still the current one.
        lastToast_ = currentErrorText();
        showToast(this, lastToast_, true);
        return std::nullopt;
    }
    if (path) {
        lastToast_ = tesvar::tr("صُدّر إلى ") + *path;
        showToast(this, lastToast_);
    }
    return path;
}

void VatReturnScreen::refreshBar() {
    // A click toggles a checkable button by itself, so clicking the active chip would switch it
    // off; setting each chip from the period puts it back.
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(period_.kind() == kVatChipKinds[i]);
    const bool preset = period_.kind() != VatPeriodKind::custom;
    previous_->setVisible(preset);
    next_->setVisible(preset);
    periodLabel_->setVisible(preset);
    periodLabel_->setText(trq(periodLabel(period_.kind(), period_.anchor())));
    fromChip_->setText(trq("من") + " " + qs(isolateLeftToRight(period_.from())));
    toChip_->setText(trq("إلى") + " " + qs(isolateLeftToRight(period_.to())));
    spinner_->setVisible(busy_);
    // The page depends on result_ and not on busy_, so a reload keeps the old sheet in view and
    // only the spinner shows the work.
    body_->setCurrentIndex(result_ ? 1 : 0);
}

void VatReturnScreen::refreshSheet() {
    // Each redraw starts from an empty layout; without this the new widgets would be added below
    // the old ones.
    clearLayout(sheet_);
    if (!result_) return;
    const VatReturn& r = *result_;
    QWidget* sheet = sheet_->parentWidget();
    const LedgerSettings s = settings();
    const auto company = s.find("company.name");
    // A missing name and an empty one both fall back to the generic heading.
    auto* companyName =
        kitLabel(LabelRole::strongText, trq(company == s.end() || company->second.empty() ? "منشأتي" : company->second), std::nullopt, sheet);
    QFont nameFont = companyName->font();
    nameFont.setPointSizeF(13);
    companyName->setFont(nameFont);
    sheet_->addWidget(companyName);
    // The line is left out when no tax number is set, rather than shown with an empty value.
    if (const auto vat = s.find("zatca.tax_number"); vat != s.end() && !vat->second.empty()) {
        auto* number = new QLabel(trq("الرقم الضريبي: ") + qs(vat->second), sheet);
        setTextTone(number, Tone::muted);
        sheet_->addWidget(number);
    }
    auto* title = kitLabel(LabelRole::strongText, trq(kVatReturnTitle), std::nullopt, sheet);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(14);
    title->setFont(titleFont);
    sheet_->addWidget(title);
    auto* subtitle = new QLabel(qs(vatReturnSubtitle(r)), sheet);
    setTextTone(subtitle, Tone::muted);
    sheet_->addWidget(subtitle);
    auto* rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    sheet_->addWidget(rule);

    // The seven figures two to a row, the last across the sheet: the tiles' labels are whole sentences that a
    // third of the sheet cannot hold in either language.
    const auto rows = vatSummaryRows(r);
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    // Each entry is grid row, column and column span, so {3, 0, 2} puts the seventh tile on the
    // fourth line across both columns. The loop below indexes this table by summary row, so it
    // needs an entry for each.
    const int place[][3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}, {3, 0, 2}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* tile = new AmountSummaryTile(rows[i].label, rows[i].note, rows[i].amount, kVatTileColours[i], rows[i].effect < 0, sheet);
        grid->addWidget(tile, place[i][0], place[i][1], 1, place[i][2]);
    }
    sheet_->addLayout(grid);

    // One flag drives both the colour of the box and the wording of the verdict, so the two cannot
    // disagree.
    const bool due = isVatDue(r);
    const QColor tone = due ? kVatGreen : kVatBlue;
    auto* box = new QFrame(sheet);
    box->setObjectName("vatNetBox");
    // The fill is the same tone with an alpha of 24 out of 255. HexArgb is needed because the
    // plain name of a colour drops its alpha.
    box->setStyleSheet(QString("#vatNetBox { border: 1px solid %1; border-radius: 6px; background: %2; }")
                           .arg(tone.name(), QColor(tone.red(), tone.green(), tone.blue(), 24).name(QColor::HexArgb)));
    auto* boxLayout = new QVBoxLayout(box);
    auto* heading = kitLabel(LabelRole::strongText, trq("صافي ضريبة القيمة المضافة المستحقة"), std::nullopt, box);
    heading->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(heading);
    // The amount is shown without its sign; the verdict below it says which way the money goes.
    auto* amount = kitLabel(LabelRole::strongText, trq(formatAmount(std::fabs(roundToHalalas(r.net())) + 0.0)), std::nullopt, box);
    QFont amountFont = amount->font();
    amountFont.setPointSizeF(20);
    amount->setFont(amountFont);
    amount->setAlignment(Qt::AlignCenter);
    QPalette palette = amount->palette();
    palette.setColor(QPalette::WindowText, tone);
    amount->setPalette(palette);
    boxLayout->addWidget(amount);
    auto* verdict = new QLabel(trq(due ? "مستحقة للهيئة" : "مستردّة من الهيئة"), box);
    verdict->setAlignment(Qt::AlignCenter);
    verdict->setPalette(palette);
    boxLayout->addWidget(verdict);
    sheet_->addWidget(box);

    const auto sections = vatReturnSections(r);
    // Starts at 1: the first section gets no table on the sheet, while the workbook is given all
    // of them.
    for (std::size_t si = 1; si < sections.size(); ++si) {
        const VatReturnSection& section = sections[si];
        sheet_->addWidget(kitLabel(LabelRole::strongText, trq(section.title), std::nullopt, sheet));
        if (section.rows.empty()) {
            auto* none = new QLabel(trq("لا حركة ضريبية في هذه الفترة"), sheet);
            setTextTone(none, Tone::muted);
            sheet_->addWidget(none);
            continue;
        }
        DataTableOptions options;
        options.columns = section.columns;
        // The flex factors are whole numbers, so a weight is scaled by ten and keeps one decimal:
        // 1.5 becomes 15.
        for (double w : section.weights) options.columnFlex.push_back(static_cast<int>(w * 10));
        auto* table = new DataTableView(options, sheet);
        // The table calls back for its cells after this function has returned, when sections is
        // gone, so the callback shares ownership of its own copy.
        const auto shown = std::make_shared<VatReturnSection>(section);
        table->setData(static_cast<int>(shown->rows.size()), false, false, [shown](int i) {
            const auto& row = shown->rows[static_cast<std::size_t>(i)];
            TableCells cells(row.size());
            for (std::size_t c = 0; c < row.size(); ++c) {
                cells[c].text = trq(row[c]);
                cells[c].numeric = std::find(shown->numericColumns.begin(), shown->numericColumns.end(), c) !=
                                   shown->numericColumns.end();
            }
            return cells;
        });
        // As tall as its rows, up to eight, then it scrolls: a short table leaves no empty band under it.
        table->setFixedHeight(42 + 34 * static_cast<int>(std::min<std::size_t>(shown->rows.size(), 8)));
        sheet_->addWidget(table);
    }
    auto* notes = new QFrame(sheet);
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->addWidget(kitLabel(LabelRole::strongText, trq("ملاحظات"), std::nullopt, notes));
    auto* note = new QLabel(trq(kVatReturnNote), notes);
    note->setWordWrap(true);
    setTextTone(note, Tone::muted);
    notesLayout->addWidget(note);
    sheet_->addWidget(notes);
    // Takes up spare height at the bottom, so that a short return stays at the top of the sheet.
    sheet_->addStretch();
}

}  // namespace tesvar
