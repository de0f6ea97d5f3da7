#include "hr/screens/settlements_screen.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/repository/hr_repository.h"
#include "hr/screens/settlement_printout.h"
#include "printing/screens/print_preview_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

std::string settlementStatusLabel(const std::string& status) {
    if (status == "posted") return "مرحّلة";
    if (status == "paid") return "مصروفة";
    return "مسودة";
}

QTableWidget* settlementTable(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
    auto* table = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(columns.size()));
    QStringList headers;
    for (const std::string& c : columns) headers << trq(c);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) table->setItem(r, c, new QTableWidgetItem(qs(rows[r][c])));
    return table;
}

std::string settlementAmountText(double amount) { return amount == 0 ? std::string() : formatAmount(amount); }

// An amount typed into the editor: grouping commas dropped, anything unreadable taken as 0.
double settlementTypedAmount(const QLineEdit* edit) {
    std::string text = edit->text().trimmed().toStdString();
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return toDoubleOrZero(text);
}

std::optional<std::string> settlementTypedNote(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

}  // namespace

SettlementsScreen::SettlementsScreen(HrContext context, SettlementAccountsSetup accountsSetup, int tab, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), accountsSetup_(std::move(accountsSetup)),
      accent_(qs(moduleColorText(AppModule::hr))), tab_(tab) {
    setObjectName(QStringLiteral("settlements-screen"));
    layout_ = new QVBoxLayout(this);
    const std::vector<std::string> periods = recentPeriodChoices(context_.today());
    period_ = periods.size() > 1 ? periods[1] : context_.today().substr(0, 7);
    reload();
}

void SettlementsScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

bool SettlementsScreen::confirm(const std::string& question) { return confirm_ ? confirm_(question) : confirmDialog(this, question); }

bool SettlementsScreen::canEdit() const { return canEditSettlement(open_, allowed(kSettlementRight)); }

