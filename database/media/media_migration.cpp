/*
 * Copies the picture files that database rows still refer to into the media store and points those
 * rows at the stored names. One Run object makes one pass: it loads the names already stored, then
 * its migrate steps hand their references to adopt, which finds the file, saves its bytes and
 * returns the name to use. The steps share the set of stored names and a memo of earlier answers,
 * and they only queue their updates. Those go out in one batch after the last step, and the old
 * folder is moved after that. The once-only entry point keeps a process-wide list of gateways
 * whose run has started.
 */
#include "database/media/media_migration.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "core/files/folder_move.h"
#include "core/media/image_shrink.h"
#include "database/media/media_store.h"
#include "core/media/media_types.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// A select that fails (for example a table this database does not have) counts as no rows.
Rows guardedQuery(DataGateway& gateway, std::string_view sql, const Args& args = {}) {
    try {
        return gateway.query(sql, args);
    } catch (const std::exception&) {
        return {};
    }
}

// True for "pics/a.png" and "/a.png", false for "a.png". Backslashes are searched for by hand
// because a POSIX path treats them as ordinary characters.
bool hasPathPart(const std::string& r) {
    return r.find('/') != std::string::npos || r.find('\\') != std::string::npos || fs::path(r).is_absolute();
}

// weakly_canonical resolves links and dots and accepts a path whose tail does not exist, so two
// spellings of one folder compare equal. If either side cannot be resolved, both are compared by
// spelling alone, where "a/./b" still equals "a/b".
bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1);
    const fs::path cb = fs::weakly_canonical(b, ec2);
    if (ec1 || ec2) return a.lexically_normal() == b.lexically_normal();
    return ca == cb;
}

