#pragma once
// The texts the synced gateway tells the user with that more than one of its parts uses. Internal to the
// synced gateway.

namespace tesvar::sync_detail {

inline constexpr const char* kNoDeviceCopy =
    "انقطع الاتصال بالخادم، ولا نسخةَ على هذا الجهاز بعد للعمل دون اتصال — أعد المحاولة حين يعود الإنترنت";
inline constexpr const char* kAtomicCommitCutOffDuringSave =
    "انقطع الاتصال بالخادم أثناء الحفظ فلم يُحفظ — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";

}  // namespace tesvar::sync_detail
