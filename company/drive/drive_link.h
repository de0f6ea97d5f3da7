#pragma once
// Linking this computer's Google account to the backups, and the OAuth client it links with.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "company/drive/google_auth.h"

namespace tesvar {

class BackupService;
class HttpClient;

// Makes the backup service build its Google clients over the real HTTP client, the endpoints in the device
// preferences and the browser opener.
void installGoogleDriveConnector(std::shared_ptr<HttpClient> http = {},
                                 HttpGoogleAuthClient::BrowserOpener openInBrowser = {});

// The consent flow, then the account's e-mail (gdrive.email, "?" when Google gives none) and the backup
// folder (gdrive.folder_id); the listeners are told. Returns the e-mail.
std::string linkGoogleAccount(BackupService& service);
// Revokes the link and forgets the account here (gdrive.email, gdrive.folder_id); everything else stays.
void unlinkGoogleAccount(BackupService& service);
// Saves the trimmed client id; a secret when given: its trimmed value stored, or deleted when blank. Then
// the process-wide service is forgotten so the next use links with the new client.
void saveOAuthClient(std::string_view clientId, std::optional<std::string_view> clientSecret);

}  // namespace tesvar
