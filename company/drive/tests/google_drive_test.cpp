// The Google account link and the Drive client against the fake Google on 127.0.0.1, and a Drive backup
// and its restore end to end through them.

#include <gtest/gtest.h>

#include <fstream>

#include "company/backup/backup_service.h"
#include "company/backup/snapshot.h"
#include "company/drive/drive_http_client.h"
#include "company/drive/drive_link.h"
#include "company/restore/tests/restore_fixture.h"
#include "company/testing/fake_google.h"
#include "core/files/preferences.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace link_texts;
using testing::FakeGoogle;
using Answer = FakeGoogle::Answer;

// The names in the order they were sent, repeats included: "/x?a=1&b=2" gives a, b. With no "?" in
// the text, npos + 1 wraps to 0 and the whole text is read as the query.
std::vector<std::string> parameterNames(const std::string& url) {
    std::vector<std::string> names;
    std::string query = url.substr(url.find('?') + 1);
    std::size_t at = 0;
    while (at < query.size()) {
        const auto amp = query.find('&', at);
        const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        names.push_back(pair.substr(0, pair.find('=')));
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return names;
}

// A file that cannot be opened gives an empty string, not a failure.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct GoogleLink : ::testing::Test {
    testing::TestHome home;
    FakeGoogle google;
    MemorySecretStore secrets;
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    // The client's clock reads this member at each call, so a test moves time by adding to it and
    // never has to sleep.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1'750'000'000);

    // The spaces around the client id are there on purpose: the consent test expects the trimmed
    // id in the address. The clock captures this fixture, so the client must not be used after it.
    std::shared_ptr<HttpGoogleAuthClient> auth(Answer answer, std::string secret = "client-secret-771") {
        auto a = std::make_shared<HttpGoogleAuthClient>(OAuthClientConfig{"  my-client.apps  ", secret}, secrets, http,
                                                        google.endpoints(), google.browser(answer), [this] { return now; });
        // Keeps the cases that end in a timeout short, where the default would hold each of them
        // for five minutes.
        a->setApprovalLimit(std::chrono::milliseconds(300));
        return a;
    }
    // Turns a step into text, so success and failure can stand in one table: the exception's
    // message, or "no failure".
    std::string failureOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }
};

// Follows one approved consent from the address through the token form to the stored secret.
// Stderr is captured around authorize() alone, so the log searched at the end is that of the flow
// itself.
TEST_F(GoogleLink, ConsentUsesPkceAndTheFixedParametersAndKeepsOnlyTheRefreshTokenInTheSecretStore) {
    ::testing::internal::CaptureStderr();
    auto client = auth(Answer::approve);
    client->authorize();
    const std::string log = ::testing::internal::GetCapturedStderr();

    // Compared as an ordered list, so a parameter that is added, dropped or moved fails here.
    EXPECT_EQ(parameterNames(google.consentUrl),
              (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                        "code_challenge_method", "state", "access_type", "prompt"}));
    EXPECT_EQ(google.consentUrl.rfind(google.url() + "/o/oauth2/v2/auth?client_id=my-client.apps&redirect_uri=http%3A%2F%2F127.0.0.1%3A", 0), 0u);
    // Wraps the consent address as a request the fake has seen, so that param() can pick out and
    // decode its fields.
    const FakeGoogle::Seen consent{"GET", google.consentUrl.substr(google.url().size()), "", {}, ""};
    const std::string redirect = consent.param("redirect_uri");
    EXPECT_TRUE(redirect.rfind("http://127.0.0.1:", 0) == 0 && redirect.find('/', 17) == std::string::npos) << redirect;
    EXPECT_EQ(consent.param("scope"), "https://www.googleapis.com/auth/drive.file");
    // A SHA-256 digest is 32 bytes, which take 43 Base64url characters without padding.
    EXPECT_EQ(consent.param("code_challenge").size(), 43u);
    EXPECT_EQ(consent.param("code_challenge_method"), "S256");
    EXPECT_EQ(consent.param("state").size(), 22u);
    EXPECT_EQ(consent.param("access_type"), "offline");
    EXPECT_EQ(consent.param("prompt"), "consent");

    const auto tokens = google.requestsTo("/token");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(parameterNames("?" + tokens[0].body),
              (std::vector<std::string>{"client_id", "client_secret", "code", "code_verifier", "redirect_uri", "grant_type"}));
    // The form body is set behind a "?" so that param() reads it like a query.
    const FakeGoogle::Seen form{"POST", "/token?" + tokens[0].body, "", {}, ""};
    const std::string verifier = form.param("code_verifier");
    EXPECT_EQ(verifier.size(), 64u);
    // The check Google itself makes under S256: the verifier sent with the code must hash to the
    // challenge sent with the consent.
    EXPECT_EQ(pkceChallenge(verifier), consent.param("code_challenge"));
    // The redirect address of the token request must be the same as the one in the consent
    // address.
    EXPECT_EQ(form.param("redirect_uri"), redirect);
    EXPECT_EQ(tokens[0].headers.at("content-type"), "application/x-www-form-urlencoded");

    const auto refresh = secrets.readSecret("gdrive.refresh_token");
    ASSERT_TRUE(refresh && !refresh->empty());
    EXPECT_EQ(client->accessToken(false), google.validAccessToken());
    EXPECT_EQ(google.pages.size(), 1u);
    EXPECT_EQ(google.pages[0], std::make_pair(200, linkResultPage(true)));

    // Nothing secret reaches the program's log or the preferences.
    devicePreferences().setText("gdrive.client_id", "my-client.apps");
    const std::string prefs = readAll(devicePreferences().file());
    // The one-time values, the verifier and the code, are searched for as well as the lasting
    // ones.
    for (const std::string& secret : {*refresh, google.validAccessToken(), verifier, std::string("client-secret-771"),
                                      form.param("code")}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_EQ(prefs.find(secret), std::string::npos);
    }
    // The listener is gone with the flow.
    httplib::Client late(redirect);
    // A refused connection makes the result false; any HTTP answer, even a 404, would make it
    // true.
    EXPECT_FALSE(late.Get("/?code=x&state=y"));
}

