#pragma once
// What the backups need of Google: an access token for the linked account and the few Drive operations of
// the backup folder. Both are interfaces here; the HTTP clients come with the Drive link, and tests use an
// in-process fake.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesvar {

// A failed Drive request: the message for the user and the HTTP status (none when no answer came).
class DriveRequestException : public std::runtime_error {
public:
    DriveRequestException(const std::string& message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message), status_(status) {}
    std::optional<int> status() const noexcept { return status_; }

private:
    std::optional<int> status_;
};

// The Google account link is missing or no longer works.
class CloudLinkException : public std::runtime_error {
public:
    explicit CloudLinkException(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kDriveUnreachableText = "تعذّر الوصول إلى Google Drive — تحقّق من الاتصال بالإنترنت";

// One file as Drive lists it.
struct DriveFile {
    std::string id;
    std::string name;
    std::int64_t size = 0;
    // Local time; the start of the epoch when Drive gave none.
    std::chrono::system_clock::time_point createdTime{};
    std::map<std::string, std::string> appProperties;
};

class GoogleAuthClient {
public:
    virtual ~GoogleAuthClient() = default;
    // A valid access token of the linked account; `force` renews it first. Fails with CloudLinkException
    // or DriveRequestException.
    virtual std::string accessToken(bool force) = 0;
    // The consent flow that links the account and keeps its refresh token; a client that cannot link
    // fails as unreachable.
    virtual void authorize() { throw DriveRequestException(kDriveUnreachableText); }
    // Forgets the link on this computer and asks Google to revoke it; never fails.
    virtual void revoke() {}
};

class DriveClient {
public:
    virtual ~DriveClient() = default;
    // Every file of the folder that is not in the trash, newest created first.
    virtual std::vector<DriveFile> listFolder(const std::string& folderId) = 0;
    // The id of a folder of that name at the top of the Drive, created when there is none.
    virtual std::string findOrCreateFolder(const std::string& name) = 0;
    // Uploads the file's bytes under `fileName` into the folder; the new file as Drive describes it. The
    // bytes are read from a file so that no whole backup has to be held in memory.
    virtual DriveFile upload(const std::string& folderId, const std::string& fileName,
                             const std::filesystem::path& content,
                             const std::map<std::string, std::string>& appProperties) = 0;
    // Writes the file's content into `destination` (created new); more than `maxBytes` fails.
    virtual void download(const std::string& fileId, const std::filesystem::path& destination,
                          std::uint64_t maxBytes) = 0;
    virtual void deleteFile(const std::string& fileId) = 0;
    // The linked account's e-mail address, empty when Drive gives none.
    virtual std::string accountEmail() = 0;
};

}  // namespace tesvar
