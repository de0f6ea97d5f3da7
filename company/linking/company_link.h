#pragma once
// Linking a branch device to the company database on the data server: the sync page's card, the paste-link
// dialog's state, the move offer for devices on the older branch link, the link itself (check the server,
// show what it holds or fill an empty one with this device's file, reopen on it), and the seed upload.
// No widgets here; company/screens/sync_page.* shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "company/opening/company_open.h"
#include "company/profiles/database_profile.h"
#include "database/gateway/connection_link.h"

namespace tesvar {

class DataGateway;
class LocalDatabase;
class ServerDatabase;
class SyncedDatabase;
struct SignedInUser;

// A failure of linking with a text for the user, shown as it stands.
class LinkError : public std::runtime_error {
public:
    explicit LinkError(const std::string& message) : std::runtime_error(message) {}
};

// ----- the sync page
enum class SyncCardKind { legacyLink, companyDatabase, notLinked };
struct SyncPageCard {
    SyncCardKind kind = SyncCardKind::notLinked;
    std::string icon;    // a kit icon name
    std::string colour;  // #RRGGBB
    std::string title;
    std::string explanation;
    // Not linked: the open profile's mode and the hint, which the explanation joins (shown translated apart).
    std::string mode;
    std::string hint;
    bool moveButton = false;   // "انقل إلى الربط الجديد"
    bool pasteButton = false;  // "لصق رابط الاتصال"
};
// The card for the open gateway and profile.
SyncPageCard syncPageCardFor(DataGateway* gateway, const std::optional<DatabaseProfile>& profile);

// ----- the paste-link dialog
class ConnectionLinkDialogState {
public:
    void setText(std::string text);
    const std::string& text() const { return text_; }
    const std::optional<ServerLink>& link() const { return link_; }
    // Shown only while the trimmed text is not empty.
    bool statusShown() const;
    bool statusOk() const { return link_.has_value(); }
    std::string statusText() const;
    bool canContinue() const { return link_.has_value(); }
    // The paste button: the clipboard's text, trimmed, replaces the field's.
    void paste(const std::string& clipboard);

private:
    std::string text_;
    std::optional<ServerLink> link_;
};

// ----- linking
struct DataCounts {
    std::int64_t items = 0, partners = 0, invoices = 0;
};
// The text of the move dialog.
std::string moveOfferMessage(const DataCounts& counts);
// A count that fails gives 0.
DataCounts companyDataCounts(DataGateway& gateway);

// The remote profile made for a link: the title gains " — " and the branch when the link names one.
DatabaseProfile profileFromServerLink(const ServerLink& link, const std::string& title, std::int64_t year);

// The older branch link of the open gateway as a server link, when the gateway is one and its profile remote.
std::optional<ServerLink> legacyLinkAsServerLink(DataGateway* gateway, const std::optional<DatabaseProfile>& profile);

// What linking needs of the running program. The application state fills it; tests give their own parts.
struct LinkContext {
    CompanyHost* host = nullptr;
    const SignedInUser* user = nullptr;
    std::function<bool()> screenShown;
    // Ask before a step that cannot be undone: true when confirmed.
    std::function<bool(const std::string& title, const std::string& message, const std::string& confirm)> confirm;
    std::function<void(const std::string& text, bool error)> toast;
    // The server connection for a link; empty: a ServerDatabase.
    std::function<std::shared_ptr<ServerDatabase>(const ServerLink&)> serverFor;
    CompanyOpening opening;
    std::function<std::int64_t()> calendarYear;
};

// True when the program now runs on the linked company database. Every failure ends in one error toast and
// leaves the company that was open (a failed opening reopens it).
bool linkCompanyDatabase(LinkContext& context, const ServerLink& link);

// The move offer for a device on the older branch link: administrators only; true when the device was linked.
bool offerMoveToNewLink(LinkContext& context);

// A compact copy of the open company file without the older link's queue, conflicts and state, uploaded as
// the new company database. The copy lives in a new folder of this process's private work folder, removed
// afterwards on every path.
void uploadLocalFileAsCompanyDatabase(LocalDatabase& local, ServerDatabase& server);

// The first content of a new company on an empty server database, as one uploaded file: the preparer
// builds the company (schema and first-run data) in a local file of the private work folder, which is then
// uploaded whole. True when it was uploaded; false when the gateway is offline or the server not empty.
bool buildFoundationCopy(SyncedDatabase& gateway, const std::function<void(LocalDatabase&)>& preparer);

// The texts linking shows, for the view and the tests.
namespace link_texts {
inline constexpr const char* kUnreachable = "تعذّر الوصول إلى قاعدة المنشأة: ";
inline constexpr const char* kNewerServer = "قاعدةُ المنشأة من نسخةٍ أحدث من هذا البرنامج — حدِّث البرنامجَ ثمّ أعد الربط";
inline constexpr const char* kEmptyNoLocalFile =
    "قاعدةُ المنشأة فارغة، وهذا الجهاز ليس على ملفٍّ محليٍّ يُرفع إليها — افتح ملفَّ المنشأة أوّلاً ثمّ اربط";
inline constexpr const char* kLinkFailed = "تعذّر الربط";
inline constexpr const char* kNoRight = "ليست لك صلاحية ربط هذا الجهاز بقاعدة المنشأة";
inline constexpr const char* kIncompleteLink = "الرابط غير مكتمل — انسخه كاملاً من لوحة تسفار";
}  // namespace link_texts

}  // namespace tesvar
