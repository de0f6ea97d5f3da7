#include "app/screens/app_module.h"

#include <QWidget>

namespace tesvar {

QWidget* createRootView(QWidget* parent, const std::vector<std::string>& /*entryArguments*/) {
    auto* root = new QWidget(parent);
    root->setObjectName("rootView");
    root->setLayoutDirection(Qt::RightToLeft);
    return root;
}

}  // namespace tesvar