// Runs authorize() once for each behaviour of the fake browser and compares the outcome, the pages
// the browser was shown and whether a refresh token was stored.
TEST_F(GoogleLink, EveryBrowserAnswerEndsTheWayTheUserMeantIt) {
    struct Case {
        Answer answer;
        std::string outcome;                       // "no failure" or the message
        std::vector<std::pair<int, bool>> pages;   // status, success page
    };
    // A wrong state alone and no answer at all both run into the approval limit, yet they end in
    // different messages: strangerCame turns the first into kUnexpected. The icon request gets a
    // 404 with an empty body and does not count as a stranger.
    const std::vector<Case> cases{
        {Answer::deny, kDenied, {{200, false}}},
        // A stranger's request gets the failure page, and the wait goes on for the browser's own answer.
        {Answer::wrongStateThenApprove, "no failure", {{200, false}, {200, true}}},
        {Answer::wrongStateOnly, kUnexpected, {{200, false}}},
        {Answer::iconThenApprove, "no failure", {{404, false}, {200, true}}},
        {Answer::nothing, kTimedOut, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        google.pages.clear();
        // A token left by an earlier approved case would make the last check fail for a case that
        // must store none.
        secrets.deleteSecret("gdrive.refresh_token");
        auto client = auth(c.answer);
        EXPECT_EQ(failureOf([&] { client->authorize(); }), c.outcome);
        ASSERT_EQ(google.pages.size(), c.pages.size());
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(google.pages[i].first, c.pages[i].first);
            if (c.pages[i].first == 200) EXPECT_EQ(google.pages[i].second, linkResultPage(c.pages[i].second));
            else EXPECT_EQ(google.pages[i].second, "");
        }
        EXPECT_EQ(secrets.readSecret("gdrive.refresh_token").has_value(), c.outcome == "no failure");
    }
}

