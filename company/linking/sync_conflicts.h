#pragma once
// What a branch uploaded and the server could not merge waits in _sync_conflicts on the company database.
// SyncConflictsState lists the newest open ones and settles one at a time, either with the branch's value
// or by keeping the server's, on the company database itself (never on a device copy).
//
// A conflict row names a table and columns; they are used only when they are plain identifiers, and every
// value travels as an argument. Settling re-tests the right, and the data change and the status change
// both require the conflict to be still open and run in one batch, so two users settling the same conflict
// apply it once. A conflict of a user act (a customer deleted with its account, an item with its prices) keeps
// the act's other rows and is settled with all of them. The settlement is decided where the rows are: on the
// data server, inside the transaction that deletes, restores or keeps the record
// (database/sync/conflict_settlement.h). What the device's own copy says a side would leave pointing at
// nothing only hides that side on the card; the server refuses it, naming the row that needs the record.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

inline constexpr const char* kConflictsTitle = "تضارب المزامنة";
inline constexpr const char* kConflictsNote =
    "ما رفعه فرعٌ بعد انقطاعٍ يُدمج وحده إلّا ما اختلف فيه مع الخادم في الحقل نفسِه، أو حُذف عند أحدهما وعُدّل "
    "عند الآخر. وفيه يبقى ما على الخادم حتى تختار هنا.";
inline constexpr const char* kNoConflicts = "لا تضاربَ — كلُّ ما رُفع دُمج";
inline constexpr const char* kResolveOffline = "اتّصل بالإنترنت لحسم التضارب — يُحسم على قاعدة المنشأة";
inline constexpr const char* kResolved = "حُسم التضارب";
inline constexpr const char* kResolveFailed = "تعذّر الحسم: ";
inline constexpr const char* kAlreadySettled = "حُسم هذا التضارب من قبل";
inline constexpr const char* kNoResolveRight = "لا تملك صلاحية حسم تضارب المزامنة";
inline constexpr const char* kNoGateway = "لا يوجد اتصال بقاعدة البيانات";
// A data server that settles nothing itself (an older one): settling waits for its update.
inline constexpr const char* kSettleNeedsNewerServer = "الخادم أقدم من هذا البرنامج فلا يحسم التضارب — حدّث الخادم ثمّ احسم";

// The title and button labels of a kind (Arabic; the view shows them through tr).
struct ConflictKindTexts {
    std::string title;
    std::optional<std::string> branchButton;  // none: the kind has no branch action
    std::string serverButton;
};
ConflictKindTexts conflictKindTexts(std::string_view kind);
// The label of a table, or its own name.
std::string conflictTableLabel(std::string_view table);

// The key columns and values of a conflict, in the order the row gives them; empty when `pk` is not a JSON
// object.
using ConflictKey = std::vector<std::pair<std::string, Value>>;
ConflictKey conflictKeyFromRow(const Row& row);
// The name of the record (an item's name, a user's full name, an invoice's number), else the key values
// joined with " · ".
std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key);
// The same; a record the server no longer holds is named from `deviceRow` (the device's own row, as JSON).
std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow);
// The label of a column ("السعر", "حدّ الائتمان"), or its own name.
std::string conflictColumnLabel(std::string_view column);
// A conflict's card heading: the table, the record and the field, in words ("سعر الصنف: قلم — المستوى 1  ·  السعر").
std::string conflictHeading(const Row& conflict, const std::string& recordLabel);
// "—" for none or JSON null, the whole-record text for an object, a decoded value's text, or the text as it is.
std::string conflictValueText(const std::optional<std::string>& value);
// The same; a record of the key the server no longer holds is also named from `deviceParents` (the card's
// act as JSON text: the records the device's rows hang on, as the device held them).
std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow, const std::optional<std::string>& act);
// Why the branch's side of a conflict would leave a row pointing at nothing (a price restored without its
// item, a customer deleted while a sale hangs on it), as `gateway` holds the rows; none when it can be taken.
// A conflict's act (its other rows) is settled with it and counted as such. A hint for the card: the
// settlement itself checks again where it runs.
std::optional<std::string> branchSideRefusal(DataGateway& gateway, const Row& conflict);
// Whether settling can happen now: on the company database, not on a device copy. Fails without a gateway.
bool canResolveConflicts(DataGateway* gateway);

struct ResolveOutcome {
    bool resolved = false;
    std::optional<std::string> toast;  // none: nothing to say (a name outside the rules)
    bool error = false;
    bool cardChanged = false;  // the card says more now (the record changed since it was shown): load it again
};
// Settles one conflict. `now` is the local time as ISO 8601 text.
ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now);
// The same, settling `twins` (the same edit listed under other records) with it in one batch.
ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now, const Rows& twins);

class SyncConflictsState {
public:
    static constexpr int kListed = 500;

    SyncConflictsState(std::function<std::shared_ptr<DataGateway>()> gateway, std::function<const SignedInUser*()> user);

    // Reads the newest open conflicts and the labels not yet known; a failure lists none.
    void loadOpenConflicts();
    // The same in two steps, for a screen that reads on a worker thread and shows on its own: fetch reads
    // (and only reads this object), apply keeps what it read.
    struct Fetched {
        Rows rows;
        std::map<std::string, std::string> newLabels;
        std::map<std::string, Rows> twins;  // conflict id → the same edit listed under other records
        std::map<std::string, std::string> blocked;  // conflict id → why its branch side is not offered
    };
    Fetched fetchOpenConflicts() const;
    void apply(Fetched fetched);
    bool loading() const { return loading_; }
    const Rows& conflicts() const { return conflicts_; }
    std::string recordLabel(const Row& conflict) const;
    // Why the conflict's branch side is not offered; none when it is.
    std::optional<std::string> branchBlocked(const Row& conflict) const;
    // Settles and, when it did, loads the list again.
    ResolveOutcome resolve(const Row& conflict, bool branchSide);
    // Settles only (safe on a worker thread: it reads nothing of this object but its sources).
    ResolveOutcome resolveOnly(const Row& conflict, bool branchSide) const;

private:
    std::function<std::shared_ptr<DataGateway>()> gateway_;
    std::function<const SignedInUser*()> user_;
    bool loading_ = true;
    Rows conflicts_;
    std::map<std::string, std::string> labels_;  // table ":" pk text → label, for the life of the screen
    std::map<std::string, Rows> twins_;
    std::map<std::string, std::string> blocked_;
};

}  // namespace tesvar
