#include "umrah/screens/umrah_bookings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/bookings/booking_rows.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

QWidget* captioned(const std::string& caption, QWidget* input, int width) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* label = new QLabel(trq(caption));
    setTextTone(label, Tone::muted);
    col->addWidget(label);
    col->addWidget(input);
    box->setFixedWidth(width);
    return box;
}

AppTextField* plainField(const std::string& name, bool numeric = false) {
    auto* field = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    field->setObjectName(qs(name));
    return field;
}

// "— مباشر —" then each active agent as "name (rate%)".
std::vector<DropdownField::Item> agentItems(const Rows& agents) {
    std::vector<DropdownField::Item> items = {{QVariant(QString()), trq("— مباشر —")}};
    for (const Row& a : agents) {
        const double rate = toDoubleOrZero(a["commission_rate"]);
        items.push_back({QVariant(qs(a.text("id"))), qs(a.text("name") + " (" + realText(rate) + "%)")});
    }
    return items;
}

struct FormLoad {
    Rows agents;
    std::optional<Row> booking;
    Rows pilgrims;
    std::string partnerName;
};

}  // namespace

UmrahBookingForm::UmrahBookingForm(UmrahContextSource contextFor, std::optional<std::int64_t> bookingId, QWidget* parent)
    : QDialog(parent), contextFor_(std::move(contextFor)), bookingId_(bookingId) {
    setObjectName(QStringLiteral("UmrahBookingForm"));
    setWindowTitle(trq(bookingId_ ? "تعديل عرض السعر" : "عرض سعر جديد"));
    resize(760, 620);
    auto* col = new QVBoxLayout(this);
    auto* fieldsBox = new QWidget;
    auto* flow = new FlowLayout(fieldsBox);
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { selectDeparture(id); },
                                  false, 420);
    flow->addWidget(picker_);
    customer_ = new QPushButton(kitIcon("user"), QString());
    customer_->setObjectName(QStringLiteral("customer"));
    customer_->setFixedWidth(280);
    connect(customer_, &QPushButton::clicked, this, [this] {
        const PickResult<Row> pick = pickUmrahPartner(this, contextFor_, false);
        // Closing the customer picker without a choice clears the customer, as the form has always done.
        setPartner(pick.kind == PickKind::chosen ? pick.value : std::nullopt);
    });
    flow->addWidget(customer_);
    agentDropdown_ = new DropdownField(agentItems({}), QVariant(QString()), [this](std::optional<QVariant> v) {
        const std::string id = v ? v->toString().toStdString() : std::string();
        agent_ = id.empty() ? std::nullopt : textToIntOrNull(id);
    });
    agentDropdown_->setObjectName(QStringLiteral("agent"));
    agentBox_ = captioned("الوكيل", agentDropdown_, 220);
    flow->addWidget(agentBox_);
    contactName_ = plainField("contactName");
    flow->addWidget(captioned("اسم المتواصل", contactName_, 240));
    contactMobile_ = plainField("contactMobile");
    flow->addWidget(captioned("جواله", contactMobile_, 170));
    validUntil_ = plainField("validUntil");
    validUntil_->setText(qs(addDaysIso(contextFor_().clock.todayDate(), 3)));
    flow->addWidget(captioned("صالح حتى", validUntil_, 170));
    discount_ = plainField("discount", true);
    connect(discount_, &QLineEdit::textChanged, this, [this] { refreshSummary(); });
    flow->addWidget(captioned("الحسم", discount_, 140));
    notes_ = plainField("notes");
    flow->addWidget(captioned("ملاحظات", notes_, 700));
    col->addWidget(fieldsBox);

    auto* linesHead = new QHBoxLayout;
    linesTitle_ = new QLabel;
    QFont bold = linesTitle_->font();
    bold.setBold(true);
    linesTitle_->setFont(bold);
    linesHead->addWidget(linesTitle_, 1);
    auto* addExisting = iconTextButton("إضافة معتمر", "user-check", [this] {
        const PickResult<Row> pick = pickUmrahPilgrim(this, contextFor_, "— إلغاء —");
        if (pick.kind == PickKind::chosen && pick.value) addPilgrim(*pick.value);
    });
    addExisting->setObjectName(QStringLiteral("addPilgrim"));
    linesHead->addWidget(addExisting);
    auto* addNew = iconTextButton("معتمر جديد", "user-plus", [this] {
        showPilgrimEditor(this, contextFor_, std::nullopt, [this, guard = QPointer<UmrahBookingForm>(this)](std::optional<std::int64_t> id) {
            if (!guard || !id) return;
            runWithFeedback(this, [context = contextFor_(), id = *id] { return PilgrimRepository(context).getPilgrim(id); }, {},
                            std::function<void(std::optional<std::optional<Row>>)>([this](std::optional<std::optional<Row>> row) {
                                if (row && *row) addPilgrim(**row);
                            }));
        });
    });
    addNew->setObjectName(QStringLiteral("newPilgrim"));
    linesHead->addWidget(addNew);
    col->addLayout(linesHead);
    auto* linesPage = new QWidget;
    linesBox_ = new QVBoxLayout(linesPage);
    col->addWidget(new ScrollArea(linesPage), 1);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setFont(bold);
    col->addWidget(summary_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ عرض السعر");
    save_ = buttons.accept;
    save_->setObjectName(QStringLiteral("save"));
    // The save button saves first; the dialog closes only with the saved id.
    disconnect(save_, nullptr, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { saveQuote(); });
    col->addLayout(buttons.layout);
    refreshCustomer();
    rebuildLines();
    load();
}

