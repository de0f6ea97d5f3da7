/*
 * Turns a loaded contact file, or a patient's figures and timeline, into one ContactFileView of
 * finished texts, so both are shown through the same shape. loadContactFileView chooses the path:
 * kinds accepted by opensPatientFile go from CrmStore to patientFileView, the others from
 * ContactFileStore to contactFileView. Both builders take loaded data and no context, and they
 * keep the order of the rows they are given.
 */
#include "crm/contacts/contact_file_view.h"

#include <algorithm>
#include <cmath>

#include "core/format/numbers.h"
#include "crm/store/crm_store.h"

namespace tesvar {

namespace {

// Tells whether a vocabulary holds the code at all, which the caller needs to know before choosing
// where to take the label from.
bool contactFileHasCode(std::span<const CrmCode> vocabulary, std::string_view code) {
    return std::any_of(vocabulary.begin(), vocabulary.end(), [&](const CrmCode& c) { return c.first == code; });
}

}  // namespace

// "2024-05-01T09:30:00" becomes "2024-05-01 09:30", with no time zone shift. Text that is shorter
// or has no T at index 10, such as a plain date, comes back unchanged.
std::string contactFileTimeText(std::string_view at) {
    if (at.size() >= 16 && at[10] == 'T') return std::string(at.substr(0, 10)) + " " + std::string(at.substr(11, 5));
    return std::string(at);
}

ContactFileView contactFileView(const ContactFile& file, std::string_view today) {
    ContactFileView view;
    view.firstPaneTitle = std::string(kContactFileLogTitle);
    view.secondPaneTitle = std::string(kContactFileTasksTitle);
    view.firstPaneEmpty = std::string(kContactFileNoLog);
    view.secondPaneEmpty = std::string(kContactFileNoTasks);
    // The pane titles and empty texts are set before this return, so a contact that is not found
    // still has them, with found left unset.
    if (!file.facts) {
        view.title = std::string(kContactFileNotFound);
        return view;
    }
    const ContactFacts& facts = *file.facts;
    view.found = true;
    view.mobile = facts.mobile;
    view.kindLabel = crmLabel(contactKindLabels(), facts.kind);
    // titleRest is kept apart from kindLabel, and title joins the two, so a change to the name
    // part belongs here and reaches both.
    view.titleRest = facts.name;
    if (!facts.mobile.empty()) view.titleRest += " — " + facts.mobile;
    view.title = view.kindLabel + ": " + view.titleRest;
    view.facts = facts.facts;
    view.optedOut = file.optedOut;
    for (const Row& a : file.activities) {
        ContactFileLine line;
        line.heading = crmLabel(activityKindLabels(), a.text("kind"));
        if (const std::string outcome = a.text("outcome"); !outcome.empty()) {
            // An outcome may hold an activity outcome or a lead stage. The outcome vocabulary is
            // tried first, so a code present in both takes its label from there.
            const std::string label = contactFileHasCode(outcomeLabels(), outcome) ? crmLabel(outcomeLabels(), outcome)
                                                                                    : crmLabel(leadStageLabels(), outcome);
            line.heading += " — " + label;
        }
        line.detail = a.text("note");
        line.at = contactFileTimeText(a.text("at"));
        line.trailing = a.text("user_name");
        view.firstPane.push_back(std::move(line));
    }
    for (const CrmTask& t : file.tasks) {
        ContactFileLine line;
        line.heading = t.title();
        line.detail = crmLabel(taskKindLabels(), t.kind()) + " · " + t.dueDate() + " · " +
                      crmLabel(taskStatusLabels(), t.status());
        line.done = t.status() == "done";
        // The task judges lateness against the day passed in, so the caller decides what today is.
        line.overdue = t.isOverdue(today);
        view.secondPane.push_back(std::move(line));
    }
    return view;
}

ContactFileView patientFileView(const Row& facts, const std::vector<TimelineEntry>& timeline) {
    ContactFileView view;
    // Set without a check, so the row passed in must belong to an existing patient. The second
    // pane is left at its defaults.
    view.found = true;
    view.firstPaneTitle = std::string(kPatientFileTimelineTitle);
    view.firstPaneEmpty = std::string(kContactFileNoLog);
    view.kindLabel = crmLabel(contactKindLabels(), "patient");
    view.titleRest = facts.text("name");
    if (const std::string mobile = facts.text("mobile"); !mobile.empty()) view.titleRest += " — " + mobile;
    view.title = view.kindLabel + ": " + view.titleRest;
    // Joins the count and the last visit, as in "7 · 2024-05-01"; without a last visit the count
    // stands alone.
    std::string visits = facts.text("visits");
    if (!facts["last_visit"].isNull()) visits += " · " + facts.text("last_visit");
    // The order of this list is the order of the facts. A missing rating or next appointment
    // becomes a dash, a rating of 9 reads "9/10", and points are rounded to a whole number.
    view.facts = {
        {"الزيارات", visits},
        {"إجمالي الإنفاق", formatAmount(facts["spend"])},
        {"المتبقي عليه", formatAmount(facts["outstanding"])},
        {"نقاط الولاء", std::to_string(std::llround(facts.number("points")))},
        {"أحال", facts.text("referrals")},
        {"لم يحضر", facts.text("no_shows")},
        {"آخر تقييم", facts["last_nps"].isNull() ? std::string("—") : facts.text("last_nps") + "/10"},
        {"الموعد القادم", facts["next_appt"].isNull() ? std::string("—") : facts.text("next_appt")},
    };
    // The values are matched to ContactFileLine by position, so reordering its fields would
    // misplace them; the trailing text stays empty.
    for (const TimelineEntry& e : timeline)
        view.firstPane.push_back({e.title, e.detail, contactFileTimeText(e.at), {}});
    return view;
}


// Only the contact path needs today, because the patient path builds no task lines.
ContactFileView loadContactFileView(const CrmContext& context, const std::string& kind, std::int64_t id) {
    if (opensPatientFile(kind)) {
        CrmStore store(context);
        return patientFileView(store.patient360Facts(id), store.patientTimeline(id));
    }
    return contactFileView(ContactFileStore(context).loadContactFile(kind, id), context.today());
}

}  // namespace tesvar
