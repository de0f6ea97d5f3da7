/*
 * Brings registrations in from the sheet feed, from a spreadsheet or one at a time, and stores
 * them as leads. All of these ways end in insertWithSources, which checks, cleans and inserts one
 * row and answers with an id, a refusal text, or neither when the row is incomplete or already
 * stored. A sheet import holds a lock of its company and keeps its position in the setting
 * leads.last_row, saved page by page, so that an interrupted run goes on from there. Rows of one
 * page or one file share a transaction unless the gateway is remote.
 */
#include "crm/leads/lead_store.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/outside_number.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"
#include "crm/leads/import_cells.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// One lock per company file (the gateway's description names the file or the data server's company), for
// every import this program runs on it.
std::shared_ptr<std::mutex> importLockFor(const std::string& company) {
    // `guard` protects only the map and is released on return; the caller then locks the mutex it
    // was given, so imports into different companies do not wait for each other. Entries are never
    // removed, which keeps one mutex per description for the whole run.
    static std::mutex guard;
    static std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    auto& slot = locks[company];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

// A missing field reads as empty text, just like an empty cell. Where the difference counts,
// hasCell has to be asked.
std::string cellText(const WebLeadRow& row, std::string_view field) {
    const auto it = row.find(field);
    return it == row.end() ? std::string() : importCellString(it->second);
}

// An empty text still counts as a cell; only a missing field or a null does not.
bool hasCell(const WebLeadRow& row, std::string_view field) {
    const auto it = row.find(field);
    return it != row.end() && !it->second.isNull();
}

std::vector<std::string> splitKeys(const CrmSourceKeys& source) {
    // The source's own name is a key too, placed after the listed ones. Keys "web، ad" with the
    // name "Site" give web, ad and site. The haystack must be lowered in the same way before it is
    // compared.
    std::string all = utf8::asciiLower(source.matchKeys + "," + source.name);
    // The Arabic comma becomes a Latin one, so one split serves both.
    for (std::size_t pos; (pos = all.find("،")) != std::string::npos;) all.replace(pos, std::string("،").size(), ",");
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t comma = all.find(',', start);
        // For the last piece `comma` is npos, and the huge count this gives is cut by substr to
        // the rest of the text.
        const std::string key(utf8::trim(std::string_view(all).substr(start, comma - start)));
        // Drops the empty pieces left by doubled or trailing commas, and single letters. The
        // length is counted in characters and not bytes, so a two-letter Arabic key, four bytes
        // long, is kept for the same reason as a Latin one.
        if (utf8::length(key) >= 2) keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

bool isWordCodePoint(char32_t cp) {
    // Everything beyond ASCII counts as part of a word, which covers Arabic letters but also
    // non-ASCII punctuation; only ASCII signs and blanks mark a word's edge.
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp >= 0x80;
}

char32_t codePointBefore(std::string_view text, std::size_t pos) {
    // The start of the text acts as a blank, so a key standing first can be a whole word.
    // containsKey treats the end of the text in the same way.
    if (pos == 0) return U' ';
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The loop above has stepped back over continuation bytes to the first byte of the character,
    // since decoding from the middle of one would misread it.
    return utf8::next(text, start);
}

bool containsKey(std::string_view haystack, const std::string& key) {
    // Short keys turn up inside unrelated words, so below four characters both neighbours must be
    // non-word characters: "ad" is found in "ad 2" but not in "download". A longer key matches
    // anywhere.
    const bool wholeWord = utf8::length(key) < 4;
    // A hit inside a word does not end the search: in "download ad" the second "ad" still counts.
    for (std::size_t pos = haystack.find(key); pos != std::string_view::npos; pos = haystack.find(key, pos + 1)) {
        if (!wholeWord) return true;
        std::size_t after = pos + key.size();
        const char32_t next = after < haystack.size() ? utf8::next(haystack, after) : U' ';
        if (!isWordCodePoint(codePointBefore(haystack, pos)) && !isWordCodePoint(next)) return true;
    }
    return false;
}

std::optional<std::int64_t> firstMatch(const std::vector<CrmSourceKeys>& sources, const std::string& haystack) {
    if (utf8::trim(haystack).empty()) return std::nullopt;
    // The first source with a matching key wins, however long or exact a later source's key may
    // be, so the order of `sources` decides between overlapping keys.
    for (const auto& source : sources)
        for (const auto& key : splitKeys(source))
            if (containsKey(haystack, key)) return source.id;
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> matchLeadSource(const std::vector<CrmSourceKeys>& sources,
                                            const std::optional<std::string>& source,
                                            const std::optional<std::string>& utmSource,
                                            const std::optional<std::string>& site) {
    // The two texts are joined by a blank, so the end of one and the start of the other do not run
    // together into a word.
    std::string primary;
    for (const auto* text : {&source, &utmSource})
        if (*text) primary.append(primary.empty() ? "" : " ").append(utf8::asciiLower(**text));
    if (auto id = firstMatch(sources, primary)) return id;
    // The site is asked only when neither source text matched, so a site's key never overrides
    // what the lead itself named.
    if (site) return firstMatch(sources, utf8::asciiLower(*site));
    return std::nullopt;
}

const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& webLeadHeaderAliases() {
    // The order of aliases carries meaning. The file import takes the first alias found in the
    // header, and fieldLabel shows the second one in refusal texts, so a new alias put in second
    // place changes those messages. The texts pass through headerKey before they are compared, so
    // case and surrounding blanks do not matter.
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> aliases{
        {"id", {"id", "المعرف"}},
        {"received_at", {"received_at", "timestamp", "الطابع الزمني", "تاريخ التسجيل", "وقت التسجيل"}},
        {"site", {"site", "website", "الموقع"}},
        {"name", {"name", "الاسم", "اسم المريض", "الاسم الكامل"}},
        {"mobile", {"mobile", "phone", "رقم الهاتف", "رقم الجوال", "الجوال", "الهاتف"}},
        {"service", {"service", "الخدمة", "الخدمة المطلوبة"}},
        {"contact_time", {"contact_time", "الوقت المفضل للتواصل", "وقت التواصل"}},
        {"preferred_date", {"preferred_date", "التاريخ المفضل", "التاريخ المفضل للموعد", "تاريخ الموعد"}},
        {"source", {"source", "المصدر", "من أين تعرفت علينا"}},
        {"utm_source", {"utm_source"}},
        {"utm_campaign", {"utm_campaign", "الحملة"}},
        {"note", {"note", "ملاحظة", "ملاحظات"}},
    };
    return aliases;
}

std::string leadRefusalsText(const LeadRowRefusals& refused) {
    if (refused.empty()) return {};
    constexpr std::size_t kShown = 20;
    std::string out = "رُفض " + countText(static_cast<std::int64_t>(refused.size()), kLinesNoun) + ":";
    // Of 23 refusals the first 20 are written out and the closing line names the other 3, while
    // the heading gives the full count.
    for (std::size_t i = 0; i < refused.size() && i < kShown; ++i) out += "\n" + refused[i];
    if (refused.size() > kShown) out += "\n… و" + std::to_string(refused.size() - kShown) + " غيرها";
    return out;
}

std::string leadFileSummaryText(const LeadFileSummary& summary) {
    std::string out = "أُضيف " + std::to_string(summary.added) + " — وتُرك " + std::to_string(summary.leftOut) + " موجود أو ناقص";
    if (!summary.refused.empty()) out += "\n" + leadRefusalsText(summary.refused);
    return out;
}

std::string webLeadsArrivedText(int newLeads) { return "وصل " + std::to_string(newLeads) + " مسجل جديد من المواقع"; }

std::optional<std::int64_t> findPatientIdByMobile(DataGateway& gateway, std::string_view mobile) {
    const std::string wanted = normalizeMobileIntl(mobile);
    // A number that normalises to nothing links to no patient; its empty suffix would otherwise
    // fit every stored mobile.
    if (wanted.empty()) return std::nullopt;
    const std::string suffix = wanted.size() > 8 ? wanted.substr(wanted.size() - 8) : wanted;
    // The suffix only narrows the candidates and the full normalised number decides. When several
    // active patients share a number, the lowest id is taken.
    for (const Row& row : gateway.query("SELECT id, mobile FROM patients WHERE is_active = 1 AND mobile IS NOT NULL "
                                        "AND mobile <> '' AND mobile LIKE ? ORDER BY id",
                                        {"%" + suffix})) {
        if (normalizeMobileIntl(row.text("mobile")) == wanted) return row.integer("id");
    }
    return std::nullopt;
}

LeadStore::LeadStore(CrmContext context, SettingsVault vault, std::shared_ptr<HttpClient> http, LeadFeedOptions options)
    : context_(std::move(context)), vault_(std::move(vault)), client_(std::move(http), std::move(options)) {
    context_.db();
}

std::map<std::string, std::string, std::less<>> LeadStore::readLeadSettings() {
    std::map<std::string, std::string, std::less<>> out;
    for (const Row& row : db().query("SELECT k, v FROM settings WHERE k LIKE 'leads.%'")) out[row.text("k")] = row.text("v");
    return out;
}

// The token is tested as stored and is not opened, so true does not promise that it can be read:
// runImport opens it and may still refuse.
bool LeadStore::isLeadSheetConfigured() {
    const auto settings = readLeadSettings();
    const auto url = settings.find("leads.sheet_url");
    const auto token = settings.find("leads.sheet_token");
    return url != settings.end() && std::string(utf8::trim(url->second)).starts_with("https://") &&
           token != settings.end() && !utf8::trim(token->second).empty();
}

void LeadStore::writeLeadSetting(std::string_view key, const std::string& value) {
    db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
}

void LeadStore::saveLeadSheetLink(std::string_view address, std::string_view token, int syncMinutes) {
    context_.requirePermission("clinic.setup");
    const std::string url(utf8::trim(address));
    const std::string plain(utf8::trim(token));
    // Sealed before the transaction opens, so a failure to seal leaves the settings as they were.
    const std::string sealed = plain.empty() ? std::string() : sealSettingSecret(vault_, plain);
    db().transaction([&] {
        writeLeadSetting("leads.sheet_url", url);
        // A blank token keeps the stored one, which lets the address or the interval be changed
        // without entering the token again. It also means that the token cannot be cleared here.
        if (!sealed.empty()) writeLeadSetting("leads.sheet_token", sealed);
        writeLeadSetting("leads.sync_minutes", std::to_string(syncMinutes));
    });
    // The address's query may hold a key of its own, so only that it was set is recorded.
    context_.writeAudit("settings", "settings", std::nullopt,
                        std::string("leads.sheet_url، leads.sheet_token = ") + std::string(kProtectedValueText) +
                            "، leads.sync_minutes = " + std::to_string(syncMinutes));
}

LeadImportSummary LeadStore::importLeadsFromSheet() {
    context_.requirePermission("clinic.leads");
    // Declared before the guard so that it outlives it: the shared pointer keeps the mutex alive
    // until the guard has let go. A requested import waits here for a running one, unlike
    // importLeadsQuietly.
    const auto lock = importLockFor(db().describe());
    std::lock_guard hold(*lock);
    return runImport();
}

std::optional<int> LeadStore::importLeadsQuietly() {
    // Whoever is signed in, only a user who may handle leads brings strangers' rows into the file.
    if (!context_.allowed("clinic.leads")) return std::nullopt;
    // Every standard exception, from a failed exchange to a refused token, ends as nullopt, so the
    // caller learns no reason. A result of 0 is different: the run finished and found nothing new.
    try {
        const auto lock = importLockFor(db().describe());
        // Does not wait behind an import that is already running; the attempt is given up and a
        // later call may try again.
        std::unique_lock hold(*lock, std::try_to_lock);
        if (!hold.owns_lock() || !isLeadSheetConfigured()) return std::nullopt;
        return runImport().inserted;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The caller must hold the company's import lock, because the position is read, moved on and
// written back with no other guard. When a later page fails, the pages before it stay stored and
// the position stays with them, so the next run continues there.
LeadImportSummary LeadStore::runImport() {
    const auto settings = readLeadSettings();
    auto value = [&](std::string_view key) {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : std::string(utf8::trim(it->second));
    };
    const std::string url = value("leads.sheet_url");
    const std::optional<std::string> token = openSettingSecret(vault_, value("leads.sheet_token"));
    // A token that cannot be opened is refused with the same text as a missing one.
    if (!url.starts_with("https://") || !token || token->empty()) throw BusinessRuleError(std::string(kLeadFeedNotLinked));
    // The run starts after row 1 when no position is stored or when the stored text is not wholly
    // a number: from "12x" stoll reads 12 but uses only two of the three characters, so the value
    // is dropped.
    std::int64_t after = 1;
    if (const std::string last = value("leads.last_row"); !last.empty()) {
        try {
            std::size_t used = 0;
            const long long n = std::stoll(last, &used);
            if (used == last.size()) after = n;
        } catch (const std::exception&) {
        }
    }
    // The source list is read once a run, not once a row.
    const std::vector<CrmSourceKeys> sources = activeSources();
    LeadImportSummary summary;
    // A backlog longer than the page limit is not an error: the run ends normally and the next one
    // continues from the saved position.
    for (int page = 0; page < kLeadFeedMaxPages; ++page) {
        const LeadFeedPage reply = client_.fetchSheetFeed(leadFeedAddress(url, *token, after));
        ++summary.pages;
        // Tested before any row of the page is stored. Comparing an absent error with a text is
        // simply unequal, so a reply without one falls to the general message.
        if (!reply.ok) {
            if (reply.error == "unauthorized") throw BusinessRuleError(std::string(kLeadFeedUnauthorized));
            throw BusinessRuleError("جدول Google: " + (reply.error && !reply.error->empty() ? *reply.error : std::string("خطأ")));
        }
        // A page is stored in one transaction on a company file (one commit, not five hundred). Through the
        // data server each row's statement goes on its own: a transaction there holds its writes back until it
        // ends and gives no ids (whether reads see the writes is only known inside one, so it is not asked
        // first). The body counts into its own outcome, so a body run once more counts nothing twice.
        struct PageOutcome {
            int taken = 0;
            LeadRowRefusals refused;
        };
        auto storePage = [&] {
            PageOutcome out;
            for (std::size_t i = 0; i < reply.rows.size(); ++i) {
                const WebLeadRow& row = reply.rows[i];
                const RowOutcome outcome = insertWithSources(row, "sheet", sources);
                if (outcome.id) ++out.taken;
                if (outcome.refusal) {
                    // The sheet's own row number names the row when it reads; else its place after `after`.
                    const auto number = row.find("row");
                    const OutsideNumber sheetRow =
                        number == row.end() ? OutsideNumber{} : readOutsideNumber(importCellString(number->second),
                                                            {1, static_cast<double>(kLeadFeedMaxRowNumber), true});
                    // `after` still holds the position this page was asked with. The third element
                    // (i = 2) of a page asked after row 40 is named as number 3 after row 40.
                    const std::string where = sheetRow ? std::to_string(sheetRow.integer())
                                                       : "رقم " + std::to_string(i + 1) + " بعد السطر " + std::to_string(after);
                    out.refused.push_back("السطر " + where + ": " + *outcome.refusal);
                }
            }
            return out;
        };
        PageOutcome stored = db().isRemote() ? storePage() : db().transaction(storePage);
        // The summary grows only once the page's storing has returned, so it holds no counts from
        // a transaction that failed.
        summary.inserted += stored.taken;
        summary.refused.insert(summary.refused.end(), std::make_move_iterator(stored.refused.begin()),
                               std::make_move_iterator(stored.refused.end()));
        summary.skippedElements += static_cast<int>(reply.skipped);
        // The position only ever moves forward; a reply with a smaller `last` changes nothing
        // stored.
        const bool advanced = reply.last > after;
        if (advanced) {
            after = reply.last;
            // Saved after the page's rows. If the run breaks between the two, the page is fetched
            // again and the duplicate test leaves its rows out; the other order could lose them.
            // Refused rows are passed over as well and not asked for again.
            writeLeadSetting("leads.last_row", std::to_string(after));
        }
        // A full page whose `last` does not move on would ask for the same rows again.
        if (reply.rows.size() + reply.skipped < kLeadFeedPageRows || !advanced) break;
    }
    // Reached only when no page threw, so this time marks the last completed run, not the last
    // attempt.
    writeLeadSetting("leads.synced_at", context_.nowIso());
    return summary;
}

namespace {

std::string headerKey(std::string_view text) {
    // The second trim is needed because a removed star may leave a blank behind: " Name * "
    // becomes "Name *", then "Name " and at last "name".
    std::string out(utf8::trim(text));
    std::erase(out, '*');
    return utf8::asciiLower(utf8::trim(out));
}

}  // namespace

LeadFileSummary LeadStore::importWebLeadRows(const std::vector<std::vector<std::string>>& rows) {
    context_.requirePermission("clinic.leads");
    if (rows.empty()) return {};
    std::vector<std::string> header;
    for (const auto& cell : rows.front()) header.push_back(headerKey(cell));
    std::vector<std::pair<std::string, std::size_t>> columns;
    for (const auto& [field, aliases] : webLeadHeaderAliases()) {
        for (const std::string_view alias : aliases) {
            // Each field takes one column, and of two columns with the same header the left one is
            // read.
            const auto it = std::find(header.begin(), header.end(), headerKey(alias));
            if (it == header.end()) continue;
            columns.emplace_back(std::string(field), static_cast<std::size_t>(it - header.begin()));
            break;
        }
    }
    auto has = [&](std::string_view field) {
        return std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.first == field; });
    };
    // Without these two columns every row would be left out as incomplete, so the whole file is
    // refused before any row is stored.
    if (!has("name") || !has("mobile")) throw BusinessRuleError(std::string(kLeadFileColumnsMissing));
    const std::vector<CrmSourceKeys> sources = activeSources();
    // One transaction on a company file; through the data server each row's statement goes on its own, as
    // the sheet's pages do. The body counts into a summary of its own, so a body run once more counts
    // nothing twice.
    auto storeAll = [&] {
        LeadFileSummary out;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const auto& cells = rows[r];
            // Lines holding only blanks are passed over and do not count as left out.
            if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return utf8::trim(c).empty(); })) continue;
            WebLeadRow row;
            // A line may be shorter than the header; the cells it lacks become nulls, and no index
            // past its end is read.
            for (const auto& [field, column] : columns)
                row.emplace(field, column < cells.size() ? Value(cells[column]) : Value());
            const RowOutcome outcome = insertWithSources(row, "excel", sources);
            if (outcome.id) ++out.added;
            else if (outcome.refusal) out.refused.push_back("السطر " + std::to_string(r + 1) + ": " + *outcome.refusal);
            else ++out.leftOut;
        }
        return out;
    };
    // A failure in the middle of a file takes the whole file back on a company file. On a remote
    // gateway the rows stored before it remain.
    return db().isRemote() ? storeAll() : db().transaction(storeAll);
}

