#pragma once
// Weighing-scale labels at the cashier: the prefix, code and quantity digits the company's scales print, read
// from the settings, and the label read with its trailing check digit verified, so a misread label never sells
// a wrong weight.

#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

struct ScaleLabelFormat {
    std::string prefix;  // empty: scale labels are off
    int codeDigits = 5;
    int quantityDigits = 6;
    int decimals = 3;
};
// pos.scale_prefix, pos.scale_sku_len, pos.scale_qty_len, pos.scale_frac_len; a value that is not a whole
// number takes its default.
ScaleLabelFormat scaleLabelFormat(const LedgerSettings& settings);

inline constexpr std::string_view kScaleCheckDigitWrong = "ملصق ميزان: رقم التحقق لا يطابق — أعد المسح";

struct ScaleLabelReading {
    std::optional<ScaleBarcode> label;  // the code and quantity of a sound label
    bool checkDigitWrong = false;       // a label of the right shape whose trailing digit does not check
};
// The label a text carries (Arabic-Indic digits read as ASCII ones). A text one digit longer than prefix +
// code + quantity ends in the GS1 mod-10 check digit of the digits before it; a wrong one is reported, not
// read.
ScaleLabelReading readScaleLabel(std::string_view text, const ScaleLabelFormat& format);

}  // namespace tesvar
