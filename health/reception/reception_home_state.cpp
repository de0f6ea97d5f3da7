/*
 * Decides what the reception's home screen shows for a day: counters, a card for each visit and
 * the text of the turn message. readDay fetches the visits and their billing states for the chosen
 * date, and the counters and cards are then worked out from the stored day without further
 * queries. The visitPaidAhead, visitWaitsForBill and visitBillable rules are shared, so a change
 * to one can alter both a counter and a card. The static functions take their own context and
 * touch no stored state.
 */
#include "health/reception/reception_home_state.h"

#include "company/messaging/sms_gateway.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/clinic/patient_store.h"
#include "health/reception/appointment_service.h"
#include "health/reception/queue_board_service.h"

namespace tesvar {

namespace {

bool holds(const HealthContext& c, std::string_view right) { return c.allowed(right); }

}  // namespace

std::string visitStatusLabel(std::string_view code) {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"waiting", "في الانتظار"}, {"in_progress", "عند الطبيب"}, {"paused", "معلّقة"},
        {"done", "انتهى الكشف"},   {"billed", "مفوترة"},          {"cancelled", "ملغاة"}};
    for (const auto& [c, label] : table)
        if (c == code) return std::string(label);
    // A code without a label is shown as stored, so a new status still appears on screen.
    return std::string(code);
}

std::string visitTypeLabel(std::string_view code) {
    if (code == "new") return "جديدة";
    if (code == "follow_up") return "مراجعة";
    if (code == "emergency") return "طارئة";
    // The hospital's own visits reach the same receipts and lists; a code unknown here shows as stored.
    if (code == "inpatient") return "تنويم";
    if (code == "surgery") return "عملية";
    if (code == "physio") return "علاج طبيعي";
    return std::string(code);
}

// Leaves out done visits while visitWaitsForBill requires them, so no visit counts under both. A
// visit paid in advance that ends with open orders moves from the first to the second.
bool visitPaidAhead(const DayVisit& v, const VisitBillingState& b) {
    return b.bills >= 1 && v.status != "billed" && v.status != "done" && v.status != "cancelled";
}

bool visitWaitsForBill(const DayVisit& v, const VisitBillingState& b) { return v.status == "done" && b.openOrders >= 1; }

// Wider than visitWaitsForBill: open orders are enough before the examination is done, which is
// what allows payment before entry.
bool visitBillable(const DayVisit& v, const VisitBillingState& b) {
    return v.status != "billed" && v.status != "cancelled" && b.openOrders >= 1;
}

// The date is read from the member, since the parameter has been moved from by then.
ReceptionHomeState::ReceptionHomeState(HealthContext context) : context_(std::move(context)) { date_ = context_.today(); }

// Returns the day instead of storing it, so the counters and cards stay on the old data until the
// result is put into day_.
ReceptionHomeState::Day ReceptionHomeState::readDay() const {
    Day day;
    day.visits = visitsOfDay(context_, date_);
    day.billing = visitBillingStates(context_, date_);
    return day;
}

// A visit missing from the billing map gets a default state instead of an error, so callers need
// no check of their own.
VisitBillingState ReceptionHomeState::billingOf(std::int64_t visitId) const {
    const auto it = day_.billing.find(visitId);
    return it == day_.billing.end() ? VisitBillingState{} : it->second;
}

// The counters overlap and need not add up to the number of visits. Take a waiting visit with one
// bill, a paused one without bills, a done one with an open order and a cancelled one: visits is
// 3, and waiting, withDoctor, paidAhead and waitingForBill are 1 each.
ReceptionCounters ReceptionHomeState::counters() const {
    ReceptionCounters c;
    for (const DayVisit& v : day_.visits) {
        if (v.status == "cancelled") continue;
        const VisitBillingState b = billingOf(v.id);
        ++c.visits;
        if (v.status == "waiting") ++c.waiting;
        if (v.status == "in_progress" || v.status == "paused") ++c.withDoctor;
        if (visitPaidAhead(v, b)) ++c.paidAhead;
        if (visitWaitsForBill(v, b)) ++c.waitingForBill;
    }
    return c;
}

namespace {

// Read in both directions, from act to caption and back, so the captions must differ from one
// another. An act without a row here gets an empty caption.
constexpr std::pair<VisitCardAct, std::string_view> kVisitCardActs[] = {{VisitCardAct::patientFile, "ملف المريض"},
                                                                      {VisitCardAct::printTicket, "طباعة تذكرة الخدمة"},
                                                                      {VisitCardAct::printBill, "طباعة الفاتورة"},
                                                                      {VisitCardAct::bookFollowUp, "حجز موعد مراجعة"},
                                                                      {VisitCardAct::bookNew, "حجز موعد جديد"}};

}  // namespace

