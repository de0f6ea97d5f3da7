#pragma once
// What every area's services are built from: the open company's gateway, the settings snapshot, the signed-in
// user's rights, the audit writer, the user with his data scopes, and one clock. An area's own context
// (LedgerContext, HrContext, HealthContext, CrmContext, HotelContext, PropertyContext, UmrahContext) derives
// from ServiceContext and adds only what that area alone needs, so a test builds any of them in a few lines,
// sets the clock, and one area hands its context to another by copying the common part (`CrmContext{health}`).
//
// The services reach for no process-wide state: a screen builds a fresh context for each load or action, and a
// worker thread keeps the snapshot it started with.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

namespace tesvar {

class DataGateway;
class SessionView;

// The company settings: key → stored text.
using LedgerSettings = std::map<std::string, std::string, std::less<>>;

// True when the current user holds the permission key.
using PermissionCheck = std::function<bool(std::string_view key)>;

// One audit row: action, entity, entity id (none for none), details. A writer never fails its caller; the
// services swallow whatever it throws. Details name ids and codes only, never personal data.
using AuditWriter = std::function<void(std::string_view action, std::string_view entity,
                                       std::optional<std::int64_t> entityId, std::string_view details)>;

struct UserScopes {
    // Allowed cash and bank account ids; none means unrestricted (also for administrators).
    std::optional<std::set<std::int64_t>> allowedCashBoxes;
    // Allowed cost centres; none means unrestricted.
    std::optional<std::set<std::int64_t>> allowedCostCenters;
    // The branch the user is bound to; none for an unbound user or an administrator.
    std::optional<std::int64_t> scopedBranchId;
    // The user's secrecy grade (9 when nobody is signed in).
    int securityLevel = 9;
};

// The settings a context reads: either one immutable snapshot taken when the context was built, or a live
// source asked at every read (the HR set-up saves a setting and its next step must see it). What it reads is
// never null: a holder given nothing reads as no settings at all. A default holder holds the empty map.
class ContextSettings {
public:
    using Snapshot = std::shared_ptr<const LedgerSettings>;
    using Source = std::function<Snapshot()>;

    ContextSettings();                                   // the empty map
    ContextSettings(std::nullptr_t);                     // no settings
    ContextSettings(Snapshot snapshot);                  // NOLINT: a snapshot is a settings holder
    ContextSettings(std::shared_ptr<LedgerSettings> snapshot) : ContextSettings(Snapshot(std::move(snapshot))) {}
    template <class F>
        requires(std::is_invocable_r_v<Snapshot, F&> && !std::is_convertible_v<F, Snapshot> &&
                 !std::is_same_v<std::remove_cvref_t<F>, ContextSettings>)
    ContextSettings(F source)  // NOLINT: a live source is a settings holder
        : source_(std::move(source)) {}

    // The settings as they are now: the snapshot, or what the live source gives (never null).
    Snapshot current() const;
    Snapshot operator()() const { return current(); }
    operator Snapshot() const { return current(); }  // NOLINT: passes where a snapshot is taken
    // The map of a fixed snapshot. A live source has no map that outlives the call: reading one this way is a
    // programming fault and throws std::logic_error; take current() and keep it instead.
    const LedgerSettings& operator*() const;
    const LedgerSettings* get() const { return &**this; }
    Snapshot operator->() const { return current(); }
    // False for a holder that was given no settings (null snapshot, empty source).
    explicit operator bool() const { return snapshot_ != nullptr || static_cast<bool>(source_); }
    bool live() const { return static_cast<bool>(source_); }

private:
    Snapshot snapshot_;
    Source source_;
};

// The clock of a context. Empty, it reads the local system clock. A test gives either a moment source
// (`clock = [] { return moment; }`) or fixed texts (`ServiceClock::fixed("2026-03-01", "2026-03-01T09:00:00")`,
// or `today` / `now` set one by one); a text given wins over the moment for that text.
struct ServiceClock {
    using Moment = std::chrono::system_clock::time_point;

