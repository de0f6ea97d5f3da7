/*
 * Keeps the state behind the settings screen and turns what the user types into stored settings.
 * An edit enters through recordChange and waits in pending_, which valueFor consults before the
 * store's snapshot, so the screen shows unsaved values. save hands a copy of pending_ to
 * saveSettingsScreenChanges, which passes each value through acceptedSettingValue before anything
 * is written; forgetSaved then drops the edits that were stored. Module switches and the receipt
 * printer bypass pending_ and are written at once. The terminal test reads pending values too,
 * then tries a TCP connection under one time limit.
 */
#include "access/settings/settings_screen_state.h"

#include "core/text/translation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

constexpr const char* kNoChanges = "لا توجد تغييرات";
constexpr const char* kNoSecondCurrency = "بلا عملة ثانية";
constexpr const char* kSearchTitle = "نتائج البحث: ";
constexpr const char* kNeedAddress = "اكتب عنوان الجهاز ومنفذه أولاً";
constexpr const char* kMadaPresent = "تطبيق مدى موجود على هذا الجهاز — الدفع بالبطاقة يمرّ به";
constexpr const char* kMadaAbsent = "لا تطبيق مدى على هذا الجهاز — ثبّت البرنامج على جهاز نيوليب نفسه";

// Empty text is not a number here; isDecimalText relies on this to refuse "5." and ".5", and the
// time check to refuse "8:".
bool isAsciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A typed number or time as ASCII: Arabic-Indic digits and the Arabic decimal separator made ASCII,
// direction marks dropped, blanks around removed.
std::string asciiEntry(std::string_view typed) {
    const std::string_view text = utf8::trim(typed);
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        // utf8::next moves p past the character it reads, which is why the loop header has no
        // increment.
        const char32_t c = utf8::next(text, p);
        if (const int digit = utf8::arabicDigitValue(c); digit >= 0) {
            out.push_back(static_cast<char>('0' + digit));
        } else if (c == 0x066B) {
            out.push_back('.');
        } else if (c == 0x200E || c == 0x200F || c == 0x061C || c == 0x2066 || c == 0x2067 || c == 0x2068 ||
                   c == 0x2069) {
            continue;
        } else {
            utf8::append(out, c);
        }
    }
    return out;
}

// "-"? digits ("." digits)? — what a number field stores.
bool isDecimalText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const auto point = text.find('.');
    if (point == std::string_view::npos) return isAsciiDigits(text);
    return isAsciiDigits(text.substr(0, point)) && isAsciiDigits(text.substr(point + 1));
}

// Takes surrounding blanks and one sign, and gives nothing for empty text, other characters or too
// many digits. Callers choose their own fallback through value_or.
std::optional<int> smallInteger(std::string_view text) {
    text = utf8::trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Nine digits reach at most 999999999, which fits a 32-bit int; a tenth could overflow the sum
    // below.
    if (!isAsciiDigits(text) || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return negative ? -value : value;
}

std::string guillemets(std::string_view text) { return "«" + std::string(text) + "»"; }

bool lowerIsTrue(std::string_view value) { return utf8::asciiLower(value) == "true"; }

}  // namespace

// ---- Time fields ----

SettingTime parseSettingTime(std::string_view text) {
    // Lenient reader for a stored time, unlike the strict check in acceptedSettingValue: it never
    // fails. A bad or out-of-range hour gives 08:00 as a whole, while a bad minute becomes 0 and
    // an excessive one is clamped. "7" gives 07:00, "14:75" gives 14:59, "25:10" gives 08:00.
    // Without a colon, substr takes the whole text as the hour.
    const auto colon = text.find(':');
    const std::string_view hourText = text.substr(0, colon);
    const auto hour = smallInteger(hourText);
    if (!hour || *hour < 0 || *hour > 23) return SettingTime{8, 0};
    int minute = 0;
    if (colon != std::string_view::npos) {
        std::string_view rest = text.substr(colon + 1);
        // Cuts off seconds, so "09:30:15" reads as 09:30.
        rest = rest.substr(0, rest.find(':'));
        minute = std::clamp(smallInteger(rest).value_or(0), 0, 59);
    }
    return SettingTime{*hour, minute};
}

std::string formatSettingTime(const SettingTime& time) {
    char text[8];
    // The clamps keep each part to two digits, so the result is five characters plus the
    // terminator and fits the buffer.
    std::snprintf(text, sizeof text, "%02d:%02d", std::clamp(time.hour, 0, 99), std::clamp(time.minute, 0, 99));
    return text;
}

