/*
 * Runs the setup screen with its three tabs of packages, departures and agents. One load fills
 * lists_, and redraw rebuilds all three pages from it. Clicking a row or an add button opens an
 * editor: the package editor at once, the departure editor after reading the cost centres, and the
 * agent editor after reading the linked customer's name where there is one. Each editor keeps its
 * typed values in a shared input struct, saves them as named values through UmrahSetupScreenState,
 * and then reloads the lists. Status changes and trip costs are reached from a departure's own
 * menu.
 */
#include "umrah/screens/umrah_setup_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/screens/umrah_widgets.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

namespace {

// A number as the editors show it: empty for none, the shortest decimal form otherwise.
std::string numberText(const Value& v) { return v.isNull() ? std::string() : formatCompactNumber(toDoubleOrZero(v)); }

// fromRgb ignores any alpha bits in the number, so the chip colour is always opaque.
QColor statusQColor(std::string_view status) {
    const std::uint32_t rgb = statusColor(status);
    return QColor::fromRgb(rgb);
}

// What the agent form edits. The rate stays text, as typed, until it is handed to saveAgent.
// partnerName only captions the link button; partnerId is what gets saved.
struct AgentInput {
    std::string name, mobile, city, rate = "0", notes;
    std::optional<std::int64_t> partnerId;
    std::string partnerName;
    bool active = true;
};

// What the package form edits, numbers included as text. prices runs parallel to umrahRoomTypes():
// prices[i] belongs to the i-th room type. The loops below run over that list, so it may hold six
// types at most; a seventh needs a larger array.
struct PackageInput {
    std::string name, code, kind = "umrah", season, nightsMakkah = "0", nightsMadinah = "0", meals = "RO";
    std::string hotelMakkah, hotelMadinah, transport, includes, vat = "15";
    std::string prices[6];
    bool active = true;
};

// What the departure form edits. The package and the cost centre are ids kept as text because the
// choice fields work with text keys. Capacity starts at "0", which the form's label defines as no
// limit.
struct DepartureInput {
    std::string packageId, code, capacity = "0", departDate, returnDate, flightOut, flightBack, leaderName,
        leaderMobile, costCenter, notes;
};

}  // namespace

// One function shared by all instances of the screen, returned by reference so that
// registerUmrahScreens can assign it. It is empty until then, so callers test it before calling.
// It lets this screen open the costs dialog without including its header.
std::function<void(QWidget*, std::int64_t)>& UmrahSetupScreen::tripCostsOpener() {
    static std::function<void(QWidget*, std::int64_t)> opener;
    return opener;
}

// Builds the frame with empty pages and loads nothing; the first show does that.
UmrahSetupScreen::UmrahSetupScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahSetupScreen"));
    auto* col = new QVBoxLayout(this);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    col->addWidget(new PageHeaderBar("إعداد العمرة والحج", {refresh}, umrahColor()));
    tabs_ = new QTabWidget(this);
    // The order fixes the meaning of pages_: 0 packages, 1 departures, 2 agents. redraw fills the
    // pages by these numbers, so a change here must be made there too.
    const char* titles[3] = {"الباقات", "الرحلات", "الوكلاء"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        pages_[i] = new QVBoxLayout(page);
        tabs_->addTab(new ScrollArea(page), trq(titles[i]));
    }
    col->addWidget(tabs_, 1);
}

// Qt sends a show event each time the widget becomes visible again, so the flag limits the
// automatic load to the first one. Later loads come from the refresh button, the editors and the
// departure menu.
void UmrahSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

// Loads all three lists together. Several loads can be under way, for instance a refresh during
// the reload after a save, so each takes a ticket.
void UmrahSetupScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    // The context is read now and copied into the work, which therefore uses nothing of the
    // widget.
    auto work = [context = contextFor_()] { return UmrahSetupScreenState::load(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<UmrahSetupLists>)>([this, ticket](std::optional<UmrahSetupLists> l) {
                        if (!loads_.isLatest(ticket)) return;  // a later load answers
                        // A load that brings no lists keeps the previous ones on screen;
                        // loadsShown_ still counts its answer.
                        if (l) lists_ = std::move(*l);
                        ++loadsShown_;
                        redraw();
                    }));
}

