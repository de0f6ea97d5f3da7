#pragma once
// The shifts placed on the cashier screen: the open shift asked for when the screen has none, the process's
// shift clock with the automatic close, and the toolbar's day report, shift details and end of shift.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>

namespace tesvar {

class DataGateway;
class PosScreen;

struct PosShiftHookup {
    std::shared_ptr<DataGateway> gateway;
    std::string userName;                                  // the signed-in user's full name
    std::function<bool(std::string_view)> hasPermission;   // asked at the moment of a close
    std::function<bool()> whatsappOn;
};

void plugShiftsIntoPosScreen(PosScreen& screen, PosShiftHookup hookup, QColor accent);

}  // namespace tesvar
