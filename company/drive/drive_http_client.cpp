/*
 * Sends the backups' Drive operations as HTTP requests and turns the JSON answers into DriveFile
 * values and plain strings. Each operation builds its request and hands it to send, which adds the
 * token and throws DriveRequestException for a status outside 200 to 299, so the code after a send
 * call sees successful answers only. Answers are read leniently: a missing field leaves an empty
 * or default value. An upload takes two calls in a fixed order, because the first answer's
 * location header gives the address for the second.
 */
#include "core/format/utf8.h"
#include "company/drive/drive_http_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "company/backup/backup_service.h"
#include "core/net/http_client.h"
#include "core/format/outside_json.h"

namespace tesvar {
using namespace drive_texts;
using Json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

std::string driveHttpClientTrimText(std::string_view s) { return std::string(utf8::trim(s)); }

constexpr std::chrono::seconds kDefaultLimit{60};
// Fifteen minutes for the two calls that move a backup's bytes, the upload's PUT and the media
// GET; the calls that carry only JSON use the shorter limit.
constexpr std::chrono::seconds kTransferLimit{900};
constexpr const char* kFolderType = "application/vnd.google-apps.folder";

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a plain char holding a non-ASCII byte can have.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}


// Builds the query part of an address, with both names and values encoded: the single pair alt and
// media gives "?alt=media". The first pair gets "?" and later ones "&", and an empty list gives an
// empty string, so the result can be appended directly to a path.
std::string query(const Headers& params) {
    std::string q;
    for (const auto& [k, v] : params) {
        q += q.empty() ? "?" : "&";
        q += urlEncode(k) + "=" + urlEncode(v);
    }
    return q;
}

// Text that is not JSON, or is JSON of another kind such as an array, becomes an empty object.
// Callers can therefore look up keys straight away and treat a bad body like one with missing
// fields.
Json objectOf(const std::string& body) {
    if (auto j = parseOutsideJson<Json>(body); j && j->is_object()) return std::move(*j);
    return Json::object();
}

// Gives a string without its JSON quotes, null as empty, and other values as their JSON text, so
// the number 12 becomes "12". Callers can accept an id or size whether it arrives as a string or a
// number.
std::string textOf(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_null()) return {};
    return j.dump();
}

// Fills in only the fields that are present and leaves DriveFile's defaults for the rest, so a
// caller that depends on the id has to check it.
DriveFile fileOf(const Json& j) {
    DriveFile f;
    if (!j.is_object()) return f;
    if (auto it = j.find("id"); it != j.end()) f.id = textOf(*it);
    if (auto it = j.find("name"); it != j.end()) f.name = textOf(*it);
    if (auto it = j.find("size"); it != j.end()) {
        try {
            std::size_t used = 0;
            const std::string t = textOf(*it);
            const long long n = std::stoll(t, &used);
            // The size is taken only when the whole text was a number: "2048" uses 4 of 4
            // characters and is stored, while "20x" stops after 2 of 3 and is ignored. Text with
            // no leading number, or one too large for long long, makes stoll throw and also leaves
            // the default.
            if (used == t.size()) f.size = n;
        } catch (const std::exception&) {
        }
    }
    // A time that cannot be parsed becomes the clock's epoch, so such a file shows as very old
    // instead of failing the whole listing.
    if (auto it = j.find("createdTime"); it != j.end() && it->is_string())
        f.createdTime = parseBackupTime(it->get<std::string>()).value_or(std::chrono::system_clock::time_point{});
    if (auto it = j.find("appProperties"); it != j.end() && it->is_object())
        for (auto p = it->begin(); p != it->end(); ++p) f.appProperties[p.key()] = textOf(p.value());
    return f;
}

// scheme://authority of an address, lower-cased; empty when it has none.
std::string originOf(const std::string& url) {
    // The authority ends at the first "/", "?" or "#" after the scheme, so a port or user part
    // stays in the result and counts when two origins are compared. Lower-casing keeps the length,
    // which lets isTrustedUploadAddress use the origin's size as an index into the address.
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    return lower(url.substr(0, end == std::string::npos ? url.size() : end));
}

}  // namespace

// What send returns for a successful request. When a response file was given, the caller works
// with that file and not with this body.
struct HttpDriveClient::Answer {
    int status = 0;
    std::string body;
    Headers headers;
    // Only the stored name is lower-cased, so the name passed in must already be lower case. The
    // first match wins.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [k, v] : headers)
            if (lower(k) == name) return v;
        return std::nullopt;
    }
};

// Both replacements happen in one pass over the input, so a backslash added before an apostrophe
// is not doubled in turn: it's becomes it\'s. Without this an apostrophe in a folder name would
// end the quoted value in the search expression early.
std::string escapeDriveQueryText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\'') out += "\\'";
        else out += c;
    }
    return out;
}