// ---- Values the catalogue accepts ----

std::string acceptedSettingValue(const SettingField& field, std::string_view value) {
    switch (field.kind) {
    case SettingKind::number: {
        const std::string ascii = asciiEntry(value);
        // Empty is accepted and stored as empty: it is how a number or time box is cleared.
        if (ascii.empty()) return ascii;
        if (!isDecimalText(ascii)) {
            throw ValidationError("رقم غير صالح " + guillemets(utf8::trim(value)) + " في " + guillemets(field.label));
        }
        return ascii;
    }
    case SettingKind::time: {
        const std::string ascii = asciiEntry(value);
        if (ascii.empty()) return ascii;
        const auto colon = ascii.find(':');
        const std::string_view text(ascii);
        const std::string_view hourText = text.substr(0, colon);
        const std::string_view minuteText = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        // The shape is checked before converting because smallInteger would also take signs and
        // blanks, as in "+8: 5". Exactly one colon is possible, since a second one would sit in
        // the minute text and fail the digit test.
        const bool shaped = colon != std::string_view::npos && isAsciiDigits(hourText) && hourText.size() <= 2 &&
                            isAsciiDigits(minuteText) && minuteText.size() <= 2;
        const int hour = shaped ? smallInteger(hourText).value_or(-1) : -1;
        const int minute = shaped ? smallInteger(minuteText).value_or(-1) : -1;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            throw ValidationError("وقت غير صالح " + guillemets(utf8::trim(value)) + " في " + guillemets(field.label) +
                                  " — اكتبه مثل 08:30");
        }
        // Pads to a fixed width: "8:5" is stored as "08:05".
        return formatSettingTime({hour, minute});
    }
    case SettingKind::boolean:
        // Only the two stored forms are accepted for writing, although isTicked also reads "true"
        // in any letter case.
        if (value == "1" || value == "0") return std::string(value);
        throw ValidationError("قيمة غير مقبولة " + guillemets(value) + " في " + guillemets(field.label));
    case SettingKind::select:
        if (field.hasOption(value)) return std::string(value);
        throw ValidationError("قيمة غير مقبولة " + guillemets(value) + " في " + guillemets(field.label));
    case SettingKind::currency: {
        const std::string ascii = asciiEntry(value);
        // The value is a currency id as text, or empty for no second currency; a sign or decimal
        // point is refused.
        if (ascii.empty() || isAsciiDigits(ascii)) return ascii;
        throw ValidationError("قيمة غير مقبولة " + guillemets(value) + " في " + guillemets(field.label));
    }
    case SettingKind::text:
        if (field.key == kNtmpBaseUrlKey) {
            const std::string address(utf8::trim(value));
            if (!address.empty() && !isValidNtmpBaseUrl(address)) throw ValidationError(kInvalidNtmpBaseUrl);
            return address;
        }
        if (isDateSettingKey(field.key)) {
            if (utf8::trim(value).empty()) return {};
            const auto date = normalizeDateText(value);
            if (!date) throw ValidationError(invalidDateMessage(value));
            return *date;
        }
        // Other text is kept exactly as typed, surrounding blanks included.
        return std::string(value);
    case SettingKind::image: return std::string(value);
    case SettingKind::action: break;
    }
    // Reached by action fields, which hold no value to store.
    throw ValidationError("إعداد غير معروف " + guillemets(field.key));
}

// ---- The card terminal ----

namespace {

// Name resolution on a helper thread: a slow or absent name server must not stretch the limit. A thread
// that is given up on frees its own result when it finishes.
struct Resolution {
    std::mutex mutex;  // guards every field below
    std::condition_variable done;
    // The predicate of the wait: it covers a lookup that ends before the caller starts waiting,
    // and spurious wake-ups.
    bool finished = false;
    // Set by the caller when time runs out. Because it is read and written under the mutex,
    // exactly one side ends up owning the address list.
    bool abandoned = false;
    int status = 0;
    addrinfo* addresses = nullptr;
};

std::string osMessage(int error) { return std::system_category().message(error); }

}  // namespace

