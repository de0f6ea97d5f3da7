/*
 * Holds the answers given in a step-by-step company setup, checks them, tries the chosen storage
 * and finally opens the company's database. Testing and finishing each run in three parts: a begin
 * call copies the answers into a request and sets busy_, a perform call works from that request
 * without touching the wizard's fields, and an end call stores the result and clears busy_. A
 * begin call must therefore be followed by its end call, or later tests and finishes are refused.
 * Messages are kept as Arabic patterns with their values and translated only when shown. The file
 * helpers search folders for databases and probe whether a folder can be written to and locked.
 */
#include "company/wizard/storage_wizard_state.h"

#include "core/format/vat_number.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

#include "access/auth/password_recovery.h"
#include "access/settings/settings_store.h"
#include "access/users/user_role_service.h"
#include "database/gateway/local_database.h"
#include "database/gateway/connection_link.h"
#include "database/gateway/server_database.h"
#include "database/schema/document_numbering.h"
#include "company/profiles/gateway_for_profile.h"
#include "company/profiles/profile_store.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"

namespace tesvar {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultAddress = "https://";
// The Arabic patterns here are also the keys handed to tr, so a changed wording needs its
// translation changed with it. A translation must keep the same number of {} holes, or shown()
// falls back to the Arabic.
constexpr const char* kUnwritableFolder =
    "لا يمكن الكتابة في المجلّد «{}» — اختر مجلّداً قابلاً للكتابة مثل «المستندات»، فمجلّدات مثل Program Files محميّة في "
    "ويندوز ولا تُنشأ فيها قاعدة البيانات.";
constexpr const char* kNotADatabase = "الملف «{}» ليس قاعدة بيانات — اختر ملف قاعدة بيانات أو اسماً لملف جديد.";
constexpr const char* kConnected = "تم الاتصال بنجاح ✔";
constexpr const char* kCreatedAtFinish = "المجلّد قابل للكتابة — يُنشأ الملف عند التأسيس ✔";
constexpr const char* kPasswordsDiffer = "كلمتا المرور غير متطابقتين";
constexpr const char* kNotConnected = "تعذّر الاتصال ✖";
constexpr const char* kConnectionFailed = "تعذّر الاتصال: {}";
constexpr const char* kNoLocks = "المجلّد على نظام ملفات لا تصل أقفاله إلى الأجهزة الأخرى ({})";
constexpr const char* kLinkDefault =
    "الصق الرابط المنسوخ من لوحة تسفار فتُملأ الحقولُ الثلاثةُ تحته وحدها — أو اكتبها باليد.";
constexpr const char* kLinkIncomplete = "الرابط غير مكتمل — انسخه كاملاً من لوحة تسفار";
constexpr const char* kFuseMagic = "FUSE";

// Strips ASCII blanks only; text made of nothing else becomes empty, which the checks below treat
// as not filled in.
std::string trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// Fills the {} holes from left to right in one pass. The search goes on in the pattern, not in the
// output, so a value that itself contains {} is left alone: "{} / {}" with "{}" and "x" gives "{}
// / x". Holes without a value stay as they are, and surplus values are dropped.
std::string fill(std::string pattern, const std::vector<std::string>& values) {
    std::string out;
    std::size_t at = 0;
    for (const std::string& v : values) {
        const std::size_t hole = pattern.find("{}", at);
        if (hole == std::string::npos) break;
        out += pattern.substr(at, hole - at);
        out += v;
        at = hole + 2;
    }
    out += pattern.substr(at);
    return out;
}

// Counts the holes so that shown() can compare a translation with its Arabic pattern.
std::size_t holes(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}", at + 2)) ++n;
    return n;
}

// translate tells shown() whether the value is itself a text to look up, such as an error message,
// or data such as a path or a company name.
WizardText withValue(const char* pattern, std::string value, bool translate = false) {
    return WizardText{pattern, {{std::move(value), translate}}};
}

// `outer` holding the message `inner` that names `value` ("تعذّر الاتصال: الملف «…» ليس قاعدة بيانات").
WizardText withMessage(const char* outer, const char* inner, std::string value) {
    // The third member makes the value a pattern with fills of its own: arabic() and shown() first
    // put value into inner, then the result into the hole of outer.
    return WizardText{outer, {{inner, true, {std::move(value)}}}};
}

// The error as the user reads it: its text form, with the Arabic message translatable on its own.
WizardText errorWizardText(const std::exception& e) {
    // A database error is split so that its message can be translated while the cause stays
    // exactly as reported. Looking up the joined text would need a translation for each possible
    // cause.
    if (const auto* db = dynamic_cast<const DbException*>(&e)) {
        if (db->cause()) return WizardText{"DbException: {} ({})", {{db->message(), true}, {*db->cause(), false}}};
        return WizardText{"DbException: {}", {{db->message(), true}}};
    }
    return WizardText{"{}", {{errorText(e), true}}};
}

