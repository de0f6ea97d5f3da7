#pragma once
// What the widget tests of the administration screens read off a screen, and the company with its settings
// store that those screens are built on.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QStringList>

#include <memory>
#include <string>

#include "access/settings/settings_store.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

// Every label and button text under the widget.
inline QStringList shownTexts(QWidget& root) {
    QStringList out;
    for (auto* l : root.findChildren<QLabel*>()) out << l->text();
    for (auto* b : root.findChildren<QAbstractButton*>()) out << b->text();
    return out;
}

// The buttons a user can press (a table's corner button is not one).
inline QList<QAbstractButton*> pressableButtons(QWidget& root) {
    QList<QAbstractButton*> out;
    for (auto* b : root.findChildren<QAbstractButton*>())
        if (!qobject_cast<QAbstractItemView*>(b->parentWidget())) out << b;
    return out;
}

// A company file and a settings store over it (the store does not own the file's gateway).
struct AdminCompany {
    explicit AdminCompany(std::string deviceCode = {})
        : store(std::shared_ptr<DataGateway>(&file.db(), [](DataGateway*) {}), std::move(deviceCode)) {}
    CompanyFile file;
    SettingsStore store;
};

}  // namespace tesvar::testing
