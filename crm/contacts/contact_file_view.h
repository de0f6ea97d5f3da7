#pragma once
// What the CRM file of one contact shows, worked out from its loaded data: the title, the fact chips, the
// contact-log lines and the task lines (a patient: the 360 figures and the timeline instead). The view only
// draws these; the rules live here so a test checks them without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/contacts/contact_file_store.h"

namespace tesvar {

inline constexpr std::string_view kContactFileNoLog = "لا تواصل مسجّل بعد";
inline constexpr std::string_view kContactFileNoTasks = "لا مهام";
inline constexpr std::string_view kContactFileNotFound = "لم يُعثر على الجهة";
inline constexpr std::string_view kContactFileLogTitle = "سجل التواصل";
inline constexpr std::string_view kContactFileTasksTitle = "المهام";
inline constexpr std::string_view kPatientFileTimelineTitle = "السجل الزمني";
inline constexpr std::string_view kContactFileOptedOut = "سحب موافقته على الرسائل التسويقية";
inline constexpr std::string_view kContactFileButtonTip = "ملف العميل الشامل";

struct ContactFileLine {
    std::string heading, detail, at, trailing;
    bool done = false, overdue = false;  // task lines only
    bool operator==(const ContactFileLine&) const = default;
};

struct ContactFileView {
    bool found = false;
    std::string title;                  // "<kind label>: <name>[ — <mobile>]"
    std::string kindLabel, titleRest;   // the title's two parts: the label is translated, the rest is not
    std::vector<std::pair<std::string, std::string>> facts;  // label, text, in order
    bool optedOut = false;
    std::string mobile;  // the contact's mobile as stored, for the chat and the opt-out switch
    std::string firstPaneTitle, secondPaneTitle;  // the second is empty for a patient
    std::vector<ContactFileLine> firstPane, secondPane;
    std::string firstPaneEmpty, secondPaneEmpty;
};

// The generic contact file as shown on `today` ("yyyy-MM-dd").
ContactFileView contactFileView(const ContactFile& file, std::string_view today);
// The patient's file: the eight figures of the 360 header and the timeline.
ContactFileView patientFileView(const Row& facts, const std::vector<TimelineEntry>& timeline);
// A patient's file is the 360 file, whoever opens it; every other kind has the contact file.
inline bool opensPatientFile(std::string_view kind) { return kind == "patient"; }
// The file of a contact as its dialog shows it, read on a worker: the 360 facts and timeline of a patient, the
// contact file of any other kind.
ContactFileView loadContactFileView(const CrmContext& context, const std::string& kind, std::int64_t id);

// "yyyy-MM-ddTHH:mm:ss" as "yyyy-MM-dd HH:mm"; other texts as they stand.
std::string contactFileTimeText(std::string_view at);

}  // namespace tesvar