// Compares the last three characters without regard to case, so "SHOP.DB" counts as well.
bool endsWithDb(const std::string& name) {
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".db";
}

// The folder a profile's file lies in ("." for a bare file name).
fs::path folderOf(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Does an existing file at the path hold something other than an SQLite database? An empty file is a new
// database to SQLite and is taken as one.
bool holdsSomethingElse(const fs::path& file) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to nowhere still counts as something at
    // the path. The next check follows the link, finds no regular file and answers true, as it
    // does for a folder.
    if (!fs::exists(fs::symlink_status(file, ec))) return false;
    if (!fs::is_regular_file(file, ec)) return true;
    // file_size reports a failure through ec, and the check of ec keeps such a failure from
    // passing as an empty file.
    if (fs::file_size(file, ec) == 0 && !ec) return false;
    std::ifstream in(file, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    // The signature is 16 bytes with the closing zero, hence the explicit length in the
    // comparison. A file that is shorter, or that cannot be read, counts as something else.
    return in.gcount() != 16 || std::string(header, 16) != std::string("SQLite format 3\0", 16);
}

// Unescapes the octal escapes (\040 for a blank) of a mount table field.
std::string unescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound makes sure three characters follow the backslash. For "/mnt/my\040share" the
        // digits 040 are octal for 32, a blank, giving "/mnt/my share"; i then skips the three
        // digits.
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Compares whole items between commas, so "lock" is not found in "rw,nolock" as a substring search
// would find it.
bool hasOption(const std::string& options, std::string_view option) {
    std::stringstream in(options);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == option) return true;
    }
    return false;
}

// Compares path parts, not characters: /mnt/share2 is not under /mnt/share, although the text
// starts the same. A folder counts as being under itself.
bool isUnder(const fs::path& folder, const fs::path& mountPoint) {
    auto f = folder.begin();
    for (auto m = mountPoint.begin(); m != mountPoint.end(); ++m, ++f) {
        if (m->empty()) continue;  // the trailing empty element of "/a/"
        if (f == folder.end() || *f != *m) return false;
    }
    return true;
}

// Keeps per-terminal numbering on through the company settings.
class StoreNumberingSettings : public NumberingSettingsStore {
public:
    // Holds a reference only, so the store must outlive this object; performFinish uses it as a
    // local for one call.
    explicit StoreNumberingSettings(SettingsStore& store) : store_(store) {}
    // The tesvar:: prefix is needed: inside the class the plain name would find this member and
    // hide the free function.
    bool getFlagSetting(std::string_view key) override { return tesvar::getFlagSetting(store_, key); }
    void saveSetting(std::string_view key, std::string_view value) override { tesvar::saveSetting(store_, key, value); }

private:
    SettingsStore& store_;
};

// The recovery code of the first manager ("admin") of a company just made; empty when it cannot be issued
// (the company opened all the same, and the manager can make one after signing in).
std::string issueManagerRecoveryCode(SettingsStore& store) {
    try {
        const std::shared_ptr<DataGateway> gateway = store.gateway();
        // A missing gateway, no "admin" user or an id that is not an integer all end in an empty
        // code, just like an exception.
        if (!gateway) return {};
        const Rows rows = gateway->query("SELECT id FROM users WHERE username = ?", {std::string("admin")});
        if (rows.empty()) return {};
        PasswordRecoveryService service(gateway.get(), {}, getSetting(store, "company.name"));
        const Value& id = rows.front()["id"];
        if (!id.isInt()) return {};
        return service.issueRecoveryCode(id.intValue());
    } catch (const std::exception&) {
        return {};
    }
}

// Fills in only the services the caller left unset. It can be applied again to a set that is
// already complete without changing it, which checkDatabaseLocation and performTest do with the
// services they are given.
StorageSetupWizardState::Services withRealServices(StorageSetupWizardState::Services s) {
    if (!s.registeredProfiles) s.registeredProfiles = [] { return deviceProfileStore().loadDatabaseProfiles(); };
    // The parent of the app's own folder is used because suggestDefaultCompanyFile adds the
    // "Tesvar" folder itself.
    if (!s.documentsFolder) s.documentsFolder = [] { return appDocumentsFolder().parent_path(); };
    if (!s.sharedLockProblem) s.sharedLockProblem = sharedFolderLockProblem;
    return s;
}

}  // namespace

// ---- WizardText --------------------------------------------------------------------------------------

std::string WizardText::arabic() const {
    // Fills nested messages before the outer pattern, so a message about a path inside a "could
    // not connect" text comes out as one sentence.
    std::vector<std::string> texts;
    for (const Value& v : values) texts.push_back(v.fills.empty() ? v.text : fill(v.text, v.fills));
    return fill(pattern, texts);
}

