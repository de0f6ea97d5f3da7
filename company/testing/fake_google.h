/*
 * Plays a whole account link and Drive session in memory, with file contents on disk. The
 * browser() callback stores a code and a challenge, token() exchanges them for an access token,
 * and authorised() then compares that token on Drive calls. An upload runs in two steps: start()
 * opens a session holding the metadata, and put() receives the bytes and makes the file visible to
 * list() and get(). Handlers run on the server's threads and share their state with the test under
 * m_.
 */
#pragma once
// Google's OAuth token endpoint and Drive v3 as a fake on 127.0.0.1, for the account link, the Drive client
// and the backup benchmark. It checks what Google would check (the PKCE verifier against the challenge the
// browser saw, the Bearer token on every Drive call), keeps uploaded files on disk (so large uploads cost no
// memory), and records every request as it came (method, raw target with its query order, headers, body).
//
// The consent page itself is not served: a scripted browser reads the consent address and calls the
// program's redirect address with what the user's answer would bring. The listener is the common loopback one
// over plain HTTP: the endpoints are given to the clients whole, so no certificate is needed to reach them.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "company/drive/google_auth.h"
#include "core/testing/loopback_https_service.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

// The mutex is not recursive, and record() and authorised() lock it themselves, so a handler calls
// them before taking its own lock. folderGone() and describe() take no lock and are used with it
// held.
class FakeGoogle : public LoopbackHttpsService {
public:
    struct Seen {
        std::string method;
        std::string target;
        std::string path;
        std::map<std::string, std::string> headers;  // lower-case names
        std::string body;
        // Reads the query part of the raw target, decoded. A missing parameter and an empty one
        // both give an empty string, and parameters sent in a form body are not seen here.
        std::string param(const std::string& name) const {
            httplib::Params params;
            const auto q = target.find('?');
            if (q != std::string::npos) httplib::detail::parse_query_text(target.substr(q + 1), params);
            const auto it = params.find(name);
            return it == params.end() ? std::string() : it->second;
        }
    };
    // Only the metadata stays in memory; content is the path of the bytes on disk.
    struct StoredFile {
        std::string id, name, parent, createdTime;
        std::map<std::string, std::string> appProperties;
        std::filesystem::path content;
        std::int64_t size = 0;
    };

    // Switches a test sets before the call.
    bool omitRefreshToken = false;
    bool omitExpiresIn = false;
    // While this is set, every token request answers 400 with this error, whatever code or refresh
    // token it carries.
    std::string tokenError;           // e.g. "invalid_grant"
    // Counted down in authorised(), also when the token is right: with 1, the next call gets 401
    // and a repeat with the same token passes.
    int unauthorizedDriveCalls = 0;   // the next n Drive calls answer 401
    bool quotaFull = false;           // uploads answer 403 storageQuotaExceeded
    bool noLocation = false;          // the resumable start answers without Location
    std::string locationOverride;     // the resumable start names this address instead
    std::string email = "owner@example.com";