// Goes through the ways a token request can end without a link: no client id, no refresh token,
// Google's named errors, and no connection.
TEST_F(GoogleLink, TokenAnswersAndTheirMessages) {
    EXPECT_EQ(failureOf([&] {
                  // An id of blanks is trimmed to nothing and refused before the listener or the
                  // browser starts.
                  HttpGoogleAuthClient(OAuthClientConfig{"   ", ""}, secrets, http, google.endpoints(),
                                       google.browser(Answer::approve))
                      .authorize();
              }),
              kNoClientId);
    google.omitRefreshToken = true;
    EXPECT_EQ(failureOf([&] { auth(Answer::approve)->authorize(); }), kNoRefreshToken);
    // The code was accepted here, but authorize() throws before its first write to the store.
    EXPECT_FALSE(secrets.readSecret("gdrive.refresh_token"));
    google.omitRefreshToken = false;

    auto client = auth(Answer::approve, "");
    client->authorize();
    // Index 0 is client_id. With a secret, index 1 would be client_secret; without one, the code
    // follows directly.
    EXPECT_EQ(parameterNames("?" + google.requestsTo("/token").back().body).at(1), "code") << "an empty secret is not sent";
    for (const auto& [error, message] : std::vector<std::pair<std::string, std::string>>{
             {"invalid_grant", kGrantGone},
             {"invalid_client", kBadClient},
             {"unauthorized_client", kBadClient},
             {"temporarily_unavailable", std::string(kTokenRefusedPrefix) + "temporarily_unavailable"}}) {
        // accessToken(true) passes over the token still held from authorize(), so each round does
        // send a request. A refusal does not delete the refresh token, which is why the rounds can
        // follow one another.
        google.tokenError = error;
        EXPECT_EQ(failureOf([&] { client->accessToken(true); }), message);
    }
    google.tokenError.clear();

    // Uses the refresh token that the client above stored; without it accessToken() would stop at
    // "not linked" and never try the network. The browser opener can be empty because authorize()
    // is not called.
    HttpGoogleAuthClient unreachable(OAuthClientConfig{"id", ""}, secrets, http,
                                     GoogleEndpoints{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}, {});
    try {
        unreachable.accessToken(true);
        ADD_FAILURE();
    } catch (const DriveRequestException& e) {
        EXPECT_EQ(std::string(e.what()), kGoogleUnreachable);
        // No HTTP answer came, so there is no status to report.
        EXPECT_FALSE(e.status());
    }
}

// Without expires_in the life is taken as 3600 seconds, less the 60 of margin. At 3539 the held
// token is still given out; at 3540 the clock is no longer below the expiry and a new one is
// fetched.
TEST_F(GoogleLink, AnAnswerWithoutExpiryHoldsFor3540Seconds) {
    google.omitExpiresIn = true;
    auto client = auth(Answer::approve);
    client->authorize();
    const std::string first = client->accessToken(false);
    now += std::chrono::seconds(3539);
    EXPECT_EQ(client->accessToken(false), first);
    now += std::chrono::seconds(1);
    EXPECT_NE(client->accessToken(false), first);
}

// After revoke() even accessToken(false) fails, which shows that the token in memory went along
// with the stored one.
TEST_F(GoogleLink, RevokingForgetsTheLinkHereAndTellsGoogle) {
    auto client = auth(Answer::approve);
    client->authorize();
    const std::string refresh = *secrets.readSecret("gdrive.refresh_token");
    client->revoke();
    EXPECT_FALSE(secrets.readSecret("gdrive.refresh_token"));
    EXPECT_EQ(google.revoked, std::vector<std::string>{refresh});
    EXPECT_EQ(failureOf([&] { client->accessToken(false); }), kDriveNotLinkedText);
    client->revoke();  // nothing left to revoke: no request, no failure
    EXPECT_EQ(google.revoked.size(), 1u);
}

// Begins each test with a finished consent, so the Drive calls find a refresh token in the store
// and an access token in memory.
struct DriveCalls : GoogleLink {
    std::shared_ptr<HttpGoogleAuthClient> linked = auth(Answer::approve);
    std::shared_ptr<HttpDriveClient> drive;
    void SetUp() override {
        linked->authorize();
        drive = std::make_shared<HttpDriveClient>(linked, http, google.url());
    }
    // Decodes the target, "+" as a space included, so the expected addresses below can be written
    // in readable form.
    std::string decodedTarget(const FakeGoogle::Seen& s) { return httplib::detail::decode_url(s.target, true); }
};

