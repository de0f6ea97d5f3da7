#pragma once
// The small rules every HR screen relies on: the identifier checks of Saudi HR data (national ID and iqama
// with their check digit, the Saudi IBAN and its bank), the reading of dates typed into HR forms, day counts,
// the colour of an expiry date, the label of a code and the text of an error. All of them are plain functions
// of their inputs; "today" is always passed in.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "hr/records/employee.h"

namespace tesvar {

// The Saudi banks by the two digits at characters 5 and 6 of an IBAN.
const std::vector<std::pair<std::string, std::string>>& saudiBankNames();

// The colours of expiryColor.
inline constexpr std::string_view kExpiredColor = "#9A3B2E";
inline constexpr std::string_view kExpiringSoonColor = "#8A6A1F";

// Arabic-Indic digits made ASCII; blanks, control characters, "-", no-break spaces and direction marks
// dropped; everything else kept; upper-cased. The stored form of ID numbers and IBANs.
std::string normalizeHrIdentifier(std::string_view text);

// None when the number is acceptable for the ID kind, else the message of the first rule it fails. It only
// informs: the card shows it as the help text of the field, and nothing refuses a save because of it.
std::optional<std::string> validateIdNumber(std::string_view number, std::string_view kind);
// The ISO 13616 remainder (mod 97) of the IBAN with its first four characters moved to the end.
int ibanMod97Remainder(std::string_view cleaned);
bool isValidSaudiIban(std::string_view text);
std::optional<std::string> ibanBankCode(std::string_view text);
std::optional<std::string> ibanBankName(std::string_view text);

// The label of the first pair with that code; the code itself when none has it.
std::string codeLabel(const CodeTable& table, std::string_view code);
// The text trimmed; "—" when none or blank.
std::string textOrDash(const std::optional<std::string>& text);
bool isSaudiEmployee(const Employee& employee);
// device_pin trimmed when not blank, else the employee code.
std::string employeeDevicePin(const Employee& employee);

// Whole calendar days from one date to the other (negative when the second is earlier), counted on the
// dates alone, whatever the time zone. None when either text does not begin with a "yyyy-MM-dd" date.
std::optional<std::int64_t> daysBetweenDates(std::string_view from, std::string_view to);
// kExpiredColor for a date before today, kExpiringSoonColor for today up to 30 days ahead, else none; none for
// a text that does not begin with a date.
std::optional<std::string> expiryColor(const std::optional<std::string>& date, std::string_view today);

// "yyyy-MM-dd" of a typed date, or none (blank or not a date). Never fails.
std::optional<std::string> isoDateOrNone(const std::optional<std::string>& text);
// As isoDateOrNone, but a typed text that is no date fails with ValidationError: the label, " غير صحيح: "
// and the text as typed.
std::optional<std::string> parseRequiredDate(const std::optional<std::string>& text, std::string_view label);
// parseRequiredDate with the label "التاريخ".
std::optional<std::string> parseHrDate(const std::optional<std::string>& text);

// What the user is shown for an error: userErrorText with the cause shown (a user error's message and its
// cause in brackets; any other error's text less its leading "Exception: " markers). Only a name for that
// choice, kept because the HR screens and tests read better with it.
inline std::string errorMessageText(const std::exception& error) { return userErrorText(error, ErrorCause::shown); }
inline std::string errorMessageText(const std::exception_ptr& error) { return userErrorText(error, ErrorCause::shown); }

}  // namespace tesvar