void UmrahBookingForm::load() {
    runWithFeedback(this, [context = contextFor_(), id = bookingId_] {
        FormLoad out;
        out.agents = UmrahRepository(context).listAgents(true);
        if (id) {
            UmrahBookingService bookings(context);
            out.booking = bookings.getUmrahBooking(*id);
            if (out.booking) {
                out.pilgrims = bookings.listBookingPilgrims(*id);
                if (const auto p = textToIntOrNull((*out.booking)["partner_id"]))
                    out.partnerName = UmrahRepository(context).partnerName(*p);
            }
        }
        return out;
    }, {}, std::function<void(std::optional<FormLoad>)>([this](std::optional<FormLoad> got) {
        loaded_ = true;
        if (!got) return;  // the form keeps its defaults
        agents_ = got->agents;
        agentDropdown_->setItems(agentItems(agents_));
        if (got->booking) {
            const Row& b = *got->booking;
            partner_ = textToIntOrNull(b["partner_id"]);
            partnerName_ = got->partnerName;
            agent_ = textToIntOrNull(b["agent_id"]);
            agentDropdown_->setValue(QVariant(qs(agent_ ? std::to_string(*agent_) : std::string())));
            contactName_->setText(qs(b.text("contact_name")));
            contactMobile_->setText(qs(b.text("contact_mobile")));
            const double discount = toDoubleOrZero(b["discount"]);
            discount_->setText(discount == 0 ? QString() : qs(realText(discount)));
            validUntil_->setText(qs(b.text("quote_valid_until")));
            notes_->setText(qs(b.text("notes")));
            lines_.clear();
            for (const Row& p : got->pilgrims)
                lines_.push_back({toIntOrZero(p["pilgrim_id"]), p.text("name"), p.text("room")});
            refreshCustomer();
            selectDeparture(textToIntOrNull(b["departure_id"]));
        }
        rebuildLines();
    }));
}

void UmrahBookingForm::selectDeparture(std::optional<std::int64_t> departureId) {
    departure_ = departureId;
    picker_->setSelected(departureId);
    const int ticket = ++packageTicket_;
    if (!departureId) {
        package_.reset();
        rebuildLines();
        return;
    }
    runWithFeedback(this, [context = contextFor_(), id = *departureId] {
        UmrahRepository repository(context);
        std::optional<UmrahPackage> package;
        if (const auto d = repository.getDepartureWithPackage(id)) package = repository.getUmrahPackage(toIntOrZero((*d)["package_id"]));
        return package;
    }, {}, std::function<void(std::optional<std::optional<UmrahPackage>>)>([this, ticket](std::optional<std::optional<UmrahPackage>> got) {
        if (ticket != packageTicket_ || !got) return;
        package_ = *got;
        rebuildLines();
    }));
}

void UmrahBookingForm::setPartner(std::optional<Row> partner) {
    partner_ = partner ? textToIntOrNull((*partner)["id"]) : std::nullopt;
    partnerName_ = partner ? partner->text("name") : std::string();
    if (partner) {
        if (utf8::trim(contactName_->text().toStdString()).empty()) contactName_->setText(qs(partner->text("name")));
        if (utf8::trim(contactMobile_->text().toStdString()).empty()) contactMobile_->setText(qs(partner->text("mobile")));
    }
    refreshCustomer();
}

