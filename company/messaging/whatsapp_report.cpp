/*
 * Builds the daily sales report, as text or with a PDF, and puts it in the WhatsApp outbox for a
 * list of recipients. Figures come from the invoices of one date, and the finished text is
 * translated line by line when the interface is English. A PDF is written once to the outbox's
 * files folder and shared by the rows of all recipients. The program hooks are kept behind a mutex
 * of their own, and the label functions turn stored statuses and kinds into display text.
 */
#include "company/messaging/whatsapp_report.h"

#include <filesystem>
#include <mutex>

#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// White space separates too, so a number typed with a space inside it becomes two recipients.
bool isSeparator(char32_t cp) { return cp == U',' || cp == U'\u060C' || cp == U';' || utf8::isSpace(cp); }

// A query that fails counts as zero, so one unreadable figure does not stop the whole report. The
// SQL must have exactly one placeholder, for the date.
double figure(DataGateway& gateway, std::string_view sql, const std::string& date) {
    try {
        return queryDouble(gateway, sql, {date});
    } catch (...) {
        return 0.0;
    }
}

// Counts one per message, since enqueueAll returns an id for each; it throws when any message is
// refused, and then nothing is queued.
std::int64_t queueChecked(WhatsAppOutbox& outbox, const std::vector<WhatsAppMessage>& messages) {
    return static_cast<std::int64_t>(outbox.enqueueAll(messages).size());
}

}  // namespace

