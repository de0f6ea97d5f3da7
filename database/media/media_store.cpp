/*
 * Keeps media files as Base64 rows in media_files and serves them as local files from a cache
 * folder. Saving replaces the row and drops the remembered path; a later lookup finds or writes a
 * cache file named by the digest of its content and remembers where it is. Resolving a reference
 * tries the store first, then the old picture folders, and copies what it finds there into the
 * store. Two process-wide tables, each behind its own mutex, hold the remembered paths for the
 * current gateway and the recent failed logo lookups. Most lookups turn a failure into none, while
 * saving and importing throw.
 */
#include "database/media/media_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "core/media/image_shrink.h"
#include "core/media/media_types.h"
#include "core/secrets/crypto.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

// Stored name → local cache path; "" means known to be missing. Belongs to one gateway.
struct PathCache {
    std::mutex mutex;
    // Only compared, never followed, so it may outlive the gateway it points to.
    const DataGateway* gateway = nullptr;
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> paths;
};

PathCache& pathCache() {
    static PathCache cache;
    return cache;
}

// Logo lookups in app_meta that found nothing, by key.
struct LogoRecheck {
    std::mutex mutex;
    // Holds the time of the last miss; loadPrintLogoPath does not ask the database again for ten
    // minutes after it.
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> misses;
};

LogoRecheck& logoRecheck() {
    static LogoRecheck table;
    return table;
}

void remember(std::string_view name, const std::string& path) {
    PathCache& c = pathCache();
    std::lock_guard lock(c.mutex);
    c.paths[std::string(name)] = path;
}

// Removing the entry means "not looked up yet", unlike an empty path, which would make
// cachedMediaPath answer none without a query.
void forget(std::string_view name) {
    PathCache& c = pathCache();
    std::lock_guard lock(c.mutex);
    const auto it = c.paths.find(name);
    if (it != c.paths.end()) c.paths.erase(it);
}

// None means the name has not been looked up, an empty string that it is known to be missing;
// callers must tell the two apart.
std::optional<std::string> remembered(std::string_view name) {
    PathCache& c = pathCache();
    std::lock_guard lock(c.mutex);
    const auto it = c.paths.find(name);
    if (it == c.paths.end()) return std::nullopt;
    return it->second;
}

// None when the file cannot be read. An empty optional equals no string, so callers can compare
// the result with a digest directly.
std::optional<std::string> fileDigest(const fs::path& file) {
    const auto bytes = readFileBytes(file, kMaxMediaBytes + 1);
    if (!bytes) return std::nullopt;
    return crypto::sha256Hex(bytes->data(), bytes->size());
}

// Writes the content to a unique temporary ".part" file in the cache folder, checks it and renames it to
// the final name, so two writers never share a temporary file and a torn write never gets the final name.
bool writeCacheFile(const fs::path& finalPath, const std::vector<std::uint8_t>& content, const std::string& digest) {
    std::string pattern = finalPath.string() + ".XXXXXX.part";
    // The 5 is the length of ".part", which follows the six characters mkstemps replaces in the
    // pattern. The temporary file lies beside the final one, so the rename stays within one file
    // system.
    const int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    // write may take only part of the data: if it takes 60 of 100 bytes, the next call starts at
    // offset 60 with 40 left. An interrupted call is repeated, while any other error or a zero
    // count ends the loop as a failure.
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // No fsync: a cache file is checked against its digest whenever it is served, so one torn by a crash is
    // simply written again, and a list of fifty logos does not wait on fifty disk flushes.
    ::close(fd);
    // The file is read back before the rename, so content that does not match its digest never
    // gets the final name. After any failure the temporary file is removed.
    ok = ok && fileDigest(pattern) == digest && ::rename(pattern.c_str(), finalPath.c_str()) == 0;
    if (!ok) ::unlink(pattern.c_str());
    return ok;
}

// Both paths are resolved through links first, so a link inside the folder that leads elsewhere
// counts as outside. For folder /db/pics, /db/pics/a.png gives "a.png" and passes, /db/x.png gives
// "../x.png" and fails, and the folder itself gives "." and fails. A path that does not exist
// fails too.
bool isInsideFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path f = fs::canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::canonical(folder, ec);
    if (ec) return false;
    const auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool isAcceptableLegacyFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    const std::string ext = lowerExtension(file.filename().string());
    if (!isKnownMediaExtension(ext)) return false;
    // The whole content is read, not just its start, so the cheaper type and extension tests come
    // first.
    const auto head = readFileBytes(file, kMaxMediaBytes);
    return head && !head->empty() && contentMatchesExtension(*head, ext);
}

}  // namespace

