#pragma once
// The state of the employee card: the working employee, its text fields by column, the lookups and grade
// choices, the rules of what the card shows, and the save. The card edits a fresh read of the employee, not
// the list's copy: whatever another screen or device changed since the list loaded (an end of service, a moved
// expiry date, an account given by the set-up) is what the card starts from, so saving it writes nothing back
// that is older than what is stored.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

// What the card reads when it opens (on a worker thread).
struct EmployeeCardData {
    Employee employee;
    HrLookups lookups;
    IdNames grades;
    // A stored employee who joined before HR was kept here and has no opening leave balance: why his balance
    // is every day since he joined (none when it is sound or the user may not read leave).
    std::optional<std::string> openingLeaveMissing;
};

class EmployeeCardState {
public:
    // The text fields of the card, by column name.
    static const std::vector<std::string>& textColumns();

    EmployeeCardState(HrContext context, std::optional<std::int64_t> employeeId);

    // Reads the lookups, the grades and the employee afresh; a new employee gets the next code, the device's
    // branch and today as his join date. DbException without a database; ValidationError "الموظف غير موجود"
    // when the employee has been deleted meanwhile.
    static EmployeeCardData fetch(const HrContext& context, std::optional<std::int64_t> employeeId);
    void apply(EmployeeCardData data);
    // Saves the employee on a worker over a copy of the context; the id (set on a new employee).
    static std::int64_t save(const HrContext& context, Employee& employee);

    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    bool isNew() const { return !employeeId_; }
    std::optional<std::int64_t> employeeId() const { return employeeId_; }
    const HrContext& context() const { return context_; }
    std::string title() const { return isNew() ? "موظف جديد" : "تعديل موظف"; }

    const Employee& employee() const { return working_; }
    Employee& working() { return working_; }
    const HrLookups& lookups() const { return lookups_; }
    const IdNames& grades() const { return grades_; }

    std::string text(const std::string& column) const;
    void setText(const std::string& column, std::string value);

    // Help texts of the ID number and the IBAN for what is typed now; none for a blank field.
    std::optional<std::string> idNumberHelp() const;
    std::optional<std::string> ibanHelp() const;
    // The managers offered: the employees not ended, without the employee himself.
    IdNames managerChoices() const;
    // "—" (empty code), the reasons in order, and a stored reason outside the table as one more entry.
    CodeTable endReasonChoices() const;
    bool showsEndFields() const { return working_.status != "active"; }
    // The "مقيم" box for an employee who is not Saudi by his stored nationality.
    bool showsMuqeem() const { return !isSaudiNationality_; }
    bool showsGosiWage() const;
    // A new employee is asked for the annual leave days he still has today (text "opening_leave"): someone who
    // joined years ago has taken leave the system never saw. Blank: the leave earned from the join date.
    bool showsOpeningLeave() const { return isNew(); }
    // For a stored employee, why his leave balance still lacks its opening figure (set from «تسوية»).
    const std::optional<std::string>& openingLeaveMissing() const { return openingLeaveMissing_; }

    // Copies the fields into the working employee and saves it; the id on success. Refusals and errors reach
    // the caller; the typed values stay. A call while a save runs does nothing (none). A typed opening leave
    // balance is saved with the employee as the leave adjustment that brings his balance today to it.
    std::optional<std::int64_t> save();
    // The two halves of save for a screen that runs the write on a worker: begin copies the fields and sets
    // the busy flag (false while busy); finish clears it.
    bool beginSave();
    std::int64_t write();
    void finishSave() { busy_ = false; }

private:
    HrContext context_;
    std::optional<std::int64_t> employeeId_;
    Employee working_;
    HrLookups lookups_;
    IdNames grades_;
    std::map<std::string, std::string> texts_;
    std::optional<std::string> openingLeaveMissing_;
    bool isSaudiNationality_ = true;
    bool loaded_ = false;
    bool busy_ = false;
};

}  // namespace tesvar
