#include "trade/screens/partners_screen.h"

#include <QHideEvent>
#include <QShowEvent>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "trade/screens/partner_dialogs.h"
#include "ui/widgets/data_table_view.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/shown_again.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

enum Column { code, name, mobile, vat, limit, balance, statement, remove };

const QColor kDebit(0xC6, 0x28, 0x28);
const QColor kCredit(0x2E, 0x7D, 0x32);
const QColor kZero(0x75, 0x75, 0x75);

}  // namespace

PartnersScreen::PartnersScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context, std::string kind,
                               QColor accent, std::optional<std::int64_t> openPartnerId, PartnersScreenLinks links,
                               QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), context_(context),
      state_([this]() -> PartnerService& { return service(); }, std::move(kind), context, [this] { refresh(); }),
      accent_(accent), links_(std::move(links)) {
    // Shown again (its tab chosen after work elsewhere): read again, so a customer made at the till, the
    // desk or another device is listed without a press on «تحديث».
    whenShownAgain(this, [this] { reload(); });
    auto* page = new QVBoxLayout(this);
    auto* bar = new ActionBar;
    if (state_.canEdit())
        bar->addWidget(new ActionBarButton(kitIcon("plus"), state_.newButtonText(), [this] {
            QMetaObject::invokeMethod(this, [this] { openPartnerCard(std::nullopt); }, Qt::QueuedConnection);
        }, accent_));
    if (links_.openAgeing)
        bar->addWidget(new ActionBarButton(kitIcon("report-money"), "أعمار الذمم", [this] { links_.openAgeing(state_.kind()); }, accent_));
    auto* search = new AppTextField(AppTextFieldOptions{.hint = "بحث…", .onChanged = [this](const QString& t) { searchTyped(t); }});
    search->setObjectName(QStringLiteral("partners-search"));
    search->setMinimumWidth(220);
    bar->addWidget(search);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("partners-count"));
    bar->addWidget(count_);
    if (state_.showsTaxFix()) {
        auto* fix = new ActionBarButton(kitIcon("shield-check"), "تصحيح الضريبيين", [this] {
            QMetaObject::invokeMethod(this, [this] { runTaxCustomerFix(); }, Qt::QueuedConnection);
        }, accent_);
        fix->setObjectName(QStringLiteral("partners-fix-taxable"));
        bar->addWidget(fix);
    }
    if (links_.exportSheet)
        bar->addWidget(new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير Excel", [this] { links_.exportSheet(state_.kind()); }, accent_));
    bar->addWidget(new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { reload(); }, accent_));
    page->addWidget(bar);

    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(250);
    connect(searchTimer_, &QTimer::timeout, this, [this, search] {
        state_.setSearchText(search->text().toStdString());
        reload();
    });

    auto* body = new QWidget;
    cardBody_ = new QVBoxLayout(body);
    cardBody_->setContentsMargins(0, 0, 0, 0);
    DataTableOptions options;
    options.columns = {"الرمز", "الاسم", "الجوال", "الرقم الضريبي", "السقف الائتماني", "الرصيد", "كشف"};
    options.columnFlex = {2, 5, 3, 3, 3, 3, 1};
    if (state_.canEdit()) {
        options.columns.emplace_back("حذف");
        options.columnFlex.push_back(1);
    }
    options.accent = accent_;
    options.rowHeight = 34;
    options.wholeTitles = true;
    options.onNearEnd = [this] { state_.loadNextPage(); };
    table_ = new DataTableView(options);
    table_->setObjectName(QStringLiteral("partners-table"));
    connect(table_->grid(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(state_.rows().size())) return;
        const Partner p = state_.rows()[static_cast<std::size_t>(row)];
        QMetaObject::invokeMethod(this, [this, p, column = index.column()] {
            if (column == statement) {
                if (links_.openStatement && PartnersListState::hasStatement(p)) links_.openStatement(p);
            } else if (column == remove) {
                if (state_.canEdit() && PartnersListState::canDelete(p)) confirmDeletePartner(p);
            } else {
                openPartnerCard(p);
            }
        }, Qt::QueuedConnection);
    });
    cardBody_->addWidget(table_, 1);
    empty_ = new EmptyStateView("لا توجد جهات مسجّلة");
    cardBody_->addWidget(empty_);
    page->addWidget(new SectionCard(state_.cardTitle(), body, accent_), 1);

    refresh();
    QMetaObject::invokeMethod(this, [this, openPartnerId] {
        reload();
        if (!openPartnerId) return;
        try {
            if (auto p = service().getPartnerById(*openPartnerId)) openPartnerCard(*p);
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
    }, Qt::QueuedConnection);
}