// Capital letters are refused. cachedMediaPath relies on this test before it builds a file name
// from the digest column, so other text in that column never becomes part of a path.
bool isSha256Hex(std::string_view t) noexcept {
    if (t.size() != 64) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Remembered paths hold for one database only, since the same name may mean another picture in the
// next one. Calling it again with the same gateway keeps them.
void resetMediaCacheOnDatabaseChange(const DataGateway* gateway) {
    PathCache& c = pathCache();
    std::lock_guard lock(c.mutex);
    if (c.gateway != gateway) {
        c.paths.clear();
        c.gateway = gateway;
    }
}

void deleteMediaFile(MediaStore& store, std::string_view name) {
    store.gateway().execute("DELETE FROM media_files WHERE name = ?", {std::string(name)});
    // Forgotten after the delete: done earlier, a lookup in between could find the row and
    // remember it again. The cache file itself stays on disk.
    forget(name);
}

// The checks come before any database work, so refused content leaves an existing row untouched.
// An existing row of the same name is replaced. The size and digest columns describe the raw
// bytes, not their Base64 text.
std::string saveMediaBytes(MediaStore& store, std::string_view name, const std::vector<std::uint8_t>& content) {
    if (content.empty()) throw MediaFileException("الملف فارغ");
    if (content.size() > kMaxMediaBytes) throw MediaFileException("الملف أكبر من 10 م.ب");
    requireSafeStoredName(name);
    resetMediaCacheOnDatabaseChange(&store.gateway());
    const std::string sha = crypto::sha256Hex(content.data(), content.size());
    store.gateway().batch({
        SqlStatement("DELETE FROM media_files WHERE name = ?", {std::string(name)}),
        SqlStatement("INSERT INTO media_files (name, mime, size, sha, data, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                     {std::string(name), mimeTypeForFile(name), static_cast<std::int64_t>(content.size()), sha,
                      encodeBase64(content), nowIsoText()}),
    });
    // The old entry may point to the former content or mark the name as missing, and either would
    // hide the new row.
    forget(name);
    return std::string(name);
}

// A missing row, a null column, text that does not decode and a failed query all give none.
std::optional<std::vector<std::uint8_t>> readMediaBytes(MediaStore& store, std::string_view name) {
    try {
        const auto data = queryScalar(store.gateway(), "SELECT data FROM media_files WHERE name = ?", {std::string(name)});
        if (!data || data->isNull()) return std::nullopt;
        return decodeBase64(data->toText());
    } catch (...) {
        return std::nullopt;
    }
}

