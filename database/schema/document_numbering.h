#pragma once
// Document numbers: a prefix followed by a counter from the table `sequences`. The counter of a document kind
// can be kept per branch ("#" + branch code) and per device ("@" + terminal code), so that branches and
// devices that work apart never hand out the same number.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/data_gateway.h"

namespace tesvar {

class DataGateway;

using SettingsMap = std::map<std::string, std::string, std::less<>>;

// How a number is taken. The counter-update path takes it in one statement ("UPDATE … RETURNING"), so two
// computers or threads on one database never receive the same number. The read-then-write path is for a
// gateway whose reads and writes are recorded and checked later (a device copy offline, or an atomic attempt
// whose commit verifies the read).
enum class NumberingPath { counterUpdate, readThenWrite };

// A gateway that sometimes needs the read-then-write path says so through this interface.
class ReadThenWriteNumbering {
public:
    virtual bool numbersByReadThenWrite() const = 0;
    // This device's terminal code while the gateway works apart from the other devices (on its own copy):
    // nothing checks a number drawn then against theirs until they meet again, so it always carries this
    // code, whatever the numbering settings say. Empty otherwise.
    virtual std::string offlineTerminalCode() const { return {}; }

protected:
    ~ReadThenWriteNumbering() = default;
};

// The path for the gateway right now: read-then-write only when the gateway asks for it.
NumberingPath numberingPathFor(const DataGateway& gateway);
// This device's terminal code while the gateway works apart from the other devices (offlineTerminalCode);
// empty while it works with them, and on a gateway that never works apart.
std::string offlineTerminalCodeOf(const DataGateway& gateway);
// The part a code or number drawn now carries so that no other device can draw it too: deviceNumberPrefix of
// the terminal code while working apart («0002-»), empty otherwise.
std::string apartNumberPart(const DataGateway& gateway);

// The last four ASCII letters and digits of a device code followed by "-"; empty when it has none.
std::string deviceNumberPrefix(std::string_view deviceCode);

class DocumentNumbering {
public:
    // The one way to number: with this device's codes from the settings, the terminal code `device.code`
    // (the normalised device code) and the branch code `branch.code`. Either may be missing, which never adds
    // that suffix from the settings; a gateway working apart from the other devices still adds its own
    // terminal code (see ReadThenWriteNumbering::offlineTerminalCode).
    DocumentNumbering(DataGateway& gateway, const SettingsMap& settings);

    DocumentNumbering(const DocumentNumbering&) = delete;
    DocumentNumbering& operator=(const DocumentNumbering&) = delete;
    DocumentNumbering(DocumentNumbering&& other) noexcept;

    // The kind, then "#" + branch code when numbering per branch is on, then "@" + terminal code when
    // numbering per terminal is on or the gateway works apart from the other devices (then with the
    // gateway's code when the settings hold none). Each instance reads each of the two settings at most once.
    std::string sequenceNameFor(std::string_view kind);
    // Takes the next number of the kind and advances its counter.
    std::string nextDocumentNumber(std::string_view kind);
    // Like nextDocumentNumber, but the kind's own series (no branch or device part) never hands out a counter
    // below `lowest`: numbers written without the counter (typed by hand, or from before it existed) are
    // stepped over, and the counter goes on after the number taken. A suffixed series counts as it is.
    std::string nextDocumentNumberAtLeast(std::string_view kind, std::int64_t lowest);
    // The number the next document of the kind would get; changes nothing.
    std::string previewDocumentNumber(std::string_view kind);
    // Undoes the last nextDocumentNumber of the kind when that number is still the last one handed out.
    void giveBackDocumentNumber(std::string_view kind, std::string_view number);
    // For a statement that took a number (as sent, with the rows it returned): the statement that gives it
    // back while it is still the last one handed out; none for any other statement. A gateway that settles
    // such a take after the save it was for was abandoned uses it, so that no number is drawn and never given.
    static std::optional<SqlStatement> givingBackTaken(std::string_view sql, const Args& args, const Rows& rows);
    // The prefix a new suffixed sequence starts with: the branch part, then the device part when the name
    // carries the terminal; empty for a sequence without suffix.
    std::string defaultSequencePrefix(std::string_view kind);
    // The branch code followed by "-", or empty.
    std::string branchNumberPrefix() const;

    const std::string& terminalCode() const noexcept { return terminalCode_; }
    const std::string& branchCode() const noexcept { return branchCode_; }

private:
    struct Sequence {
        std::string name;
        std::string terminal;   // the code after "@", or empty
        bool apartOnly = false;  // the terminal part is there only because the gateway works apart
    };
    Sequence sequenceFor(std::string_view kind);
    std::string defaultPrefixFor(const Sequence& sequence) const;
    bool flag(std::optional<bool>& known, const char* key);
    std::string initialPrefix(std::string_view kind, const Sequence& sequence);
    std::string nextByCounterUpdate(std::string_view kind, const Sequence& sequence);
    std::string nextByReadThenWrite(std::string_view kind, const Sequence& sequence);

    DataGateway* gateway_;
    std::string terminalCode_;
    std::string branchCode_;
    std::mutex flagsMutex_;  // guards the two flags below
    std::optional<bool> perBranch_;
    std::optional<bool> perTerminal_;
};

// Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway; otherwise DocumentNumbering
// (gateway, settings).
DocumentNumbering documentNumberingFor(DataGateway* gateway, const SettingsMap& settings);

// The settings that switching per-terminal numbering on needs; the settings store implements it.
class NumberingSettingsStore {
public:
    virtual bool getFlagSetting(std::string_view key) = 0;
    virtual void saveSetting(std::string_view key, std::string_view value) = 0;

protected:
    ~NumberingSettingsStore() = default;
};

// Switches per-terminal numbering on (sequences.per_terminal = "1") unless it is on already.
void ensurePerTerminalNumbering(NumberingSettingsStore& settings);

}  // namespace tesvar
