#pragma once
// Device preferences: values that belong to this computer rather than to a company, kept in
// preferences.json in the application folder as one JSON object from key to value. Every change re-reads
// the file under a lock and writes it back atomically (temp file, fsync, rename; mode 0600), so two
// programs on one machine never lose each other's changes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DevicePreferences {
public:
    explicit DevicePreferences(std::filesystem::path file);

    const std::filesystem::path& file() const noexcept { return file_; }

    // The text stored under the key; none when absent or not a text. Never throws.
    std::optional<std::string> text(std::string_view key) const;
    // The stored value of any type as JSON text; none when absent. Never throws.
    std::optional<std::string> json(std::string_view key) const;

    // These write the file and throw std::system_error when it cannot be written.
    void setText(std::string_view key, std::string_view value);
    // `jsonText` must be valid JSON (std::invalid_argument otherwise).
    void setJson(std::string_view key, std::string_view jsonText);
    void remove(std::string_view key);
    // The text under the key when one is stored (non-empty); otherwise stores make() and returns it. Atomic
    // across programs: two callers racing get the same value.
    std::string textOrInsert(std::string_view key, const std::function<std::string()>& make);

private:
    std::filesystem::path file_;
};

// The preferences of the current application folder.
DevicePreferences devicePreferences();

}  // namespace tesvar
