#pragma once
// The serial numbers of one document line, one field per piece: the plain serial numbers dialog (typed or
// scanned in turn into the fields) and the warranty dialog (a warranty policy plus the numbers or IMEIs).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/warranty_policy.h"

namespace tesvar {

class DataGateway;

// How many numbers a line needs: quantity × unit factor (a factor not above 0 counts as 1), rounded, at
// least 1 and at most 500; 0 when the quantity is not above 0.
int serialEntryCount(double qty, double unitFactor);


// The fields of either dialog: one per piece (one when none is required), filled from the given numbers.
class SerialFields {
public:
    SerialFields(int required, const std::vector<std::string>& initial);
    std::vector<std::string>& fields() { return fields_; }
    const std::vector<std::string>& fields() const { return fields_; }
    int required() const { return required_; }
    // The trimmed non-empty fields, in order.
    std::vector<std::string> entered() const;
    bool hasDuplicate() const;

protected:
    int required_;
    std::vector<std::string> fields_;
};

class SerialNumbersState : public SerialFields {
public:
    SerialNumbersState(std::string itemName, int required, const std::vector<std::string>& initial, bool strict);
    static constexpr std::string_view kScanHint = "امسح الرقم التسلسلي ثم Enter — يملأ الخانات بالتتابع";
    static constexpr std::string_view kRepeated = "يوجد رقم تسلسلي مكرّر";
    static constexpr std::string_view kCancel = "إلغاء الأمر";
    static constexpr std::string_view kSave = "حفظ الأرقام";
    std::string title() const;
    // "filled / required", green when they are equal.
    std::string counterText() const;
    bool counterComplete() const;
    static std::string fieldLabel(int number);
    // A scanned number into the first empty field; dropped when none is empty.
    void scan(const std::string& text);
    // The numbers to keep, or none (and the error set) when they are refused.
    std::optional<std::vector<std::string>> save();
    const std::optional<std::string>& error() const { return error_; }

private:
    std::string itemName_;
    bool strict_;
    std::optional<std::string> error_;
};

struct WarrantySerialResult {
    std::optional<WarrantyPolicy> policy;
    std::vector<std::string> serials;
};

class WarrantySerialState : public SerialFields {
public:
    WarrantySerialState(std::string itemName, std::vector<WarrantyPolicy> policies, std::optional<std::int64_t> policyId,
                        int required, const std::vector<std::string>& initial, bool serialsRequired);
    static constexpr std::string_view kPolicyLabel = "سياسة الضمان";
    static constexpr std::string_view kNoPolicies = "لا سياسات ضمان معرَّفة — أضفها من: النظام ← سياسات الضمان";
    static constexpr std::string_view kSerialsHeading = "الأرقام التسلسلية / IMEI";
    static constexpr std::string_view kRepeated = "يوجد رقم مكرّر — لكل قطعة رقمها";
    static constexpr std::string_view kIncomplete = "أدخل رقماً لكل قطعة قبل المتابعة";
    static constexpr std::string_view kLater = "لاحقاً";
    static constexpr std::string_view kConfirm = "تأكيد";
    std::string title() const;
    static std::string fieldLabel(int number);
    const std::vector<WarrantyPolicy>& policies() const { return policies_; }
    std::optional<std::int64_t> chosenPolicy() const { return chosen_; }
    void choosePolicy(std::optional<std::int64_t> id) { chosen_ = id; }
    const WarrantyPolicy* chosen() const;
    // "entered من required".
    std::string counterText() const;
    bool completeSerialCount() const;
    bool canConfirm() const { return completeSerialCount() && !hasDuplicate(); }
    std::optional<WarrantySerialResult> confirm() const;

private:
    std::string itemName_;
    std::vector<WarrantyPolicy> policies_;
    std::optional<std::int64_t> chosen_;
    bool serialsRequired_;
};

}  // namespace tesvar