PartnerService& PartnersScreen::service() {
    if (!service_) service_.emplace(gateway_.get(), context_);
    return *service_;
}

void PartnersScreen::searchTyped(const QString&) { searchTimer_->start(); }

void PartnersScreen::reload() {
    try {
        state_.reloadPartnersList();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

void PartnersScreen::refresh() {
    if (!table_) return;
    count_->setText(qs(state_.countText()));
    const bool none = state_.rows().empty() && !state_.loading();
    table_->setVisible(!none);
    empty_->setVisible(none);
    const bool edit = state_.canEdit();
    const bool statements = static_cast<bool>(links_.openStatement);
    table_->setData(static_cast<int>(state_.rows().size()), state_.loading(), state_.hasMore(), [this, edit, statements](int i) {
        const Partner& p = state_.rows()[static_cast<std::size_t>(i)];
        const std::int64_t id = p.id.value_or(0);
        const int tone = state_.balanceTone(id);
        TableCells cells{{qs(p.code)},
                         {qs(p.name), std::nullopt, true},
                         {qs(p.mobile.value_or(""))},
                         {qs(p.tax_number.value_or(""))},
                         {qs(formatAmountOrDash(p.credit_limit)), std::nullopt, false, true},
                         {qs(formatAmount(std::abs(state_.balanceOf(id))) +
                             (tone > 0 ? " " + tesvar::tr("مدين") : tone < 0 ? " " + tesvar::tr("دائن") : std::string())),
                          tone > 0 ? kDebit : tone < 0 ? kCredit : kZero, tone != 0, true}};
        const bool hasStatement = statements && PartnersListState::hasStatement(p);
        cells.push_back({trq("كشف حساب"), hasStatement ? accent_ : kZero});
        if (edit) cells.push_back({trq("حذف"), PartnersListState::canDelete(p) ? kDebit : kZero});
        return cells;
    });
}

void PartnersScreen::showToastOfState() {
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    state_.clearToast();
}

void PartnersScreen::openPartnerCard(const std::optional<Partner>& partner) {
    try {
        PartnerCardDialog card([this]() -> PartnerService& { return service(); }, partner, state_.kind(), accent_, this);
        if (card.exec() == QDialog::Accepted) reload();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
}

void PartnersScreen::confirmDeletePartner(const Partner& partner) {
    if (!confirmDialog(this, state_.deleteQuestion(partner), "حذف الجهة", "حذف", ButtonRole::destructive)) return;
    try {
        state_.deletePartner(*partner.id);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    showToastOfState();
    refresh();
}

void PartnersScreen::runTaxCustomerFix() {
    // Two sentences, each with its own English row.
    const std::string message =
        tesvar::tr("يُعلَّم «عميل ضريبي» كلُّ عميلٍ رقمُه الضريبيّ سعوديٌّ صالح (15 رقماً أوّلها وآخرها 3)، ويُكتب رقمُه أرقاماً متّصلة إن كان بأرقامٍ هندية أو مسافات.") +
        "\n" + tesvar::tr("فتخرج فواتيرُه الجديدةُ ضريبيةً كاملة. ولا يُحذف شيء، ولا تتغيّر فاتورةٌ صدرت أو أُرسلت إلى الهيئة.");
    if (!confirmDialog(this, message, "تصحيح العملاء الضريبيين", "تصحيح")) return;
    TaxCustomerFixResult result;
    try {
        result = state_.runTaxCustomerFix();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    refresh();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("partners-fix-taxable-result"));
    dialog.setWindowTitle(trq("تصحيح العملاء الضريبيين"));
    auto* rows = new QVBoxLayout(&dialog);
    for (const std::string& line : PartnersListState::taxFixResultLines(result)) {
        auto* l = new QLabel(trq(line));
        l->setWordWrap(true);
        rows->addWidget(l);
    }
    auto* done = new QPushButton(trq("تم"));
    setButtonRole(done, ButtonRole::primary);
    connect(done, &QPushButton::clicked, &dialog, &QDialog::accept);
    rows->addWidget(done);
    dialog.exec();
}

}  // namespace tesvar