// Empties and refills all three pages, even when only one list changed. The row handlers hold
// copies of their rows, so an editor opened from a row gets the values that row was showing,
// whatever lists_ holds by then.
void UmrahSetupScreen::redraw() {
    for (QVBoxLayout* page : pages_) clearLayout(page);
    // Shared layout of a page: the add button, a notice when the list is empty, then one widget
    // per row. rowOf is auto because each tab passes a lambda of its own type. The closing stretch
    // keeps short lists at the top.
    const auto fill = [](QVBoxLayout* page, QPushButton* add, const Rows& rows, auto rowOf) {
        auto* top = new QHBoxLayout;
        top->addWidget(add);
        top->addStretch();
        page->addLayout(top);
        if (rows.empty()) page->addWidget(new EmptyStateView("لا شيء بعد"));
        for (const Row& r : rows) page->addWidget(rowOf(r));
        page->addStretch();
    };
    const QColor grey(0x9E, 0x9E, 0x9E);
    fill(pages_[0], iconTextButton("باقة جديدة", "plus", [this] { showPackageEditor(std::nullopt); }), lists_.packages,
         [this, grey](const Row& p) {
             // An inactive package stays in the list, greyed, and can still be opened, so it can
             // be made active again from its editor. Agents follow the same rule.
             return tapListRow("package", p.integer("is_active") == 1 ? umrahColor() : grey, p.text("name"),
                                 packageRowSubtitle(p), {}, [this, p] { showPackageEditor(p); });
         });
    fill(pages_[1], iconTextButton("رحلة جديدة", "plus", [this] { showDepartureEditor(std::nullopt); }), lists_.departures,
         [this](const Row& d) {
             auto* chip = new StatusChip(umrahLabel(umrahDepartureStatuses(), d.text("status")), statusQColor(d.text("status")));
             auto* actions = new QToolButton;
             actions->setObjectName(QStringLiteral("actions"));
             actions->setToolTip(trq("إجراءات"));
             actions->setIcon(kitIcon("list-details"));
             // The button has no action of its own, so a click opens the menu at once.
             actions->setPopupMode(QToolButton::InstantPopup);
             actions->setMenu(departureMenu(d));
             return tapListRow("route", umrahColor(), departureRowTitle(d), departureRowSubtitle(d), {chip, actions},
                                 [this, d] { showDepartureEditor(d); });
         });
    fill(pages_[2], iconTextButton("وكيل جديد", "plus", [this] { showAgentEditor(std::nullopt); }), lists_.agents,
         [this, grey](const Row& a) {
             return tapListRow("building-store", a.integer("is_active") == 1 ? umrahColor() : grey, a.text("name"),
                                 agentRowSubtitle(a), {}, [this, a] { showAgentEditor(a); });
         });
}

// Builds the menu of one departure from the row as drawn: edit, trip costs for users who hold the
// right, and the statuses on offer. Every redraw builds it anew, so it follows the row's current
// status.
QMenu* UmrahSetupScreen::departureMenu(const Row& departure) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("departureMenu"));
    menu->addAction(trq("تعديل"), this, [this, departure] {
        showDepartureEditor(departure);
    });
    // This context only decides which entries appear. The status action below reads a fresh one
    // when it is triggered, which may be long after the menu was built.
    const UmrahContext context = contextFor_();
    const std::int64_t id = departure.integer("id");
    if (context.allowed("umrah.costs"))
        menu->addAction(trq("تكاليف الرحلة"), this, [this, id] {
            // The opener may not be set, and then the entry does nothing but reload the lists.
            if (tripCostsOpener()) tripCostsOpener()(this, id);
            reload();
        });
    menu->addSeparator();
    // The statuses on offer depend on the current one; that rule lives in departureMenuStatuses,
    // not here.
    for (std::string_view status : departureMenuStatuses(departure.text("status"))) {
        const std::string label = tesvar::tr("الحالة: ") + tesvar::tr(umrahLabel(umrahDepartureStatuses(), status));
        // The action outlives this loop, so it keeps the code as its own string instead of the
        // view it was read from.
        menu->addAction(qs(label), this, [this, id, code = std::string(status)] {
            // The lists reload whether or not the change succeeded, so the chip shows the loaded
            // status and not the one that was asked for.
            runWithFeedback(this, [context = contextFor_(), id, code] { UmrahSetupScreenState::setDepartureStatus(context, id, code); },
                            {}, std::function<void(bool)>([this](bool) { reload(); }));
        });
    }
    return menu;
}

