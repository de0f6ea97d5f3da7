#pragma once
// The texts the synced gateway tells the user with that more than one of its parts uses. Internal to the
// synced gateway.

namespace tesvar::sync_detail {

inline constexpr const char* kNoDeviceCopy =
    "انقطع الاتصال بالخادم، ولا نسخةَ على هذا الجهاز بعد للعمل دون اتصال — أعد المحاولة حين يعود الإنترنت";

}  // namespace tesvar::sync_detail