// Runs of separators give no empty pieces: "050, 051;" gives "050" and "051". Repeated numbers are
// kept, and nothing is checked here.
std::vector<std::string> splitRecipientList(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        if (isSeparator(cp)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            // Copies the character's original bytes, so Arabic digits stay as typed for the
            // normaliser to convert.
            current.append(text.substr(start, pos - start));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

// Drafts and cancelled invoices are left out. Sales of 1000 with returns of 200 add a returns line
// and a net line of 800; without returns both lines are dropped.
std::string dailyReportFigures(DataGateway& gateway, const std::string& date, const std::string& company,
                               const std::string& currency) {
    constexpr std::string_view kept = " AND doc_date = ? AND status NOT IN ('draft', 'cancelled')";
    const auto sum = [&](std::string_view column, std::string_view kind) {
        // Column and kind are fixed words from the calls below, so they can be joined into the
        // SQL; the date is bound as a parameter.
        return figure(gateway,
                      "SELECT COALESCE(SUM(" + std::string(column) + "), 0) FROM invoices WHERE kind = '" +
                          std::string(kind) + "'" + std::string(kept),
                      date);
    };
    const double sales = sum("net_total", "sale");
    const double count = figure(gateway, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'" + std::string(kept), date);
    const double returns = sum("net_total", "sale_return");
    // This is the amount paid on the day's own sale invoices; money recorded on invoices of other
    // dates is not in it.
    const double collected = sum("paid_amount", "sale");
    const double purchases = sum("net_total", "purchase");
    const auto money = [&](double v) { return formatAmount(v) + " " + currency; };
    std::string text = "📊 التقرير اليومي — " + company + "\nالتاريخ: " + date + "\n\nالمبيعات: " + money(sales) + " (" +
                       std::to_string(static_cast<long long>(count)) + " فاتورة)";
    if (returns > 0) text += "\nالمرتجعات: " + money(returns) + "\nصافي المبيعات: " + money(sales - returns);
    text += "\nالمحصّل من المبيعات: " + money(collected);
    if (purchases > 0) text += "\nالمشتريات: " + money(purchases);
    return text;
}

std::string dailyWhatsAppReportText(SettingsStore& store, const std::string& date) {
    const auto gateway = store.gateway();
    if (!gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const auto settings = store.snapshot();
    std::string currency = tesvar::settingOr(*settings, "company.currency");
    if (currency.empty()) currency = "SAR";
    const std::string text =
        dailyReportFigures(*gateway, date, tesvar::readSettingText(*settings, "company.name"), currency);
    if (uiLanguage() != "en") return text;
    std::string out;
    std::size_t start = 0;
    // Each line goes to the translation on its own and the line breaks are put back between them.
    // Empty lines skip the lookup, so the layout stays the same.
    while (true) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (start > 0) out += '\n';
        out += line.empty() ? line : tr(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Works byte by byte, since the replaced characters are ASCII and never occur inside a multi-byte
// UTF-8 character. "a/b" becomes "a_b.pdf", while "X.PDF" keeps its ending.
std::string cleanReportFileName(std::string_view name) {
    std::string clean;
    for (const char c : name) {
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            clean += '_';
            break;
        default: clean += c;
        }
    }
    if (clean.size() > 150) {
        // The limit is in bytes and applies before the ending is added, so the result can reach
        // 154. If a two-byte letter fills bytes 149 and 150, the cut moves back to 149 and drops
        // the whole letter.
        std::size_t cut = 150;
        // Back to the start of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
    }
    if (!utf8::asciiLower(clean).ends_with(".pdf")) clean += ".pdf";
    return clean;
}

std::int64_t sendPdfReportByWhatsApp(WhatsAppOutbox& outbox, const std::string& bytes, const std::string& caption,
                                     const std::string& name, const std::vector<std::string>& recipients,
                                     const std::string& countryCode, std::chrono::system_clock::time_point now) {
    if (recipients.empty()) throw ValidationError("أدخل رقم الجوال");
    // Every number first: a bad one queues nothing and leaves no file behind.
    for (const auto& to : recipients)
        if (normalizeMobileIntl(to, countryCode).size() < 10) throw ValidationError("رقم غير صالح: " + to);
    const std::string clean = cleanReportFileName(name);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The millisecond prefix keeps reports of the same name, sent at different moments, apart on
    // disk. The rows carry the name without it.
    const auto file = whatsAppFilesFolder() / (std::to_string(millis) + "-" + clean);
    // Has to come before queueing, because the outbox refuses a row whose file does not exist yet.
    writeFileAtomically(file, bytes, 0600);
    std::vector<WhatsAppMessage> messages;
    for (const auto& to : recipients) {
        WhatsAppMessage m;
        m.body = caption;
        m.kind = "report";
        m.number = to;
        m.countryCode = countryCode;
        m.fileName = clean;
        m.filePath = file.string();
        messages.push_back(std::move(m));
    }
    // Queueing is all or nothing, so after a failure no new row names the file and it can be
    // deleted. The error code keeps a failed deletion from replacing the original exception.
    try {
        return queueChecked(outbox, messages);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw;
    }
}

// The day is marked as reported only after queueing succeeded, so an exception leaves the mark
// alone. With a report time of 20:00, a report queued at 21:00 marks the day and one queued at
// 09:00 does not. A report time that is missing or cannot be read marks nothing.
std::int64_t queueDailyReportNow(WhatsAppOutbox& outbox, const WaSettings& settings, const std::string& text,
                                 const std::optional<std::string>& pdf, const std::vector<std::string>& numbers,
                                 std::chrono::system_clock::time_point now) {
    if (numbers.empty()) throw ValidationError("أدخل الرقم");
    const std::string country = waSetting(settings, "company.phone_country", "966");
    const std::string day = localIsoDate(now);
    std::int64_t queued = 0;
    if (pdf) {
        queued = sendPdfReportByWhatsApp(outbox, *pdf, text, "daily-report-" + day, numbers, country, now);
    } else {
        std::vector<WhatsAppMessage> messages;
        for (const auto& to : numbers) {
            WhatsAppMessage m;
            m.body = text;
            m.kind = "report";
            m.number = to;
            m.countryCode = country;
            messages.push_back(std::move(m));
        }
        queued = queueChecked(outbox, messages);
    }
    // Sent by hand once the day's time has passed, the scheduled report would only repeat it.
    if (const auto hm = scanReportTime(std::string(utf8::trim(waSetting(settings, "wa.report_time", ""))));
        hm && now >= localDueTime(now, hm->first, hm->second))
        outbox.writeReportSentOn(day);
    return queued;
}

namespace {
std::mutex hooksMutex;
WhatsAppProgramHooks& programHooks() {
    static WhatsAppProgramHooks hooks;
    return hooks;
}
}  // namespace

void setWhatsAppProgramHooks(WhatsAppProgramHooks hooks) {
    std::lock_guard lock(hooksMutex);
    programHooks() = std::move(hooks);
}

// Returns a copy, so the caller can run the hooks without holding the lock, even if they are
// replaced meanwhile.
WhatsAppProgramHooks whatsAppProgramHooks() {
    std::lock_guard lock(hooksMutex);
    return programHooks();
}

// A status without a label is shown as stored instead of being hidden.
std::string outboxStatusLabel(std::string_view status) {
    if (status == "pending") return "بالانتظار";
    if (status == "sent") return "أُرسلت";
    if (status == "failed") return "فشلت";
    if (status == "cancelled") return "أُلغيت";
    return std::string(status);
}

std::string outboxKindLabel(std::string_view kind) {
    if (kind == "invoice") return "فاتورة";
    if (kind == "report") return "تقرير";
    if (kind == "manual") return "فردي";
    if (kind == "property") return "إشعار عقار";
    // The longer prefix is tested first; otherwise "crm:auto:x" would match "crm:" and be labelled
    // a campaign.
    if (kind.starts_with("crm:auto:")) return "رسالة آلية";
    if (kind.starts_with("crm:")) return "حملة";
    return std::string(kind);
}

}  // namespace tesvar
