#pragma once
// Reports and documents by WhatsApp: the recipients splitter every screen uses, the daily report's text, the
// report PDFs the outbox sends, and the labels of outbox rows. Queueing checks every number before any row
// is written, so a typing error in the third number never leaves the first two queued (and sent twice once
// the list is corrected).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "company/messaging/whatsapp_worker.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

// Split at every run of commas, Arabic commas, semicolons and white space; pieces trimmed, empty ones
// dropped, in their order.
std::vector<std::string> splitRecipientList(std::string_view text);

// The daily report's lines for a date, in Arabic. Drafts and cancelled invoices never count; a figure whose
// query fails reads as 0.
std::string dailyReportFigures(DataGateway& gateway, const std::string& isoDate, const std::string& company,
                               const std::string& currency);

// The daily report of the open company for a date, its lines translated when the interface is English.
// DbException "لا يوجد اتصال بقاعدة البيانات" without an open company.
std::string dailyWhatsAppReportText(SettingsStore& store, const std::string& isoDate);

// The report name as a file name: \ / : * ? " < > | become "_", cut to 150 bytes on a character boundary
// (the millisecond prefix must still fit a file name), ".pdf" added when missing.
std::string cleanReportFileName(std::string_view name);

// Writes the PDF into the files folder as "<ms>-<clean name>" and queues it for every recipient with kind
// "report". ValidationError "أدخل رقم الجوال" without recipients, "رقم غير صالح: …" for a bad number (then
// nothing is queued and no file is left). The number of rows queued.
std::int64_t sendPdfReportByWhatsApp(WhatsAppOutbox& outbox, const std::string& bytes, const std::string& caption,
                                     const std::string& name, const std::vector<std::string>& recipients,
                                     const std::string& countryCode,
                                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "أرسل تقرير اليوم الآن": the text (or the PDF with the text as caption) for every number, all checked
// first. When the day's scheduled time has passed, the day is marked as sent so the worker does not queue the
// same report a second time. ValidationError "أدخل الرقم" without numbers.
std::int64_t queueDailyReportNow(WhatsAppOutbox& outbox, const WaSettings& settings, const std::string& text,
                                 const std::optional<std::string>& pdf, const std::vector<std::string>& numbers,
                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The program's hooks, set at start: kicking the worker on its own thread, stopping its run, and the daily
// sales journal PDF of a date. Unset they do nothing (a report then goes as text).
struct WhatsAppProgramHooks {
    std::function<void(SettingsStore&)> kickWorker;
    std::function<void()> stopWorkerRun;
    std::function<std::optional<std::string>(const std::string& isoDate)> dailyJournalPdf;
    // The company's own label of a payment method, or the fallback.
    std::function<std::string(std::string_view method, std::string_view fallback)> payMethodLabel;
};
void setWhatsAppProgramHooks(WhatsAppProgramHooks hooks);
WhatsAppProgramHooks whatsAppProgramHooks();

// The labels the outbox tab shows (Arabic; translated by the view).
std::string outboxStatusLabel(std::string_view status);
std::string outboxKindLabel(std::string_view kind);

}  // namespace tesvar