// Shared last step of the three editors: title, button texts and height. It needs the finished
// dialog with its fields in place, because the height is measured from them.
void UmrahSetupScreen::finishDialog(EditFormDialog* dialog) {
    dialog->setWindowTitle(trq(dialog->windowTitle().toStdString()));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    // The fields wrap, so the form has a height only for a given width: a narrower body gives more
    // rows. A form measured at 410, for example, gives a dialog 500 high.
    const int formHeight = dialog->flow()->heightForWidth(dialog->body()->width());
    dialog->resize(dialog->width(), formHeight + 90);  // the kit caps it at the screen; the form scrolls
}

// Returns nothing because the dialog may open later, after the name has been read. If that read
// fails, no dialog opens.
void UmrahSetupScreen::showAgentEditor(const std::optional<Row>& agent) {
    const std::optional<std::int64_t> partner = agent ? agent->optionalInteger("partner_id") : std::nullopt;
    // A link of zero or less counts as no link. An agent with partner_id 0 opens at once, while
    // one with partner_id 12 waits for the name of customer 12.
    if (!partner || *partner <= 0) {
        openAgentDialog(agent, {});
        return;
    }
    // The linked customer's name is read on a worker; a customer deleted since shows an empty name.
    runWithFeedback(this, [context = contextFor_(), id = *partner] { return UmrahSetupScreenState::partnerName(context, id); }, {},
                    std::function<void(std::optional<std::string>)>([this, agent](std::optional<std::string> name) {
                        if (name) openAgentDialog(agent, *name);
                    }));
}

// Opens the form for a new agent or an existing one. partnerName is used only when the row has a
// link, and must then be that customer's name.
EditFormDialog* UmrahSetupScreen::openAgentDialog(const std::optional<Row>& agent, const std::string& partnerName) {
    // The fields, the link button and the save step all work on this one object, which must
    // outlive this method because the dialog stays open after it returns.
    auto input = std::make_shared<AgentInput>();
    // Stays empty for a new agent; passed on to saveAgent, it tells an edit from an addition.
    std::optional<std::int64_t> id;
    if (agent) {
        id = agent->integer("id");
        input->name = agent->text("name");
        input->mobile = agent->text("mobile");
        input->city = agent->text("city");
        input->rate = numberText((*agent)["commission_rate"]);
        input->notes = agent->text("notes");
        input->active = agent->integer("is_active") == 1;
        if (const auto partner = agent->optionalInteger("partner_id"); partner && *partner > 0) {
            input->partnerId = partner;
            input->partnerName = partnerName;
        }
    }
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, agent ? "تعديل الوكيل" : "وكيل جديد",
        [this, input](std::function<void()> rebuild) {
            // The caption is worked out each time the fields are built, which is why the handler
            // below calls rebuild after changing the link.
            const std::string text = input->partnerId ? tesvar::tr("الجهة: ") + input->partnerName
                                                      : tesvar::tr("ربطه بجهة في تسفار (لفوترته بالصافي)");
            auto* link = new QPushButton(kitIcon("plug-connected"), literalButtonText(qs(text)));
            link->setObjectName(QStringLiteral("partnerLink"));
            // The button is also the context object of its connection, so the handler goes away
            // with the button when the fields are built again.
            connect(link, &QPushButton::clicked, link, [this, input, rebuild, link] {
                const PickResult<Row> pick = pickUmrahPartner(link, contextFor_, false);
                // The picker has three outcomes: kept leaves the link alone, a chosen row replaces
                // it, and an answer without a row clears it.
                if (pick.kind == PickKind::kept) return;
                input->partnerId = pick.value ? textToIntOrNull((*pick.value)["id"]) : std::nullopt;
                input->partnerName = pick.value ? pick.value->text("name") : std::string();
                // Rebuilding loses nothing already typed, because the fields are bound to input
                // and the new ones start from its values.
                rebuild();
            });
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("الجوال", input->mobile),
                                         boundTextField("المدينة", input->city),
                                         boundTextField("العمولة %", input->rate, true), link,
                                         boundTextField("ملاحظات", input->notes, false, 490),
                                         boundCheck("فعّال", input->active)};
        },
        [this, input, id]() -> std::function<std::int64_t()> {
            // Gathered when the save starts. The rate goes as typed, since nothing in this form
            // converts or checks it.
            const UmrahInput values = {{"name", input->name},          {"mobile", input->mobile},
                                       {"city", input->city},          {"commission_rate", input->rate},
                                       {"partner_id", Value(input->partnerId)}, {"notes", input->notes},
                                       {"is_active", input->active}};
            return [context = contextFor_(), values, id] { return UmrahSetupScreenState::saveAgent(context, values, id); };
        },
        520, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