// Returns nothing when a connection succeeds, otherwise a message to show. The deadline is fixed
// once and shared by name lookup and all connection attempts, so several addresses do not multiply
// the limit. Exceptions become messages as well, so a caller only has to look at the result.
std::optional<std::string> probeTerminalAddress(const std::string& host, int port, std::chrono::milliseconds limit) {
    try {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + limit;
        if (port < 1 || port > 65535) return osMessage(EINVAL);

        auto resolution = std::make_shared<Resolution>();
        // Everything the thread uses is captured by value: it is detached and may still be inside
        // getaddrinfo after this function has returned. The shared pointer keeps the mutex and
        // condition alive for whichever side finishes last.
        std::thread([resolution, host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
            std::lock_guard lock(resolution->mutex);
            if (resolution->abandoned) {
                if (status == 0 && found) freeaddrinfo(found);
                return;
            }
            resolution->status = status;
            resolution->addresses = status == 0 ? found : nullptr;
            resolution->finished = true;
            resolution->done.notify_all();
        }).detach();

        addrinfo* addresses = nullptr;
        {
            std::unique_lock lock(resolution->mutex);
            if (!resolution->done.wait_until(lock, deadline, [&] { return resolution->finished; })) {
                resolution->abandoned = true;
                return osMessage(ETIMEDOUT);
            }
            // getaddrinfo reports its own codes, not errno values, so they need gai_strerror
            // instead of osMessage.
            if (resolution->status != 0) return std::string(gai_strerror(resolution->status));
            addresses = resolution->addresses;
        }
        // Once the lookup has finished, the list belongs to this function; the guard frees it on
        // every return below.
        const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(addresses, &freeaddrinfo);

        // The answer if the loop finds no address to try.
        int lastError = EHOSTUNREACH;
        for (const addrinfo* address = addresses; address; address = address->ai_next) {
            // Non-blocking, so connect returns at once, usually with EINPROGRESS, and the waiting
            // is done by poll, which can be bounded.
            const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            int error = 0;
            if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
                error = errno;
                if (error == EINPROGRESS) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                    pollfd watch{fd, POLLOUT, 0};
                    // With no time left poll is skipped and counted as a timeout; a negative
                    // timeout would make it wait without end.
                    const int ready = left.count() > 0 ? ::poll(&watch, 1, static_cast<int>(left.count())) : 0;
                    if (ready == 0) {
                        error = ETIMEDOUT;
                    } else if (ready < 0) {
                        error = errno;
                    } else {
                        // A writable socket only means that the attempt has ended, perhaps in a
                        // refusal. SO_ERROR tells which, and overwrites EINPROGRESS with 0 on
                        // success.
                        socklen_t size = sizeof error;
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
                    }
                }
            }
            ::close(fd);
            if (error == 0) return std::nullopt;
            lastError = error;
            // Later addresses would have no time left, so the last error is reported instead.
            if (Clock::now() >= deadline) break;
        }
        return osMessage(lastError);
    } catch (...) {
        return currentErrorText();
    }
}

bool isMadaAppInstalled() { return false; }

// ---- The screen state ----

SettingsScreenState::SettingsScreenState(SettingsStore& store, std::optional<std::string> initialSection,
                                         ModuleOnCheck moduleOn)
    : store_(&store), initialSection_(std::move(initialSection)), moduleOn_(std::move(moduleOn)) {
    // Without a check from the caller, a module counts as on unless its flag says otherwise. The
    // key is the one setModuleEnabled writes.
    if (!moduleOn_) {
        moduleOn_ = [](const SettingsMap& settings, std::string_view moduleKey) {
            return getFlagSetting(settings, "module." + std::string(moduleKey) + ".enabled", true);
        };
    }
}

// Evaluated afresh against the current snapshot at each call, so switching a module changes the
// list and may shift indexes. The pointers refer to the shared catalogue, not to copies.
std::vector<const SettingsSection*> SettingsScreenState::visibleSections() const {
    const SettingsSnapshot settings = store_->snapshot();
    std::vector<const SettingsSection*> visible;
    for (const SettingsSection& section : settingsCatalogue()) {
        if (!section.module || moduleOn_(*settings, *section.module)) visible.push_back(&section);
    }
    return visible;
}

void SettingsScreenState::prepareBuild() {
    const auto visible = visibleSections();
    if (!initialApplied_) {
        // Marked as applied before the search, so the requested section is tried once only. Later
        // builds then leave the user's own selection alone, even if the title was not found the
        // first time.
        initialApplied_ = true;
        if (initialSection_) {
            for (std::size_t i = 0; i < visible.size(); ++i) {
                if (visible[i]->title == *initialSection_) {
                    selected_ = i;
                    break;
                }
            }
        }
    }
    // Sections can vanish when a module is switched off: with index 6 and four sections left, the
    // last one, 3, is chosen. The empty case comes first because size() - 1 would wrap around.
    if (visible.empty()) {
        selected_ = 0;
    } else if (selected_ >= visible.size()) {
        selected_ = visible.size() - 1;
    }
}