void SettlementsScreen::reload(std::optional<std::int64_t> selectId) {
    if (!allowed("hr.salary")) {
        rebuild();
        return;
    }
    loading_ = true;
    try {
        const SettlementService service(context_);
        settlements_ = service.listSettlements();
        const std::optional<std::int64_t> id = selectId ? selectId : open_ ? open_->id : std::nullopt;
        std::optional<Settlement> found = id ? service.findSettlement(*id) : std::nullopt;
        if (found)
            open_ = found;
        else if (!selectId && open_ && open_->id)
            open_.reset();  // the settlement no longer exists
        refreshChecklist();
        const ProvisionService provisions(context_);
        months_ = provisions.listProvisionMonths();
        const bool posted = std::any_of(months_.begin(), months_.end(), [this](const ProvisionMonth& m) { return m.period == period_; });
        provisionRows_ = posted ? std::vector<ProvisionRow>{} : provisions.computeProvisions(period_);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    loading_ = false;
    rebuild();
}

void SettlementsScreen::openSettlement(const Settlement& settlement) {
    open_ = settlement;
    try {
        refreshChecklist();
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

void SettlementsScreen::refreshChecklist() {
    employee_.reset();
    checklist_.clear();
    if (!open_) return;
    employee_ = HrRepository(context_).findEmployeeById(open_->employee_id);
    checklist_ = SettlementService(context_).settlementClearanceChecklist(*open_, employee_);
}

void SettlementsScreen::applyForm() {
    if (!canEdit()) return;
    if (extraEdit_) open_->extra = settlementTypedAmount(extraEdit_);
    if (extraNoteEdit_) open_->extra_note = settlementTypedNote(extraNoteEdit_);
    if (otherDedEdit_) open_->other_ded = settlementTypedAmount(otherDedEdit_);
    if (otherDedNoteEdit_) open_->other_ded_note = settlementTypedNote(otherDedNoteEdit_);
    if (noteEdit_) open_->note = settlementTypedNote(noteEdit_);
    open_->net = settlementNet(*open_);
}

void SettlementsScreen::toggleClearanceItem(const std::string& key, bool ticked) {
    if (!open_ || !allowed(kSettlementRight)) return;
    applyForm();
    try {
        if (open_->id) {
            open_->clearance = SettlementService(context_).saveClearance(*open_->id, key, ticked);
        } else {
            std::set<std::string> keys = clearanceKeys(open_->clearance);
            if (ticked)
                keys.insert(key);
            else
                keys.erase(key);
            open_->clearance = clearanceText(keys);
        }
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

PrintPreviewDialog* SettlementsScreen::printSettlement() {
    if (!open_ || busy_) return nullptr;
    applyForm();
    std::optional<std::string> job;
    try {
        if (employee_ && employee_->job_id) job = nameOf(loadHrLookups(context_).jobs, employee_->job_id);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
        return nullptr;
    }
    ReportPrintEnv env;
    if (auto settings = context_.currentSettings()) env.settings = settings;
    return printReport(this, settlementClearancePrintout(*open_, employee_, checklist_, job), env);
}

void SettlementsScreen::endDateEdited(const std::string& text) {
    // Loading fills the field without asking for a computation; a posted settlement is never recomputed.
    if (loading_ || !canEdit()) return;
    const std::optional<std::string> day = normalizeDateText(std::string_view(text));
    if (!day || *day == open_->end_date) return;
    open_->end_date = *day;
    recompute(true);
}

void SettlementsScreen::recompute(bool resetNotice) {
    if (!open_) return;
    applyForm();
    try {
        SettlementService(context_).computeSettlement(*open_, resetNotice);
        refreshChecklist();
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    rebuild();
}

void SettlementsScreen::choosePeriod(const std::string& period) {
    period_ = period;
    reload();
}

bool SettlementsScreen::act(const std::function<std::optional<std::int64_t>()>& action, const std::string& success) {
    busy_ = true;
    std::optional<std::int64_t> select;
    bool done = false;
    try {
        select = action();
        done = true;
        if (!success.empty()) toast(success, false);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    busy_ = false;
    reload(select);
    return done;
}

void SettlementsScreen::provisionAct(const std::function<void()>& action, const std::string& success) {
    busy_ = true;
    try {
        action();
        toast(success, false);
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
    }
    busy_ = false;
    reload();
}

void SettlementsScreen::press(const std::string& label) {
    const SettlementService service(context_);
    if (label == "حفظ" && open_) {
        applyForm();
        act([&] { return std::optional<std::int64_t>(service.saveSettlement(*open_)); }, "حُفظت المخالصة");
    } else if (label == "إعادة الحساب") {
        recompute(false);
    } else if (label == "ترحيل" && open_ && open_->id) {
        if (QDialog* d = postDialog()) d->open();
    } else if (label == "طباعة") {
        (void)printSettlement();
    } else if (label == "إلغاء الترحيل" && open_ && open_->id) {
        if (!confirm("إلغاء ترحيل " + open_->doc_no + "؟ يُحذف قيدُه وتعود أقساطُ السلف ويعود الموظف على رأس العمل.")) return;
        act([&] {
            service.unpostSettlement(*open_->id);
            return open_->id;
        }, "أُلغي الترحيل");
    } else if (label == "إلغاء الصرف" && open_ && open_->id) {
        if (!confirm("إلغاء صرف " + open_->doc_no + "؟ يُحذف سندُ صرفها.")) return;
        act([&] {
            service.unpaySettlement(*open_->id);
            return open_->id;
        }, "أُلغي الصرف");
    } else if (label == "حذف" && open_ && open_->id) {
        if (!confirm("حذف المخالصة " + open_->doc_no + "؟")) return;
        const std::int64_t id = *open_->id;
        open_.reset();
        act([&] {
            service.deleteSettlement(id);
            return std::optional<std::int64_t>();
        }, "");
    } else if (label == "ترحيل المخصصات") {
        if (!confirm("ترحيل مخصصات " + period_ + " بقيدٍ واحد؟")) return;
        provisionAct([&] { ProvisionService(context_).postProvisions(period_); }, "رُحّلت المخصصات");
    } else if (label == "إلغاء") {
        if (months_.empty() || !confirm("إلغاء مخصصات " + months_.front().period + "؟ يُحذف قيدها.")) return;
        const std::string latest = months_.front().period;
        provisionAct([&] { ProvisionService(context_).cancelProvisions(latest); }, "أُلغيت المخصصات");
    } else if (label == "إعداد الحسابات" && accountsSetup_) {
        if (accountsSetup_(this, context_)) reload();
    }
}

QDialog* SettlementsScreen::newSettlementDialog() {
    std::vector<SettlementCandidate> candidates;
    try {
        candidates = SettlementService(context_).listEmployeesWithoutSettlement();
    } catch (const std::exception& e) {
        toast(errorMessageText(e), true);
        return nullptr;
    }
    if (candidates.empty()) {
        toast("لا موظف بلا مخالصة", true);
        return nullptr;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-new-dialog"));
    dialog->setWindowTitle(trq("مخالصة نهائية جديدة"));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* employee = new QComboBox;
    employee->setObjectName(QStringLiteral("settlement-new-employee"));
    for (const SettlementCandidate& c : candidates) {
        std::string label = c.code + " — " + c.name;
        if (c.endDate) label += " — " + tesvar::tr("انتهت خدمته") + " " + *c.endDate;
        employee->addItem(qs(label), QVariant::fromValue<qlonglong>(c.id));
    }
    auto* date = new QLineEdit;
    date->setObjectName(QStringLiteral("settlement-new-date"));
    auto* reason = new QComboBox;
    reason->setObjectName(QStringLiteral("settlement-new-reason"));
    for (const auto& [code, label] : settlementReasonLabels()) reason->addItem(trq(label), qs(code));
    auto* notice = new QCheckBox(trq("أُعطي الإشعار"));
    notice->setObjectName(QStringLiteral("settlement-new-notice"));
    notice->setChecked(true);
    const auto fromEmployee = [=, this] {
        const SettlementCandidate& c = candidates.at(static_cast<std::size_t>(std::max(employee->currentIndex(), 0)));
        date->setText(qs(c.endDate.value_or(context_.today())));
        const int at = reason->findData(qs(c.endReason.value_or("employer")));
        reason->setCurrentIndex(at >= 0 ? at : reason->findData(QStringLiteral("employer")));
    };
    const auto noticeShown = [=] {
        const QString code = reason->currentData().toString();
        notice->setVisible(code == QLatin1String("employer") || code == QLatin1String("resign"));
    };
    fromEmployee();
    noticeShown();
    connect(employee, &QComboBox::currentIndexChanged, dialog, fromEmployee);
    connect(reason, &QComboBox::currentIndexChanged, dialog, noticeShown);
    form->addRow(trq("الموظف"), employee);
    form->addRow(trq("تاريخ انتهاء الخدمة"), date);
    form->addRow(trq("سبب الانتهاء"), reason);
    form->addRow(QString(), notice);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("حساب"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        const std::optional<std::string> day = normalizeDateText(std::string_view(date->text().toStdString()));
        if (!day) {
            toast(std::string(kSettlementEndDateInvalid), true);
            return;
        }
        Settlement draft;
        draft.employee_id = employee->currentData().toLongLong();
        draft.end_date = *day;
        draft.reason = reason->currentData().toString().toStdString();
        draft.notice_given = notice->isVisible() ? notice->isChecked() : true;
        try {
            SettlementService(context_).computeSettlement(draft, true);
        } catch (const std::exception& e) {
            toast(errorMessageText(e), true);
            return;
        }
        dialog->accept();
        openSettlement(draft);
    });
    column->addWidget(buttons);
    return dialog;
}

QDialog* SettlementsScreen::postDialog() {
    if (!open_ || !open_->id) return nullptr;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-post-dialog"));
    dialog->setWindowTitle(qs(tesvar::tr("ترحيل المخالصة") + " " + open_->doc_no));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* date = new QLineEdit(qs(open_->end_date));
    date->setObjectName(QStringLiteral("settlement-post-date"));
    form->addRow(trq("تاريخ القيد"), date);
    column->addWidget(new HintNote("مدينٌ مخصّصُ نهاية الخدمة والإجازات بما تجمّع للموظف ومصروفُهما بالفرق، ومصروفُ الرواتب ببدل الإشعار والتعويض؛ "
                                   "دائنٌ حسابُ الموظف بمستحقّه. وتُسدَّد أقساطُ سلفه، وتنتهي خدمتُه بتاريخ المخالصة وسببها."));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("ترحيل"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const std::int64_t id = *open_->id;
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        if (busy_ || !open_ || open_->id != id) return;
        // A date that cannot be read posts on the end date, as the field showed at first.
        const std::string day = normalizeDateText(std::string_view(date->text().toStdString())).value_or(open_->end_date);
        applyForm();
        const SettlementService service(context_);
        const bool posted = act([&] {
            service.saveSettlement(*open_);
            service.postSettlement(id, day);
            return std::optional<std::int64_t>(id);
        }, "رُحّلت المخالصة");
        // A refusal (a locked period, an account not set) stays on the dialog, so the date can be corrected.
        if (posted) dialog->accept();
    });
    column->addWidget(buttons);
    return dialog;
}

QDialog* SettlementsScreen::payDialog() {
    if (!open_ || !open_->id) return nullptr;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("settlement-pay-dialog"));
    dialog->setWindowTitle(qs(tesvar::tr("صرف المخالصة") + " " + open_->doc_no));
    auto* column = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* amount = new QLabel(qs(formatAmount(open_->net)));
    QFont bold = amount->font();
    bold.setBold(true);
    amount->setFont(bold);
    auto* account = new QComboBox;
    account->setObjectName(QStringLiteral("settlement-pay-account"));
    for (const auto& [id, label] : SettlementService(context_).settlementCashAccounts()) account->addItem(qs(label), QVariant::fromValue<qlonglong>(id));
    auto* date = new QLineEdit(qs(context_.today()));
    date->setObjectName(QStringLiteral("settlement-pay-date"));
    form->addRow(trq("المبلغ"), amount);
    form->addRow(trq("من الصندوق أو البنك"), account);
    form->addRow(trq("التاريخ"), date);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("صرف"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("settlement-dialog-save"));
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        if (account->currentIndex() < 0) return;
        const std::int64_t cash = account->currentData().toLongLong();
        const std::optional<std::string> day = normalizeDateText(std::string_view(date->text().toStdString()));
        const std::int64_t id = *open_->id;
        dialog->accept();
        act([&] {
            SettlementService(context_).paySettlement(id, cash, day);
            return std::optional<std::int64_t>(id);
        }, "صُرفت المخالصة بسند صرف");
    });
    column->addWidget(buttons);
    return dialog;
}

void SettlementsScreen::rebuild() {
    if (tabs_) tab_ = tabs_->currentIndex();
    tabs_ = nullptr;
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!allowed("hr.salary")) {
        layout_->addWidget(new EmptyStateView(std::string(kSettlementsNeedSalaryRight), "lock"));
        return;
    }
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("settlements-tabs"));
    tabs_->addTab(settlementsTab(), trq("المخالصات النهائية"));
    tabs_->addTab(provisionsTab(), trq("المخصصات الشهرية"));
    tabs_->setCurrentIndex(tab_);
    layout_->addWidget(tabs_);
}

QWidget* SettlementsScreen::settlementsTab() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("settlements-list"));
    for (const Settlement& s : settlements_) {
        auto* item = new QListWidgetItem(qs(s.doc_no + " — " + s.employee_name + "\n" + s.end_date + " · " + formatAmount(s.net) + "   " +
                                            tesvar::tr(settlementStatusLabel(s.status))));
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(s.id.value_or(0)));
        list->addItem(item);
        if (open_ && open_->id == s.id) list->setCurrentItem(item);
    }
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { reload(item->data(Qt::UserRole).toLongLong()); });
    std::vector<QWidget*> trailing;
    if (allowed(kSettlementRight)) {
        auto* add = new QPushButton(trq("مخالصة"));
        add->setObjectName(QStringLiteral("settlements-new"));
        add->setEnabled(!busy_);
        connect(add, &QPushButton::clicked, this, [this] {
            if (QDialog* d = newSettlementDialog()) d->open();
        });
        trailing.push_back(add);
    }
    QWidget* listContent = settlements_.empty() ? static_cast<QWidget*>(new EmptyStateView("لا مخالصات بعد", "inbox")) : list;
    if (settlements_.empty()) delete list;
    auto* listCard = new SectionCard("المخالصات", listContent, accent_, trailing);
    listCard->setFixedWidth(330);
    row->addWidget(listCard);

    if (!open_) {
        row->addWidget(new EmptyStateView("اختر مخالصة أو أنشئ واحدة", "receipt-refund"), 1);
        return page;
    }
    auto* editor = new QWidget;
    auto* column = new QVBoxLayout(editor);
    auto* form = new QFormLayout;
    const bool editable = canEdit();
    auto* end = new QLineEdit(qs(open_->end_date));
    end->setObjectName(QStringLiteral("settlement-end-date"));
    end->setEnabled(editable);
    connect(end, &QLineEdit::editingFinished, this, [this, end] { endDateEdited(end->text().toStdString()); });
    auto* reason = new QComboBox;
    reason->setObjectName(QStringLiteral("settlement-reason"));
    for (const auto& [code, label] : settlementReasonLabels()) reason->addItem(trq(label), qs(code));
    reason->setCurrentIndex(std::max(reason->findData(qs(open_->reason)), 0));
    reason->setEnabled(editable);
    connect(reason, &QComboBox::currentIndexChanged, this, [this, reason] {
        if (!canEdit()) return;
        open_->reason = reason->currentData().toString().toStdString();
        recompute(true);
    });
    auto* notice = new QCheckBox(trq("أُعطي الإشعار"));
    notice->setObjectName(QStringLiteral("settlement-notice-given"));
    notice->setChecked(open_->notice_given);
    notice->setEnabled(editable);
    connect(notice, &QCheckBox::toggled, this, [this](bool on) {
        if (!canEdit()) return;
        open_->notice_given = on;
        recompute(true);
    });
    auto* noticeDays = new QLineEdit(QString::number(open_->notice_days));
    noticeDays->setObjectName(QStringLiteral("settlement-notice-days"));
    noticeDays->setEnabled(editable && !open_->notice_given);
    connect(noticeDays, &QLineEdit::editingFinished, this, [this, noticeDays] {
        if (!canEdit()) return;
        open_->notice_days = toIntOrZero(noticeDays->text().trimmed().toStdString());
        recompute(false);
    });
    const auto amountField = [&](const char* name, double value) {
        auto* edit = new QLineEdit(qs(settlementAmountText(value)));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEnabled(editable);
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            if (!canEdit()) return;
            applyForm();
            rebuild();
        });
        return edit;
    };
    const auto noteField = [&](const char* name, const std::optional<std::string>& value) {
        auto* edit = new QLineEdit(qs(value.value_or("")));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEnabled(editable);
        connect(edit, &QLineEdit::editingFinished, this, [this] { applyForm(); });
        return edit;
    };
    extraEdit_ = amountField("settlement-extra", open_->extra);
    extraNoteEdit_ = noteField("settlement-extra-note", open_->extra_note);
    otherDedEdit_ = amountField("settlement-other-deduction", open_->other_ded);
    otherDedNoteEdit_ = noteField("settlement-other-deduction-note", open_->other_ded_note);
    noteEdit_ = noteField("settlement-note", open_->note);
    auto* custody = new QCheckBox(qs(tesvar::tr("خصم قيمة العهدة غير المرجعة") + " (" + formatAmount(open_->custody) + ")"));
    custody->setObjectName(QStringLiteral("settlement-custody-deduct"));
    custody->setChecked(open_->custody_deduct);
    custody->setEnabled(editable);
    connect(custody, &QCheckBox::toggled, this, [this](bool on) {
        if (!canEdit()) return;
        applyForm();
        open_->custody_deduct = on;
        open_->net = settlementNet(*open_);
        refreshChecklist();
        rebuild();
    });
    form->addRow(trq("الموظف"), new QLabel(qs(open_->employee_code + " — " + open_->employee_name)));
    form->addRow(trq("تاريخ انتهاء الخدمة"), end);
    form->addRow(trq("سبب الانتهاء"), reason);
    form->addRow(QString(), notice);
    form->addRow(trq("أيام الإشعار"), noticeDays);
    form->addRow(trq("تعويض أو مستحق آخر"), extraEdit_);
    form->addRow(trq("بيانه"), extraNoteEdit_);
    form->addRow(trq("خصم آخر"), otherDedEdit_);
    form->addRow(trq("بيانه"), otherDedNoteEdit_);
    if (open_->custody > 0.004)
        form->addRow(QString(), custody);
    else
        delete custody;
    form->addRow(trq("ملاحظات"), noteEdit_);
    // The form on one side; the figures and the checklist beside it.
    auto* body = new QHBoxLayout;
    auto* formColumn = new QVBoxLayout;
    formColumn->addLayout(form);
    formColumn->addStretch();
    body->addLayout(formColumn, 1);
    auto* side = new QVBoxLayout;
    body->addLayout(side, 1);
    column->addLayout(body, 1);

    std::vector<std::vector<std::string>> lines;
    for (const auto& [label, amount] : settlementItemLines(*open_)) lines.push_back({tesvar::tr(label), formatAmount(amount)});
    auto* figures = settlementTable({"البند", "المبلغ"}, lines);
    figures->setObjectName(QStringLiteral("settlement-figures"));
    side->addWidget(figures, 1);
    auto* net = new QLabel(qs(tesvar::tr(settlementNetLabel(*open_)) + ": " + formatAmount(std::abs(open_->net))));
    net->setObjectName(QStringLiteral("settlement-net"));
    QFont bold = net->font();
    bold.setBold(true);
    net->setFont(bold);
    if (open_->net < 0) net->setStyleSheet(QStringLiteral("color: #c62828;"));
    side->addWidget(net);
    auto* years = new QLabel(qs(tesvar::tr("سنوات الخدمة") + ": " + formatAmount(open_->years) + " " + tesvar::tr("سنة") + " · " + tesvar::tr("آخر موعد للدفع (المادة 88)") +
                                    ": " + settlementPayDeadline(open_->end_date, open_->reason)));
    years->setWordWrap(true);
    side->addWidget(years);

    auto* checks = new QWidget;
    auto* checksColumn = new QVBoxLayout(checks);
    for (const ClearanceItem& item : checklist_) {
        if (item.byHand()) {
            auto* box = new QCheckBox(trq(item.label));
            box->setObjectName(qs("settlement-clearance-" + item.key));
            box->setChecked(clearanceItemDone(item, *open_));
            // Ticks stay open after posting: the employee's leaving goes on after the books are closed.
            box->setEnabled(allowed(kSettlementRight) && !busy_);
            connect(box, &QCheckBox::toggled, this, [this, key = item.key](bool on) { toggleClearanceItem(key, on); });
            checksColumn->addWidget(box);
            continue;
        }
        const bool done = item.done.value_or(false);
        auto* line = new QLabel(qs(std::string(done ? "✔ " : "⚠ ") + tesvar::tr(item.label)));
        line->setObjectName(qs("settlement-clearance-" + item.key));
        line->setStyleSheet(done ? QStringLiteral("color: #1B6E4B;") : QStringLiteral("color: #8A6A1F;"));
        checksColumn->addWidget(line);
        if (item.note) {
            auto* note = new QLabel(trq(*item.note));
            note->setWordWrap(true);
            checksColumn->addWidget(note);
        }
    }
    checksColumn->addStretch();
    auto* checksCard = new SectionCard("قائمة الإخلاء", checks, accent_);
    checksCard->setObjectName(QStringLiteral("settlement-checklist"));
    side->addWidget(checksCard);

    auto* strip = new QHBoxLayout;
    const bool both = allowed(kSettlementRight) && allowed(kSettlementPostRight);
    const auto button = [&](const std::string& label, bool shown) {
        if (!shown) return;
        auto* b = new QPushButton(trq(label));
        b->setObjectName(qs("settlement-action-" + label));
        b->setEnabled(!busy_);
        connect(b, &QPushButton::clicked, this, [this, label] {
            if (label == "صرف") {
                if (QDialog* d = payDialog()) d->open();
            } else if (label == "طباعة") {
                (void)printSettlement();
            } else {
                press(label);
            }
        });
        strip->addWidget(b);
    };
    const std::string status = open_->status;
    button("حفظ", editable);
    button("إعادة الحساب", editable);
    button("ترحيل", editable && open_->id && both);
    button("صرف", status == "posted" && both && open_->net > 0.004);
    button("إلغاء الترحيل", status == "posted" && both);
    button("إلغاء الصرف", status == "paid" && both);
    button("حذف", editable && open_->id);
    button("طباعة", true);
    strip->addStretch();
    column->addLayout(strip);
    row->addWidget(new SectionCard(open_->doc_no.empty() ? "مخالصة جديدة" : open_->doc_no, editor, accent_), 1);
    return page;
}

