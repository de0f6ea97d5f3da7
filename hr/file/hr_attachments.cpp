/*
 * Keeps attachments as Base64 text in hr_files rows and turns a row back into a private file when
 * it is to be opened. On the way in, a path from pick goes to attach, which reads it through
 * readPickedFile and stores it with addHrFile. On the way out, prepareOpen decodes the row with
 * readHrFileData and writes a copy with writeAttachmentCopy, which open then hands to the desktop.
 * The panel state builds a fresh service over its context for each database action. Its own list
 * changes only through apply, so after an attach or a remove the caller has to fetch and apply
 * again.
 */
#include "hr/file/hr_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/base64.h"
#include "core/files/file_io.h"
#include "core/files/open_target.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

// Counts bytes, not characters, and covers the cleaned name alone. The prefix and id of
// attachmentCopyName add at most 31 bytes, so a copy's name stays near 150, below the usual
// 255-byte limit for a file name.
constexpr std::size_t kCleanNameMaxBytes = 120;

// Both bounds are refusals: 1 byte and exactly 3 MiB pass, 0 bytes and 3 MiB plus one byte throw.
void checkFileSize(std::uintmax_t size) {
    if (size == 0) throw ValidationError(std::string(kHrFileEmpty));
    if (size > kHrFileMaxBytes) throw ValidationError(std::string(kHrFileTooLarge));
}

void requireOwnerType(std::string_view ownerType) {
    if (!isHrFileOwnerType(ownerType)) throw ValidationError(std::string(kHrFileOwnerUnknown));
}

// The longest prefix of the text of at most `bytes` bytes that ends on a character boundary.
std::string cutToBytes(std::string_view text, std::size_t bytes) {
    // `end` moves only after a whole character is known to fit. With two-byte letters and a limit
    // of 5 the boundaries are 2, 4 and 6, so the cut falls at 4 and no letter is split.
    std::size_t pos = 0;
    std::size_t end = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        utf8::next(text, next);
        if (next > bytes) break;
        end = pos = next;
    }
    return std::string(text.substr(0, end));
}

}  // namespace

bool isHrFileOwnerType(std::string_view ownerType) {
    return ownerType == "doc" || ownerType == "contract" || ownerType == "company_doc";
}

// An unknown type also yields hr.employees, so this is no test of the type; addHrFile calls
// requireOwnerType before it asks for the right.
std::string_view hrFileRight(std::string_view ownerType) { return ownerType == "contract" ? "hr.contracts" : "hr.employees"; }

const std::vector<std::string>& openableAttachmentExtensions() {
    static const std::vector<std::string> extensions{"pdf", "jpg", "jpeg", "png", "webp", "heic", "doc", "docx"};
    return extensions;
}

bool isOpenableAttachment(std::string_view name) {
    const std::string extension = lowerExtension(name);
    // The extension carries its leading point, so fewer than two characters means there is none or
    // just a bare point. The test also keeps substr(1) below from throwing on an empty string.
    if (extension.size() < 2) return false;
    const auto& list = openableAttachmentExtensions();
    return std::find(list.begin(), list.end(), extension.substr(1)) != list.end();
}

// llround takes halves away from zero: 512 bytes give "1 KB", 511 give "0 KB".
std::string attachmentSizeLabel(std::int64_t bytes) {
    return std::to_string(static_cast<std::int64_t>(std::llround(static_cast<double>(bytes) / 1024.0))) + " KB";
}

bool isPdfAttachment(std::string_view name) {
    // The length test comes before the subtraction, because size() - 4 would wrap around on a
    // shorter name.
    const std::string lower = utf8::asciiLower(name);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".pdf") == 0;
}

std::string cleanAttachmentName(std::string_view storedName) {
    const std::string base = baseName(storedName);
    std::string clean;
    std::size_t pos = 0;
    while (pos < base.size()) {
        const char32_t cp = utf8::next(base, pos);
        // Control characters (C0, DEL, C1) and both separators never reach a file name.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == '/' || cp == '\\') continue;
        utf8::append(clean, cp);
    }
    // Tested after the filter, since a name made up of control characters is empty only by now.
    if (clean.empty() || clean == "." || clean == "..") return "file";
    if (clean.size() <= kCleanNameMaxBytes) return clean;
    const auto dot = clean.rfind('.');
    // The extension counts with its point and may take 16 bytes at most; a longer tail is treated
    // as part of the stem and may be cut. A leading point starts no extension. A 200-byte name
    // ending in ".pdf" keeps those 4 bytes and up to 116 of its stem.
    std::string extension = (dot != std::string::npos && dot > 0 && clean.size() - dot <= 16) ? clean.substr(dot) : std::string();
    std::string stem = cutToBytes(std::string_view(clean).substr(0, clean.size() - extension.size()),
                                  kCleanNameMaxBytes - extension.size());
    return stem + extension;
}