const SettingsSection* SettingsScreenState::selectedSection() const {
    const auto visible = visibleSections();
    if (visible.empty()) return nullptr;
    // Clamps without changing selected_, so the answer is valid even if the list has shrunk since
    // the last prepareBuild.
    return visible[std::min(selected_, visible.size() - 1)];
}

void SettingsScreenState::selectSection(std::size_t index) {
    selected_ = index;
    // Search results take precedence over the selected section, so the search has to go for the
    // choice to become visible.
    search_.clear();
    prepareBuild();
}

SettingsScreenState::Content SettingsScreenState::content() const {
    const SettingsSection* section = selectedSection();
    // A search lists plain fields from many sections, so it overrides special content. An
    // unrecognised special key also falls back to fields.
    if (searching() || !section || !section->specialKey) return Content::fields;
    if (*section->specialKey == "modules") return Content::modules;
    if (*section->specialKey == "bnpl") return Content::bnpl;
    if (*section->specialKey == "zatca") return Content::zatca;
    return Content::fields;
}

std::string SettingsScreenState::cardTitle() const {
    if (searching()) return kSearchTitle + search_;
    const SettingsSection* section = selectedSection();
    return section ? section->title : std::string();
}

// The Arabic label is compared first, byte for byte, whatever the interface language; the
// translated label is tried only in English.
bool SettingsScreenState::labelMatches(const std::string& arabicLabel) const {
    if (arabicLabel.find(search_) != std::string::npos) return true;
    if (uiLanguage() != "en") return false;
    // In English the user reads, and so types, the English label: matched without regard to letter case.
    auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return t;
    };
    return lower(tr(arabicLabel)).find(lower(search_)) != std::string::npos;
}

std::optional<std::string> SettingsScreenState::noMatchText() const {
    if (!searching() || !shownFields().empty()) return std::nullopt;
    return std::string("لا يطابق البحث أي إعداد");
}

std::vector<const SettingField*> SettingsScreenState::shownFields() const {
    std::vector<const SettingField*> fields;
    if (searching()) {
        // Searches the visible sections only, so settings of a module that is off are not found.
        for (const SettingsSection* section : visibleSections()) {
            for (const SettingField& field : section->fields) {
                if (labelMatches(field.label)) fields.push_back(&field);
            }
        }
        return fields;
    }
    if (const SettingsSection* section = selectedSection()) {
        for (const SettingField& field : section->fields) fields.push_back(&field);
    }
    return fields;
}

std::string SettingsScreenState::valueFor(std::string_view key, std::string_view fallback) const {
    // A pending value wins even when it is empty, so a box the user has cleared does not spring
    // back to the stored text.
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    return getSetting(*store_->snapshot(), key, fallback);
}

std::string SettingsScreenState::currentValue(const SettingField& field) const {
    std::string value = valueFor(field.key, field.defaultValue);
    // The sub-number of the national address was stored under an older key by earlier versions.
    if (field.key == "zatca.plot" && value.empty()) value = getSetting(*store_->snapshot(), "zatca.extra_no");
    return value;
}

bool SettingsScreenState::isTicked(const SettingField& field) const {
    const std::string value = currentValue(field);
    return value == "1" || lowerIsTrue(value);
}

std::optional<std::string> SettingsScreenState::selectedOption(const SettingField& field) const {
    std::string value = currentValue(field);
    // A value that is not among the choices gives no selection; the stored setting itself is left
    // untouched.
    if (field.hasOption(value)) return value;
    return std::nullopt;
}

// The first read copies the current value into boxes_, and later reads return that copy. From then
// on the text changes through recordChange or forgetSaved, and undo discards it so that the next
// read starts from the store again.
std::string SettingsScreenState::boxText(const SettingField& field) {
    if (auto it = boxes_.find(field.key); it != boxes_.end()) return it->second;
    std::string text = currentValue(field);
    boxes_.emplace(field.key, text);
    return text;
}

bool SettingsScreenState::hasBox(std::string_view key) const { return boxes_.find(key) != boxes_.end(); }

