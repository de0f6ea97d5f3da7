/*
 * Connects the backup service to Google: it registers how the clients are built, links or unlinks
 * the account, and saves the OAuth client. The gdrive preferences and the secret store are the
 * shared state, and the connector must be installed before a service can get its clients from it.
 */
#include "core/format/utf8.h"
#include "company/drive/drive_link.h"

#include "company/backup/backup_service.h"
#include "company/drive/drive_http_client.h"
#include "core/files/preferences.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace {

std::string driveLinkTrimText(std::string_view s) { return std::string(utf8::trim(s)); }


}  // namespace

void installGoogleDriveConnector(std::shared_ptr<HttpClient> http, HttpGoogleAuthClient::BrowserOpener openInBrowser) {
    if (!http) http = std::make_shared<CurlHttpClient>();
    if (!openInBrowser) openInBrowser = desktopBrowserOpener();
    // The HTTP client and opener are captured once and reused, while the endpoints are read on
    // each call, so a changed preference applies to the next connection. Drive requests use the
    // same auth object that the service authorizes.
    setDriveConnector([http, openInBrowser](const OAuthClientConfig& client) {
        const GoogleEndpoints endpoints = googleEndpointsFrom(devicePreferences());
        auto auth = std::make_shared<HttpGoogleAuthClient>(client, deviceSecretStore(), http, endpoints, openInBrowser);
        auto drive = std::make_shared<HttpDriveClient>(auth, http, endpoints.apiRoot);
        return std::pair<std::shared_ptr<GoogleAuthClient>, std::shared_ptr<DriveClient>>(auth, drive);
    });
}

std::string linkGoogleAccount(BackupService& service) {
    // Consent comes first because the e-mail and folder requests below need a token. A throw here
    // leaves the preferences untouched.
    service.auth().authorize();
    std::string email = service.drive().accountEmail();
    if (email.empty()) email = "?";
    BackupPreferences& prefs = service.preferences();
    prefs.setText("gdrive.email", email);
    std::string folder = prefs.text("gdrive.folder").value_or("");
    if (folder.empty()) folder = kDefaultDriveFolder;
    prefs.setText("gdrive.folder_id", service.drive().findOrCreateFolder(folder));
    service.notifyListeners();
    return email;
}

void unlinkGoogleAccount(BackupService& service) {
    // Revoking comes first, so if it throws, the stored account details remain.
    service.auth().revoke();
    service.preferences().remove("gdrive.email");
    service.preferences().remove("gdrive.folder_id");
    service.notifyListeners();
}

void saveOAuthClient(std::string_view clientId, std::optional<std::string_view> clientSecret) {
    devicePreferences().setText("gdrive.client_id", driveLinkTrimText(clientId));
    // No value leaves the stored secret as it is; a blank one deletes it.
    if (clientSecret) {
        const std::string secret = driveLinkTrimText(*clientSecret);
        if (secret.empty()) deviceSecretStore().deleteSecret("gdrive.client_secret");
        else deviceSecretStore().writeSecret("gdrive.client_secret", secret);
    }
    forgetBackupService();
}

}  // namespace tesvar
