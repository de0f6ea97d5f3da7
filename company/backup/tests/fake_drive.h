/*
 * Keeps folders and files in memory behind one mutex, so a run on another thread and the test can
 * both call in. Uploads and addExisting() share one id counter and one created clock, so a file
 * added later is also newer in a listing. Tests set the failure switches and the hook before a
 * run, then read the counters and the deleted ids after it. FakeAuth supplies a fixed token, so no
 * sign-in takes place.
 */
#pragma once
// An in-process Google Drive for the backup tests: folders and files in memory, created times that move
// one minute per file, and switches for the answers the backups must survive.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "company/backup/drive_client.h"

namespace tesvar::testing {

class FakeDrive : public DriveClient {
public:
    struct Stored {
        DriveFile file;
        std::string parent;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<DriveFile> listFolder(const std::string& folderId) override {
        std::lock_guard l(m);
        ++lists;
        if (!folders.contains(folderId)) throw DriveRequestException("رفض Google Drive الطلب (404) File not found", 404);
        std::vector<DriveFile> out;
        for (const Stored& s : files)
            if (s.parent == folderId) out.push_back(s.file);
        // Listings come newest first.
        std::sort(out.begin(), out.end(), [](const DriveFile& a, const DriveFile& b) { return a.createdTime > b.createdTime; });
        return out;
    }
    std::string findOrCreateFolder(const std::string& name) override {
        std::lock_guard l(m);
        ++folderLookups;
        // An existing name returns its id, so repeated lookups do not create a second folder.
        for (const auto& [id, n] : folders)
            if (n == name) return id;
        const std::string id = "folder-" + std::to_string(++nextId);
        folders[id] = name;
        return id;
    }
    DriveFile upload(const std::string& folderId, const std::string& fileName, const std::filesystem::path& content,
                     const std::map<std::string, std::string>& appProperties) override {
        if (beforeUpload) beforeUpload();
        std::lock_guard l(m);
        // Counted before either refusal below, so a test can tell a retried upload from a single
        // one.
        ++uploads;
        // Throws a copy and leaves the switch set, so each later upload fails too until a test
        // resets it.
        if (uploadFailure) throw *uploadFailure;
        if (!folders.contains(folderId)) throw DriveRequestException("رفض Google Drive الطلب (404) File not found", 404);
        std::ifstream in(content, std::ios::binary);
        Stored s;
        // The content is copied into memory, so it outlives the work file that was uploaded.
        s.bytes.assign(std::istreambuf_iterator<char>(in), {});
        s.parent = folderId;
        s.file = {"file-" + std::to_string(++nextId), fileName, static_cast<std::int64_t>(s.bytes.size()),
                  nextCreated(), appProperties};
        files.push_back(s);
        return s.file;
    }
    // The last argument is ignored: this fake puts no limit on the bytes it writes.
    void download(const std::string& fileId, const std::filesystem::path& destination, std::uint64_t) override {
        std::lock_guard l(m);
        for (const Stored& s : files)
            if (s.file.id == fileId) {
                std::ofstream(destination, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()),
                                                                   static_cast<std::streamsize>(s.bytes.size()));
                return;
            }
        throw DriveRequestException("رفض Google Drive الطلب (404)", 404);
    }
    void deleteFile(const std::string& fileId) override {
        std::lock_guard l(m);
        // Refused before anything changes, so the file stays listed and its id does not enter
        // `deleted`.
        if (undeletable.contains(fileId)) throw DriveRequestException("رفض Google Drive الطلب (403)", 403);
        std::erase_if(files, [&](const Stored& s) { return s.file.id == fileId; });
        // An unknown id is recorded as well and raises no error; `deleted` lists accepted requests
        // in call order.
        deleted.push_back(fileId);
    }
    std::string accountEmail() override { return "owner@example.com"; }

    // An older backup already in the folder.
    std::string addExisting(const std::string& folderId, const std::string& name, const std::string& label) {
        std::lock_guard l(m);
        Stored s;
        s.parent = folderId;
        // Only the listing data is filled in: the size says 10 while the bytes are empty, and
        // there is no raw property. Such an entry suits listing and retention, not unpacking.
        s.file = {"file-" + std::to_string(++nextId), name, 10, nextCreated(), {{"tesvar", "1"}, {"db", label}}};
        files.push_back(s);
        return s.file.id;
    }
    std::vector<Stored> filesIn(const std::string& folderId) {
        std::lock_guard l(m);
        std::vector<Stored> out;
        for (const Stored& s : files)
            if (s.parent == folderId) out.push_back(s);
        return out;
    }

    // Not recursive: a test that holds it to edit `files` directly must release it before calling
    // a method that locks it.
    std::mutex m;
    std::map<std::string, std::string> folders;  // id → name
    std::vector<Stored> files;
    std::set<std::string> undeletable;
    std::vector<std::string> deleted;
    std::optional<DriveRequestException> uploadFailure;
    std::function<void()> beforeUpload;  // runs outside the lock (a test may block here)
    int uploads = 0, lists = 0, folderLookups = 0, nextId = 0;

private:
    // Takes no lock of its own; its callers already hold `m`, and locking again would deadlock.
    std::chrono::system_clock::time_point nextCreated() {
        created_ += std::chrono::minutes(1);
        return created_;
    }
    std::chrono::system_clock::time_point created_ = std::chrono::system_clock::from_time_t(1735700000);
};

class FakeAuth : public GoogleAuthClient {
public:
    std::string accessToken(bool) override { return "access-token"; }
};

}  // namespace tesvar::testing
