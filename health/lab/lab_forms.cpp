/*
 * Decides which buttons a worklist card offers, and converts a component into dialog texts and
 * back. The way back needs the stored component, the texts as first shown and the texts as typed,
 * because comparing the last two decides whether a stored limit survives. Reading works on a copy,
 * so a ValidationError leaves the caller's component as it was.
 */
#include "health/lab/lab_forms.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

std::vector<LabRowAction> labRowActions(std::string_view status, bool mayVerify) {
    using A = LabRowAction;
    if (status == "pending") return {A::collect};
    std::vector<LabRowAction> actions;
    if (status == "rejected") {
        actions = {A::recollect};
    } else if (status == "collected") {
        actions = {A::results, A::reject};
    } else if (status == "resulted") {
        actions = {A::results};
        if (mayVerify) actions.push_back(A::verify);
    } else if (status == "verified") {
        actions = {A::results, A::printReport};
    }
    // An unrecognised status matches no branch above and ends up with this button alone.
    actions.push_back(A::label);
    return actions;
}

namespace {

std::string labLimitText(const std::optional<double>& limit) { return limit ? formatNumberTrimmed(*limit) : std::string(); }

// A blank field becomes none rather than an empty string.
std::optional<std::string> labTrimmedOrNull(const std::string& text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<double> labLimitFromField(const std::optional<double>& stored, const std::string& shown,
                                        const std::string& typed, std::string_view label) {
    // This test has to come before parsing, because the shown text may be rounded. It compares
    // exactly: a stored 4.678 shown as "4.68" survives untouched, but "4.68" with a space typed
    // after it is parsed and becomes 4.68.
    if (typed == shown) return stored;
    if (utf8::trim(typed).empty()) return std::nullopt;
    const auto number = parseLabNumber(typed);
    if (!number) throw ValidationError("«" + std::string(label) + "» ليس رقماً");
    return number;
}

}  // namespace

LabComponentFields labComponentFields(const LabComponent& c) {
    LabComponentFields f;
    f.name = c.name;
    f.code = c.code;
    f.loinc = c.loinc.value_or(std::string());
    f.unit = c.unit.value_or(std::string());
    f.sampleType = c.sampleType.empty() ? std::string("blood") : c.sampleType;
    f.refLow = labLimitText(c.refLow);
    f.refHigh = labLimitText(c.refHigh);
    f.refLowF = labLimitText(c.refLowF);
    f.refHighF = labLimitText(c.refHighF);
    f.refText = c.refText.value_or(std::string());
    return f;
}

LabComponent readLabComponentFields(const LabComponent& original, const LabComponentFields& shown,
                                    const LabComponentFields& typed) {
    // Starting from the original carries over what the dialog has no field for: id, serviceId and
    // seq.
    LabComponent c = original;
    c.refLow = labLimitFromField(original.refLow, shown.refLow, typed.refLow, "الحد الأدنى");
    c.refHigh = labLimitFromField(original.refHigh, shown.refHigh, typed.refHigh, "الحد الأعلى");
    c.refLowF = labLimitFromField(original.refLowF, shown.refLowF, typed.refLowF, "الأدنى للأنثى");
    c.refHighF = labLimitFromField(original.refHighF, shown.refHighF, typed.refHighF, "الأعلى للأنثى");
    // Name and code are taken as typed; labComponentColumns trims them when the row is written.
    c.name = typed.name;
    c.code = typed.code;
    c.loinc = labTrimmedOrNull(typed.loinc);
    c.unit = labTrimmedOrNull(typed.unit);
    c.refText = labTrimmedOrNull(typed.refText);
    c.sampleType = typed.sampleType.empty() ? std::string("blood") : typed.sampleType;
    return c;
}

}  // namespace tesvar
