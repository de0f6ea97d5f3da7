#pragma once
// The reception home's state: the day's visits with their billing states, the five counters, and for each
// visit what its card offers by status, billing state and the user's rights. Plain C++: the view draws it.
// Also the turn message a waiting patient is sent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/visits/visit_reads.h"

namespace tesvar {

inline constexpr std::string_view kNoPatientMobile = "لا جوال للمريض";

std::string visitStatusLabel(std::string_view code);
std::string visitTypeLabel(std::string_view code);

// The conditions of a card.
bool visitPaidAhead(const DayVisit& v, const VisitBillingState& b);
bool visitWaitsForBill(const DayVisit& v, const VisitBillingState& b);
bool visitBillable(const DayVisit& v, const VisitBillingState& b);

struct ReceptionCounters {
    int waiting = 0, withDoctor = 0, paidAhead = 0, waitingForBill = 0, visits = 0;
    bool operator==(const ReceptionCounters&) const = default;
};

// What one visit's card offers.
struct VisitCardView {
    std::string title, subtitle;
    std::optional<std::string> paymentChip;  // "مدفوعة مقدماً" / "دفع جزئي"
    bool turnMessage = false, vitals = false, cancel = false;
    std::optional<std::string> billingButton;  // "الفاتورة" / "دفع قبل الدخول"
    std::vector<std::string> menu;             // in their order
    bool operator==(const VisitCardView&) const = default;
};

// What an entry of a card's menu opens, by its caption: the patient's file, the service ticket, the visit's
// latest bill, a follow-up or a new booking; none for a caption the menu does not offer.
enum class VisitCardAct { patientFile, printTicket, printBill, bookFollowUp, bookNew };
std::optional<VisitCardAct> visitCardActOf(std::string_view caption);
std::string_view visitCardActCaption(VisitCardAct act);

// What the turn message needs: the patient, how many wait ahead, the SMS gateway's address (empty: none set)
// and the company's name.
struct TurnFacts {
    std::optional<Patient> patient;
    int ahead = 0;
    std::string smsUrl;
    std::string company;
};

class ReceptionHomeState {
public:
    explicit ReceptionHomeState(HealthContext context);
    const HealthContext& context() const { return context_; }
    const std::string& date() const { return date_; }
    void setDate(std::string date) { date_ = std::move(date); }

    struct Day {
        std::vector<DayVisit> visits;
        std::map<std::int64_t, VisitBillingState> billing;
    };
    Day readDay() const;
    void applyDay(Day day) { day_ = std::move(day); }
    const std::vector<DayVisit>& visits() const { return day_.visits; }
    VisitBillingState billingOf(std::int64_t visitId) const;

    ReceptionCounters counters() const;
    VisitCardView card(const DayVisit& visit) const;
    // The header's buttons by right.
    bool mayOpenPatient() const;
    bool mayBook() const;
    bool mayWalkIn() const;

    // Cancels a waiting visit (re-tests the right and refuses a visit with a live bill).
    void cancelVisit(std::int64_t visitId) const;

    // Worker side: the turn message's facts of a visit; the active doctors with their schedules for a walk-in;
    // a patient's file.
    static TurnFacts turnFacts(const HealthContext& context, const DayVisit& visit);
    static std::vector<Doctor> walkInDoctors(const HealthContext& context);
    static std::optional<Patient> patient(const HealthContext& context, std::int64_t patientId);

private:
    HealthContext context_;
    std::string date_;
    Day day_;
};

// The lines of the turn message: the company name (left out when empty), "مرحباً " + name, "رقم دورك " +
// number + " عند " + doctor, then "أمامك " + ahead or "دورك التالي — تفضّل إلى الصالة".
std::string turnMessageText(const std::string& companyName, const std::string& patientName, int queueNo,
                            const std::string& doctorName, int ahead);

}  // namespace tesvar