// Opens at once and returns the dialog, since the row already holds everything the form shows.
// Without a row, the defaults of PackageInput stand.
EditFormDialog* UmrahSetupScreen::showPackageEditor(const std::optional<Row>& package) {
    auto input = std::make_shared<PackageInput>();
    std::optional<std::int64_t> id;
    if (package) {
        const Row& p = *package;
        id = p.integer("id");
        input->name = p.text("name");
        input->code = p.text("code");
        input->kind = p.text("kind");
        input->season = p.text("season");
        input->nightsMakkah = std::to_string(p.integer("nights_makkah"));
        input->nightsMadinah = std::to_string(p.integer("nights_madinah"));
        input->meals = p.text("meals");
        input->hotelMakkah = p.text("hotel_makkah");
        input->hotelMadinah = p.text("hotel_madinah");
        input->transport = p.text("transport");
        input->includes = p.text("includes");
        input->vat = numberText(p["vat_rate"]);
        // The column name is "price_" followed by the room type's code, and the save step builds
        // the same name, so a type is read from and written to one column. A price that is null
        // shows as a blank field, which keeps it apart from a price of zero.
        for (std::size_t i = 0; i < umrahRoomTypes().size(); ++i)
            input->prices[i] = numberText(p["price_" + std::string(umrahRoomTypes()[i].code)]);
        input->active = p.integer("is_active") == 1;
    }
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, package ? "تعديل الباقة" : "باقة جديدة",
        [input](std::function<void()>) {
            std::vector<QWidget*> fields = {
                boundTextField("اسم الباقة", input->name),
                boundTextField("الرمز", input->code),
                boundChoiceField("النوع", umrahChoices(umrahPackageKinds()), input->kind),
                boundTextField("الموسم", input->season),
                boundTextField("ليالي مكة", input->nightsMakkah, true),
                boundTextField("ليالي المدينة", input->nightsMadinah, true),
                boundChoiceField("الوجبات", umrahChoices(umrahBoards()), input->meals),
                boundTextField("فندق مكة", input->hotelMakkah),
                boundTextField("فندق المدينة", input->hotelMadinah),
                boundTextField("النقل", input->transport),
                boundTextField("تشمل", input->includes, false, 490),
            };
            QLabel* prices = kitLabel(LabelRole::heading, trq("سعر المعتمر قبل الضريبة لكل نوع غرفة"));
            // The width forces the heading onto a row of its own: beside it a price field of 180
            // would need 560 + 180 = 740, more than the 640 this form is opened with.
            prices->setMinimumWidth(560);
            fields.push_back(prices);
            // One field per room type, in the order of the list, so the form follows
            // umrahRoomTypes() and names no type itself.
            for (std::size_t i = 0; i < umrahRoomTypes().size(); ++i)
                fields.push_back(boundTextField(std::string(umrahRoomTypes()[i].label), input->prices[i], true, 180));
            fields.push_back(boundTextField("نسبة الضريبة %", input->vat, true, 180));
            fields.push_back(boundCheck("فعّالة", input->active));
            return fields;
        },
        [this, input, id]() -> std::function<std::int64_t()> {
            // Not const, unlike in the other two editors, because the prices are added by the loop
            // that follows.
            UmrahInput values = {{"name", input->name},
                                 {"code", input->code},
                                 {"kind", input->kind},
                                 {"season", input->season},
                                 {"nights_makkah", input->nightsMakkah},
                                 {"nights_madinah", input->nightsMadinah},
                                 {"hotel_makkah", input->hotelMakkah},
                                 {"hotel_madinah", input->hotelMadinah},
                                 {"meals", input->meals},
                                 {"transport", input->transport},
                                 {"includes", input->includes},
                                 {"vat_rate", input->vat},
                                 {"is_active", input->active}};
            // Every room type is sent, blank prices included, so clearing a field reaches
            // savePackage instead of being left out.
            for (std::size_t i = 0; i < umrahRoomTypes().size(); ++i)
                values["price_" + std::string(umrahRoomTypes()[i].code)] = input->prices[i];
            return [context = contextFor_(), values, id] { return UmrahSetupScreenState::savePackage(context, values, id); };
        },
        640, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

// A departure belongs to a package, so without one the user gets a notice instead of a form.
// openDepartureDialog relies on this test because it takes the first package of the list.
void UmrahSetupScreen::showDepartureEditor(const std::optional<Row>& departure) {
    if (lists_.packages.empty()) {
        showToast(this, tesvar::tr("عرّف باقة أولاً"), true);
        return;
    }
    // The cost centres are not part of lists_ and are read afresh for each opening. If the read
    // fails, no form opens.
    runWithFeedback(this, [context = contextFor_()] { return UmrahSetupScreenState::costCenters(context); }, {},
                    std::function<void(std::optional<Rows>)>([this, departure](std::optional<Rows> centres) {
                        if (centres) openDepartureDialog(departure, *centres);
                    }));
}

// Needs at least one package in lists_. Opens the form for a new departure or an existing one,
// with the cost centres passed in.
EditFormDialog* UmrahSetupScreen::openDepartureDialog(const std::optional<Row>& departure, const Rows& costCenters) {
    auto input = std::make_shared<DepartureInput>();
    std::optional<std::int64_t> id;
    // A new departure starts on the first package; an existing one replaces this with its own
    // below.
    input->packageId = lists_.packages.front().text("id");
    if (departure) {
        const Row& d = *departure;
        id = d.integer("id");
        input->packageId = d.text("package_id");
        input->code = d.text("code");
        input->capacity = std::to_string(d.integer("capacity"));
        input->departDate = d.text("depart_date");
        input->returnDate = d.text("return_date");
        input->flightOut = d.text("flight_out");
        input->flightBack = d.text("flight_back");
        input->leaderName = d.text("leader_name");
        input->leaderMobile = d.text("leader_mobile");
        input->costCenter = d.text("cost_center_id");
        input->notes = d.text("notes");
    }
    // Copied into plain pairs of id and name, which the field builder keeps for itself, so a
    // reload of lists_ while the form is open does not change its choices.
    std::vector<std::pair<std::string, std::string>> packages;
    for (const Row& p : lists_.packages) packages.emplace_back(p.text("id"), p.text("name"));
    // The first entry stands for no cost centre, so a departure can be saved without one.
    std::vector<std::pair<std::string, std::string>> centres = {{"", "— بلا مركز تكلفة —"}};
    for (const Row& c : costCenters) centres.emplace_back(c.text("id"), c.text("name"));
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, departure ? "تعديل الرحلة" : "رحلة جديدة",
        [input, packages, centres](std::function<void()>) {
            return std::vector<QWidget*>{
                boundChoiceField("الباقة", packages, input->packageId, 490),
                boundTextField("الرمز (تلقائي)", input->code),
                boundTextField("السعة (0 = بلا حد)", input->capacity, true),
                boundDateField("الذهاب", input->departDate),
                boundDateField("العودة", input->returnDate),
                boundTextField("رحلة الذهاب", input->flightOut),
                boundTextField("رحلة العودة", input->flightBack),
                boundTextField("المشرف", input->leaderName),
                boundTextField("جوال المشرف", input->leaderMobile),
                boundChoiceField("مركز التكلفة", centres, input->costCenter),
                boundTextField("ملاحظات", input->notes, false, 490),
            };
        },
        [this, input, id]() -> std::function<std::int64_t()> {
            // The status is not among the values: the form does not show it, and it changes only
            // through the departure's menu.
            const UmrahInput values = {{"package_id", input->packageId},   {"code", input->code},
                                       {"depart_date", input->departDate}, {"return_date", input->returnDate},
                                       {"capacity", input->capacity},      {"flight_out", input->flightOut},
                                       {"flight_back", input->flightBack}, {"leader_name", input->leaderName},
                                       {"leader_mobile", input->leaderMobile},
                                       {"cost_center_id", input->costCenter},
                                       {"notes", input->notes}};
            // The work carries its own copies of the values and the id, so it does not depend on
            // the form once it has started.
            return [context = contextFor_(), values, id] { return UmrahSetupScreenState::saveDeparture(context, values, id); };
        },
        640, [this](std::optional<std::int64_t>) { reload(); });
    finishDialog(dialog);
    return dialog;
}

}  // namespace tesvar