std::optional<VisitCardAct> visitCardActOf(std::string_view caption) {
    for (const auto& [act, c] : kVisitCardActs)
        if (c == caption) return act;
    return std::nullopt;
}

std::string_view visitCardActCaption(VisitCardAct act) {
    for (const auto& [a, caption] : kVisitCardActs)
        if (a == act) return caption;
    return {};
}

VisitCardView ReceptionHomeState::card(const DayVisit& v) const {
    const VisitBillingState b = billingOf(v.id);
    const bool reception = holds(context_, kReceptionRight);
    const bool billing = holds(context_, "clinic.billing");
    const bool nursing = holds(context_, "clinic.nursing");
    // The reception right is enough to open a patient's file. mayOpenPatient repeats this rule, so
    // the two have to change together.
    const bool patients = holds(context_, "clinic.patients.view") || reception;
    const bool book = holds(context_, kAppointmentsRight);
    VisitCardView card;
    card.title = v.fileNo + " — " + v.patientName;
    card.subtitle = v.doctorName + " · " + (v.coverageId ? "تأمين" : "نقدي") + " · " + visitTypeLabel(v.visitType);
    // Unlike visitPaidAhead, this includes done visits: one with a bill and an order still open
    // shows as partly paid until its status becomes billed.
    if (b.bills >= 1 && v.status != "billed" && v.status != "cancelled")
        card.paymentChip = b.openOrders == 0 ? "مدفوعة مقدماً" : "دفع جزئي";
    // The turn message, the vitals and the cancel button all depend on the waiting status, so they
    // disappear together once the visit moves on.
    card.turnMessage = reception && v.status == "waiting";
    card.vitals = nursing && v.status == "waiting";
    // The same button has two captions: the bill once the examination is done, payment before
    // entry until then. An earlier bill does not remove it while orders remain open.
    if (billing && visitBillable(v, b)) card.billingButton = v.status == "done" ? "الفاتورة" : "دفع قبل الدخول";
    card.cancel = reception && v.status == "waiting";
    // Entries appear in the order of the calls below, and the menu holds captions; visitCardActOf
    // turns a caption back into its act.
    const auto offer = [&card](VisitCardAct act) { card.menu.emplace_back(visitCardActCaption(act)); };
    if (patients) offer(VisitCardAct::patientFile);
    if (reception || billing) offer(VisitCardAct::printTicket);
    if (billing && b.bills >= 1) offer(VisitCardAct::printBill);
    if (book) {
        offer(VisitCardAct::bookFollowUp);
        offer(VisitCardAct::bookNew);
    }
    return card;
}

bool ReceptionHomeState::mayOpenPatient() const {
    return holds(context_, "clinic.patients.view") || holds(context_, kReceptionRight);
}
bool ReceptionHomeState::mayBook() const { return holds(context_, kAppointmentsRight); }
bool ReceptionHomeState::mayWalkIn() const { return holds(context_, kReceptionRight); }

// Does not touch day_, so the cancelled visit keeps its old status on screen until the day is read
// again.
void ReceptionHomeState::cancelVisit(std::int64_t visitId) const { cancelReceptionVisit(context_, visitId); }

// Gathers in one call what the turn message needs, and takes the context as a parameter so that no
// screen state is used. The number ahead is counted at this moment and can differ from what the
// loaded day suggests.
TurnFacts ReceptionHomeState::turnFacts(const HealthContext& context, const DayVisit& visit) {
    TurnFacts facts;
    facts.patient = PatientStore(context).getPatientById(visit.patientId);
    facts.ahead = QueueBoardService(context).countWaitingAhead(visit.id);
    facts.smsUrl = smsGatewayUrl(loadSmsSettings(context.db()));
    facts.company = context.ledgerContext().settingOr("company.name", "منشأتي");
    return facts;
}

std::vector<Doctor> ReceptionHomeState::walkInDoctors(const HealthContext& context) {
    return ClinicSetupRepository(context).listDoctorsWithSchedules(true);
}

std::optional<Patient> ReceptionHomeState::patient(const HealthContext& context, std::int64_t patientId) {
    return PatientStore(context).getPatientById(patientId);
}

// An empty company name drops the whole first line, leaving no blank one. With 2 ahead the last
// line reads "أمامك 2"; with 0 it tells the patient that the next turn is theirs.
std::string turnMessageText(const std::string& companyName, const std::string& patientName, int queueNo,
                            const std::string& doctorName, int ahead) {
    std::string text;
    if (!companyName.empty()) text += companyName + "\n";
    text += "مرحباً " + patientName + "\n";
    text += "رقم دورك " + std::to_string(queueNo) + " عند " + doctorName + "\n";
    text += ahead > 0 ? "أمامك " + std::to_string(ahead) : std::string("دورك التالي — تفضّل إلى الصالة");
    return text;
}

}  // namespace tesvar