    FakeGoogle() : LoopbackHttpsService({}, "fake Google", {.tls = false}) {
        server().Post("/token", [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
        // Only notes the token. The access and refresh tokens go on being accepted afterwards.
        server().Post("/revoke", [this](const httplib::Request& req, httplib::Response& res) {
            record(req, req.body);
            std::lock_guard l(m_);
            revoked.push_back(req.get_param_value("token"));
        });
        server().Get("/drive/v3/about", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res, req.body)) return;
            res.set_content(nlohmann::json{{"user", {{"emailAddress", email}}}}.dump(), "application/json");
        });
        server().Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
        server().Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res, req.body)) return;
            const auto j = nlohmann::json::parse(req.body);
            std::lock_guard l(m_);
            const std::string id = "folder" + std::to_string(++nextId_);
            // Names are the map's keys, so creating a second folder of the same name makes lookups
            // return the new id.
            folders[j.at("name").get<std::string>()] = id;
            res.set_content(nlohmann::json{{"id", id}}.dump(), "application/json");
        });
        server().Post("/upload/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) { start(req, res); });
        // Taking a ContentReader makes the server hand over the body in pieces instead of
        // collecting it in req.body.
        server().Put(R"(/upload/session/(\d+))", [this](const httplib::Request& req, httplib::Response& res,
                                                       const httplib::ContentReader& reader) { put(req, res, reader); });
        server().Get(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { get(req, res); });
        server().Delete(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res, req.body)) return;
            std::lock_guard l(m_);
            const std::string id = req.matches[1];
            if (folderGone(id)) {
                res.status = 404;
                return;
            }
            // An unknown id is no error: it still answers 204 and is listed in deleted. The bytes
            // on disk are left alone.
            files.erase(id);
            deleted.push_back(id);
            res.status = 204;
        });
        // The qualified name is needed because the private start(req, res) hides the base's
        // start(). The routes are registered before the listener begins.
        LoopbackHttpsService::start();
    }
    // The handlers read this object's members: the listener stops before they go.
    ~FakeGoogle() override { stop(); }

    using LoopbackHttpsService::url;
    std::string url() const { return baseUrl(); }
    // All endpoints share one base address; the request paths tell them apart.
    GoogleEndpoints endpoints() const { return {url(), url(), url()}; }

    // Returns a copy, so a test can walk through it while handlers go on recording.
    std::vector<Seen> requests() {
        std::lock_guard l(m_);
        return seen_;
    }
    // Compares the path without its query, exactly. The lock is taken inside requests(), so taking
    // it here as well would deadlock.
    std::vector<Seen> requestsTo(const std::string& path) {
        std::vector<Seen> out;
        for (Seen& s : requests())
            if (s.path == path) out.push_back(s);
        return out;
    }
    // The token issued last, or empty before the first successful exchange.
    std::string validAccessToken() {
        std::lock_guard l(m_);
        return access_;
    }
    // A stored file as a test puts it in the Drive.
    void addFile(StoredFile f, const std::string& bytes) {
        std::lock_guard l(m_);
        // A given id is kept and replaces a file that already has it; otherwise the shared counter
        // supplies one.
        if (f.id.empty()) f.id = "file" + std::to_string(++nextId_);
        f.content = folder_.path() / f.id;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is entered in the map.
        std::ofstream(f.content, std::ios::binary) << bytes;
        f.size = static_cast<std::int64_t>(bytes.size());
        files[f.id] = f;
    }
    // Throws std::out_of_range for an id that is not in files.
    std::string contentOf(const std::string& id) {
        std::lock_guard l(m_);
        std::ifstream in(files.at(id).content, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The folder's entries stay in folders and files, but a search by name skips it, and listing
    // it, uploading into it or deleting it answers 404. Its files can still be fetched by id.
    void removeFolder(const std::string& id) {
        std::lock_guard l(m_);
        goneFolders_.push_back(id);
    }

    // What a browser does with the consent address; the pages it was shown are kept.
    enum class Answer { approve, deny, wrongStateThenApprove, wrongStateOnly, iconThenApprove, nothing };
    // The returned callback makes its visits before it returns, so the program's redirect listener
    // must already be answering when it opens the browser. It reports true for every answer,
    // including one that visits nothing.
    HttpGoogleAuthClient::BrowserOpener browser(Answer answer) {
        return [this, answer](const std::string& consent) {
            httplib::Params p;
            httplib::detail::parse_query_text(consent.substr(consent.find('?') + 1), p);
            {
                // The lock ends with this block, before any visit: visit() takes it again, and
                // token() needs it if the program exchanges the code while a visit is still
                // waiting.
                std::lock_guard l(m_);
                consentUrl = consent;
                // Kept for token(), which hashes the verifier it receives and compares the result
                // with this.
                challenge_ = p.find("code_challenge")->second;
                code_ = "code-" + std::to_string(++nextId_);
            }
            const std::string redirect = p.find("redirect_uri")->second;
            const std::string state = p.find("state")->second;
            httplib::Client client(redirect);
            const auto visit = [&](const std::string& target) {
                auto r = client.Get(target.c_str());
                std::lock_guard l(m_);
                // A visit that got no response is kept as status 0 with an empty body.
                pages.emplace_back(r ? r->status : 0, r ? r->body : std::string());
            };
            switch (answer) {
            case Answer::approve: visit("/?state=" + state + "&code=" + code_); break;
            case Answer::deny: visit("/?state=" + state + "&error=access_denied"); break;
            case Answer::wrongStateThenApprove:
                // This code never equals code_, so a program that ignored the wrong state and
                // tried to exchange it would get invalid_grant.
                visit("/?state=someone-else&code=stolen");
                visit("/?state=" + state + "&code=" + code_);
                break;
            case Answer::wrongStateOnly: visit("/?state=someone-else&code=stolen"); break;
            case Answer::iconThenApprove:
                visit("/favicon.ico");
                visit("/?state=" + state + "&code=" + code_);
                break;
            case Answer::nothing: break;
            }
            return true;
        };
    }

    // Public so that a test can hold it while reading the members below. Calling requests() or
    // another locking method meanwhile would deadlock.
    std::mutex m_;
    std::map<std::string, StoredFile> files;
    std::map<std::string, std::string> folders;  // name → id
    std::vector<std::string> deleted, revoked;
    std::vector<std::pair<int, std::string>> pages;
    std::string consentUrl;
    // Counts successful exchanges and refreshes, and numbers the access tokens: "access-1",
    // "access-2".
    int tokensIssued = 0;

private:
    // The body is passed separately because put() streams it and records a short size note in its
    // place.
    void record(const httplib::Request& req, const std::string& body) {
        Seen s{req.method, req.target, req.path, {}, body};
        for (const auto& [k, v] : req.headers) {
            std::string lower = k;
            // The cast to unsigned char is required: std::tolower is undefined for negative char
            // values. If a header is repeated, one value remains under its lower-case name.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            s.headers[lower] = v;
        }
        std::lock_guard l(m_);
        seen_.push_back(std::move(s));
    }
    bool folderGone(const std::string& id) { return std::find(goneFolders_.begin(), goneFolders_.end(), id) != goneFolders_.end(); }

    // Records the call first, so refused calls also appear in requests(). On false the 401 answer
    // is already filled in and the handler just returns.
    bool authorised(const httplib::Request& req, httplib::Response& res, const std::string& body) {
        record(req, body);
        std::lock_guard l(m_);
        // Without the empty check, a bare "Bearer " would match before any token was issued.
        if (unauthorizedDriveCalls > 0 || access_.empty() || req.get_header_value("authorization") != "Bearer " + access_) {
            if (unauthorizedDriveCalls > 0) --unauthorizedDriveCalls;
            res.status = 401;
            res.set_content(R"({"error":{"code":401,"message":"Invalid Credentials"}})", "application/json");
            return false;
        }
        return true;
    }

    // Handles both grants. A code must be the latest one and come with a verifier matching the
    // stored challenge; a refresh token must equal the latest one issued.
    void token(const httplib::Request& req, httplib::Response& res) {
        record(req, req.body);
        std::lock_guard l(m_);
        if (!tokenError.empty()) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", tokenError}}.dump(), "application/json");
            return;
        }
        const std::string grant = req.get_param_value("grant_type");
        bool ok = false;
        if (grant == "authorization_code") {
            // After an exchange code_ is empty, and a request without a code reads as empty too;
            // the second test keeps those from matching.
            ok = req.get_param_value("code") == code_ && !code_.empty() &&
                 pkceChallenge(req.get_param_value("code_verifier")) == challenge_;
        } else if (grant == "refresh_token") {
            ok = !refresh_.empty() && req.get_param_value("refresh_token") == refresh_;
        }
        if (!ok) {
            res.status = 400;
            res.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        // Replaces the previous access token, which authorised() refuses from now on.
        access_ = "access-" + std::to_string(++tokensIssued);
        nlohmann::json answer{{"access_token", access_}, {"token_type", "Bearer"}};
        if (!omitExpiresIn) answer["expires_in"] = 3599;
        if (grant == "authorization_code") {
            code_.clear();  // a code is good once
            // With the switch set, an earlier refresh token stays valid. A refresh answer never
            // carries a new one, so the client has to keep the one it holds.
            if (!omitRefreshToken) {
                refresh_ = "refresh-" + std::to_string(++nextId_);
                answer["refresh_token"] = refresh_;
            }
        }
        res.set_content(answer.dump(), "application/json");
    }

    // Serves two kinds of query: one starting with mimeType= looks up a folder by name, and
    // anything else is taken as a listing of the parent quoted at its start.
    void list(const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res, req.body)) return;
        const std::string q = req.get_param_value("q");
        std::lock_guard l(m_);
        if (q.rfind("mimeType=", 0) == 0) {
            const auto at = q.find("name='") + 6;
            std::string name;
            // Undoes the backslash escapes and stops at the first bare quote: name='Ali\'s' gives
            // Ali's.
            for (std::size_t i = at; i < q.size() && q[i] != '\''; ++i) name += q[i] == '\\' ? q[++i] : q[i];
            nlohmann::json found = nlohmann::json::array();
            if (auto it = folders.find(name); it != folders.end() && !folderGone(it->second))
                found.push_back({{"id", it->second}, {"name", name}});
            res.set_content(nlohmann::json{{"files", found}}.dump(), "application/json");
            return;
        }
        // For 'folder1' in parents, the closing quote is at index 8, so the seven characters from
        // index 1 are taken: folder1.
        const std::string parent = q.substr(1, q.find('\'', 1) - 1);
        if (folderGone(parent)) {
            res.status = 404;
            res.set_content(R"({"error":{"code":404,"message":"File not found: )" + parent + R"(."}})", "application/json");
            return;
        }
        // The pointers lead into files and hold only because the lock is kept until the answer is
        // built.
        std::vector<const StoredFile*> in;
        for (const auto& [id, f] : files)
            if (f.parent == parent) in.push_back(&f);
        // Newest first. Timestamps of the same format sort correctly as text, and a file without
        // one comes last.
        std::sort(in.begin(), in.end(), [](auto* a, auto* b) { return a->createdTime > b->createdTime; });
        // pageSize is required, since std::stoul throws on an empty string.
        const std::size_t size = std::stoul(req.get_param_value("pageSize"));
        // The page token is simply the offset of the next file. Five files with a page size of 2
        // give the tokens "2" and "4", and the third page carries none.
        const std::size_t from = req.has_param("pageToken") ? std::stoul(req.get_param_value("pageToken")) : 0;
        nlohmann::json page = nlohmann::json::array();
        for (std::size_t i = from; i < in.size() && i < from + size; ++i) page.push_back(describe(*in[i]));
        nlohmann::json answer{{"files", page}};
        if (from + size < in.size()) answer["nextPageToken"] = std::to_string(from + size);
        res.set_content(answer.dump(), "application/json");
    }

    nlohmann::json describe(const StoredFile& f) {
        // The size goes out as a string, the way Drive v3 writes 64-bit numbers in JSON.
        nlohmann::json j{{"id", f.id}, {"name", f.name}, {"size", std::to_string(f.size)}, {"appProperties", f.appProperties}};
        if (!f.createdTime.empty()) j["createdTime"] = f.createdTime;
        return j;
    }

    // First step of a resumable upload. A gone parent is answered before a full quota, so with
    // both set the client sees 404.
    void start(const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res, req.body)) return;
        std::lock_guard l(m_);
        const auto meta = nlohmann::json::parse(req.body);
        const std::string parent = meta.at("parents").at(0).get<std::string>();
        if (folderGone(parent)) {
            res.status = 404;
            res.set_content(R"({"error":{"code":404,"message":"File not found: )" + parent + R"(."}})", "application/json");
            return;
        }
        if (quotaFull) {
            res.status = 403;
            res.set_content(R"({"error":{"code":403,"message":"The user's Drive storage quota has been exceeded."}})",
                            "application/json");
            return;
        }
        // The session and its file share one number, so session 7 becomes "file7".
        const std::string session = std::to_string(++nextId_);
        StoredFile f;
        f.id = "file" + session;
        f.name = meta.at("name").get<std::string>();
        f.parent = parent;
        for (auto it = meta.at("appProperties").begin(); it != meta.at("appProperties").end(); ++it)
            f.appProperties[it.key()] = it.value().get<std::string>();
        char stamp[32];
        // The counter serves as the clock, so later uploads sort as newer without waiting: 75
        // gives 11:01:15. The minutes start over after 3600 ids.
        std::snprintf(stamp, sizeof stamp, "2025-03-05T11:%02d:%02d.000Z", (nextId_ / 60) % 60, nextId_ % 60);
        f.createdTime = stamp;
        // The file waits here and is not in files yet, so an upload that was started but never
        // sent does not show up in listings.
        sessions_[session] = f;
        if (!noLocation)
            res.set_header("Location", locationOverride.empty() ? url() + "/upload/session/" + session : locationOverride);
        res.status = 200;
    }

    // Second step of the upload: one request brings the whole file. An unknown session answers 404
    // before anything is recorded.
    void put(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        StoredFile f;
        {
            std::lock_guard l(m_);
            const auto it = sessions_.find(req.matches[1]);
            if (it == sessions_.end()) {
                res.status = 404;
                return;
            }
            // Copied so that the lock is free while the body arrives and when authorised() takes
            // it.
            f = it->second;
        }
        f.content = folder_.path() / f.id;
        std::ofstream out(f.content, std::ios::binary);
        std::int64_t n = 0;
        // Each piece goes straight to disk and is counted; returning true asks for the next one.
        reader([&](const char* data, size_t size) {
            out.write(data, static_cast<std::streamsize>(size));
            n += static_cast<std::int64_t>(size);
            return true;
        });
        out.close();
        // Checked after the body has been read, because the record states its size. A refused
        // upload leaves its bytes on disk but is not entered in files, and the session stays open
        // for another try.
        if (!authorised(req, res, "<" + std::to_string(n) + " bytes>")) return;
        f.size = n;
        std::lock_guard l(m_);
        files[f.id] = f;
        res.set_content(describe(f).dump(), "application/json");
    }

    void get(const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res, req.body)) return;
        std::lock_guard l(m_);
        const auto it = files.find(req.matches[1]);
        // Only downloads are served: a request for a file's metadata, without alt=media, gets 404
        // even if the file exists.
        if (it == files.end() || req.get_param_value("alt") != "media") {
            res.status = 404;
            res.set_content(R"({"error":{"code":404,"message":"File not found."}})", "application/json");
            return;
        }
        const std::filesystem::path path = it->second.content;
        const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
        // The content provider runs after this handler has returned, so it must share ownership of
        // the stream.
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        res.set_content_provider(size, "application/octet-stream",
                                 [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Sends at most 64 KiB per call, and the server calls again
                                     // with the next offset: 150000 bytes go out as 65536, 65536
                                     // and 18928.
                                     std::vector<char> buf(std::min<size_t>(length, 1 << 16));
                                     in->seekg(static_cast<std::streamoff>(offset));
                                     in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                                     sink.write(buf.data(), static_cast<size_t>(in->gcount()));
                                     return true;
                                 });
    }

    TempFolder folder_;
    std::vector<Seen> seen_;
    // Only the latest of each is held, so issuing a new one makes its predecessor invalid.
    std::string access_, refresh_, code_, challenge_;
    std::map<std::string, StoredFile> sessions_;
    std::vector<std::string> goneFolders_;
    // One counter for codes, refresh tokens, folders, files and sessions, so generated ids never
    // collide. It is raised only with m_ held.
    int nextId_ = 0;
};

}  // namespace tesvar::testing