// A file on disk that may be taken into the store: a regular file of 1 byte to 10 MiB whose bytes are
// what its extension says.
std::optional<std::vector<std::uint8_t>> readAcceptableFile(const fs::path& file) {
    const auto bytes = readFileBytes(file, kMaxMediaBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    const std::string ext = lowerExtension(file.filename().string());
    if (!isKnownMediaExtension(ext) || !contentMatchesExtension(*bytes, ext)) return std::nullopt;
    return bytes;
}

class Run {
public:
    Run(DataGateway& gateway, const DatabaseLocation& location) : gateway_(gateway), store_(gateway), location_(location) {}

    MediaMigrationResult run(const std::function<void()>& listPrintTemplates) {
        // Not guarded: if a failed read passed for an empty set, names already stored would be
        // searched for on disk again.
        for (const Row& row : gateway_.query("SELECT name FROM media_files")) stored_.insert(row.text("name"));
        std::tie(pictures_, archived_) = legacyImageFolders(location_);

        // The order of the steps has an effect, because the memo is keyed by the reference alone:
        // the first step to meet a path settles its prefix and size limit. A template naming the
        // same path as an item picture gets the item's unshrunk copy.
        migrateItemPictures("items");
        migrateItemPictures("item_groups");
        migrateCompanyLogo();
        migrateTemplates();
        migrateRadiology();

        // The adopted pictures are saved by now, so an updated row never points at a name still to
        // be stored. If the batch throws, the old folder has not been moved.
        if (!queued_.empty()) gateway_.batch(queued_);
        // Counts rows, not pictures: a template with both its pictures changed counts once.
        result_.report.rewritten = static_cast<int>(queued_.size());

        if (listPrintTemplates) {
            try {
                listPrintTemplates();
            } catch (...) {
            }
        }
        if (!location_.sharedFolder) {
            try {
                std::error_code ec;
                // The archive folder is searched by adopt as well, so a reference left unchanged
                // can still be found by name after the move.
                if (fs::is_directory(pictures_, ec)) result_.report.archived = moveFolderContents(pictures_, archived_);
            } catch (...) {
            }
        }
        return result_;
    }

private:
    // The table name is joined into the SQL because a name cannot be bound as a parameter. Pass
    // only fixed names, as run does.
    void migrateItemPictures(const std::string& table) {
        const Rows rows = guardedQuery(
            gateway_, "SELECT id, image_path FROM " + table + " WHERE image_path IS NOT NULL AND image_path <> ''");
        for (const Row& row : rows) {
            const std::string ref = row.text("image_path");
            const auto name = adopt(ref, "", std::nullopt, true);
            if (name && *name != ref)
                queued_.emplace_back("UPDATE " + table + " SET image_path = ? WHERE id = ?", Args{*name, row["id"]});
        }
    }

    void migrateCompanyLogo() {
        const Rows rows = guardedQuery(gateway_, "SELECT v FROM settings WHERE k = ?", {"company.logo"});
        if (rows.empty()) return;
        const std::string value = rows[0].text("v");
        // A miss is not counted here, since app_meta may still hold a copy; it is counted below
        // once both lookups have failed.
        auto name = adopt(value, "logo_", std::nullopt, false);
        if (!name) name = logoFromAppMeta(value);
        if (!name && !value.empty()) ++result_.report.missing;
        if (name && *name != value) {
            queued_.emplace_back("UPDATE settings SET v = ? WHERE k = ?", Args{*name, "company.logo"});
            result_.newLogoName = *name;
        }
    }

    void migrateTemplates() {
        for (const Row& row : guardedQuery(gateway_, "SELECT id, options FROM print_templates")) {
            // With exceptions turned off, bad JSON gives a discarded value, and the row is skipped
            // and left as it was.
            Json options = Json::parse(row.text("options"), nullptr, false);
            if (options.is_discarded() || !options.is_object()) continue;
            bool changed = false;
            const std::tuple<const char*, const char*, int> keys[] = {{"logo_path", "logo_", 1200},
                                                                      {"ovl_bg_path", "bg_", 2400}};
            for (const auto& [key, prefix, side] : keys) {
                const auto it = options.find(key);
                if (it == options.end() || !it->is_string()) continue;
                const std::string ref = it->get<std::string>();
                if (ref.empty()) continue;
                const auto name = adopt(ref, prefix, side, true);
                if (name && *name != ref) {
                    *it = *name;
                    changed = true;
                }
            }
            // One update carries both keys. The ordered JSON type writes the other options back in
            // the order they were read.
            if (changed) queued_.emplace_back("UPDATE print_templates SET options = ? WHERE id = ?", Args{options.dump(), row["id"]});
        }
    }

    void migrateRadiology() {
        const Rows rows =
            guardedQuery(gateway_, "SELECT id, file_path FROM rad_images WHERE file_path IS NOT NULL AND file_path <> ''");
        for (const Row& row : rows) {
            const std::string ref = row.text("file_path");
            const auto name = adopt(ref, "rad_", 2400, true);
            if (name && *name != ref)
                queued_.emplace_back("UPDATE rad_images SET file_path = ? WHERE id = ?", Args{*name, row["id"]});
        }
    }

    // The copy is saved under the base name that also forms its key. Empty or oversized content
    // makes saveMediaBytes throw, which ends here as none.
    std::optional<std::string> logoFromAppMeta(const std::string& value) {
        const std::string name = baseName(value);
        if (!isSafeStoredName(name)) return std::nullopt;
        const Rows rows = guardedQuery(gateway_, "SELECT v FROM app_meta WHERE k = ?", {"company.logo:" + name});
        if (rows.empty()) return std::nullopt;
        try {
            const auto bytes = decodeBase64(rows[0].text("v"));
            if (!bytes) return std::nullopt;
            saveMediaBytes(store_, name, *bytes);
            stored_.insert(name);
            ++result_.report.adopted;
            return name;
        } catch (...) {
            return std::nullopt;
        }
    }

    // Returns the stored name to use for a reference, the reference itself when it is already a
    // stored name, or none when the row should stay as it is.
    std::optional<std::string> adopt(const std::string& r, const std::string& prefix, std::optional<int> largestSide,
                                     bool countMissing) {
        if (r.empty()) return std::nullopt;
        const bool pathPart = hasPathPart(r);
        // Tested before the memo, because logoFromAppMeta can store a name after adopt has
        // recorded a miss for it. A template using that plain name then still finds it.
        if (!pathPart && stored_.count(r)) return r;
        if (const auto it = memo_.find(r); it != memo_.end()) return it->second;

        const std::string base = baseName(r);
        std::optional<fs::path> file;
        std::error_code ec;
        // A path that exists is taken as it stands. Otherwise only its base name is looked for,
        // first in the pictures folder and then in the archive.
        if (pathPart && fs::is_regular_file(r, ec)) {
            file = fs::path(r);
        } else if (isSafeStoredName(base)) {
            for (const fs::path& folder : {pictures_, archived_}) {
                if (fs::is_regular_file(folder / base, ec)) {
                    file = folder / base;
                    break;
                }
            }
        }

        std::optional<std::string> result;
        if (!file) {
            // The file is gone, but a picture with its base name is stored, so the path is
            // replaced by that name.
            if (pathPart && stored_.count(base)) {
                result = base;
            } else if (countMissing) {
                ++result_.report.missing;
            }
            memo_[r] = result;
            return result;
        }

        const bool inOldFolder = sameFolder(file->parent_path(), pictures_) || sameFolder(file->parent_path(), archived_);
        // Base names are trusted as identity only inside the two old folders. Elsewhere, a file
        // with the same name may be another picture, so it goes on to get a name of its own.
        if (inOldFolder && stored_.count(base)) {
            memo_[r] = base;
            return base;
        }
        try {
            const auto bytes = readAcceptableFile(*file);
            if (!bytes) {
                // Not a picture or document of a known kind: never copied into the shared database.
                if (countMissing) ++result_.report.missing;
                memo_[r] = std::nullopt;
                return std::nullopt;
            }
            // Files from the old folders keep their name and exact bytes, even when a size limit
            // was given, so other references to that name match the stored set.
            if (inOldFolder && isSafeStoredName(base)) {
                saveMediaBytes(store_, base, *bytes);
                result = base;
            } else {
                StoredFileBytes picture{*bytes, lowerExtension(file->filename().string())};
                if (largestSide) picture = shrinkImageForStore(std::move(picture.bytes), picture.extension, *largestSide);
                // Named after shrinking, as the extension may have changed by then.
                const std::string name = uniqueAttachmentName(picture.extension, prefix);
                saveMediaBytes(store_, name, picture.bytes);
                result = name;
            }
        } catch (...) {
            // A failed read or save leaves the reference unchanged and does not stop the other
            // rows.
            result = std::nullopt;
        }
        if (result && !stored_.count(*result)) {
            stored_.insert(*result);
            ++result_.report.adopted;
        }
        memo_[r] = result;
        return result;
    }

    DataGateway& gateway_;
    MediaStore store_;
    DatabaseLocation location_;
    // Starts with the names in media_files and grows with each picture saved during the run.
    std::set<std::string> stored_;
    fs::path pictures_;
    fs::path archived_;
    // Answers by reference, including none, so a missing file used by many rows is searched for
    // and counted as missing once.
    std::map<std::string, std::optional<std::string>> memo_;
    std::vector<SqlStatement> queued_;
    MediaMigrationResult result_;
};

struct StartedRuns {
    std::mutex mutex;
    // Weak pointers, so being listed here does not keep a gateway alive.
    std::vector<std::weak_ptr<DataGateway>> gateways;
};

StartedRuns& startedRuns() {
    static StartedRuns runs;
    return runs;
}

}  // namespace

MediaMigrationResult runMediaMigration(DataGateway& gateway, const DatabaseLocation& location,
                                       const std::function<void()>& listPrintTemplates) {
    return Run(gateway, location).run(listPrintTemplates);
}

std::optional<MediaMigrationResult> runMediaMigrationOnce(const std::shared_ptr<DataGateway>& gateway,
                                                          const DatabaseLocation& location,
                                                          const std::function<void()>& listPrintTemplates) {
    if (!gateway) return std::nullopt;
    {
        StartedRuns& runs = startedRuns();
        std::lock_guard lock(runs.mutex);
        std::erase_if(runs.gateways, [](const std::weak_ptr<DataGateway>& w) { return w.expired(); });
        // Neither side ordering before the other means both share one control block. Ownership is
        // compared without locking the weak pointer.
        for (const auto& w : runs.gateways)
            if (!w.owner_before(gateway) && !gateway.owner_before(w)) return std::nullopt;
        // Listed before the run starts, so a second call returns none while the first is still
        // working, and also after a first run that threw.
        runs.gateways.push_back(gateway);
    }
    // The mutex is already released, so a long run does not hold up calls for other gateways.
    return runMediaMigration(*gateway, location, listPrintTemplates);
}

}  // namespace tesvar