// Reads the message from an "error" object, or takes "error" itself when it is a string. A 401 has
// its own text whatever the body says, and a 403 counts as full storage only when the message
// mentions quota or storage in any letter case. Everything else shows the status and the message;
// with no message, the trim removes the space left after the bracket.
std::string driveErrorText(int status, const std::string& body) {
    std::string google;
    const Json j = objectOf(body);
    if (auto it = j.find("error"); it != j.end()) {
        if (it->is_object()) {
            if (auto m = it->find("message"); m != it->end()) google = textOf(*m);
        } else if (it->is_string()) {
            google = it->get<std::string>();
        }
    }
    if (status == 401) return kSessionExpired;
    const std::string l = lower(google);
    if (status == 403 && (l.find("quota") != std::string::npos || l.find("storage") != std::string::npos)) return kQuotaFull;
    return driveHttpClientTrimText(std::string(drive_texts::kRefusedPrefix) + std::to_string(status) + ") " + google);
}

DriveFile driveFileFromJson(const std::string& json) { return fileOf(objectOf(json)); }

// Trailing slashes are dropped from the root because every path appended to it starts with one.
HttpDriveClient::HttpDriveClient(std::shared_ptr<GoogleAuthClient> auth, std::shared_ptr<HttpClient> http,
                                 std::string apiRoot)
    : auth_(std::move(auth)), http_(std::move(http)), apiRoot_(std::move(apiRoot)) {
    while (!apiRoot_.empty() && apiRoot_.back() == '/') apiRoot_.pop_back();
}

bool HttpDriveClient::isTrustedUploadAddress(const std::string& url) const {
    const std::string origin = originOf(apiRoot_);
    if (origin.empty() || !isAllowedGatewayUrl(origin + "/")) return false;
    // Plain http only where the configured root is itself this machine's loopback (the tests' fake).
    if (origin.rfind("https://", 0) != 0 && origin.rfind("http://127.0.0.1", 0) != 0) return false;
    // Scheme, host and port must all match; letter case is ignored because both sides were
    // lower-cased.
    if (originOf(url) != origin) return false;
    // A path must follow the origin directly, so a bare origin, or one followed by "?" or "#", is
    // refused.
    return url.size() > origin.size() && url[origin.size()] == '/';
}

// Runs one request and returns only for a status from 200 to 299. The caller's headers follow the
// authorization header; bodyFile and responseFile name the files to stream from and into, and cap
// limits the size of the answer.
HttpDriveClient::Answer HttpDriveClient::send(const std::string& method, const std::string& url, Headers headers,
                                              const std::string& body, std::chrono::milliseconds limit,
                                              const std::filesystem::path& bodyFile,
                                              const std::filesystem::path& responseFile, std::uint64_t cap) {
    bool refreshed = false;
    for (;;) {
        // The flag is false on the first pass and true on the retry, which is how the auth client
        // learns that the last token was refused. The request is rebuilt on each pass so that it
        // carries the new token.
        const std::string token = auth_->accessToken(refreshed);
        HttpRequest request;
        request.method = method;
        request.url = url;
        request.headers = {{"authorization", "Bearer " + token}};
        request.headers.insert(request.headers.end(), headers.begin(), headers.end());
        request.body = body;
        request.timeout = limit;
        request.bodyFile = bodyFile;
        request.responseFile = responseFile;
        request.maxResponseBytes = cap;
        HttpResponse r;
        try {
            r = http_->send(request);
        } catch (const HttpError& e) {
            // More than Drive listed for the file: whatever came is not the backup that was listed.
            if (e.kind() == HttpErrorKind::tooLarge) throw DriveRequestException(kDownloadTooLarge);
            throw DriveRequestException(kDriveUnreachableText);
        }
        // Only the first 401 loops back. A second one falls through to the throw below, so the
        // loop ends after two passes at most.
        if (r.status == 401 && !refreshed) {
            refreshed = true;
            continue;
        }
        if (r.status >= 200 && r.status <= 299) return {r.status, std::move(r.body), std::move(r.headers)};
        // The status goes along with the text here, unlike in the transport failures above, where
        // there was no answer to take one from.
        throw DriveRequestException(driveErrorText(r.status, r.body), r.status);
    }
}

// Collects all pages into one list, in the order the answers give, newest first as requested.
std::vector<DriveFile> HttpDriveClient::listFolder(const std::string& folderId) {
    std::vector<DriveFile> out;
    std::optional<std::string> pageToken;
    // An upper bound so that a server that keeps sending page tokens cannot hold the loop forever:
    // 10000 pages of 200 files is two million entries.
    for (int page = 0; page < 10000; ++page) {
        Headers params{{"q", "'" + escapeDriveQueryText(folderId) + "' in parents and trashed=false"},
                       {"spaces", "drive"},
                       {"orderBy", "createdTime desc"},
                       {"pageSize", "200"},
                       {"fields", "nextPageToken,files(id,name,size,createdTime,appProperties)"}};
        if (pageToken) params.emplace_back("pageToken", *pageToken);
        const Answer a = send("GET", apiRoot_ + "/drive/v3/files" + query(params), {}, {}, kDefaultLimit);
        const Json j = objectOf(a.body);
        if (auto files = j.find("files"); files != j.end() && files->is_array())
            for (const Json& f : *files) out.push_back(fileOf(f));
        const auto next = j.find("nextPageToken");
        // An absent, null or empty token marks the last page. A body that could not be parsed ends
        // the loop the same way, and the files gathered so far are returned.
        if (next == j.end() || textOf(*next).empty()) break;
        pageToken = textOf(*next);
    }
    return out;
}

