#pragma once
// The folders the application keeps its own files in, and the names of files put into the media store.
//
// Application folder: $TESVAR_HOME when set, else $XDG_DATA_HOME/Tesvar, else ~/.local/share/Tesvar; it
// holds "media", "archive", "secrets" and preferences.json. Documents: "Tesvar" under $XDG_DOCUMENTS_DIR or
// ~/Documents. Work files: a private folder made once per process under $TMPDIR (mode 0700).

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tesvar {

// What the folder rules need to know of the open database profile.
struct DatabaseLocation {
    std::string databasePath;  // the company file; empty for a remote profile or when none is open
    bool remote = false;
    bool sharedFolder = false;
};

std::filesystem::path appSupportFolder();
// The named folder under the application folder, created with any missing parents (mode 0700); the
// operating system's error (std::system_error) when it cannot be.
std::filesystem::path ensureAppFolder(std::string_view name);
std::filesystem::path mediaCacheFolder();
std::filesystem::path archiveFolder();
// "Tesvar" under the user's documents folder; not created here.
std::filesystem::path appDocumentsFolder();
// The private work folder of this process (tesvar-XXXXXX in the temporary folder, 0700), made on first use
// and removed with its contents when the process exits normally.
std::filesystem::path privateTempFolder();

// "item_images" beside the profile's database file, or under appDocumentsFolder for a profile without a
// file (remote, or none open).
std::filesystem::path itemPicturesFolder(const DatabaseLocation& location);
// "item_images-" + 12 hexadecimal digits of the SHA-256 of the normalised folder path, under the archive.
std::filesystem::path archivedItemPicturesFolder(const std::filesystem::path& itemPictures);
// The item pictures folder and its archived folder, in this order.
std::pair<std::filesystem::path, std::filesystem::path> legacyImageFolders(const DatabaseLocation& location);

// prefix + milliseconds since 1970 + "-" + six random base-36 characters + the extension in lower case
// ("rad_1710000000000-k3x9qz.jpg"). Throws ValidationError when the result would not be a safe stored name.
std::string uniqueAttachmentName(std::string_view extension, std::string_view prefix = {});

// A stored name is one plain file name: not empty, not "." or "..", no "/", "\\", control characters or NUL,
// at most 255 bytes.
bool isSafeStoredName(std::string_view name) noexcept;
// Throws ValidationError "اسم الملف غير صالح: «name»" for a name that is not safe.
void requireSafeStoredName(std::string_view name);

// The lower-cased extension of a file name with its point (".jpg"), or "".
std::string lowerExtension(std::string_view fileName);
// The last path component of a reference, splitting at "/" and "\\".
std::string baseName(std::string_view reference);

}  // namespace tesvar