void UmrahBookingForm::refreshCustomer() {
    customer_->setText(partner_ ? qs(tesvar::tr("العميل: ") + partnerName_) : trq("العميل في تسفار (اختياري)"));
}

void UmrahBookingForm::addPilgrim(const Row& pilgrim) {
    const std::int64_t id = toIntOrZero(pilgrim["id"]);
    for (const QuoteLine& line : lines_)
        if (line.pilgrimId == id) return;  // already on the quote
    lines_.push_back({id, pilgrim.text("name"), firstQuoteRoom(package_)});
    rebuildLines();
}

void UmrahBookingForm::removeLine(std::size_t index) {
    if (index >= lines_.size()) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    rebuildLines();
}

void UmrahBookingForm::setLineRoom(std::size_t index, const std::string& room) {
    if (index >= lines_.size()) return;
    lines_[index].room = room;
    rebuildLines();
}

void UmrahBookingForm::rebuildLines() {
    linesTitle_->setText(qs(tesvar::tr("المعتمرون (") + std::to_string(lines_.size()) + ")"));
    clearLayout(linesBox_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QuoteLine& line = lines_[i];
        auto* row = new QWidget;
        row->setObjectName(qs("line" + std::to_string(i)));
        auto* h = new QHBoxLayout(row);
        h->addWidget(new QLabel(qs(std::to_string(i + 1))));
        h->addWidget(new QLabel(qs(line.name)), 1);
        std::vector<DropdownField::Item> items;
        for (const auto& [code, caption] : quoteRoomOptions(package_, line.room)) items.push_back({QVariant(qs(code)), qs(caption)});
        auto* room = new DropdownField(items, QVariant(qs(line.room)), [this, i](std::optional<QVariant> v) {
            if (v) setLineRoom(i, v->toString().toStdString());
        });
        room->setObjectName(QStringLiteral("room"));
        room->setFixedWidth(280);
        h->addWidget(captioned("الغرفة", room, 280));
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("remove"));
        remove->setIcon(kitIcon("trash", QColor(0xC6, 0x28, 0x28)));
        remove->setToolTip(trq("حذف"));
        connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
        h->addWidget(remove);
        linesBox_->addWidget(row);
    }
    linesBox_->addStretch();
    refreshSummary();
}

void UmrahBookingForm::refreshSummary() {
    double subtotal = 0;
    if (package_)
        for (const QuoteLine& line : lines_) subtotal += package_->price(line.room);
    summary_->setText(qs(quoteSummaryLine(subtotal, typedDiscount(discount_->text().toStdString()),
                                          package_ ? package_->vatRate() : 0)));
}

void UmrahBookingForm::saveQuote() {
    if (!departure_) {
        showToast(this, tesvar::tr("اختر الرحلة"), true);
        return;
    }
    UmrahQuoteInput in;
    in.bookingId = bookingId_;
    in.departureId = *departure_;
    in.partnerId = partner_;
    in.agentId = agent_;
    in.contactName = contactName_->text().toStdString();
    in.contactMobile = contactMobile_->text().toStdString();
    const std::string valid(utf8::trim(validUntil_->text().toStdString()));
    if (!valid.empty()) in.validUntil = valid;
    in.discount = typedDiscount(discount_->text().toStdString());
    in.notes = notes_->text().toStdString();
    for (const QuoteLine& line : lines_) in.pilgrims.emplace_back(line.pilgrimId, line.room);
    runWithFeedback(this, [context = contextFor_(), in] { return UmrahBookingService(context).saveUmrahQuote(in); },
                    "حُفظ عرض السعر", std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        if (!id) return;  // the message is shown; the form stays with its input
                        saved_ = id;
                        accept();
                    }));
}