// Pins the exact requests for finding and making a folder, for the account, and for an upload, a
// download and a deletion.
TEST_F(DriveCalls, TheRequestsAreTheFixedOnesAndFolderNamesAreEscaped) {
    const std::string made = drive->findOrCreateFolder("Ali's Backups");
    const auto calls = google.requestsTo("/drive/v3/files");
    // A search that finds nothing and then the creation; the second call for the same name below
    // gets the id from the search.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(decodedTarget(calls[0]),
              "/drive/v3/files?q=mimeType='application/vnd.google-apps.folder' and name='Ali\\'s Backups' and "
              "trashed=false&spaces=drive&fields=files(id,name)&pageSize=10");
    EXPECT_EQ(calls[1].method, "POST");
    EXPECT_EQ(decodedTarget(calls[1]), "/drive/v3/files?fields=id");
    EXPECT_EQ(calls[1].body, R"({"mimeType":"application/vnd.google-apps.folder","name":"Ali's Backups"})");
    EXPECT_EQ(calls[1].headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(calls[1].headers.at("authorization"), "Bearer " + google.validAccessToken());
    const std::string id = google.folders.at("Ali's Backups");
    EXPECT_EQ(made, id);
    EXPECT_EQ(drive->findOrCreateFolder("Ali's Backups"), id) << "found, not made again";
    // The backslash and the quote each get a backslash in front; a bare quote would end the name
    // early inside the query.
    EXPECT_EQ(escapeDriveQueryText(R"(a\b'c)"), R"(a\\b\'c)");

    EXPECT_EQ(drive->accountEmail(), "owner@example.com");
    EXPECT_EQ(decodedTarget(google.requestsTo("/drive/v3/about").back()), "/drive/v3/about?fields=user(emailAddress)");

    const fs::path packed = home.root() / "packed.tesvarbak";
    std::ofstream(packed, std::ios::binary) << std::string(70000, 'b');
    const DriveFile up = drive->upload(id, "x.tesvarbak", packed, {{"tesvar", "1"}, {"raw", "9"}});
    EXPECT_EQ(up.size, 70000);
    EXPECT_EQ(up.appProperties.at("raw"), "9");
    const auto start = google.requestsTo("/upload/drive/v3/files").back();
    EXPECT_EQ(decodedTarget(start), "/upload/drive/v3/files?uploadType=resumable&fields=id,name,size,createdTime,appProperties");
    EXPECT_EQ(start.headers.at("x-upload-content-type"), "application/octet-stream");
    EXPECT_EQ(start.headers.at("x-upload-content-length"), "70000");
    // The keys stand in alphabetical order although the call names "tesvar" first; the body is
    // compared as exact text, so that order counts.
    EXPECT_EQ(start.body, R"({"appProperties":{"raw":"9","tesvar":"1"},"name":"x.tesvarbak","parents":[")" + id + "\"]}");
    EXPECT_EQ(google.contentOf(up.id), std::string(70000, 'b'));

    const fs::path back = home.root() / "back.bin";
    // A limit equal to the file's size lets the whole file through.
    drive->download(up.id, back, 70000);
    EXPECT_EQ(readAll(back), std::string(70000, 'b'));
    EXPECT_EQ(decodedTarget(google.requestsTo("/drive/v3/files/" + up.id).back()), "/drive/v3/files/" + up.id + "?alt=media");
    drive->deleteFile(up.id);
    EXPECT_EQ(google.deleted, std::vector<std::string>{up.id});
}

// With 200 files to a page, 450 take three requests: 200, 200 and 50. The last one carries the
// page token "400".
TEST_F(DriveCalls, AFolderOf450IsReadInThreePagesNewestFirstAndAFileWithoutTimeIsTheOldest) {
    for (int i = 0; i < 450; ++i) {
        char stamp[32];
        // The stamps rise with i: 99 gives day 1 at 01:39 and 100 gives day 2 at 01:40. No two
        // files share a time, so the order is certain.
        std::snprintf(stamp, sizeof stamp, "2025-01-%02dT%02d:%02d:00Z", 1 + i / 100, (i / 60) % 24, i % 60);
        google.addFile({.name = "b" + std::to_string(i), .parent = "F", .createdTime = i == 7 ? "" : stamp}, "x");
    }
    const std::vector<DriveFile> files = drive->listFolder("F");
    ASSERT_EQ(files.size(), 450u);
    const auto pages = google.requestsTo("/drive/v3/files");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(decodedTarget(pages[0]),
              "/drive/v3/files?q='F' in parents and trashed=false&spaces=drive&orderBy=createdTime desc&pageSize=200&"
              "fields=nextPageToken,files(id,name,size,createdTime,appProperties)");
    EXPECT_EQ(pages[2].param("pageToken"), "400");
    // File 7 has no time. It is read as the epoch default and sorts behind b0, which has the
    // earliest real stamp.
    EXPECT_EQ(files.back().name, "b7");
    EXPECT_EQ(files.back().createdTime, std::chrono::system_clock::time_point{});
}

