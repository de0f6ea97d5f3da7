#pragma once
// The Google Drive v3 client the backups use, over the project's HTTP client: every request carries the
// linked account's access token, a 401 renews it once, and failures become the user's messages.
//
// Uploads and downloads are streamed: the packed backup is read from its file as it is sent, and a download
// is written into the work file as it arrives, capped at the size Drive listed. The resumable upload's
// address must be https on the configured Drive host; any other address gets no token.

#include <memory>
#include <string>
#include <string_view>

#include "company/backup/drive_client.h"
#include "company/drive/google_auth.h"

namespace tesvar {

class HttpClient;

namespace drive_texts {
inline constexpr const char* kSessionExpired = "انتهت صلاحية ربط Google Drive — أعد ربط الحساب";
inline constexpr const char* kQuotaFull = "مساحة Google Drive ممتلئة";
inline constexpr const char* kRefusedPrefix = "رفض Google Drive الطلب (";
inline constexpr const char* kNoUploadAddress = "لم يُرجع Google Drive عنوان الرفع";
inline constexpr const char* kDownloadTooLarge = "ملف النسخة ناقص أو تالف";
}  // namespace drive_texts

// Backslashes doubled, then a backslash before every apostrophe.
std::string escapeDriveQueryText(std::string_view text);
// The message of a failed answer.
std::string driveErrorText(int status, const std::string& body);
// A Drive file from its JSON text (the fields the backups use).
DriveFile driveFileFromJson(const std::string& json);

class HttpDriveClient : public DriveClient {
public:
    HttpDriveClient(std::shared_ptr<GoogleAuthClient> auth, std::shared_ptr<HttpClient> http, std::string apiRoot);

    std::vector<DriveFile> listFolder(const std::string& folderId) override;
    std::string findOrCreateFolder(const std::string& name) override;
    DriveFile upload(const std::string& folderId, const std::string& fileName, const std::filesystem::path& content,
                     const std::map<std::string, std::string>& appProperties) override;
    void download(const std::string& fileId, const std::filesystem::path& destination, std::uint64_t maxBytes) override;
    void deleteFile(const std::string& fileId) override;
    std::string accountEmail() override;

    // True when the address is the configured Drive origin (https, or this machine's loopback in tests).
    bool isTrustedUploadAddress(const std::string& url) const;

private:
    struct Answer;
    Answer send(const std::string& method, const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                const std::string& body, std::chrono::milliseconds limit, const std::filesystem::path& bodyFile = {},
                const std::filesystem::path& responseFile = {}, std::uint64_t cap = 0);

    std::shared_ptr<GoogleAuthClient> auth_;
    std::shared_ptr<HttpClient> http_;
    std::string apiRoot_;
};

}  // namespace tesvar
