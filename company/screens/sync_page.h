#pragma once
// The sync page: one centred card for the open gateway (older branch link, company database, or not linked)
// with the move and paste-link actions, and the paste-link dialog. The decisions are in
// company/linking/company_link.h; this is only their view.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "company/linking/company_link.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tesvar {

class DataGateway;

class SyncPage : public QWidget {
    Q_OBJECT
public:
    // makeContext gives what linking needs, bound to this page (its toasts, its confirmations, whether it is
    // still shown).
    SyncPage(std::shared_ptr<DataGateway> gateway, std::optional<DatabaseProfile> profile,
             std::function<LinkContext(QWidget* page)> makeContext, QWidget* parent = nullptr);

private:
    void pasteAndLink();
    void moveToNewLink();

    std::shared_ptr<DataGateway> gateway_;
    std::function<LinkContext(QWidget*)> makeContext_;
};

// The modal paste-link dialog, built but not run (for the view and its tests).
class ConnectionLinkDialog;
std::unique_ptr<QWidget> makeConnectionLinkDialog(QWidget* parent);
// Shows it; the link when the user pressed "متابعة".
std::optional<ServerLink> showConnectionLinkDialog(QWidget* screen);
// Sets the dialog's field text (as typing or pasting would) in a dialog made by makeConnectionLinkDialog.
void setConnectionLinkText(QWidget* dialog, const std::string& text);

}  // namespace tesvar