// Goes from cheap to costly: the remembered path, then a cache file matching the stored digest,
// and only then the full content from the database.
std::optional<fs::path> cachedMediaPath(MediaStore& store, std::string_view name) {
    try {
        resetMediaCacheOnDatabaseChange(&store.gateway());
        if (const auto known = remembered(name)) {
            if (known->empty()) return std::nullopt;
            std::error_code ec;
            // The cache file may have been deleted since it was remembered; the lookup then
            // carries on with the database.
            if (fs::is_regular_file(*known, ec)) return fs::path(*known);
        }
        const Rows rows = store.gateway().query("SELECT sha FROM media_files WHERE name = ?", {std::string(name)});
        if (rows.empty()) {
            remember(name, "");
            return std::nullopt;
        }
        const std::string storedSha = rows[0]["sha"].toText();
        const std::string ext = [&] {
            const std::string e = lowerExtension(name);
            // An unknown extension is dropped, and the cache file is named by the digest alone.
            return isKnownMediaExtension(e) ? e : std::string();
        }();
        const fs::path folder = mediaCacheFolder();
        if (isSha256Hex(storedSha)) {
            const fs::path candidate = folder / (storedSha + ext);
            // A match here avoids fetching and decoding the data column. The file's content is
            // hashed, so a damaged cache file does not match.
            if (fileDigest(candidate) == storedSha) {
                remember(name, candidate.string());
                return candidate;
            }
        }
        const auto content = readMediaBytes(store, name);
        if (!content) {
            remember(name, "");
            return std::nullopt;
        }
        // The file is named by the digest of what it really holds, so a row whose data and digest disagree
        // is written once and then served, not rewritten at every display.
        const std::string digest = crypto::sha256Hex(content->data(), content->size());
        const fs::path target = folder / (digest + ext);
        // A target that already holds the right bytes is kept. A failed write is not remembered,
        // so the next call tries again.
        if (fileDigest(target) != digest && !writeCacheFile(target, *content, digest)) return std::nullopt;
        remember(name, target.string());
        return target;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fs::path> findLegacyMediaFile(const DatabaseLocation& location, std::string_view reference) {
    try {
        if (reference.empty()) return std::nullopt;
        const auto [pictures, archived] = legacyImageFolders(location);
        const fs::path ref{std::string(reference)};
        if (ref.is_absolute()) {
            // An absolute path is accepted only inside the two old folders, and this is settled
            // before the file is read.
            if (!isInsideFolder(ref, pictures) && !isInsideFolder(ref, archived)) return std::nullopt;
            if (!isAcceptableLegacyFile(ref)) return std::nullopt;
            return ref;
        }
        if (!isSafeStoredName(reference)) return std::nullopt;  // "../x", "a/b": never joined to a folder
        for (const fs::path& folder : {pictures, archived}) {
            const fs::path candidate = folder / ref;
            if (isAcceptableLegacyFile(candidate)) return candidate;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Without a gateway only the old folders are searched. With one, a file found there is saved under
// its base name, so later lookups find it in the store.
std::optional<fs::path> resolveMediaPath(DataGateway* gateway, const DatabaseLocation& location, std::string_view reference) {
    if (reference.empty()) return std::nullopt;
    if (!gateway) return findLegacyMediaFile(location, reference);
    try {
        MediaStore store(*gateway);
        const std::string stored = baseName(reference);
        if (isSafeStoredName(stored)) {
            if (auto path = cachedMediaPath(store, stored)) return path;
        }
        const auto old = findLegacyMediaFile(location, reference);
        if (!old) return std::nullopt;
        if (isSafeStoredName(stored)) {
            const auto bytes = readFileBytes(*old, kMaxMediaBytes);
            if (bytes && !bytes->empty()) {
                saveMediaBytes(store, stored, *bytes);
                // The first lookup may have marked this name as missing. saveMediaBytes clears
                // that mark, which is why asking again can succeed.
                if (auto path = cachedMediaPath(store, stored)) return path;
            }
        }
        return old;
    } catch (...) {
        // A database error must not hide a picture that still lies in an old folder, so that
        // search is repeated without the store.
        return findLegacyMediaFile(location, reference);
    }
}

std::string mediaFileImport(MediaStore& store, const fs::path& picked, int largestSide, std::string_view prefix) {
    // The limit for reading, 64 MiB, is above the store's own because shrinking comes next: a 30
    // MiB photo is accepted if its shrunk form fits. saveMediaBytes checks the final size.
    const auto bytes = readFileBytes(picked, 64u * 1024 * 1024);
    if (!bytes) {
        std::error_code ec;
        if (fs::is_regular_file(picked, ec) && fs::file_size(picked, ec) > kMaxMediaBytes)
            throw MediaFileException("الملف أكبر من 10 م.ب");
        throw std::runtime_error("تعذّرت قراءة الملف: " + picked.string());
    }
    StoredFileBytes stored = shrinkImageForStore(*bytes, lowerExtension(picked.filename().string()), largestSide);
    // The extension comes from the shrunk result, which may differ from that of the picked file.
    const std::string name = uniqueAttachmentName(stored.extension, prefix);
    return saveMediaBytes(store, name, stored.bytes);
}

std::string storeImageFile(DataGateway* gateway, const fs::path& picked, int largestSide, std::string_view prefix) {
    // Storing needs a database, so a null gateway throws here instead of giving none as the
    // lookups do.
    if (!gateway) throw DbException(kNoDatabaseMessage);
    MediaStore store(*gateway);
    return mediaFileImport(store, picked, largestSide, prefix);
}

// Tries the usual lookup first, then a Base64 copy in app_meta, which is saved to the store so
// that the next call finds it there.
std::optional<fs::path> loadPrintLogoPath(DataGateway* gateway, const DatabaseLocation& location, bool showLogo,
                                          std::string_view companyLogo) {
    try {
        if (!showLogo || companyLogo.empty()) return std::nullopt;
        if (auto path = resolveMediaPath(gateway, location, companyLogo)) return path;
        if (!gateway) return std::nullopt;
        const std::string name = baseName(companyLogo);
        if (!isSafeStoredName(name)) return std::nullopt;
        const std::string key = "company.logo:" + name;
        LogoRecheck& table = logoRecheck();
        // A steady clock, so changing the system time neither lengthens nor shortens the wait.
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(table.mutex);
            const auto it = table.misses.find(key);
            // After a miss at minute 0, a call at minute 5 returns none without a query and one at
            // minute 10 asks again. The lock covers only the table, not the query that follows.
            if (it != table.misses.end() && now - it->second < std::chrono::minutes(10)) return std::nullopt;
        }
        const auto value = queryScalar(*gateway, "SELECT v FROM app_meta WHERE k = ?", {key});
        // Only a lookup that found nothing is recorded; a query that throws leaves no miss behind,
        // so the next call asks again.
        if (!value) {
            std::lock_guard lock(table.mutex);
            table.misses[key] = now;
            return std::nullopt;
        }
        {
            std::lock_guard lock(table.mutex);
            table.misses.erase(key);
        }
        const auto bytes = decodeBase64(value->toText());
        if (!bytes) return std::nullopt;
        MediaStore store(*gateway);
        saveMediaBytes(store, name, *bytes);
        return cachedMediaPath(store, name);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tesvar
