#pragma once
// "إضافات الأصناف": the add-on groups, their add-ons and what they are linked to. A thin view over
// AddonsScreenState; every read and write runs on a worker, a failing one shows its text and the screen
// keeps what it showed.

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "inventory/catalogue/inventory_context.h"
#include "restaurant/addons/addons_screen_state.h"

class QVBoxLayout;

namespace tesvar {

namespace addons_screen_detail {
// What a write's continuation takes: the work's value, or nothing for work without one.
template <class R>
struct Then {
    using type = std::function<void(R)>;
};
template <>
struct Then<void> {
    using type = std::function<void()>;
};
}  // namespace addons_screen_detail

class AddonsScreen : public QWidget {
    Q_OBJECT
public:
    // The context's items.edit is asked again before every change.
    AddonsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);

    AddonsScreenState& state() { return state_; }
    int running() const { return running_; }

    void reload(std::optional<std::int64_t> groupId = std::nullopt);
    // What the buttons run after their dialogs.
    void saveGroup(const AddonGroupForm& form, bool editing);
    void saveAddon(const AddonForm& form, std::optional<Addon> editing);
    void deleteAddon(std::int64_t addonId);
    void deleteLink(std::int64_t linkId);
    void deleteSelectedGroup(bool confirmed);
    void linkItem(std::int64_t itemId);
    void linkItemGroup(std::int64_t itemGroupId);

private:
    bool allowed();
    void rebuild();
    template <class F>
    void write(F work, typename addons_screen_detail::Then<decltype(std::declval<F&>()())>::type then);
    void openGroupDialog(bool editing);
    void openAddonDialog(std::optional<Addon> editing);
    void openItemPicker();
    void openItemGroupPicker();
    void chooseItemGroup(const std::vector<ItemGroupEntry>& tree);

    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    AddonsScreenState state_;
    QColor accent_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    int running_ = 0;
};

}  // namespace tesvar