void SettingsScreenState::recordChange(const SettingField& field, std::string value) {
    // Refuses actions and keys outside the catalogue; saveSettingsScreenChanges throws on either,
    // which would block the whole batch.
    if (field.kind == SettingKind::action || findSettingField(field.key) == nullptr) return;
    if (field.kind == SettingKind::text || field.kind == SettingKind::number || field.kind == SettingKind::time) {
        // Typed kinds keep their raw text for the box as well. This copy must come before the move
        // into pending_ below.
        boxes_.insert_or_assign(field.key, value);
    }
    pending_.insert_or_assign(field.key, std::move(value));
}

void SettingsScreenState::undo() {
    pending_.clear();
    boxes_.clear();
}

// Compares with what was submitted, not with what was stored, because the two may differ. If "8:5"
// was submitted and stored as "08:05", the edit is dropped and the box shows "08:05". If the user
// has typed "9:00" meanwhile, both the edit and the box stay for the next save.
void SettingsScreenState::forgetSaved(const SettingsMap& submitted, const SettingsMap& saved) {
    for (const auto& [key, value] : submitted) {
        auto it = pending_.find(key);
        if (it == pending_.end() || it->second != value) continue;  // edited again while saving
        pending_.erase(it);
        // A box shows the stored form (a normalised date or number), which is now the stored value.
        if (auto box = boxes_.find(key); box != boxes_.end()) {
            if (auto stored = saved.find(key); stored != saved.end()) box->second = stored->second;
        }
    }
}

std::vector<CurrencyRow> SettingsScreenState::readCurrencies(DataGateway* gateway) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    std::vector<CurrencyRow> rows;
    for (const Row& row : gateway->query("SELECT id, code, name, is_base FROM currencies ORDER BY id")) {
        // Read as text so that both "1" and "true" count as the base currency.
        const std::string base = row.text("is_base");
        rows.push_back(CurrencyRow{.id = valueToIntOrZero(row["id"]),
                                   .code = row.text("code"),
                                   .name = row.text("name"),
                                   .isBase = base == "1" || lowerIsTrue(base)});
    }
    return rows;
}

std::vector<SettingOption> SettingsScreenState::currencyOptions() const {
    // The first choice has an empty value, which acceptedSettingValue stores as empty. The base
    // currency is left out below, since it cannot be second to itself.
    std::vector<SettingOption> options{{"", kNoSecondCurrency}};
    for (const CurrencyRow& currency : currencies_) {
        if (currency.isBase) continue;
        options.push_back({std::to_string(currency.id), currency.name + " (" + currency.code + ")"});
    }
    return options;
}

std::string SettingsScreenState::selectedCurrency(const SettingField& field) const {
    const std::string value = currentValue(field);
    for (const CurrencyRow& currency : currencies_) {
        if (std::to_string(currency.id) == value) return value;
    }
    // An id that is no longer in the loaded list falls back to the empty value, the choice for no
    // second currency.
    return {};
}

SettingsMessage SettingsScreenState::save(const PartnerRelinker& relinker) {
    if (pending_.empty()) return {kNoChanges, false};
    // A copy, because forgetSaved erases from pending_ while walking the submitted values. If
    // saving throws, forgetSaved is not reached and every edit stays pending.
    const SettingsMap submitted = pending_;
    SettingsSaveResult result = saveSettingsScreenChanges(*store_, submitted, relinker, may_);
    forgetSaved(submitted, result.saved);
    return result.message;
}

std::string SettingsScreenState::receiptPrinterName() const {
    return getSetting(*store_->snapshot(), receiptPrinterNameKey(store_->deviceCode()));
}

// Decides from the values on screen, saved or not, whether a connection is needed. When immediate
// is set, it is the final answer and nothing should be probed; otherwise host and port are ready
// for the probe.
SettingsScreenState::TerminalTestPlan SettingsScreenState::planTerminalTest() const {
    TerminalTestPlan plan;
    if (valueFor("terminal.kind", "network") == "neoleap") {
        plan.immediate = isMadaAppInstalled() ? SettingsMessage{kMadaPresent, false} : SettingsMessage{kMadaAbsent, true};
        return plan;
    }
    plan.host = std::string(utf8::trim(valueFor("terminal.host", "")));
    // Arabic digits are accepted here as in number fields, and unreadable text becomes 0, which
    // asks for the address. A port such as 70000 passes this step and is refused by
    // probeTerminalAddress.
    plan.port = smallInteger(asciiEntry(valueFor("terminal.port", ""))).value_or(0);
    if (plan.host.empty() || plan.port <= 0) plan.immediate = SettingsMessage{kNeedAddress, true};
    return plan;
}