// Searches by exact name and type among folders not in the trash, and creates one only when no
// usable match comes back. If several folders share the name, the first one in the answer is used.
// The result is empty when the answer to the creation holds no id.
std::string HttpDriveClient::findOrCreateFolder(const std::string& name) {
    const Headers params{{"q", std::string("mimeType='") + kFolderType + "' and name='" + escapeDriveQueryText(name) +
                                   "' and trashed=false"},
                         {"spaces", "drive"},
                         {"fields", "files(id,name)"},
                         {"pageSize", "10"}};
    const Json found = objectOf(send("GET", apiRoot_ + "/drive/v3/files" + query(params), {}, {}, kDefaultLimit).body);
    if (auto files = found.find("files"); files != found.end() && files->is_array() && !files->empty()) {
        if (auto id = files->front().find("id"); id != files->front().end()) return textOf(*id);
    }
    Json create = Json::object();
    create["name"] = name;
    create["mimeType"] = kFolderType;
    const Json made = objectOf(send("POST", apiRoot_ + "/drive/v3/files" + query({{"fields", "id"}}),
                                    {{"content-type", "application/json; charset=utf-8"}}, create.dump(), kDefaultLimit)
                                   .body);
    const auto id = made.find("id");
    return id == made.end() ? std::string() : textOf(*id);
}

// Opens a resumable upload with the metadata, then sends the bytes to the address Drive gives
// back. The returned DriveFile comes from the second answer, with the fields asked for in the
// first request.
DriveFile HttpDriveClient::upload(const std::string& folderId, const std::string& fileName,
                                  const std::filesystem::path& content,
                                  const std::map<std::string, std::string>& appProperties) {
    std::error_code ec;
    // The size is needed before anything is sent because the first request announces it. A file
    // that cannot be measured stops the upload here.
    const auto size = std::filesystem::file_size(content, ec);
    if (ec) throw DriveRequestException(kDriveUnreachableText);
    Json meta = Json::object();
    meta["name"] = fileName;
    meta["parents"] = Json::array({folderId});
    meta["appProperties"] = Json::object();
    for (const auto& [k, v] : appProperties) meta["appProperties"][k] = v;
    const Answer start =
        send("POST",
             apiRoot_ + "/upload/drive/v3/files" +
                 query({{"uploadType", "resumable"}, {"fields", "id,name,size,createdTime,appProperties"}}),
             {{"content-type", "application/json; charset=utf-8"},
              {"x-upload-content-type", "application/octet-stream"},
              {"x-upload-content-length", std::to_string(size)}},
             meta.dump(), kDefaultLimit);
    const std::optional<std::string> location = start.header("location");
    // The token goes only where Drive itself is: an address elsewhere would receive the account's token.
    if (!location || !isTrustedUploadAddress(*location)) throw DriveRequestException(kNoUploadAddress);
    // The body stays empty because the content is streamed from the file, under the longer limit.
    const Answer done = send("PUT", *location, {{"content-type", "application/octet-stream"}}, {}, kTransferLimit, content);
    return fileOf(objectOf(done.body));
}

void HttpDriveClient::download(const std::string& fileId, const std::filesystem::path& destination,
                               std::uint64_t maxBytes) {
    // The answer's body goes to the destination file, so the returned value is dropped; a failure
    // shows as an exception from send. Encoding the id keeps it within one path segment.
    send("GET", apiRoot_ + "/drive/v3/files/" + urlEncode(fileId) + query({{"alt", "media"}}), {}, {}, kTransferLimit, {},
         destination, maxBytes);
}

void HttpDriveClient::deleteFile(const std::string& fileId) {
    send("DELETE", apiRoot_ + "/drive/v3/files/" + urlEncode(fileId), {}, {}, kDefaultLimit);
}

// Returns an empty string when the answer names no user or address; linkGoogleAccount stores "?"
// in that case.
std::string HttpDriveClient::accountEmail() {
    const Json j = objectOf(
        send("GET", apiRoot_ + "/drive/v3/about" + query({{"fields", "user(emailAddress)"}}), {}, {}, kDefaultLimit).body);
    const auto user = j.find("user");
    if (user == j.end() || !user->is_object()) return {};
    const auto mail = user->find("emailAddress");
    return mail == user->end() ? std::string() : textOf(*mail);
}

}  // namespace tesvar
