#pragma once
// A 1 to 5 star rating row of a form (a visit's doctor, reception, wait and cleanliness): the label, then
// five star buttons. Stars up to the rating are filled, the rest outlined, all in dark amber. Pressing a
// star sets the rating to it; pressing the star of the current rating clears it. The row keeps no rating of
// its own: it reports each press and shows what its owner passes back.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QToolButton;

namespace tesvar {

// The rating a press of star `star` leads to from `current`: the star, or none when it is the current one.
std::optional<int> starRatingAfterPress(std::optional<int> current, int star);

class StarRatingRow : public QWidget {
    Q_OBJECT
public:
    StarRatingRow(const std::string& label, std::optional<int> rating,
                  std::function<void(std::optional<int>)> onChanged, QWidget* parent = nullptr);
    void setRating(std::optional<int> rating);
    std::optional<int> rating() const { return rating_; }
    QLabel* label() const { return label_; }
    // Star n (1 to 5).
    QToolButton* star(int n) const { return stars_.at(static_cast<std::size_t>(n - 1)); }

private:
    void paintStars();
    std::optional<int> rating_;
    std::function<void(std::optional<int>)> onChanged_;
    QLabel* label_;
    std::array<QToolButton*, 5> stars_{};
};

}  // namespace tesvar
