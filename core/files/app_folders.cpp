/*
 * Works out from the environment and the open database profile where the application's files live,
 * and makes and checks the names stored there. appSupportFolder reads the environment on each call
 * and is the root under which ensureAppFolder creates folders. The private work folder is instead
 * remembered, under a mutex and with the id of the process that made it, for privateTempFolder and
 * the exit handler to share.
 */
#include "core/files/app_folders.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/format/utf8.h"
#include "core/secrets/crypto.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path homeFolder() {
    const std::string home = env("HOME");
    return home.empty() ? fs::path("/tmp") : fs::path(home);
}

}  // namespace

fs::path appSupportFolder() {
    const std::string override = env("TESVAR_HOME");
    if (!override.empty()) return fs::path(override);
    const std::string xdg = env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the home folder used instead, whereas TESVAR_HOME
    // above is taken as it stands.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Tesvar";
    return homeFolder() / ".local" / "share" / "Tesvar";
}

fs::path ensureAppFolder(std::string_view name) {
    // Pass a relative name: joining an absolute one would replace the application folder instead
    // of extending it.
    const fs::path folder = appSupportFolder() / std::string(name);
    createFolders(folder, 0700);
    return folder;
}

fs::path mediaCacheFolder() { return ensureAppFolder("media"); }
fs::path archiveFolder() { return ensureAppFolder("archive"); }

fs::path appDocumentsFolder() {
    const std::string docs = env("XDG_DOCUMENTS_DIR");
    const fs::path base = !docs.empty() && fs::path(docs).is_absolute() ? fs::path(docs) : homeFolder() / "Documents";
    return base / "Tesvar";
}

namespace {

std::mutex privateTempMutex;
fs::path privateTemp;      // guarded by privateTempMutex
pid_t privateTempOwner = 0;  // the process that made it

// At exit the process removes the folder it made, with whatever was left in it. A forked child that exits
// inherits the handler but not the folder: it leaves it to its parent.
void removePrivateTempFolder() {
    std::lock_guard lock(privateTempMutex);
    if (privateTemp.empty() || privateTempOwner != ::getpid()) return;
    // Removal errors go into `ec` and are dropped, because an exception leaving an exit handler
    // would terminate the process.
    std::error_code ec;
    fs::remove_all(privateTemp, ec);
    privateTemp.clear();
}

}  // namespace

fs::path privateTempFolder() {
    // The local static registers the handler once, even with concurrent first callers. Registered
    // after privateTemp is constructed, the handler runs before that path is destroyed.
    static const bool registered = [] { return std::atexit(removePrivateTempFolder) == 0; }();
    (void)registered;
    std::lock_guard lock(privateTempMutex);
    std::error_code ec;
    // The remembered folder serves only the process that made it and only while it still exists; a
    // forked child, or a process whose folder was deleted, goes on to make a new one.
    if (!privateTemp.empty() && privateTempOwner == ::getpid() && fs::is_directory(privateTemp, ec)) return privateTemp;
    const std::string base = env("TMPDIR");
    std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/tesvar-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    privateTemp = pattern;  // mkdtemp makes it 0700
    privateTempOwner = ::getpid();
    return privateTemp;
}

fs::path itemPicturesFolder(const DatabaseLocation& location) {
    if (location.remote || location.databasePath.empty()) return appDocumentsFolder() / "item_images";
    return fs::path(location.databasePath).parent_path() / "item_images";
}

fs::path archivedItemPicturesFolder(const fs::path& itemPictures) {
    // Different spellings of one folder must give one digest: "/a/./b/" and "/a/b" both end as
    // "/a/b". Symbolic links are not resolved, so a path through a link gets its own digest.
    std::string normalized = fs::absolute(itemPictures).lexically_normal().string();
    while (normalized.size() > 1 && normalized.back() == '/') normalized.pop_back();
    const std::string digest = crypto::sha256Hex(normalized);
    return archiveFolder() / ("item_images-" + digest.substr(0, 12));
}

std::pair<fs::path, fs::path> legacyImageFolders(const DatabaseLocation& location) {
    const fs::path pictures = itemPicturesFolder(location);
    return {pictures, archivedItemPicturesFolder(pictures)};
}

bool isSafeStoredName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, and the
        // control-character test would refuse Arabic names.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

void requireSafeStoredName(std::string_view name) {
    if (!isSafeStoredName(name)) throw ValidationError("اسم الملف غير صالح: «" + std::string(name) + "»");
}

std::string lowerExtension(std::string_view fileName) {
    const std::string base = baseName(fileName);
    const auto dot = base.rfind('.');
    // "scan.tar.GZ" gives ".gz", while a name whose only point comes first, such as ".profile",
    // has no extension.
    if (dot == std::string::npos || dot == 0) return {};
    return utf8::asciiLower(std::string_view(base).substr(dot));
}

std::string baseName(std::string_view reference) {
    const auto slash = reference.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? reference : reference.substr(slash + 1));
}

std::string uniqueAttachmentName(std::string_view extension, std::string_view prefix) {
    static const char* kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::string name(prefix);
    name += std::to_string(ms);
    name += '-';
    // The random part separates names made within the same millisecond; nothing here checks
    // whether the name is already taken.
    for (int i = 0; i < 6; ++i) name.push_back(kBase36[crypto::randomBelow(36)]);
    std::string ext = utf8::asciiLower(extension);
    if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
    name += ext;
    // The prefix and extension come from the caller, so the finished name is checked as a whole,
    // its length included.
    requireSafeStoredName(name);
    return name;
}

}  // namespace tesvar