LeadFileSummary LeadStore::importWebLeadFile(const std::string& path) {
    context_.requirePermission("clinic.leads");
    const SpreadsheetRows rows = readSpreadsheetRows(path);
    // Must come before the import, so that a refused file leaves no row stored.
    refuseUnstoredFormulas(rows);
    return importWebLeadRows(rows);
}

std::vector<CrmSourceKeys> LeadStore::activeSources() {
    std::vector<CrmSourceKeys> out;
    // This order is also the order of matching: firstMatch stops at the first source that fits, so
    // the name decides between sources with overlapping keys.
    for (const Row& row : db().query("SELECT id, name, match_keys FROM crm_sources WHERE is_active = 1 ORDER BY name, id"))
        out.push_back({row.integer("id"), row.text("name"), row.text("match_keys")});
    return out;
}

std::optional<std::int64_t> LeadStore::insertWebLead(const WebLeadRow& row, std::string_view origin) {
    context_.requirePermission("clinic.leads");
    // The sources are read anew on each call, which suits a single lead; the imports read them
    // once for all their rows. An empty result means the row was incomplete or already stored,
    // while a refusal is thrown.
    const RowOutcome outcome = insertWithSources(row, origin, activeSources());
    if (outcome.refusal) throw BusinessRuleError(*outcome.refusal);
    return outcome.id;
}

