#pragma once
// The attachments of HR records (hr_files): scans of an employee's documents, signed contracts and the
// establishment's papers, kept whole in the company file as standard Base64 beside their owner type and id.
//
// A file of 0 bytes or of more than 3 MiB is refused before anything is read or written. The listing never
// reads the content. Adding and deleting write their audit row in the same transaction as the row itself.
// Opening a file writes a private copy (0600, never through a planted link) into this process's own work
// folder under a cleaned name, and only the document and picture types the picker offers are handed to the
// desktop; a stored name or content is outside input, whichever workstation wrote it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"

namespace tesvar {

struct HrFile {
    std::int64_t id = 0;
    std::string name;
    std::int64_t size = 0;
    std::string created_at;
};

inline constexpr std::size_t kHrFileMaxBytes = 3u * 1024 * 1024;
// The longest stored text a file within the limit can have: 4 characters for every started 3 bytes.
inline constexpr std::size_t kHrFileMaxStoredChars = 4 * ((kHrFileMaxBytes + 2) / 3);

inline constexpr std::string_view kHrFileEmpty = "الملف فارغ";
inline constexpr std::string_view kHrFileTooLarge = "الملف أكبر من 3 م.ب — صغّر الصورة أو قسّم الملف";
inline constexpr std::string_view kHrFileUnreadable = "تعذّرت قراءة الملف";
inline constexpr std::string_view kHrFileDamaged = "المرفق تالف ولا يُقرأ";
inline constexpr std::string_view kHrFileOpenFailed = "تعذّر فتح الملف";
inline constexpr std::string_view kHrFileOwnerUnknown = "نوع صاحب المرفق غير معروف";

// The owner types: "doc" (hr_documents), "contract" (hr_contracts), "company_doc" (hr_company_docs).
bool isHrFileOwnerType(std::string_view ownerType);
// The right that adds and deletes files of the owner type: hr.contracts for contracts, else hr.employees.
std::string_view hrFileRight(std::string_view ownerType);
// The extensions the picker offers and the opener hands to the desktop (lower case, without the point).
const std::vector<std::string>& openableAttachmentExtensions();
bool isOpenableAttachment(std::string_view name);
// "0 KB" for 300 bytes, "2 KB" for 1 536: the bytes over 1024, rounded.
std::string attachmentSizeLabel(std::int64_t bytes);
bool isPdfAttachment(std::string_view name);

// The stored name made safe as a file name: its last component, without control characters, "/" or "\";
// "." and ".." (and nothing) become "file"; cut to 120 bytes on a character boundary, its extension kept.
std::string cleanAttachmentName(std::string_view storedName);
// "tesvar-hr-<id>-<cleaned name>".
std::string attachmentCopyName(std::int64_t id, std::string_view storedName);
// Writes the bytes as `folder`/attachmentCopyName, replacing an earlier copy of ours: the old entry (a file
// or a planted link) is removed, the new one created with O_EXCL and O_NOFOLLOW, mode 0600. std::system_error
// on failure. Returns the path.
std::filesystem::path writeAttachmentCopy(const std::filesystem::path& folder, std::int64_t id, std::string_view storedName,
                                          const std::vector<std::uint8_t>& bytes);

// The content of a file picked by the user: its size is checked first (0 bytes, more than 3 MiB), then it is
// read whole without following a link. ValidationError with the message of the refusal.
std::vector<std::uint8_t> readPickedFile(const std::filesystem::path& path);

class HrFileService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit HrFileService(HrContext context);

    // Oldest first; never reads the content.
    std::vector<HrFile> listHrFiles(std::string_view ownerType, std::int64_t ownerId);
    // Checks the size, stores the name's last component and the content, writes the audit row "attach";
    // returns the new id. Needs the owner type's right.
    std::int64_t addHrFile(std::string_view ownerType, std::int64_t ownerId, std::string_view name,
                           const std::vector<std::uint8_t>& bytes);
    // The content, or none when the row is gone. ValidationError kHrFileDamaged for a stored text that is too
    // long or no strict Base64.
    std::optional<std::vector<std::uint8_t>> readHrFileData(std::int64_t id);
    // Removes the row with its audit row "detach" (the file name); a row already gone is no error.
    void deleteHrFile(std::int64_t id);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

// The panel's window onto the platform: the file-selection dialog (the chosen path, or none) and the
// desktop's opener (true when it took the file).
using AttachmentPicker = std::function<std::optional<std::filesystem::path>()>;
using AttachmentOpener = std::function<bool(const std::filesystem::path&)>;
// The opener of the application: openWithShell, which opens only files of our own folders, never an
// executable or a desktop entry.
AttachmentOpener shellAttachmentOpener();

// The state of the attachments panel of one record: its files, whether the user may add and delete them
// here, and its actions. The actions are plain calls that the view runs on a worker, except the opener, which
// the view calls on its own thread with the copy prepareOpen wrote.
class AttachmentsPanelState {
public:
    AttachmentsPanelState(HrContext context, std::string ownerType, std::int64_t ownerId, bool editable,
                          AttachmentPicker picker, AttachmentOpener opener);

    const std::string& ownerType() const { return ownerType_; }
    std::int64_t ownerId() const { return ownerId_; }
    // The host's flag and the owner type's right together.
    bool editable() const;
    const std::vector<HrFile>& files() const { return files_; }
    void apply(std::vector<HrFile> files) { files_ = std::move(files); }
    std::vector<HrFile> fetch() const;

    // Asks the picker; none when nothing was picked.
    std::optional<std::filesystem::path> pick() const;
    // Reads and stores the picked file; returns the new id.
    std::int64_t attach(const std::filesystem::path& picked) const;
    // The written copy, or none when the row is gone. ValidationError kHrFileOpenFailed for a type that is
    // not opened.
    std::optional<std::filesystem::path> prepareOpen(const HrFile& file) const;
    // Hands the copy to the opener; ValidationError kHrFileOpenFailed when it refuses.
    void open(const std::filesystem::path& copy) const;
    // The whole open: prepareOpen then open, doing nothing for a row gone meanwhile.
    void openAttachment(const HrFile& file) const;
    void remove(const HrFile& file) const;

    // "حذف المرفق «name»؟"
    static std::string deleteQuestion(const HrFile& file);

private:
    HrContext context_;
    std::string ownerType_;
    std::int64_t ownerId_;
    bool editable_;
    AttachmentPicker picker_;
    AttachmentOpener opener_;
    std::vector<HrFile> files_;
};

}  // namespace tesvar