SettingsMessage SettingsScreenState::terminalTestResult(const std::string& host, int port,
                                                        const std::optional<std::string>& failure) {
    const std::string address = host + ":" + std::to_string(port);
    if (failure) return {"لا وصول إلى " + address + " — " + *failure, true};
    return {"الجهاز يستجيب على " + address, false};
}

// Runs plan, probe and result in one blocking call. A supplied probe replaces the real connection
// and must follow the same convention: no value means success.
SettingsMessage SettingsScreenState::runTerminalTest(const TerminalProbe& probe) const {
    const TerminalTestPlan plan = planTerminalTest();
    if (plan.immediate) return *plan.immediate;
    const auto failure = probe ? probe(plan.host, plan.port) : probeTerminalAddress(plan.host, plan.port);
    return terminalTestResult(plan.host, plan.port, failure);
}

// ---- Saving and the actions that write at once ----

SettingsSaveResult saveSettingsScreenChanges(SettingsStore& store, const SettingsMap& pending,
                                             const PartnerRelinker& relinker,
                                             const std::function<bool(std::string_view)>& may) {
    SettingsSaveResult result;
    // Checks the whole batch before the first write, so one bad value or missing right leaves the
    // store as it was. result.saved collects the accepted forms, which forgetSaved later puts into
    // the boxes.
    for (const auto& [key, value] : pending) {
        const SettingField* field = findSettingField(key);
        if (!field || field->kind == SettingKind::action) throw ValidationError("إعداد غير معروف " + guillemets(key));
        // A field that names a right is refused when no permission check was supplied, not just
        // when the check says no.
        if (!field->editPermission.empty() && !(may && may(field->editPermission)))
            throw BusinessRuleError("لا صلاحية لتغيير " + guillemets(field->label));
        result.saved.emplace(key, acceptedSettingValue(*field, value));
    }
    saveSettings(store, result.saved);
    std::int64_t linked = 0;
    // Relinking is needed only when one of these two keys was in the batch, and it runs after the
    // new values have been saved. Without a relinker the count stays 0 and the message leaves it
    // out.
    if (result.saved.count("acc.customers") != 0 || result.saved.count("acc.vendors") != 0) {
        const auto gateway = store.gateway();
        if (!gateway) throw DbException(kNoDatabaseMessage);
        if (relinker) linked = relinker(*gateway);
    }
    std::string text = "تم حفظ " + std::to_string(pending.size()) + " إعداداً";
    if (linked >= 1) text += " — وضُبطت " + std::to_string(linked) + " جهةً على أبيها";
    result.message = {text, false};
    return result;
}

void setModuleEnabled(SettingsStore& store, std::string_view moduleKey, bool on) {
    saveSetting(store, "module." + std::string(moduleKey) + ".enabled", on ? "1" : "0");
}

std::string moduleToggleMessage(bool on, std::string_view moduleTitle) {
    return std::string(on ? "فُعّلت" : "عُطّلت") + " وحدة " + std::string(moduleTitle);
}

// The device code is part of the key, so each device keeps its own printer. The display name lives
// under a parallel key, and saveReceiptPrinterChoice writes both.
std::string receiptPrinterKey(std::string_view deviceCode) { return "pos.receipt_printer." + std::string(deviceCode); }

std::string receiptPrinterNameKey(std::string_view deviceCode) {
    return "pos.receipt_printer_name." + std::string(deviceCode);
}

// Stores the printer's id together with its name, so that receiptPrinterName can show it without
// listing the printers again. An empty choice means no fixed printer and clears the stored name
// too.
SettingsMessage saveReceiptPrinterChoice(SettingsStore& store, const std::string& choice,
                                         const std::vector<InstalledPrinter>& printers) {
    std::string name;
    if (!choice.empty()) {
        for (const InstalledPrinter& printer : printers) {
            if (printer.id != choice) continue;
            // If several entries share the chosen id, their names are joined, as in "A, B".
            if (!name.empty()) name += ", ";
            name += printer.name;
        }
    }
    const std::string device = store.deviceCode();
    saveSetting(store, receiptPrinterKey(device), choice);
    saveSetting(store, receiptPrinterNameKey(device), name);
    if (choice.empty()) return {"ستُفتح نافذة الطباعة عند كل إيصال", false};
    return {"ستُطبع الإيصالات الحرارية على «" + name + "» مباشرةً", false};
}

}  // namespace tesvar