std::string WizardText::shown() const {
    // The language is read at each call, so a stored message follows a later change of the
    // interface language.
    const bool english = uiLanguage() == "en";
    // The pattern in the interface language; a translation that lost a placeholder keeps the Arabic one.
    auto inLanguage = [english](const std::string& arabicPattern) {
        if (!english) return arabicPattern;
        std::string templ = tr(arabicPattern);
        return holes(templ) == holes(arabicPattern) ? templ : arabicPattern;
    };
    std::vector<std::string> texts;
    for (const Value& v : values) {
        // A value with fills is looked up as a pattern whatever its translate flag says; a plain
        // value is looked up only when the flag is set.
        if (!v.fills.empty()) texts.push_back(fillPlaceholders(inLanguage(v.text), v.fills));
        else texts.push_back(english && v.translate ? tr(v.text) : v.text);
    }
    return fillPlaceholders(inLanguage(pattern), texts);
}

// ---- Files and folders ---------------------------------------------------------------------------------

std::vector<FoundDatabaseFile> findUnregisteredDatabaseFiles(const std::vector<DatabaseProfile>& registered,
                                                             const std::vector<fs::path>& folders) {
    std::vector<fs::path> searched;
    std::set<std::string> seen;
    std::set<std::string> known;
    // Adds a folder once, in the order first seen. Folders are compared by normalized text, so
    // /a/../b and /b are the same, but links are not resolved.
    auto addFolder = [&](const fs::path& folder) {
        const std::string key = folder.lexically_normal().string();
        if (seen.insert(key).second) searched.push_back(folder);
    };
    for (const DatabaseProfile& p : registered) {
        // A remote profile has no file on disk, and an empty path would make the current folder be
        // searched.
        if (p.mode == DbMode::remote || p.path.empty()) continue;
        known.insert(fs::path(p.path).lexically_normal().string());
        addFolder(folderOf(p.path));
    }
    for (const fs::path& f : folders) addFolder(f);

    std::vector<FoundDatabaseFile> found;
    for (const fs::path& folder : searched) {
        if (!fs::exists(folder)) continue;  // throws the file system's error when it cannot be checked
        std::error_code ec;
        // A folder that cannot be opened for listing sets ec and gives an empty loop, so it adds
        // no files and the search goes on.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            const std::string name = entry.path().filename().string();
            if (!endsWithDb(name)) continue;
            const std::string stem = name.substr(0, name.size() - 3);
            // "-mirror" is 7 characters, so the length is checked before the cut. "Shop-mirror.db"
            // is left out of the list.
            if (stem.size() >= 7 && stem.substr(stem.size() - 7) == "-mirror") continue;
            const std::string path = entry.path().lexically_normal().string();
            // Files that already belong to a registered profile are skipped; both sides were
            // normalized the same way to make the comparison work.
            if (known.count(path)) continue;
            found.push_back({stem, yearInText(stem), entry.path().string()});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return found;
}

// Appends 16 random hex digits to a hidden name, so two devices testing the same shared folder at
// once do not meet on one file.
std::string randomProbeName() {
    std::random_device rd;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string name = ".tesvar-write-test-";
    for (int i = 0; i < 16; ++i) name.push_back("0123456789abcdef"[digit(rd)]);
    return name;
}

void writeProbeFile(const fs::path& folder, const std::string& name, bool checkLocks) {
    const std::string file = (folder / name).string();
    // O_EXCL and O_NOFOLLOW refuse a name that already exists, link or file, so the unlink below
    // removes only what this call created.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "write test");
    // Keeps the first failure and carries on, because close and unlink must run whatever went
    // wrong. Throwing earlier would leave the descriptor open and the test file behind.
    int failure = 0;
    if (::write(fd, "ok", 2) != 2) failure = errno ? errno : EIO;
    // A write may only reach the cache; fsync brings out errors such as a full disk or a lost
    // share.
    if (!failure && ::fsync(fd) != 0) failure = errno;
    if (!failure && checkLocks) {
        // The zeroed structure matters: a length of 0 locks to the end of the file, and
        // open-file-description locks require a process id of 0. The call does not wait for a lock
        // held elsewhere.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // An open-file-description lock: it does not touch the locks SQLite holds on other files.
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) failure = errno;
    }
    if (::close(fd) != 0 && !failure) failure = errno;
    if (::unlink(file.c_str()) != 0 && !failure) failure = errno;
    if (failure) throw std::system_error(failure, std::generic_category(), "write test");
}