QWidget* SettlementsScreen::provisionsTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    auto* period = new QComboBox;
    period->setObjectName(QStringLiteral("provisions-period"));
    for (const std::string& p : recentPeriodChoices(context_.today())) period->addItem(qs(p), qs(p));
    period->setCurrentIndex(std::max(period->findData(qs(period_)), 0));
    connect(period, &QComboBox::activated, this, [this, period] { choosePeriod(period->currentData().toString().toStdString()); });
    tools->addWidget(period);
    const bool posted = std::any_of(months_.begin(), months_.end(), [this](const ProvisionMonth& m) { return m.period == period_; });
    const bool both = allowed(kSettlementRight) && allowed(kSettlementPostRight);
    auto* post = new QPushButton(trq("ترحيل المخصصات"));
    post->setObjectName(QStringLiteral("provisions-post"));
    post->setEnabled(both && !busy_ && !posted && !provisionRows_.empty());
    connect(post, &QPushButton::clicked, this, [this] { press("ترحيل المخصصات"); });
    tools->addWidget(post);
    bool missing = false;
    try {
        missing = ProvisionService(context_).provisionAccountsMissing();
    } catch (const std::exception&) {
    }
    if (missing && allowed("hr.settings")) {
        auto* setup = new QPushButton(trq("إعداد الحسابات"));
        setup->setObjectName(QStringLiteral("provisions-accounts"));
        connect(setup, &QPushButton::clicked, this, [this] { press("إعداد الحسابات"); });
        tools->addWidget(setup);
    }
    tools->addStretch();
    column->addLayout(tools);
    auto* hint = new QLabel(trq(posted ? "رُحّلت مخصّصات هذا الشهر — تفصيلُها في قيدها."
                                       : "لكلّ موظفٍ على رأس العمل آخرَ الشهر: المكافأةُ كأنّ صاحبَ العمل أنهى عقده يومَها، ورصيدُ إجازته بأجر يومها. "
                                         "والقيدُ بالفرق عمّا رُحّل له قبله: مدينٌ المصروفُ دائنٌ المخصّص."));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* row = new QHBoxLayout;
    if (posted) {
        row->addWidget(new EmptyStateView("مخصصات الشهر مرحّلة", "inbox"), 1);
    } else {
        std::vector<std::vector<std::string>> rows;
        Halalas sums[6] = {0, 0, 0, 0, 0, 0};
        for (const ProvisionRow& r : provisionRows_) {
            const Halalas values[6] = {toHalalas(r.eosLiability), toHalalas(r.eosPrevious), toHalalas(r.eosLiability) - toHalalas(r.eosPrevious),
                                       toHalalas(r.leaveLiability), toHalalas(r.leavePrevious),
                                       toHalalas(r.leaveLiability) - toHalalas(r.leavePrevious)};
            std::vector<std::string> cells{r.code, r.name};
            for (int i = 0; i < 6; ++i) {
                sums[i] += values[i];
                cells.push_back(formatHalalas(values[i]));
            }
            rows.push_back(cells);
        }
        std::vector<std::string> totals{"", std::to_string(provisionRows_.size())};
        for (Halalas s : sums) totals.push_back(formatHalalas(s));
        rows.push_back(totals);
        auto* table = settlementTable({"الرمز", "الموظف", "المكافأة", "المرحّل قبله", "الفرق", "الإجازات", "المرحّل قبله", "الفرق"}, rows);
        table->setObjectName(QStringLiteral("provisions-table"));
        row->addWidget(table, 1);
    }
    auto* monthsPanel = new QWidget;
    auto* monthsColumn = new QVBoxLayout(monthsPanel);
    if (months_.empty()) monthsColumn->addWidget(new EmptyStateView("لم تُرحَّل مخصصات بعد", "inbox"));
    for (std::size_t i = 0; i < months_.size(); ++i) {
        const ProvisionMonth& m = months_[i];
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(qs(m.period + (m.docNo.empty() ? "" : " · " + m.docNo) + "\n" + std::to_string(m.employees) + " · " +
                                      formatAmount(m.eosDelta) + " + " + formatAmount(m.leaveDelta))));
        if (i == 0 && both) {
            auto* cancel = new QPushButton(trq("إلغاء"));
            cancel->setObjectName(QStringLiteral("provisions-cancel"));
            cancel->setEnabled(!busy_);
            connect(cancel, &QPushButton::clicked, this, [this] { press("إلغاء"); });
            line->addWidget(cancel);
        }
        monthsColumn->addLayout(line);
    }
    monthsColumn->addStretch();
    auto* monthsCard = new SectionCard("الأشهر المرحّلة", monthsPanel, accent_);
    monthsCard->setFixedWidth(300);
    row->addWidget(monthsCard);
    column->addLayout(row, 1);
    return page;
}

}  // namespace tesvar
