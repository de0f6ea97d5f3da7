/*
 * Moves a device from its own file, or from the older branch link, onto a company database on a
 * server, and supplies the card and dialog texts around that move. A pasted text or an old profile
 * becomes a ServerLink, which linkCompanyDatabase checks against the server, confirms with the
 * user, turns into a DatabaseProfile and opens. An empty server is first filled with a cleaned
 * copy of the local file, and buildFoundationCopy fills one from a newly built company instead.
 * Both uploads build their file in a WorkFolder and close its database before sending it. State
 * lives in the host's settings store and open profile, so the store must be fetched again once
 * another company has been opened.
 */
#include "company/linking/company_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace fs = std::filesystem;
using namespace link_texts;

namespace {

// For "  ab \n" the first kept index is 2 and the last is 3, so two characters are copied. Text of
// whitespace alone gives an empty string, and the early return keeps npos out of the length
// arithmetic.
std::string companyLinkTrimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(b, e - b + 1));
}

// Counts of 12, 3 and 40 read "12 صنف · 3 عميل ومورد · 40 فاتورة". The link confirmation and the
// move offer share this wording.
std::string countsText(const DataCounts& c) {
    return std::to_string(c.items) + " صنف · " + std::to_string(c.partners) + " عميل ومورد · " +
           std::to_string(c.invoices) + " فاتورة";
}

std::int64_t calendarYearNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // tm_year counts from 1900, so 125 gives 2025. The year is that of UTC, not of the device's
    // time zone.
    return tm.tm_year + 1900;
}

// Keeps per-terminal numbering on through the company settings.
class StoreNumbering : public NumberingSettingsStore {
public:
    explicit StoreNumbering(SettingsStore& store) : store_(store) {}
    // The tesvar:: prefix is needed: inside the class the member's own name hides the free
    // function it forwards to.
    bool getFlagSetting(std::string_view key) override { return tesvar::getFlagSetting(store_, key); }
    void saveSetting(std::string_view key, std::string_view value) override { tesvar::saveSetting(store_, key, value); }

private:
    // Held by reference, so an instance must not outlive the store or be kept across the opening
    // of another company.
    SettingsStore& store_;
};

