#pragma once
// The texts the synced gateway tells the user with that more than one of its parts uses. Internal to the
// synced gateway.

namespace tesvar::sync_detail {

inline constexpr const char* kNoDeviceCopy =
    "انقطع الاتصال بالخادم، ولا نسخةَ على هذا الجهاز بعد للعمل دون اتصال — أعد المحاولة حين يعود الإنترنت";
inline constexpr const char* kAtomicCommitCutOffDuringSave =
    "انقطع الاتصال بالخادم أثناء الحفظ فلم يُحفظ — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";

// A save has waited a while for a server that does not answer.
inline constexpr const char* kWaitingForServer =
    "الخادم لا يردّ بعدُ على الحفظ — ما زال البرنامج ينتظره، ولك أن تتابع العمل على نسخة الجهاز";

}  // namespace tesvar::sync_detail
