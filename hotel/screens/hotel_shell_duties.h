#pragma once
// The slots of the shell's duties this area fills (ui/shell/shell_duty_slots.h), for each new shell.

namespace tesvar {

class CompanySession;
struct ShellDuties;
struct ShellDutyHost;

// The shell's hotel duty: the hotel's users start on the room rack.
void addHotelShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host);

}  // namespace tesvar