// The id keeps apart the copies of two attachments stored under the same name.
std::string attachmentCopyName(std::int64_t id, std::string_view storedName) {
    return "tesvar-hr-" + std::to_string(id) + "-" + cleanAttachmentName(storedName);
}

fs::path writeAttachmentCopy(const fs::path& folder, std::int64_t id, std::string_view storedName,
                             const std::vector<std::uint8_t>& bytes) {
    const fs::path path = folder / attachmentCopyName(id, storedName);
    // Our own earlier copy (or whatever was put in its place) goes first; unlink never follows a link.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw std::system_error(errno, std::generic_category(), "unlink");
    // O_EXCL makes the open fail if an entry has appeared under this name since the unlink, so the
    // bytes go only into a file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open");
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop continues from where it stopped; a call
    // interrupted by a signal is simply repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink can overwrite errno, so the cause is kept before the partial copy
            // is removed.
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw std::system_error(error, std::generic_category(), "write");
        }
        written += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, 0600);
    // Some file systems report a failed write only at close, so its result counts as part of the
    // writing.
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "close");
    return path;
}

std::vector<std::uint8_t> readPickedFile(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) throw ValidationError(std::string(kHrFileUnreadable));
    checkFileSize(size);
    // The limit is passed again so that a file that grew after the size check is not loaded whole.
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path, kHrFileMaxBytes);
    if (!bytes) throw ValidationError(std::string(kHrFileUnreadable));
    // The file may have changed between the two looks.
    checkFileSize(bytes->size());
    return std::move(*bytes);
}

// ---- Service ----

HrFileService::HrFileService(HrContext context) : context_(std::move(context)) { context_.db(); }

std::vector<HrFile> HrFileService::listHrFiles(std::string_view ownerType, std::int64_t ownerId) {
    std::vector<HrFile> files;
    for (const Row& row : db().query("SELECT id, name, size, created_at FROM hr_files WHERE owner_type = ? AND owner_id = ? ORDER BY id",
                                     {std::string(ownerType), ownerId})) {
        HrFile f;
        f.id = row.integer("id");
        // A null name or time is listed as empty text.
        f.name = row["name"].isNull() ? std::string() : row.text("name");
        f.size = row.integer("size");
        f.created_at = row["created_at"].isNull() ? std::string() : row.text("created_at");
        files.push_back(std::move(f));
    }
    return files;
}

std::int64_t HrFileService::addHrFile(std::string_view ownerType, std::int64_t ownerId, std::string_view name,
                                      const std::vector<std::uint8_t>& bytes) {
    requireOwnerType(ownerType);
    context_.requireRight(hrFileRight(ownerType));
    checkFileSize(bytes.size());
    std::string stored = baseName(name);
    // Trimming serves only the test: a blank name becomes "file", any other keeps its outer
    // spaces.
    if (utf8::trim(stored).empty()) stored = "file";
    // Encoded before the transaction opens, so the database is not held during that work.
    const std::string data = encodeBase64(bytes);
    return db().transaction([&] {
        // `size` is the count of raw bytes, not the length of the Base64 text, which is about a
        // third longer.
        const SqlStatement insert = buildInsertStatement(
            "hr_files", {{"owner_type", std::string(ownerType)},
                         {"owner_id", ownerId},
                         {"name", stored},
                         {"size", static_cast<std::int64_t>(bytes.size())},
                         {"data", data},
                         {"created_at", context_.nowSeconds()}});
        const std::int64_t id = db().execute(insert.sql, insert.args);
        context_.writeAudit("attach", "hr_" + std::string(ownerType), ownerId, stored);
        return id;
    });
}