UmrahBookingForm* showUmrahBookingForm(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> bookingId,
                                       std::function<void(std::optional<std::int64_t>)> then) {
    auto* form = new UmrahBookingForm(std::move(contextFor), bookingId, view ? view->window() : nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(true);
    QObject::connect(form, &QDialog::finished, form, [form, then = std::move(then)](int) {
        if (then) then(form->savedId());
    });
    form->open();
    return form;
}

UmrahBookingsScreen::UmrahBookingsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahBookingsScreen"));
    auto* col = new QVBoxLayout(this);
    std::vector<QWidget*> actions;
    if (contextFor_().allowed("umrah.book")) {
        new_ = iconTextButton("عرض سعر جديد", "plus", [this] { startQuote(); });
        new_->setObjectName(QStringLiteral("newQuote"));
        actions.push_back(new_);
    }
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.push_back(refresh);
    header_ = new PageHeaderBar("حجوزات العمرة والحج — ", actions, umrahColor());
    col->addWidget(header_);

    auto* filters = new QWidget;
    auto* flow = new FlowLayout(filters);
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { selectDeparture(id); }, true, 320);
    flow->addWidget(picker_);
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث"});
    search_->setObjectName(QStringLiteral("search"));
    search_->setFixedWidth(220);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    flow->addWidget(search_);
    std::vector<std::pair<std::string, std::string>> chipCodes = {{"", "الكل"}};
    for (const UmrahCode& s : umrahBookingStatuses()) chipCodes.emplace_back(std::string(s.code), std::string(s.label));
    for (const auto& [code, label] : chipCodes) {
        auto* chip = new QPushButton(trq(label));
        chip->setObjectName(qs(code.empty() ? std::string("all") : code));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, code = code] {
            selectStatus(code.empty() ? std::nullopt : std::optional<std::string>(code));
        });
        flow->addWidget(chip);
        chips_.emplace_back(code, chip);
    }
    col->addWidget(filters);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
    redraw();
}

QLabel* UmrahBookingsScreen::titleLabel() const { return header_->titleLabel(); }

QPushButton* UmrahBookingsScreen::chip(const std::string& status) const {
    for (const auto& [code, button] : chips_)
        if (code == status) return button;
    return nullptr;
}

void UmrahBookingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

void UmrahBookingsScreen::selectStatus(std::optional<std::string> status) {
    status_ = std::move(status);
    reload();
}

void UmrahBookingsScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    departure_ = departureId;
    picker_->setSelected(departureId);
    reload();
}

void UmrahBookingsScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), departure = departure_, text = search_->text().toStdString(), status = status_] {
        return UmrahBookingService(context).listUmrahBookings(departure, text, status);
    }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        if (!loads_.isLatest(ticket)) return;
        if (rows) rows_ = std::move(*rows);
        ++loadsShown_;
        redraw();
    }));
}

void UmrahBookingsScreen::openRow(std::size_t index) {
    if (index >= rows_.size()) return;
    showUmrahBookingDialog(this, contextFor_, toIntOrZero(rows_[index]["id"]),
                           [guard = QPointer<UmrahBookingsScreen>(this)] {
                               if (guard) guard->reload();
                           });
}

void UmrahBookingsScreen::startQuote() {
    showUmrahBookingForm(this, contextFor_, std::nullopt, [guard = QPointer<UmrahBookingsScreen>(this)](std::optional<std::int64_t> id) {
        if (!guard) return;
        if (!id) {
            guard->reload();
            return;
        }
        showUmrahBookingDialog(guard, guard->contextFor_, *id, [guard] {
            if (guard) guard->reload();
        });
    });
}

void UmrahBookingsScreen::redraw() {
    header_->titleLabel()->setText(qs(tesvar::tr("حجوزات العمرة والحج — ") + std::to_string(rows_.size())));
    for (const auto& [code, button] : chips_) button->setChecked(status_ ? *status_ == code : code.empty());
    clearLayout(list_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& b = rows_[i];
        auto* money = new QWidget;
        auto* moneyCol = new QVBoxLayout(money);
        moneyCol->setContentsMargins(0, 0, 0, 0);
        auto* total = new QLabel(qs(formatAmount(toDoubleOrZero(b["total"]))));
        setTextTone(total, Tone::normal, true);
        moneyCol->addWidget(total);
        if (const std::string paid = bookingPaidLine(b); !paid.empty()) {
            auto* paidLabel = new QLabel(qs(paid));
            setTextTone(paidLabel, Tone::muted);
            moneyCol->addWidget(paidLabel);
        }
        const std::string status = b.text("status");
        auto* chip = new StatusChip(bookingStatusLabel(status, false), QColor::fromRgb(statusColor(status)), false);
        list_->addWidget(tapListRow("ticket", umrahColor(), bookingRowTitle(b), bookingRowSubtitle(b), {money, chip},
                                      [this, i] { openRow(i); }));
    }
    if (rows_.empty()) list_->addWidget(new EmptyStateView("لا حجوزات — ابدأ بعرض سعر جديد"));
    list_->addStretch();
}

}  // namespace tesvar
