#pragma once
// The screens of the health area, registered under the names the menu uses.

#include <functional>
#include <string>

class QWidget;

namespace tesvar {

class ScreenRegistry;
class SessionView;

void registerHealthScreens(ScreenRegistry& registry, SessionView& session);

// The clinic panel of the home tab, or none when the clinic module is off or the user holds none of the
// panel's rights. Its tiles open their pages through openPage with the menu's section and entry titles.
using ClinicPageOpener = std::function<void(QWidget* from, const std::string& section, const std::string& page)>;
QWidget* clinicDashboardPanel(SessionView& session, ClinicPageOpener openPage);

}  // namespace tesvar