std::optional<std::vector<std::uint8_t>> HrFileService::readHrFileData(std::int64_t id) {
    // The length is asked first, so a tampered row of any size is refused without being loaded.
    const Rows sized = db().query("SELECT length(data) AS n FROM hr_files WHERE id = ?", {id});
    if (sized.empty()) return std::nullopt;
    // The limit works out at 4 194 304 characters for 3 MiB. The max keeps a negative length from
    // wrapping to a huge unsigned number in the cast.
    if (static_cast<std::size_t>(std::max<std::int64_t>(0, sized.front().integer("n"))) > kHrFileMaxStoredChars)
        throw ValidationError(std::string(kHrFileDamaged));
    const Rows rows = db().query("SELECT data FROM hr_files WHERE id = ?", {id});
    // The row can be deleted or changed between the two queries, so both its presence and its
    // length are tested again.
    if (rows.empty()) return std::nullopt;
    const std::string text = rows.front()["data"].isNull() ? std::string() : rows.front().text("data");
    if (text.size() > kHrFileMaxStoredChars) throw ValidationError(std::string(kHrFileDamaged));
    std::optional<std::vector<std::uint8_t>> bytes = decodeBase64(text);
    if (!bytes) throw ValidationError(std::string(kHrFileDamaged));
    return bytes;
}

void HrFileService::deleteHrFile(std::int64_t id) {
    db().transaction([&] {
        // The row is read first because its own owner type, not the caller's word, decides the
        // right needed, and because the audit entry needs the owner and name that the DELETE
        // removes.
        const Rows rows = db().query("SELECT owner_type, owner_id, name FROM hr_files WHERE id = ?", {id});
        if (rows.empty()) return;
        const std::string ownerType = rows.front().text("owner_type");
        context_.requireRight(hrFileRight(ownerType));
        db().execute("DELETE FROM hr_files WHERE id = ?", {id});
        context_.writeAudit("detach", "hr_" + ownerType, rows.front().integer("owner_id"), rows.front().text("name"));
    });
}

AttachmentOpener shellAttachmentOpener() {
    return [](const fs::path& path) { return openWithShell(path.string()); };
}

// ---- Panel state ----

AttachmentsPanelState::AttachmentsPanelState(HrContext context, std::string ownerType, std::int64_t ownerId, bool editable,
                                             AttachmentPicker picker, AttachmentOpener opener)
    : context_(std::move(context)),
      ownerType_(std::move(ownerType)),
      ownerId_(ownerId),
      editable_(editable),
      picker_(std::move(picker)),
      opener_(opener ? std::move(opener) : shellAttachmentOpener()) {}

bool AttachmentsPanelState::editable() const { return editable_ && context_.allowed(hrFileRight(ownerType_)); }

std::vector<HrFile> AttachmentsPanelState::fetch() const { return HrFileService(context_).listHrFiles(ownerType_, ownerId_); }

std::optional<fs::path> AttachmentsPanelState::pick() const {
    // Without the right to edit, no dialog appears. Calling an empty std::function would throw, so
    // a missing picker counts as nothing picked.
    if (!editable() || !picker_) return std::nullopt;
    return picker_();
}

// Passes the full path as the name; addHrFile keeps its last component. The editable flag is not
// consulted here, but the service tests the right.
std::int64_t AttachmentsPanelState::attach(const fs::path& picked) const {
    const std::vector<std::uint8_t> bytes = readPickedFile(picked);
    return HrFileService(context_).addHrFile(ownerType_, ownerId_, picked.string(), bytes);
}

std::optional<fs::path> AttachmentsPanelState::prepareOpen(const HrFile& file) const {
    // Tested on the listed name before the content is read, so a type that will not be opened
    // costs no query and leaves no copy on disk.
    if (!isOpenableAttachment(file.name)) throw ValidationError(std::string(kHrFileOpenFailed));
    const std::optional<std::vector<std::uint8_t>> bytes = HrFileService(context_).readHrFileData(file.id);
    if (!bytes) return std::nullopt;
    return writeAttachmentCopy(privateTempFolder(), file.id, file.name, *bytes);
}

void AttachmentsPanelState::open(const fs::path& copy) const {
    if (!opener_ || !opener_(copy)) throw ValidationError(std::string(kHrFileOpenFailed));
}

// Runs both halves on the calling thread; a view that reads on a worker calls prepareOpen and open
// separately.
void AttachmentsPanelState::openAttachment(const HrFile& file) const {
    if (const std::optional<fs::path> copy = prepareOpen(file)) open(*copy);
}

void AttachmentsPanelState::remove(const HrFile& file) const { HrFileService(context_).deleteHrFile(file.id); }

std::string AttachmentsPanelState::deleteQuestion(const HrFile& file) { return "حذف المرفق «" + file.name + "»؟"; }

}  // namespace tesvar