// One 401 costs one new token and the call succeeds. With two in a row the call made with the
// renewed token is refused as well, and the error reaches the caller rather than a further
// renewal.
TEST_F(DriveCalls, AnExpiredTokenIsRenewedOnceAndASecond401Fails) {
    const int issued = google.tokensIssued;
    google.unauthorizedDriveCalls = 1;
    EXPECT_EQ(drive->accountEmail(), "owner@example.com");
    EXPECT_EQ(google.tokensIssued, issued + 1);
    google.unauthorizedDriveCalls = 2;
    try {
        drive->accountEmail();
        ADD_FAILURE();
    } catch (const DriveRequestException& e) {
        EXPECT_EQ(std::string(e.what()), drive_texts::kSessionExpired);
        EXPECT_EQ(e.status(), 401);
    }
}

// Each case spoils the start of an upload in its own way. Refusals by the server carry their HTTP
// status; an upload address that is missing or not accepted carries none.
TEST_F(DriveCalls, RefusalsBecomeTheirMessagesAndAStrangeUploadAddressGetsNoToken) {
    const fs::path packed = home.root() / "p.bin";
    std::ofstream(packed, std::ios::binary) << "bytes";
    struct Case {
        std::function<void()> set;
        std::string message;
        std::optional<int> status;
    };
    // The third address is on another host and the fourth on the fake's own host but another port:
    // both are turned down, so matching the host alone is not enough.
    const std::vector<Case> cases{
        {[&] { google.quotaFull = true; }, drive_texts::kQuotaFull, 403},
        {[&] { google.noLocation = true; }, drive_texts::kNoUploadAddress, std::nullopt},
        {[&] { google.locationOverride = "https://collector.example/upload/1"; }, drive_texts::kNoUploadAddress, std::nullopt},
        {[&] { google.locationOverride = "http://127.0.0.1:9/upload/session/1"; }, drive_texts::kNoUploadAddress, std::nullopt},
        // Last: the folder stays gone.
        {[&] { google.removeFolder("F"); }, "رفض Google Drive الطلب (404) File not found: F.", 404},
    };
    for (const Case& c : cases) {
        // Clears what the case before has set, so that each one fails for its own reason.
        google.quotaFull = google.noLocation = false;
        google.locationOverride.clear();
        c.set();
        try {
            drive->upload("F", "n.tesvarbak", packed, {});
            ADD_FAILURE() << c.message;
        } catch (const DriveRequestException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.status(), c.status);
        }
    }
    // The file's bytes would travel in a PUT, so its absence shows that every case ended before
    // the content was sent.
    for (const auto& s : google.requests()) EXPECT_NE(s.method, "PUT") << "no byte and no token went anywhere";
    // A body that is not JSON adds nothing to the status; an "error" that is plain text is
    // appended as it stands.
    EXPECT_EQ(driveErrorText(500, "not json"), "رفض Google Drive الطلب (500)");
    EXPECT_EQ(driveErrorText(400, R"({"error":"bad"})"), "رفض Google Drive الطلب (400) bad");
}

// The fake sends 50000 bytes against a limit of 40000. The download must fail, and what is left on
// the disk may not exceed the limit.
TEST_F(DriveCalls, ADownloadStopsAtTheListedSize) {
    google.addFile({.id = "big", .name = "big.tesvarbak", .parent = "F"}, std::string(50000, 'z'));
    try {
        drive->download("big", home.root() / "d.bin", 40000);
        ADD_FAILURE();
    } catch (const DriveRequestException& e) {
        EXPECT_EQ(std::string(e.what()), drive_texts::kDownloadTooLarge);
    }
    EXPECT_LE(fs::file_size(home.root() / "d.bin"), 40000u);
}

