/*
 * Finds unregistered database files in folders, builds local profiles for files found or added by
 * hand, and composes the paths of new files. The scan gathers the folders and the registered paths
 * first, then lists folder after folder and sorts what it found by title. Apart from the removal,
 * which goes to the given store, nothing here writes: a returned profile is not yet a list entry,
 * and a returned path is not yet a file.
 */
#include "company/profiles/company_files.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "company/profiles/profile_store.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

// The cast matters: std::tolower is undefined for negative values, and the bytes of an Arabic name
// in UTF-8 are negative where char is signed.
std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Shared files count as well. Ruling out the empty path keeps it from the set of known paths and
// from the folder lookup.
bool isFileProfile(const DatabaseProfile& p) { return p.mode != DbMode::remote && !p.path.empty(); }

}  // namespace

DatabaseProfile discoveredCompanyFile(const fs::path& file) {
    DatabaseProfile p;
    p.mode = DbMode::local;
    p.path = file.string();
    const std::string name = file.filename().string();
    // "Main 2024.db" gives the title "Main 2024" and so the year 2024; a name under three
    // characters gives an empty title and the year 0.
    p.title = name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string();
    p.year = yearInText(p.title);
    p.offlineFirst = true;
    return p;
}

std::string profileFolder(const DatabaseProfile& profile) {
    if (!isFileProfile(profile)) return {};
    return fs::path(profile.path).parent_path().string();
}

std::vector<DatabaseProfile> scanFolderForDatabases(const std::vector<std::string>& folders,
                                                    const std::vector<DatabaseProfile>& registered) {
    std::vector<std::string> search;
    // The set answers whether a folder was met before; the vector keeps the order, given folders
    // first and then those of the registered profiles.
    std::set<std::string> seen;
    auto addFolder = [&](const std::string& folder) {
        if (!folder.empty() && seen.insert(folder).second) search.push_back(folder);
    };
    for (const auto& f : folders) addFolder(f);
    std::set<std::string> known;
    for (const auto& p : registered) {
        if (!isFileProfile(p)) continue;
        addFolder(profileFolder(p));
        known.insert(p.path);
    }

    std::vector<DatabaseProfile> found;
    for (const std::string& folder : search) {
        const fs::path where(folder);
        if (!fs::exists(where)) continue;  // an error of the system while testing it reaches the caller
        std::error_code error;
        fs::directory_iterator it(where, error), end;
        if (error) continue;
        std::vector<DatabaseProfile> inFolder;
        // A failed increment can leave the iterator equal to end, so the loop may finish as if the
        // listing were complete; the test of the error after the loop tells the two apart.
        for (; it != end; it.increment(error)) {
            if (error) break;
            std::error_code statError;
            if (!it->is_regular_file(statError)) continue;  // follows links
            // The path as the registry spells it: the folder as given, then the file's name.
            const fs::path file = where / it->path().filename();
            const std::string path = file.string();
            if (!endsWith(lowerAscii(path), ".db") || known.count(path)) continue;
            const std::string name = file.filename().string();
            // The path just passed the ".db" test, so the name has at least three characters and
            // the subtraction cannot wrap. "Main-mirror.db" is cut to "Main-mirror" and skipped.
            if (endsWith(name.substr(0, name.size() - 3), "-mirror")) continue;
            inFolder.push_back(discoveredCompanyFile(file));
        }
        if (error) continue;  // a listing that failed halfway is skipped whole
        for (auto& p : inFolder) {
            // The insertion also marks the path as known, so a later folder that yields the same
            // path adds no second entry.
            if (known.insert(p.path).second) found.push_back(std::move(p));
        }
    }
    // Stable, so files with equal titles stay in the order in which their folders were searched.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return found;
}

DatabaseProfile addedCompanyFile(const std::string& title, const std::string& yearText, const std::string& path,
                                 std::int64_t currentYear) {
    DatabaseProfile p;
    p.mode = DbMode::local;
    p.title = title;
    p.path = path;
    p.year = parseIntOrNull(yearText).value_or(currentYear);
    p.offlineFirst = true;
    return p;
}

void removeCompanyFile(ProfileStore& store, const DatabaseProfile& profile) { store.removeDatabaseProfile(profile); }

std::string yearFilePath(const std::string& folder, const std::string& companyName, std::int64_t year) {
    const std::string name = companyName.empty() ? std::string("منشأتي") : companyName;
    return (fs::path(folder) / (safeFileName(name) + " " + std::to_string(year) + ".db")).string();
}

std::string uniqueDatabasePath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
    // A caller's test replaces the disk lookup. The default uses the overload that does not throw,
    // so a path it cannot examine counts as free.
    const auto taken = exists ? exists : [](const std::string& p) {
        std::error_code error;
        return fs::exists(p, error);
    };
    const std::string base = safeFileName(name);
    const fs::path dir(folder);
    std::string path = (dir / (base + ".db")).string();
    if (!taken(path)) return path;
    // With a base of "Main", and "Main.db" and "Main-2.db" taken, the result is "Main-3.db".
    for (int n = 2; n <= 500; ++n) {
        path = (dir / (base + "-" + std::to_string(n) + ".db")).string();
        if (!taken(path)) return path;
    }
    return path;
}

}  // namespace tesvar
