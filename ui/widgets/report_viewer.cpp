#include "ui/widgets/report_viewer.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/xlsx_export.h"

namespace tesvar {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;

std::string todayOf(const ReportViewerServices& s) { return s.today ? s.today() : todayIsoDate(); }
}  // namespace

DatasetReportViewer::DatasetReportViewer(std::vector<DatasetView> reports, const std::string& title, QColor accent,
                                         ReportViewerServices services, QWidget* parent)
    : QWidget(parent), state_(std::move(reports), todayOf(services)), services_(std::move(services)), accent_(accent) {
    setObjectName(QStringLiteral("dataset-report-viewer"));
    fromButton_ = new DatePickButton("من", QString::fromStdString(state_.from()), [this](QString d) { setFrom(d.toStdString()); });
    toButton_ = new DatePickButton("إلى", QString::fromStdString(state_.to()), [this](QString d) { setTo(d.toStdString()); });
    show_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), trq("عرض"));
    setButtonRole(show_, ButtonRole::primary);
    excel_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), trq("إكسل"));
    print_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), trq("طباعة"));
    connect(show_, &QPushButton::clicked, this, [this] { load(); });
    connect(excel_, &QPushButton::clicked, this, [this] { exportToExcel(); });
    connect(print_, &QPushButton::clicked, this, [this] { print(); });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new PageHeaderBar(title, {fromButton_, toButton_, show_, excel_, print_}, accent_, this));

    auto* row = new QHBoxLayout();
    list_ = new QListWidget(this);
    list_->setFixedWidth(240);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant key = item->data(kKeyRole);
        if (key.isValid()) selectReport(key.toString().toStdString());
    });
    row->addWidget(list_);

    auto* resultBox = new QWidget(this);
    result_ = new QStackedLayout(resultBox);
    auto* busy = new QWidget();
    auto* busyCol = new QVBoxLayout(busy);
    auto* spinner = new QProgressBar();
    spinner->setRange(0, 0);
    spinner->setFixedWidth(120);
    busyCol->addWidget(spinner, 0, Qt::AlignCenter);
    noData_ = new QLabel(trq(kReportNoData));
    noData_->setAlignment(Qt::AlignCenter);
    table_ = new QTableWidget();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    result_->addWidget(busy);
    result_->addWidget(noData_);
    result_->addWidget(table_);
    row->addWidget(resultBox, 1);
    col->addLayout(row, 1);

    fillList();
    load();
}

int DatasetReportViewer::resultPage() const { return result_->currentIndex(); }

void DatasetReportViewer::setFrom(const std::string& from) {
    state_.setFrom(from);
    fromButton_->setDate(QString::fromStdString(from));
}

void DatasetReportViewer::setTo(const std::string& to) {
    state_.setTo(to);
    toButton_->setDate(QString::fromStdString(to));
}

void DatasetReportViewer::selectReport(const std::string& key) {
    if (!state_.select(key)) return;
    fillList();
    load();
}

void DatasetReportViewer::load() {
    const unsigned ticket = state_.beginLoad();
    refresh();
    const DatasetView* report = state_.selected();
    // Prepared here, on the UI thread (it takes the open database there); only the reading runs on the worker.
    DatasetLoad job = services_.prepareLoad ? services_.prepareLoad(report ? report->key : std::string()) : DatasetLoad{};
    runWithFeedback(
        this,
        [job = std::move(job), from = state_.from(), to = state_.to()]() -> DatasetRows {
            if (!job) throw DbException(kNoDatabaseMessage);
            return job(from, to);
        },
        {}, std::function<void(std::optional<DatasetRows>)>([this, ticket](std::optional<DatasetRows> rows) {
            if (state_.finishLoad(ticket, std::move(rows))) refresh();
        }));
}