    std::function<Moment()> moment;       // empty: the system clock
    std::function<std::string()> today;   // "yyyy-MM-dd"; empty: the local date of the moment
    std::function<std::string()> now;     // "yyyy-MM-ddTHH:mm:ss"; empty: the local time of the moment

    ServiceClock() = default;
    template <class F>
        requires(std::is_invocable_r_v<Moment, F&> && !std::is_same_v<std::remove_cvref_t<F>, ServiceClock>)
    ServiceClock(F source)  // NOLINT: a moment source is a clock
        : moment(std::move(source)) {}

    // The current moment: the source's, else the fixed "now" text read as local time, else the system's.
    Moment currentMoment() const;
    // Today as "yyyy-MM-dd", local.
    std::string todayDate() const;
    // The moment as "yyyy-MM-ddTHH:mm:ss", local.
    std::string nowSeconds() const;
    // The moment as "yyyy-MM-ddTHH:mm:ss.SSS", local (time stamps that keep milliseconds).
    std::string nowMillis() const;

    Moment operator()() const { return currentMoment(); }
    // True when anything was set (the system clock otherwise).
    explicit operator bool() const { return moment || today || now; }

    // A clock that always says this day and this moment.
    static ServiceClock fixed(std::string today, std::string now);
};

// Whether a write runs for the signed-in user (who must hold its key) or for the system on behalf of an
// action that has already tested its own key (check-in saving the stay it changed, the booking cancellation
// moving its visas).
enum class ServiceActor { user, system };

struct ServiceContext {
    std::shared_ptr<DataGateway> gateway;  // none: no company database is open
    ContextSettings settings;              // empty: no settings at all
    PermissionCheck hasPermission;         // empty: nothing is allowed
    AuditWriter audit;                     // empty: nothing is written
    std::optional<std::int64_t> userId;    // none: nobody is signed in
    UserScopes scopes;                     // data scopes; unrestricted by default
    ServiceClock clock;                    // empty: the local system clock
    // A save that credits a cash or bank account below zero stops with CashBelowZeroError when true (the
    // screens set it, ask, and save again with it false); false goes on without a word, as the services that
    // run with nobody to ask do. A box may go below zero when the user means it.
    bool askBeforeCashBelowZero = false;

    // The gateway; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
    DataGateway& db() const;
    // The settings as they are now (never null).
    std::shared_ptr<const LedgerSettings> currentSettings() const { return settings.current(); }
    // The settings text of a key, or the fallback when it is missing or empty.
    std::string settingOr(std::string_view key, std::string_view fallback = {}) const;
    // branch.id as an integer when it is 1 or more.
    std::optional<std::int64_t> currentBranchId() const;

    bool allowed(std::string_view permission) const { return hasPermission && hasPermission(permission); }
    // The one rights test of every writing service: for the user, RightRefusedError with missingRightText when
    // the user lacks the key; for the system, passes.
    void requireRight(std::string_view permission, ServiceActor actor = ServiceActor::user) const;
    // Writes one audit row; whatever the writer throws is swallowed (the row never undoes its change).
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details = {}) const noexcept;

    std::chrono::system_clock::time_point now() const { return clock.currentMoment(); }
    // Today as "yyyy-MM-dd" and the moment as "yyyy-MM-ddTHH:mm:ss", both local.
    std::string today() const { return clock.todayDate(); }
    std::string nowSeconds() const { return clock.nowSeconds(); }
};

// "لا تملك صلاحية: " followed by the label the permission catalogue gives the key (the key itself when the
// catalogue has none).
std::string missingRightText(std::string_view permission);

// The running session's context: its gateway, a snapshot of its settings, the user's rights, id and scopes,
// the audit writer that signs rows with the user, and the real clock.
ServiceContext serviceContextFor(SessionView& session);

}  // namespace tesvar