// The backup service over the real clients: linked through the consent, a backup uploaded, listed,
// downloaded, unpacked, staged and swapped in.
TEST_F(GoogleLink, ABackupAndItsRestoreRunEndToEndThroughTheFakes) {
    auto client = auth(Answer::approve);
    auto drive = std::make_shared<HttpDriveClient>(client, http, google.url());
    auto service = std::make_shared<BackupService>(BackupPreferences(devicePreferences()), secrets, client, drive,
                                                   [this] { return now; });
    EXPECT_EQ(linkGoogleAccount(*service), "owner@example.com");
    EXPECT_TRUE(service->isDriveLinked());
    // Linking also finds or makes the backup folder and remembers its id, which unlinking has to
    // clear again.
    EXPECT_EQ(service->preferences().text("gdrive.folder_id"), google.folders.at("Tesvar Backups"));

    const fs::path company = home.root() / "Tesvar.db";
    testing::makeCompanyFile(company, "before", 20);
    // Grown to 50 MB and emptied to 5: its backup packs far beyond a hundred to one, and still restores.
    testing::growAndEmpty(company, 50);
    // Encryption is switched on before the backup is made; the "enc" property of the uploaded file
    // shows that it was applied.
    service->preferences().setFlag("gdrive.encrypt", true);
    secrets.writeSecret("gdrive.backup_password", "correct horse");
    FileSnapshotSource source(company.string(), nullptr);
    const DriveFile uploaded = service->backupToDrive(source);
    EXPECT_EQ(uploaded.appProperties.at("enc"), "1");
    const std::vector<DriveFile> listed = service->listDriveBackups();
    ASSERT_EQ(listed.size(), 1u);

    // Changes the company after the backup, so the two states can be told apart: "before" exists
    // just in Drive and "after" just on the disk.
    testing::makeCompanyFile(company, "after", 3);
    DriveRestorePreparation prepared = service->prepareDriveRestore(listed[0], company.string(), std::nullopt, nullptr);
    ASSERT_TRUE(prepared.safetyCopy);
    // The safety copy is taken from the company as it stood before the swap, so it must hold
    // "after".
    EXPECT_EQ(testing::itemTags(*prepared.safetyCopy), "after;");
    prepared.job.swapIn();
    EXPECT_EQ(testing::itemTags(company), "before;");
    {
        // Opened read-only, so that counting the rows cannot change the restored file.
        LocalDatabase restored(company.string(), LocalDatabase::Options{.readOnly = true});
        restored.open();
        EXPECT_EQ(queryInt(restored, "SELECT COUNT(*) FROM settings WHERE k LIKE 'test.bulk.%'"), 5120);
        restored.close();
    }
    // Neither the staged file beside the company nor anything in the work folder may stay behind
    // after a restore.
    EXPECT_FALSE(fs::exists(company.string() + ".restoring"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cloudWorkFolder()), fs::directory_iterator()), 0);

    unlinkGoogleAccount(*service);
    EXPECT_FALSE(service->isDriveLinked());
    EXPECT_FALSE(service->preferences().text("gdrive.folder_id"));
    EXPECT_EQ(google.revoked.size(), 1u);
}

// The secret has three cases: a text is trimmed and stored, none leaves the stored one alone, and
// blanks delete it. The id goes to the preferences and the secret to the secret store, so the
// preferences file must never contain "s-1".
TEST(OAuthClientSettings, AnEmptySecretKeepsTheStoredOneAndBlanksDeleteIt) {
    testing::TestHome home;
    saveOAuthClient("  id-1  ", std::string_view("  s-1 "));
    EXPECT_EQ(devicePreferences().text("gdrive.client_id"), "id-1");
    EXPECT_EQ(deviceSecretStore().readSecret("gdrive.client_secret"), "s-1");
    saveOAuthClient("id-2", std::nullopt);
    EXPECT_EQ(deviceSecretStore().readSecret("gdrive.client_secret"), "s-1");
    saveOAuthClient("id-2", std::string_view("   "));
    EXPECT_FALSE(deviceSecretStore().readSecret("gdrive.client_secret"));
    EXPECT_EQ(readAll(devicePreferences().file()).find("s-1"), std::string::npos);
}

}  // namespace
}  // namespace tesvar