void DatasetReportViewer::exportToExcel() {
    const DatasetView* report = state_.selected();
    if (!report || !state_.canExport()) return;
    DatasetExcelSheet sheet = datasetExcelSheet(*report, *state_.rows(), state_.from(), state_.to());
    std::optional<std::string> path;
    if (services_.askSavePath) {
        path = services_.askSavePath(this, sheet.title + ".xlsx");
    } else {
        const QString chosen = QFileDialog::getSaveFileName(this, trq("إكسل"), QString::fromStdString(sheet.title + ".xlsx"),
                                                            QStringLiteral("Excel (*.xlsx)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!path) return;  // cancelled: no toast
    auto write = services_.writeExcel;
    const bool rtl = uiLanguage() != "en";
    runWithFeedback(
        this,
        [write, path = *path, sheet = std::move(sheet), rtl] {
            if (write)
                write(path, sheet);
            else
                writeDatasetXlsx(path, sheet, rtl);
        },
        "حُفظ الملف");
}

void DatasetReportViewer::print() {
    const DatasetView* report = state_.selected();
    if (!report || !state_.canExport() || !services_.printReport) return;
    services_.printReport(this, datasetPrintout(*report, *state_.rows(), state_.from(), state_.to()));
}

void DatasetReportViewer::fillList() {
    list_->clear();
    for (const ReportSection& section : reportSections(state_.reports())) {
        auto* head = new QListWidgetItem(trq(section.name));
        head->setFlags(Qt::NoItemFlags);
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        head->setForeground(accent_);
        list_->addItem(head);
        for (std::size_t i : section.reports) {
            const DatasetView& r = state_.reports()[i];
            auto* item = new QListWidgetItem(trq(r.title));
            item->setData(kKeyRole, QString::fromStdString(r.key));
            list_->addItem(item);
            if (r.key == state_.selectedKey()) item->setSelected(true), list_->setCurrentItem(item);
        }
    }
}

void DatasetReportViewer::fillTable() {
    const DatasetView* report = state_.selected();
    table_->clear();
    if (!report || !state_.rows()) {
        table_->setRowCount(0);
        return;
    }
    const auto& cols = report->columns;
    const auto& rows = *state_.rows();
    const auto totals = reportTotalsRow(*report, rows);
    table_->setColumnCount(static_cast<int>(cols.size()));
    table_->setRowCount(static_cast<int>(rows.size() + (totals ? 1 : 0)));
    QStringList headers;
    for (const auto& c : cols) headers << trq(c.title);
    table_->setHorizontalHeaderLabels(headers);
    auto cell = [&](int r, std::size_t j, const std::string& text, bool bold) {
        auto* item = new QTableWidgetItem(QString::fromStdString(text));
        item->setTextAlignment((cols[j].kind == DatasetColumnKind::text ? Qt::AlignLeading : Qt::AlignTrailing) | Qt::AlignVCenter);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setBackground(withOpacity(accent_, 0.08));
        }
        table_->setItem(r, static_cast<int>(j), item);
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols.size(); ++j)
            cell(static_cast<int>(i), j, reportCellDisplay(cols[j].kind, datasetCell(rows[i], j)), false);
    if (totals) {
        const int r = static_cast<int>(rows.size());
        cell(r, 0, tesvar::tr(kReportTotalLabel), true);
        for (std::size_t j = 1; j < cols.size(); ++j) cell(r, j, formatReportCell(cols[j].kind, (*totals)[j]), true);
    }
}

void DatasetReportViewer::refresh() {
    show_->setEnabled(state_.canShow());
    excel_->setEnabled(state_.canExport());
    print_->setEnabled(state_.canExport());
    if (state_.loading()) {
        result_->setCurrentIndex(0);
        return;
    }
    fillTable();
    result_->setCurrentIndex(state_.canExport() ? 2 : 1);
}

ReportFrame::ReportFrame(std::string title, QWidget* child, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("report-frame"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (child) col->addWidget(child);
}

ReportFrame* findReportFrame(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<ReportFrame*>(w)) return frame;
    return nullptr;
}

}  // namespace tesvar
