// The CRM file button on the other modules' screens: none without an id, with the crm module off or without
// "crm.view"; otherwise it opens the contact's file, which loads on a worker and shows the contact.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include "crm/screens/crm_file_button.h"
#include "crm/contacts/contact_file_view.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

TEST(CrmFileButton, ShownOnlyWithTheModuleAndTheRight) {
    CrmCompany company;
    const std::int64_t customer = company.addContactPartner("مؤسسة النور", "0501234567");
    QWidget host;
    // Rights left empty give the fixture's default set, which is enough for the button. An empty
    // switch leaves the module setting as the fixture has it, and "0" turns the module off.
    struct Case {
        const char* why;
        std::optional<std::int64_t> id;
        std::optional<std::set<std::string>> rights;
        std::string crmSwitch;
        bool shown;
    };
    // The first case has everything in place, and each of the others takes away just one
    // condition, so a button that still appears points to the one check that failed.
    for (const Case& c : std::vector<Case>{{"all set", customer, std::nullopt, "", true},
                                           {"no id", std::nullopt, std::nullopt, "", false},
                                           {"crm off", customer, std::nullopt, "0", false},
                                           {"no crm.view", customer, std::set<std::string>{"crm.tasks"}, "", false}}) {
        SCOPED_TRACE(c.why);
        const CrmContextSource source = [&company, &c] {
            CrmContext context = company.crmContext(c.rights);
            if (!c.crmSwitch.empty()) {
                // The settings are copied before the change because the context holds them through
                // a shared pointer. Changing them in place could reach other holders and carry
                // "crm off" into the next case.
                auto settings = std::make_shared<LedgerSettings>(*context.settings);
                (*settings)["module.crm.enabled"] = c.crmSwitch;
                context.settings = settings;
            }
            return context;
        };
        QToolButton* button = crmFileButton(&host, source, "customer", c.id);
        // A button that must not be shown is a null pointer, not a hidden or disabled widget, so
        // callers have to test the result before placing it in a layout.
        EXPECT_EQ(button != nullptr, c.shown);
        if (button) {
            EXPECT_EQ(button->toolTip().toStdString(), std::string(kContactFileButtonTip));
            EXPECT_FALSE(button->icon().isNull());
        }
    }
}

TEST(CrmFileButton, OpensTheContactsFile) {
    CrmCompany company;
    const std::int64_t customer = company.addContactPartner("مؤسسة النور", "0501234567");
    QWidget host;
    const CrmContextSource source = [&company] { return company.crmContext(); };
    QToolButton* button = crmFileButton(&host, source, "customer", customer);
    ASSERT_TRUE(button);
    button->click();
    // The dialog is first sought below the host's window and then among the top-level windows, so
    // the test does not depend on which parent the button gives it.
    auto* dialog = host.window()->findChild<ContactFileDialog*>();
    if (!dialog)
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<ContactFileDialog*>(w))) break;
    ASSERT_TRUE(dialog);
    QSignalSpy loaded(dialog, &ContactFileDialog::loaded);
    // The view stays null until the worker has answered. It is checked before waiting, because a
    // signal sent before the spy existed would never be seen and the wait would run its full 30
    // seconds.
    if (!dialog->view()) ASSERT_TRUE(loaded.wait(30000));
    ASSERT_TRUE(dialog->view());
    EXPECT_TRUE(dialog->view()->found);
    EXPECT_EQ(dialog->titleLabel()->text().toStdString(), "عميل: مؤسسة النور — 0501234567");
    const auto facts = dialog->findChildren<QLabel*>(QStringLiteral("contactFact"));
    EXPECT_EQ(facts.size(), 2);
    dialog->close();
}

TEST(CrmFileButton, APatientsFileShowsTheFiguresAndAMissingOneSaysSo) {
    CrmCompany company;
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const CrmContextSource source = [&company] { return company.crmContext(); };
    // No guest has the id 9999. The dialog must still finish loading and put the not-found text in
    // its title, whereas the patient's title is made of kind, name and mobile number.
    for (const auto& [kind, id, title] : std::vector<std::tuple<std::string, std::int64_t, std::string>>{
             {"patient", patient, "مريض: نورة — 0500000002"}, {"guest", 9999, std::string(kContactFileNotFound)}}) {
        SCOPED_TRACE(kind);
        ContactFileDialog dialog(nullptr, source, kind, id);
        QSignalSpy loaded(&dialog, &ContactFileDialog::loaded);
        if (!dialog.view()) ASSERT_TRUE(loaded.wait(30000));
        EXPECT_EQ(dialog.titleLabel()->text().toStdString(), title);
    }
}

}  // namespace
}  // namespace tesvar
