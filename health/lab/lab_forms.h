#pragma once
// What the laboratory's screens decide, kept out of the widgets so that tests check it without a window:
// the buttons of a worklist card by sample status, and the component dialog's fields as shown and as read
// back. No widgets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/lab/lab_records.h"

namespace tesvar {

enum class LabRowAction { collect, recollect, results, reject, verify, printReport, label };

// The buttons of a card in order: "سحب العينة" for pending, "إعادة السحب" for rejected, "النتائج" and
// "رفض العينة" for collected, "النتائج" and (with clinic.lab.verify) "اعتماد" for resulted, "النتائج" and
// "طباعة التقرير" for verified; every status but pending also "ملصق العينة".
std::vector<LabRowAction> labRowActions(std::string_view status, bool mayVerify);

// The component dialog's texts.
struct LabComponentFields {
    std::string name, code, loinc, unit, sampleType = "blood";
    std::string refLow, refHigh, refLowF, refHighF;
    std::string refText;
    bool operator==(const LabComponentFields&) const = default;
};
// The fields of a component as the dialog shows them: limits with formatNumberTrimmed, none as empty.
LabComponentFields labComponentFields(const LabComponent& component);
// The component the dialog saves. A limit whose field still holds the text it was shown with keeps its
// stored value (so 4.678, shown as 4.68, stays 4.678); another text is read with the laboratory's number
// rule, empty being none. A limit that is no number is refused with ValidationError naming the field
// ("«الحد الأدنى» ليس رقماً"), before anything is saved, so the dialog keeps what was typed.
LabComponent readLabComponentFields(const LabComponent& original, const LabComponentFields& shown,
                                    const LabComponentFields& typed);

}  // namespace tesvar