// Finds the mount that holds the folder and answers with a short text if its locks stay on this
// device, or nullopt if no such sign is found. The deepest mount point wins: for /mnt/srv/data,
// "/mnt/srv" beats "/".
std::optional<std::string> mountLockProblem(const std::string& mountInfo, const fs::path& folder) {
    std::istringstream lines(mountInfo);
    std::string line;
    std::size_t bestLength = 0;
    bool found = false;
    std::string type, options;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // A "-" ends the optional fields, whose number varies, so the type is found relative to it
        // and not at a fixed index. Lines without the needed fields are passed over.
        if (fields.size() < 6 || dash == fields.end() || dash + 1 == fields.end()) continue;
        const fs::path mountPoint = unescapeMountField(fields[4]);
        if (!isUnder(folder, mountPoint)) continue;
        const std::size_t length = mountPoint.string().size();
        if (found && length < bestLength) continue;  // a later mount of the same point shadows the earlier
        found = true;
        bestLength = length;
        type = *(dash + 1);
        options = fields[5];
        // Options of the file system itself stand in a separate field after the dash. They are
        // joined to the mount's own options, as settings like nolock or nobrl may appear there.
        if (dash + 3 < fields.end()) options += "," + *(dash + 3);
    }
    if (!found) return std::nullopt;
    // A prefix test, so "fuseblk" and "fuse.sshfs" are caught along with "fuse".
    if (type.rfind("fuse", 0) == 0) return type;
    // With nobrl the client does not send byte-range locks to the server, so other devices would
    // not see the locks SQLite takes.
    if ((type == "cifs" || type == "smb3") && hasOption(options, "nobrl")) return type + " nobrl";
    if (type.rfind("nfs", 0) == 0) {
        // nolock and these local_lock values keep the locks on this client in the same way. The
        // prefix test above covers nfs4 too.
        if (hasOption(options, "nolock")) return type + " nolock";
        if (hasOption(options, "local_lock=all") || hasOption(options, "local_lock=posix"))
            return type + " local_lock";
    }
    return std::nullopt;
}