namespace {

// The label of a field in a refusal: its Arabic header where the file import knows one.
std::string fieldLabel(std::string_view field) {
    // A field outside the table, such as "module", or one with a single alias is shown under its
    // own name.
    for (const auto& [name, aliases] : webLeadHeaderAliases())
        if (name == field && aliases.size() > 1) return "«" + std::string(aliases[1]) + "»";
    return "«" + std::string(field) + "»";
}

}  // namespace

LeadStore::RowOutcome LeadStore::insertWithSources(const WebLeadRow& row, std::string_view origin,
                                                   const std::vector<CrmSourceKeys>& sources) {
    // What comes from outside is refused whole with its reason before anything is read from it: a text that
    // is no UTF-8 (a file saved in another encoding) and a sheet row number that is no whole number from 1.
    for (const auto& [field, value] : row)
        if (value.isText() && !isValidUtf8(value.textValue()))
            return {std::nullopt, "في الحقل " + fieldLabel(field) + " نصٌّ ليس بترميز UTF-8 — احفظ الملف بترميز UTF-8"};
    std::optional<std::int64_t> sheetRow;
    // Only a missing or null cell skips the test. A value of 0 or 12.5 refuses the row, because
    // the number must be whole and at least 1.
    if (hasCell(row, "row")) {
        const OutsideNumber number = readOutsideNumber(cellText(row, "row"), {1, static_cast<double>(kLeadFeedMaxRowNumber), true});
        if (!number) return {std::nullopt, "رقم السطر في الجدول " + number.problem};
        sheetRow = number.integer();
    }
    const std::string name(utf8::prefix(utf8::trim(cellText(row, "name")), 80));
    const std::string mobile = normalizeImportedPhone(cellText(row, "mobile"));
    // Neither an id nor a refusal: a row without a name, or with fewer than nine characters of
    // phone number left after cleaning, is left out quietly, and the file import counts it in
    // `leftOut`.
    if (name.empty() || mobile.size() < 9) return {};
    // A date that is no Gregorian date (a Hijri one named as such), or a time no clock has, refuses the row:
    // it is never stored as the time the row arrived, as the Gregorian year 1446, or dropped without a word.
    for (const auto& [field, label] : {std::pair<const char*, const char*>{"received_at", "تاريخ التسجيل"},
                                       {"preferred_date", "التاريخ المفضل للموعد"}})
        if (const auto problem = importedDateProblem(cellText(row, field))) return {std::nullopt, std::string(label) + " " + *problem};
    if (const auto problem = importedTimeProblem(cellText(row, "contact_time")))
        return {std::nullopt, "الوقت المفضل للتواصل " + *problem};
    const std::string extId(utf8::trim(cellText(row, "id")));
    // Has to follow the date tests above: the present time is meant for a row that gives no
    // received time, not for one whose time is wrong.
    const std::string received = importDateTime(cellText(row, "received_at"), context_.nowIso());
    const std::optional<std::string> service = importCellText(cellText(row, "service"), 80);
    const std::optional<std::string> source = importCellText(cellText(row, "source"), 60);
    const std::optional<std::string> utmSource = importCellText(cellText(row, "utm_source"), 60);
    const std::optional<std::string> site = importCellText(cellText(row, "site"), 120);
    const std::optional<std::string> module = importCellText(cellText(row, "module"), 20);

    // The order is that of the column list in the INSERT below, from `origin` to `module`, since
    // v.* hands the values on by position. A new column needs its place in the list, here and
    // among the placeholders of `v`. A row that names no module becomes a clinic lead.
    const Args values{std::string(origin), extId.empty() ? Value() : Value(extId), sheetRow, received, site, name, mobile,
                      service, normalizeImportedTime(cellText(row, "contact_time")),
                      parseImportedDate(cellText(row, "preferred_date")), source, utmSource,
                      importCellText(cellText(row, "utm_campaign"), 80), importCellText(cellText(row, "note"), 300),
                      findPatientIdByMobile(db(), mobile), matchLeadSource(sources, source, utmSource, site),
                      module.value_or("clinic")};
    // The duplicate test, the open-lead test and the insert are one statement, so two imports of one row at
    // the same moment, here or on another computer, store it once.
    static constexpr const char* kInsert =
        "INSERT INTO leads (origin, ext_id, sheet_row, received_at, site, name, mobile, service, contact_time, "
        "preferred_date, source, utm_source, utm_campaign, note, patient_id, source_id, module, status, stage, "
        "lost_reason) SELECT v.*, CASE WHEN o.open THEN 'duplicate' ELSE 'new' END, "
        "CASE WHEN o.open THEN 'lost' ELSE 'new' END, CASE WHEN o.open THEN 'duplicate' END "
        "FROM (SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) v, "
        "(SELECT EXISTS (SELECT 1 FROM leads WHERE mobile = ? AND status IN ('new', 'contacted', 'no_answer')) AS open) o ";
    // Arguments bind by position: the 17 values of `v`, then the mobile for the open-lead test,
    // then those of the condition chosen below. A row whose mobile already has an open lead is
    // still stored, but with status "duplicate" in stage "lost", so it does not show up as new
    // work.
    Args args = values;
    args.emplace_back(mobile);
    std::string sql = kInsert;
    // When the row brings an id, that id alone decides whether it is already stored, even if name,
    // phone or service have changed since.
    if (!extId.empty()) {
        sql += "WHERE NOT EXISTS (SELECT 1 FROM leads WHERE ext_id = ?)";
        args.emplace_back(extId);
    } else {
        // Without an id, the same mobile, day and service make a row a repeat: entries at 09:00
        // and 17:00 of one day for one service are stored once, while another service makes a
        // second lead. A missing service is compared as empty text on both sides, because a null
        // would equal nothing.
        sql += "WHERE NOT EXISTS (SELECT 1 FROM leads WHERE mobile = ? AND substr(received_at, 1, 10) = ? "
               "AND COALESCE(service, '') = ?)";
        args.insert(args.end(), {mobile, received.substr(0, 10), service.value_or("")});
    }
    const std::int64_t id = db().execute(sql, args);
    // When the condition finds the row already stored, nothing is inserted; the 0 then becomes an
    // outcome with neither id nor refusal.
    if (id == 0) return {};
    return {id, std::nullopt};
}

}  // namespace tesvar
