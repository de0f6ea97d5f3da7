/*
 * Keeps one process-wide map from screen name to builder function, filled through add and
 * consulted by has and build.
 */
#include "app/shell/screen_registry.h"

#include "app/shell/main_menu.h"

namespace tesvar {

// Adding a name a second time replaces its earlier builder.
void ScreenRegistry::add(const std::string& screen, Builder builder) { builders_[screen] = std::move(builder); }

bool ScreenRegistry::has(const std::string& screen) const { return builders_.count(screen) > 0; }

QWidget* ScreenRegistry::build(const ScreenRef& ref) const {
    auto it = builders_.find(ref.screen);
    // Calling an empty std::function throws, so a name stored without a builder gives nullptr too.
    if (it == builders_.end() || !it->second) return nullptr;
    return it->second(ref);
}

std::vector<std::string> ScreenRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, builder] : builders_) out.push_back(name);
    return out;
}

ScreenRegistry& screenRegistry() {
    static ScreenRegistry registry;
    return registry;
}

}  // namespace tesvar