std::optional<std::string> sharedFolderLockProblem(const fs::path& folder) {
    struct statfs info {};
    // Asks the file system directly first, so a FUSE folder is recognized even if the mount table
    // cannot be read.
    if (::statfs(folder.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == 0x65735546UL)
        return std::string(kFuseMagic);
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    std::error_code ec;
    // The mount table lists real paths, so links are resolved first; a linked folder would
    // otherwise be matched to the mount that holds the link. If that fails, the absolute path is
    // used.
    fs::path real = fs::canonical(folder, ec);
    return mountLockProblem(text.str(), ec ? fs::absolute(folder) : real);
}

// ---- The state ------------------------------------------------------------------------------------------

StorageSetupWizardState::StorageSetupWizardState(Services services) : services_(withRealServices(std::move(services))) {
    reset();
}

// Puts the answers, messages and busy_ back to their starting values. The services given to the
// constructor stay.
void StorageSetupWizardState::reset() {
    step_ = 0;
    mode_ = DbMode::local;
    path_.clear();
    serverAddress_ = kDefaultAddress;
    apiKey_.clear();
    serverCompany_.clear();
    connectionLink_.clear();
    linkStatus_.reset();
    testResult_.reset();
    perTerminal_ = false;
    companyName_ = "منشأتي";
    vatNumber_.clear();
    city_.clear();
    street_.clear();
    currencyCode_ = "SAR";
    currencyName_ = "الريال السعودي";
    fractionName_ = "هللة";
    fractionRatio_ = "100";
    chart_ = Chart::simplified;
    migrate_ = false;
    password_.clear();
    confirmation_.clear();
    busy_ = false;
    error_.reset();
}

// Tells whether the current step is filled in. The case numbers follow the order of the names in
// stepName; step 0 offers a ready choice and passes through default.
bool StorageSetupWizardState::canAdvanceWizardStep() const {
    switch (step_) {
    case 1:
        if (mode_ == DbMode::remote) return trim(serverAddress_).size() > 8;
        return !trim(path_).empty();
    case 2: return !trim(companyName_).empty() && !trim(currencyCode_).empty() && !vatNumberProblem();
    // The check for an empty password is needed here, because passwordProblem reports nothing
    // while both fields are empty.
    case 3: return !password_.empty() && !passwordProblem();
    default: return true;
    }
}

std::optional<std::string> StorageSetupWizardState::vatNumberProblem() const {
    // The VAT number is optional, so an empty field is no problem, while a number that is filled
    // in must be valid.
    if (trim(vatNumber_).empty()) return std::nullopt;
    if (const auto error = saudiVatNumberError(vatNumber_)) return tr(*error);
    return std::nullopt;
}

std::optional<std::string> StorageSetupWizardState::passwordProblem() const {
    // Gives no message while neither field has been touched, so the step does not open with an
    // error.
    if (password_.empty() && confirmation_.empty()) return std::nullopt;
    std::size_t characters = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
    // skipped. A two-letter Arabic word takes 4 bytes but counts as 2.
    for (unsigned char c : password_)
        if ((c & 0xC0) != 0x80) ++characters;
    if (characters < kMinimumPasswordLength) return tr(kPasswordTooShortMessage);
    if (confirmation_ != password_) return tr(kPasswordsDiffer);
    return std::nullopt;
}

bool StorageSetupWizardState::next() {
    // The last step is not left through here; finishStorageSetup takes over from it.
    if (!canPressNext() || step_ >= kStepCount - 1) return false;
    ++step_;
    return true;
}

bool StorageSetupWizardState::back() {
    if (!canGoBack()) return false;
    --step_;
    return true;
}

// A readable link overwrites the address, key and company fields. Text that does not parse leaves
// them as they were, so values typed by hand survive a bad paste and only the status changes.
void StorageSetupWizardState::applyConnectionLink(const std::string& text) {
    connectionLink_ = text;
    if (auto link = parseConnectionLink(text)) {
        serverAddress_ = link->url;
        apiKey_ = link->apiKey;
        serverCompany_ = link->company;
        // The last test result belonged to the old address, so it is dropped together with it.
        testResult_.reset();
        if (link->branch.empty())
            linkStatus_ = withValue("المنشأة: {}", link->company);
        else
            linkStatus_ = WizardText{"المنشأة: {}  ·  الفرع: {}", {{link->company, false}, {link->branch, false}}};
        return;
    }
    if (!trim(text).empty())
        linkStatus_ = WizardText::plain(kLinkIncomplete);
    else
        linkStatus_.reset();
}

void StorageSetupWizardState::suggestDefaultCompanyFile() {
    try {
        const fs::path documents = services_.documentsFolder();
        fs::path path = documents / "Tesvar" / "Tesvar.db";
        // If the standard file is missing, an existing hotel or clinic file is proposed, for
        // example TesvarHotel/TesvarHotel.db. If none exists, the standard path remains. Nothing
        // is created here.
        if (!fs::exists(path)) {
            for (const char* name : {"TesvarHotel", "TesvarClinic"}) {
                const fs::path other = documents / name / (std::string(name) + ".db");
                if (fs::exists(other)) {
                    path = other;
                    break;
                }
            }
        }
        // Fills the field only while it is empty, so a path the user has already entered is kept.
        // An error on the way leaves it empty.
        if (path_.empty()) path_ = path.string();
    } catch (...) {
    }
}

std::string StorageSetupWizardState::folderChoiceTitle() { return tr("في المجلّد أكثر من ملف — أيّها تفتح؟"); }

// With no file or a single one in the folder the path is set at once and the pick is settled. With
// several, path_ stays unchanged and the choices are returned.
StorageSetupWizardState::FolderPick StorageSetupWizardState::pickDatabaseFolder(const fs::path& folder) {
    std::vector<FoundDatabaseFile> files;
    for (FoundDatabaseFile& f : findUnregisteredDatabaseFiles(services_.registeredProfiles(), {folder})) {
        // The search also covers the folders of registered profiles, so files found elsewhere are
        // dropped here.
        if (fs::path(f.path).parent_path().lexically_normal() == folder.lexically_normal()) files.push_back(std::move(f));
    }
    const std::string fresh = (folder / "Tesvar.db").string();
    if (files.empty()) {
        path_ = fresh;
        return {true, {}};
    }
    if (files.size() == 1) {
        path_ = files.front().path;
        return {true, {}};
    }
    FolderPick pick;
    for (const FoundDatabaseFile& f : files) {
        std::string caption = f.title;
        // Year 0 means that no year was found in the name, so the caption is the title alone.
        if (f.year != 0) caption += " · " + std::to_string(f.year);
        pick.choices.push_back({caption, f.path});
    }
    pick.choices.push_back({tr("ملف جديد في هذا المجلّد"), fresh});
    return pick;
}

// Used by both the test and the finish, so the two work on the same profile. Path and server
// fields are copied whatever the mode, so code that receives the profile has to look at mode
// first.
DatabaseProfile StorageSetupWizardState::profileFromWizard() const {
    DatabaseProfile p;
    p.mode = mode_;
    p.title.clear();
    p.year = 0;
    p.path = trim(path_);
    p.baseUrl = trim(serverAddress_);
    p.apiKey = trim(apiKey_);
    p.company = trim(serverCompany_);
    p.offlineFirst = false;
    p.mirrorPath.clear();
    return expandProfileLink(p);
}

// Returns the reason the location cannot be used, or nullopt if it can. It may create a missing
// local folder, which is why the finish calls it and the test does not.
std::optional<WizardText> StorageSetupWizardState::checkDatabaseLocation(const DatabaseProfile& profile,
                                                                          const Services& given) {
    if (profile.mode == DbMode::remote) return std::nullopt;
    const std::string path = trim(profile.path);
    if (path.empty()) return WizardText::plain("حدّد مسار ملف قاعدة البيانات");
    const Services services = withRealServices(given);
    const fs::path folder = folderOf(path);
    const bool shared = profile.mode == DbMode::shared;
    try {
        // A shared folder is reached, never made: a missing folder there is a wrong path.
        if (!fs::exists(folder)) {
            if (shared) throw std::system_error(ENOENT, std::generic_category(), "no folder");
            fs::create_directories(folder);
        }
        if (!fs::is_directory(folder)) throw std::system_error(ENOTDIR, std::generic_category(), "not a folder");
        // The lock is tried only for a shared folder, where several devices open the same file.
        writeProbeFile(folder, randomProbeName(), shared);
        if (shared && services.sharedLockProblem(folder))
            throw std::system_error(ENOLCK, std::generic_category(), "no shared locks");
    } catch (...) {
        // Whatever failed above, the user gets this one message with the folder's name; the error
        // codes thrown above serve only to reach it.
        return withValue(kUnwritableFolder, folder.string());
    }
    if (holdsSomethingElse(path)) return withValue(kNotADatabase, path);
    return std::nullopt;
}

// One busy_ flag serves both the test and the finish, so neither can start while the other runs.
// The request is a copy, so edits made meanwhile do not reach the running test.
std::optional<StorageSetupWizardState::TestRequest> StorageSetupWizardState::beginTest() {
    if (busy_) return std::nullopt;
    busy_ = true;
    testResult_.reset();
    return TestRequest{profileFromWizard(), services_};
}

WizardText StorageSetupWizardState::performTest(const TestRequest& request) {
    const DatabaseProfile& profile = request.profile;
    try {
        if (profile.mode == DbMode::remote) {
            ServerDatabase server(profile.baseUrl, profile.apiKey, profile.company);
            const std::optional<std::string> problem = server.connectionProblem();
            server.close();
            if (!problem) return WizardText::plain(kConnected);
            // The problem's text is marked for translation, as it is a message and not data.
            return withValue(kConnectionFailed, *problem, true);
        }
        // An empty path would open a passing in-memory database; say what is missing instead.
        if (profile.path.empty()) return withValue(kConnectionFailed, "حدّد مسار ملف قاعدة البيانات", true);
        // Something that is not a database is left alone, not opened.
        if (holdsSomethingElse(profile.path))
            return withMessage(kConnectionFailed, kNotADatabase, profile.path);
        // A local file that is not there yet is made by the finish, never by a test: the test checks that
        // its folder (or the nearest one that exists) can be written to, and creates nothing.
        if (profile.mode == DbMode::local && !fs::exists(fs::u8path(profile.path))) {
            fs::path folder = folderOf(profile.path);
            while (!folder.empty() && !fs::exists(folder) && folder.has_relative_path()) folder = folder.parent_path();
            // Creating an entry in a folder needs both write and search permission. The message
            // names the folder that was asked for, not the parent that was checked.
            if (folder.empty() || !fs::is_directory(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0)
                return withMessage(kConnectionFailed, kUnwritableFolder, folderOf(profile.path).string());
            return WizardText::plain(kCreatedAtFinish);
        }
        std::shared_ptr<DataGateway> gateway = gatewayForProfile(profile);
        const bool ok = gateway->ping();
        gateway->close();
        if (!ok) return WizardText::plain(kNotConnected);
        // Locks are looked at only after the file has opened and answered, since a failed
        // connection is the more basic problem to report.
        if (profile.mode == DbMode::shared) {
            const Services services = withRealServices(request.services);
            if (auto problem = services.sharedLockProblem(folderOf(profile.path)))
                return withMessage(kConnectionFailed, kNoLocks, *problem);
        }
        return WizardText::plain(kConnected);
    } catch (const std::exception& e) {
        return withValue(kConnectionFailed, errorWizardText(e).arabic(), true);
    }
}

void StorageSetupWizardState::endTest(WizardText result) {
    testResult_ = std::move(result);
    busy_ = false;
}

// Runs the three parts one after the other on the calling thread, so it returns when the result is
// in place.
void StorageSetupWizardState::testStorageConnection() {
    if (auto request = beginTest()) endTest(performTest(*request));
}

std::optional<StorageSetupWizardState::FinishRequest> StorageSetupWizardState::beginFinish() {
    // The finish starts only from the last step. canAdvanceWizardStep then checks that step's
    // password; the earlier steps were checked on the way through next().
    if (busy_ || step_ != kStepCount - 1 || !canAdvanceWizardStep()) return std::nullopt;
    busy_ = true;
    error_.reset();
    FinishRequest r;
    r.profile = profileFromWizard();
    r.values.companyName = trim(companyName_);
    r.values.vatNumber = trim(vatNumber_).empty() ? std::string() : normalizedVatNumber(vatNumber_);
    r.values.city = trim(city_);
    r.values.street = trim(street_);
    r.values.currencyCode = trim(currencyCode_);
    r.values.currencyName = trim(currencyName_);
    r.values.fractionName = trim(fractionName_);
    // An empty or unreadable ratio gives the usual hundred parts.
    double ratio = 0;
    try {
        ratio = std::stod(trim(fractionRatio_));
    } catch (...) {
    }
    // "50" gives 50 and "100.9" gives 100. Values below 1, such as "0.5", and "nan" fall back to
    // 100. The upper bound keeps the number within the range of int before the cast.
    r.values.fractionRatio = std::isfinite(ratio) && ratio >= 1 && ratio < 1e9 ? static_cast<int>(ratio) : 100;
    r.values.seedChart = chart_ != Chart::blank;
    // The password is not trimmed, unlike the other fields: blanks belong to it, and
    // passwordProblem compared it as typed.
    r.values.managerPassword = password_;
    r.values.modulesOff = services_.newCompanyModulesOff;
    r.serverAddress = trim(serverAddress_);
    r.perTerminal = perTerminal_;
    r.migrate = migrate_;
    r.services = services_;
    return r;
}

StorageSetupWizardState::FinishOutcome StorageSetupWizardState::performFinish(const FinishRequest& r, CompanyHost& host) {
    FinishOutcome outcome;
    // Checked before anything is opened, so a refusal leaves opened false and the host untouched.
    if (auto refusal = checkDatabaseLocation(r.profile, r.services)) {
        outcome.error = std::move(refusal);
        return outcome;
    }
    try {
        // Must be read before opening, because opening creates the file and the answer would then
        // be false. Remote companies do not count as fresh, so no recovery code is issued for
        // them.
        const bool fresh = r.profile.mode != DbMode::remote && !fs::exists(fs::u8path(r.profile.path));
        openCompanyDatabase(host, r.profile, /*createNew*/ true, r.values, r.services.opening);
        // Set as soon as the database is open. If a later setting fails to save, the outcome
        // carries both opened and an error.
        outcome.opened = true;
        // A new company's manager gets a recovery code now, while it can still be written down: password
        // recovery asks for it later.
        if (fresh) outcome.recoveryCode = issueManagerRecoveryCode(host.settingsStore());
        SettingsStore& store = host.settingsStore();
        if (r.profile.mode == DbMode::remote) {
            // The address as the profile holds it: a pasted whole link would carry the access key into
            // the company's settings.
            saveSettings(store, {{"cloud.url", r.profile.baseUrl}, {"cloud.company", r.profile.company}});
            // A remote company gets per-terminal numbering without regard to the wizard's choice;
            // a shared one only when it was chosen.
            StoreNumberingSettings numbering(store);
            ensurePerTerminalNumbering(numbering);
        } else if (r.profile.mode == DbMode::shared && r.perTerminal) {
            saveSetting(store, "sequences.per_terminal", "1");
        }
    } catch (const std::exception& e) {
        outcome.error = errorWizardText(e);
    }
    return outcome;
}

void StorageSetupWizardState::endFinish(const FinishOutcome& outcome) {
    error_ = outcome.error;
    // Cleared before the migration wizard opens, so the flag is not held while that runs.
    busy_ = false;
    // Opens only if the company did, the user asked for it and the service was supplied. An error
    // there is shown but does not undo the company.
    if (outcome.opened && migrate_ && services_.openMigrationWizard) {
        try {
            services_.openMigrationWizard();
        } catch (const std::exception& e) {
            error_ = errorWizardText(e);
        }
    }
}

bool StorageSetupWizardState::finishStorageSetup(CompanyHost& host) {
    auto request = beginFinish();
    if (!request) return false;
    const FinishOutcome outcome = performFinish(*request, host);
    endFinish(outcome);
    // Tells whether the company opened, not whether everything went well: error_ may be set even
    // when this is true.
    return outcome.opened;
}

// ---- Texts ---------------------------------------------------------------------------------------------

std::string StorageSetupWizardState::title() { return tr("معالج التأسيس"); }

// The names are listed in step order, so the array needs one entry for each step below kStepCount.
// A number out of range gives an empty text.
std::string StorageSetupWizardState::stepName(int step) {
    static const char* names[] = {"نمط التخزين", "موقع البيانات", "بيانات المنشأة", "الدليل المحاسبي"};
    return step >= 0 && step < kStepCount ? tr(names[step]) : std::string();
}

StorageSetupWizardState::Choice StorageSetupWizardState::modeChoice(DbMode mode) {
    switch (mode) {
    case DbMode::local:
        return {tr("على هذا الجهاز (مستقل)"), tr("ملف قاعدة بيانات واحد داخل مجلد بيانات التطبيق أو أي مجلد تختاره.")};
    case DbMode::shared:
        return {tr("مجلد مشترك على الشبكة المحلية"),
                tr("نفس الملف موضوع على جهاز السيرفر ويصله باقي الأجهزة عبر مسار الشبكة.")};
    case DbMode::remote:
        return {tr("خادم أو دومين (REST API)"),
                tr("يتصل التطبيق بخادم يضع البيانات مركزياً، ويعمل من أي مكان عبر الإنترنت.")};
    }
    // Reached only by a mode value outside the three above.
    return {};
}

StorageSetupWizardState::Choice StorageSetupWizardState::chartChoice(Chart chart) {
    if (chart == Chart::blank) return {tr("دليل فارغ"), tr("ابدأ بشجرة فارغة وأنشئ حساباتك بنفسك.")};
    return {tr("دليل محاسبي مبسّط"),
            tr("شجرة عربية جاهزة (موجودات، مطاليب، إيرادات، مصاريف، بضاعة، ختامية) — الأنسب للتجارة والخدمات.")};
}

// On Linux a shared folder is a mounted share, so the hint shows a mount path rather than a Windows one.
std::string StorageSetupWizardState::pathHint() const {
    return mode_ == DbMode::shared ? "/mnt/SERVER/Kavio/Tesvar.db" : std::string();
}

std::string StorageSetupWizardState::fileNote() const {
    if (mode_ == DbMode::shared)
        return tr("أنشئ القاعدة على **جهاز واحد** أولاً (نمط «على هذا الجهاز»)، ثم ضع ملفها في مجلد مشترك ووجّه بقية "
                  "الأجهزة إلى مساره من هنا.");
    return tr("إن كان الملف موجوداً مسبقاً فسيُفتح كما هو دون المساس ببياناته.");
}

std::string StorageSetupWizardState::sharedSecondNote() const {
    // An empty text means there is no such note for the other modes.
    if (mode_ != DbMode::shared) return {};
    return tr("والمشاركة **تصل** بقاعدة قائمة ولا تُنشئ جديدة: فلو أخطأتَ المسار رُفض الاتصال بدل أن يعمل الجهاز على "
              "قاعدة خاوية.");
}

std::string StorageSetupWizardState::sharedTestHint() {
    return tr("اضغط «اختبار الاتصال» قبل المتابعة. نجاحه يعني أن الملف موجود ومقروء من هذا الجهاز — وهو الشرط الذي "
              "بدونه تُدخل بياناتك في مكان لا يراه زملاؤك.");
}

std::string StorageSetupWizardState::perTerminalLabel() { return tr("ترقيم مستقل لكل نقطة بيع"); }

std::string StorageSetupWizardState::perTerminalExplanation() const {
    if (!perTerminal_) return tr("الترقيم مشترك: جهاز يأخذ 100 والآخر 101 بلا تعارض. وهو الأنسب لأغلب المحلات.");
    return tr("لكل جهاز سلسلته من ١، ولكل جهاز بادئة تميّزه تُضاف إلى رقم مستنداته — تُشتقّ من رمز الجهاز تلقائياً، "
              "وتغيّرها متى شئت من «النظام ← أرقام المستندات». وبدونها يصدر رقمان متطابقان من جهازين، فلا يُسمح بها.");
}

std::string StorageSetupWizardState::linkHint() { return "https://tesvar.example.com/data#company=…&key=…&branch=…"; }

std::string StorageSetupWizardState::linkStatusShown() const {
    // With no status, as after a reset or when the link field is emptied, the usual instruction is
    // shown.
    return linkStatus_ ? linkStatus_->shown() : tr(kLinkDefault);
}

std::string StorageSetupWizardState::serverAddressHint() { return "https://tesvar.example.com"; }
std::string StorageSetupWizardState::optionalHint() { return tr("اختياري"); }

std::string StorageSetupWizardState::remoteNote() {
    return tr("يعمل الجهازُ على قاعدة المنشأة مباشرةً فيرى ما تكتبه الفروعُ الأخرى، ويحتاج الإنترنت ليعمل.");
}

std::string StorageSetupWizardState::currencyNote() { return tr("العملة الأساسية سعر صرفها = 1، وباقي العملات تُقاس عليها."); }

std::string StorageSetupWizardState::migrateLabel() {
    return tr("ترحيل البيانات من قاعدة قائمة أو نسخة احتياطية بعد التأسيس");
}

std::string StorageSetupWizardState::migrateExplanation() const {
    if (!migrate_) return {};
    return tr("يفتح معالج السحب بعد إنشاء القاعدة: تختار الملف وما تسحبه — المنتجات والعملاء والحسابات بأرصدتها "
              "الافتتاحية.");
}

std::string StorageSetupWizardState::passwordLabel() { return tr("كلمة مرور مدير النظام (admin)"); }
std::string StorageSetupWizardState::confirmationLabel() { return tr("تأكيد كلمة المرور"); }

std::string StorageSetupWizardState::nextLabel() const {
    // Uses the same test for the last step as beginFinish, so the button names the finish exactly
    // where next() refuses to go on.
    return step_ == kStepCount - 1 ? tr("تأسيس القاعدة والدخول") : tr("التالي");
}

std::string StorageSetupWizardState::backLabel() { return tr("السابق"); }
std::string StorageSetupWizardState::chooseFolderLabel() { return tr("اختيار مجلد…"); }

std::string StorageSetupWizardState::testLabel() const {
    return mode_ == DbMode::remote ? tr("اختبار الاتصال") : tr("اختبار");
}

std::string StorageSetupWizardState::label(const char* arabic) { return tr(arabic); }

}  // namespace tesvar