// A folder of its own under the private work folder (0700), removed with its contents when it goes.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& prefix) {
        // mkdtemp needs the six X at the end and writes the chosen name over them, so the pattern
        // has to be a mutable string, and path_ is taken only after the call.
        std::string pattern = (privateTempFolder() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw DbException("تعذّر إنشاء مجلد عمل مؤقت");
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do, least of all while another exception is passing through.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // A copy would share the path, and the first of the two to be destroyed would delete the
    // folder under the other.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // An empty file made here (0600, never through a link) for SQLite to fill.
    fs::path newFile(const std::string& name) const {
        const fs::path p = path_ / name;
        // O_EXCL makes the call fail if the name already exists, so each name can be used once per
        // folder.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) throw DbException("تعذّر إنشاء ملفّ مؤقت");
        ::close(fd);
        return p;
    }

private:
    fs::path path_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------

SyncPageCard syncPageCardFor(DataGateway* gateway, const std::optional<DatabaseProfile>& profile) {
    SyncPageCard card;
    // A null gateway fails both casts and ends at the card for a device that is not linked.
    if (dynamic_cast<LegacyMirrorDatabase*>(gateway)) {
        card.kind = SyncCardKind::legacyLink;
        card.icon = "refresh-dot";
        card.colour = "#B26A00";
        card.title = "ربط الفروع القديم متوقّف";
        card.explanation =
            "هذا الجهاز على المرآة القديمة: كانت ترسل ولا تستقبل، فلا يرى فرعٌ ما يكتبه غيرُه. وصار يعمل على ملفّه وحده "
            "حتى يُنقل إلى الربط الجديد — وفيه تزامنٌ مباشرٌ مع الفروع، وعملٌ دون إنترنت.";
        card.moveButton = true;
        card.pasteButton = true;
        return card;
    }
    if (dynamic_cast<SyncedDatabase*>(gateway)) {
        card.kind = SyncCardKind::companyDatabase;
        card.icon = "cloud-upload";
        card.colour = "#1B6E4B";
        card.title = "هذا الجهاز على قاعدة المنشأة";
        card.explanation =
            "يقرأ ويكتب فيها مباشرةً مع الفروع. وإن انقطع الإنترنت عمل على نسخته ثمّ رفع ما كتبه وحده — وحالُه في شريط "
            "أسفل البرنامج، وما اختلف فيه فرعان في «تضارب المزامنة».";
        return card;
    }
    card.kind = SyncCardKind::notLinked;
    card.icon = "cloud-off";
    card.colour = "#7A7A7A";
    card.title = "المزامنة غير مفعّلة";
    // Stays empty when no profile is given, and the explanation then carries no mode name.
    std::string mode;
    if (profile) {
        switch (profile->mode) {
            case DbMode::remote: mode = "خادم أو دومين (REST API)"; break;
            case DbMode::shared: mode = "مجلد مشترك على الشبكة المحلية"; break;
            case DbMode::local: mode = "على هذا الجهاز (مستقل)"; break;
        }
    }
    card.mode = mode;
    // The link is pasted right here: the card names the button it carries, and where on the panel the link is.
    card.pasteButton = true;
    card.hint = "تُربط الفروع بلصق «رابط الاتصال» المأخوذ من «لوحة تسفار» (صفحة الاشتراك ← جدول الفروع) بزرّ «لصق رابط "
                "الاتصال» أدناه.";
    card.explanation = "قاعدة البيانات الحالية " + mode + ". " + card.hint;
    return card;
}

// ---------------------------------------------------------------------------------------------------------

void ConnectionLinkDialogState::setText(std::string text) {
    text_ = std::move(text);
    // Parses text_, since the parameter has just been moved from. Doing it on each change keeps
    // link_ in step with the text, which statusOk and canContinue rely on.
    link_ = parseConnectionLink(text_);
}

void ConnectionLinkDialogState::paste(const std::string& clipboard) {
    // An empty clipboard leaves the field as it was, instead of wiping what the user typed.
    if (clipboard.empty()) return;
    setText(companyLinkTrimmed(clipboard));
}

bool ConnectionLinkDialogState::statusShown() const { return !companyLinkTrimmed(text_).empty(); }

// Three outcomes: nothing for blank text, the incomplete-link text when parsing failed, otherwise
// the company, followed by the branch when the link names one. link_ is dereferenced only after
// the second test.
std::string ConnectionLinkDialogState::statusText() const {
    if (!statusShown()) return {};
    if (!link_) return kIncompleteLink;
    std::string out = std::string("المنشأة") + ": " + link_->company;
    if (!link_->branch.empty()) out += std::string("  ·  ") + "الفرع" + ": " + link_->branch;
    return out;
}

// ---------------------------------------------------------------------------------------------------------

DataCounts companyDataCounts(DataGateway& gateway) {
    // Each table is counted in its own try, so one that cannot be read does not lose the other
    // two. The name is joined into the SQL unescaped, so pass only fixed names such as the three
    // below.
    auto count = [&](const char* table) -> std::int64_t {
        try {
            return queryInt(gateway, std::string("SELECT COUNT(*) FROM ") + table);
        } catch (const std::exception&) {
            return 0;
        }
    };
    return {count("items"), count("partners"), count("invoices")};
}

DatabaseProfile profileFromServerLink(const ServerLink& link, const std::string& title, std::int64_t year) {
    DatabaseProfile p;
    p.mode = DbMode::remote;
    p.baseUrl = link.url;
    p.apiKey = link.apiKey;
    p.company = link.company;
    p.offlineFirst = false;
    // Title "Noor" with branch "East" gives "Noor — East". legacyLinkAsServerLink splits titles at
    // this same separator, so the two must change together.
    p.title = link.branch.empty() ? title : title + " — " + link.branch;
    p.year = year;
    return p;
}

std::optional<ServerLink> legacyLinkAsServerLink(DataGateway* gateway, const std::optional<DatabaseProfile>& profile) {
    if (!dynamic_cast<LegacyMirrorDatabase*>(gateway) || !profile || profile->mode != DbMode::remote) return std::nullopt;
    // The base address may itself hold a complete connection link. What it says then wins, and the
    // profile's separate key, company and title are not consulted.
    if (auto whole = parseConnectionLink(profile->baseUrl)) return whole;
    ServerLink link{profile->baseUrl, profile->apiKey, profile->company, {}};
    // In "Noor — East" the separator starts at byte 4 and is 5 bytes long in UTF-8, so the branch
    // starts at byte 9. A title without it leaves the branch empty.
    if (const auto dash = profile->title.find(" — "); dash != std::string::npos)
        link.branch = companyLinkTrimmed(std::string_view(profile->title).substr(dash + std::string_view(" — ").size()));
    // The address and key are both required here; an empty company or branch is let through.
    if (link.url.empty() || link.apiKey.empty()) return std::nullopt;
    return link;
}

void uploadLocalFileAsCompanyDatabase(LocalDatabase& local, ServerDatabase& server) {
    WorkFolder work("tesvar-seed");
    const fs::path target = work.newFile("seed.db");
    // VACUUM INTO accepts an existing target only if it is empty, as newFile leaves it. It writes
    // one consistent file and does not alter the source, so the cleaning below touches only the
    // copy.
    local.execute("VACUUM INTO ?", {target.string()});
    {
        LocalDatabase seed(target.string(), LocalDatabase::Options{.separateConnection = true});
        seed.open();
        // Declared after seed, so it runs first on leaving the block, also on an exception. The
        // database is thus closed before the file is uploaded and before the folder is removed.
        // Errors from close are swallowed because a destructor must not throw.
        struct Close {
            LocalDatabase& d;
            ~Close() {
                try {
                    d.close();
                } catch (...) {
                }
            }
        } close{seed};
        // The older link's queue, its conflicts and the sync state belong to this device, not the company.
        for (const char* table : {"sync_queue", "sync_conflicts", "sync_meta"}) {
            try {
                seed.execute(std::string("DELETE FROM ") + table);
            } catch (const DbException&) {
                // not in this file
            }
        }
        // DELETE only frees pages inside the file; this second pass drops them, so the removed
        // rows are neither stored nor sent.
        seed.execute("VACUUM");
    }
    server.uploadSeedFile(target);
}

bool buildFoundationCopy(SyncedDatabase& gateway, const std::function<void(LocalDatabase&)>& preparer) {
    if (!gateway.online()) return false;
    // Asked of the server itself just before building, since the upload is meant only for a
    // database with no content yet.
    if (!gateway.server().fetchStatus().empty) return false;
    {
        WorkFolder work("tesvar-found");
        const fs::path seed = work.newFile("seed.db");
        {
            LocalDatabase found((work.path() / "found.db").string(), LocalDatabase::Options{.separateConnection = true});
            found.open();
            struct Close {
                LocalDatabase& d;
                ~Close() {
                    try {
                        d.close();
                    } catch (...) {
                    }
                }
            } close{found};
            // If the preparer throws, the exception reaches the caller after the database is
            // closed and the folder removed, and nothing has been uploaded.
            preparer(found);
            found.execute("VACUUM INTO ?", {seed.string()});
        }
        gateway.server().uploadSeedFile(seed);
        // Answers cached while the server was empty no longer hold once the file is in place.
        gateway.queryCache().invalidate();
    }
    // Requested only after the upload has succeeded, so that the refresh finds the new content.
    gateway.requestCopyRefresh();
    return true;
}

// ---------------------------------------------------------------------------------------------------------

bool linkCompanyDatabase(LinkContext& context, const ServerLink& link) {
    // With no callback the screen counts as shown. Once it has gone, the checks below stop the
    // work silently up to the consent, but after an upload the linking carries on.
    auto shown = [&] { return !context.screenShown || context.screenShown(); };
    std::shared_ptr<ServerDatabase> server;
    // May be called repeatedly: reset empties the pointer, so the error handlers can call it
    // whether the server was never made, is still open or was already closed.
    auto closeServer = [&] {
        if (!server) return;
        try {
            server->close();
        } catch (...) {
        }
        server.reset();
    };
    try {
        // The right is checked here, where the company changes, whatever screen asked.
        if (!hasPermission(context.user, "tools.maintenance")) throw LinkError(kNoRight);
        server = context.serverFor ? context.serverFor(link)
                                   : std::make_shared<ServerDatabase>(link.url, link.apiKey, link.company);
        if (const auto problem = server->connectionProblem()) throw LinkError(kUnreachable + *problem);
        const ServerStatus status = server->fetchStatus();
        // Nothing is written to a database of a newer program: its schema would be taken for damage.
        if (status.schemaVersion && *status.schemaVersion > kCoreSchemaVersion) throw LinkError(kNewerServer);
        // The requests above can take time, so the screen is tested again before a question is put
        // on it.
        if (!shown()) {
            closeServer();
            return false;
        }
        SettingsStore& store = context.host->settingsStore();
        if (!status.empty) {
            const DataCounts counts = companyDataCounts(*server);
            const std::string message = "في قاعدة المنشأة على الخادم: " + countsText(counts) +
                                        ".\n\nسيعمل هذا الجهاز عليها مباشرةً ويرى ما تكتبه الفروعُ الأخرى. ملفُّه المحليُّ لا يُدمج "
                                        "فيها — يبقى كما هو ويُفتح متى شئت من «الملفات».";
            if (!context.confirm("ربط بقاعدة المنشأة", message, "ربط الآن") || !shown()) {
                closeServer();
                return false;
            }
        } else {
            // Held until the upload is done, because local points into this gateway and must stay
            // valid while the question is open.
            const std::shared_ptr<DataGateway> open = store.gateway();
            LocalDatabase* local = dynamic_cast<LocalDatabase*>(open.get());
            // On the older link the file to upload is the mirror's own local database, so it
            // replaces whatever the first cast gave.
            if (auto* mirror = dynamic_cast<LegacyMirrorDatabase*>(open.get())) local = &mirror->mirror();
            if (!local) throw LinkError(kEmptyNoLocalFile);
            const std::string message =
                "قاعدةُ المنشأة على الخادم فارغة.\nسيُرفع إليها ملفُّ هذا الجهاز كما هو — أصنافُه وعملاؤه وفواتيرُه — ليصير "
                "قاعدةَ المنشأة التي تعمل عليها الفروعُ كلُّها.\n\nافعل هذا من جهاز الفرع الرئيسيّ وحده، ثمّ اربط بقيّةَ "
                "الأجهزة بعده.";
            if (!context.confirm("رفع ملفّ المنشأة", message, "رفع وربط") || !shown()) {
                closeServer();
                return false;
            }
            uploadLocalFileAsCompanyDatabase(*local, *server);
        }
        // Runs for a database that already had content as well as for one just filled, before this
        // device opens it.
        ensureSchema(*server);
        const std::int64_t calendar = context.calendarYear ? context.calendarYear() : calendarYearNow();
        std::string title = link.company;
        std::int64_t year = calendar;
        // The local settings are read only while the screen is there; otherwise the link's company
        // name and the calendar year stand in.
        if (shown()) {
            title = getSetting(store, "company.name", "منشأتي");
            year = currentFiscalYear(store).value_or(static_cast<int>(calendar));
        }
        const DatabaseProfile profile = profileFromServerLink(link, title, year);
        // Taken before the opening, which replaces the host's profile; without it there would be
        // nothing to go back to.
        const std::optional<DatabaseProfile> previous = context.host->profile();
        // This connection served only the checks and the upload; the opening below works from the
        // profile.
        closeServer();
        try {
            openCompanyDatabase(*context.host, profile, false, {}, context.opening);
        } catch (...) {
            // Goes back to the previous company, if there was one. A failure of that second
            // opening is swallowed so that the rethrow reports the first error, the one that
            // explains why linking failed.
            if (previous) {
                try {
                    openCompanyDatabase(*context.host, *previous, false, {}, context.opening);
                } catch (...) {
                }
            }
            throw;
        }
        // Asked for again because store was taken before the opening; these settings and the
        // numbering belong to the company now open.
        SettingsStore& linked = context.host->settingsStore();
        saveSettings(linked, {{"cloud.url", link.url}, {"cloud.company", link.company}});
        StoreNumbering numbering(linked);
        ensurePerTerminalNumbering(numbering);
        return true;
    } catch (const LinkError& e) {
        closeServer();
        if (shown() && context.toast) context.toast(e.what(), true);
        return false;
    } catch (const DbException& e) {
        closeServer();
        if (shown() && context.toast) context.toast(std::string(kLinkFailed) + ": " + e.message(), true);
        return false;
    } catch (const std::exception& e) {
        closeServer();
        if (shown() && context.toast) context.toast(std::string(kLinkFailed) + ": " + e.what(), true);
        return false;
    }
}

bool offerMoveToNewLink(LinkContext& context) {
    SettingsStore& store = context.host->settingsStore();
    const std::shared_ptr<DataGateway> open = store.gateway();
    // Ends silently, without a toast, as the device or user is simply not one to receive the
    // offer.
    if (!open || !context.user || !context.user->isAdmin) return false;
    const auto link = legacyLinkAsServerLink(open.get(), context.host->profile());
    auto* mirror = dynamic_cast<LegacyMirrorDatabase*>(open.get());
    if (!link || !mirror) return false;
    // Counts this device's own file, not the server, because the message tells the user what stays
    // behind here.
    const DataCounts counts = companyDataCounts(mirror->mirror());
    if (context.screenShown && !context.screenShown()) return false;
    const std::string message = moveOfferMessage(counts);
    if (!context.confirm("تحديث ربط الفروع", message, "انقل الآن")) return false;
    // Tested again because the screen may have gone while the question was open.
    if (context.screenShown && !context.screenShown()) return false;
    // Accepting here is not the last consent: linkCompanyDatabase checks the right itself and asks
    // again once it knows whether the server is empty.
    return linkCompanyDatabase(context, *link);
}

std::string moveOfferMessage(const DataCounts& counts) {
    return "هذا الجهاز على ربط الفروع القديم: يرسل ما يكتبه إلى الخادم ولا يستقبل ما تكتبه الفروعُ الأخرى — ولذلك لا يظهر "
        "التزامن.\n\nانقله إلى الربط الجديد: يعمل على قاعدة المنشأة مباشرةً فيرى أصنافَ الفروع وفواتيرَها فوراً، ويعمل دون "
        "إنترنت ثمّ يرفع ما كتبه.\n\nفي ملفّ هذا الجهاز: " +
        countsText(counts) + " — ويبقى كما هو في «الملفات».\nابدأ بجهاز الفرع الرئيسيّ، ثمّ بقيّة الأجهزة.";
}

}  // namespace tesvar
