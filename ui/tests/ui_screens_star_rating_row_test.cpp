// The star row: a press sets the rating, the current star's press clears it, and the filled stars follow what
// the owner passes back, not the press itself.
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ui/widgets/star_rating_row.h"

namespace tesvar {
namespace {

// Reads the row as a user sees it, by joining the texts of stars 1 to 5 into one string that the
// tests compare after each press. A press goes to the owner's callback, and the stars change only
// when that callback calls setRating. The rule for a press is also checked alone, without a
// widget.
std::string starRowFace(const StarRatingRow& row) {
    std::string face;
    for (int n = 1; n <= 5; ++n) face += row.star(n)->text().toStdString();
    return face;
}

TEST(StarRatingRow, APressSetsTheRatingAndTheCurrentStarClearsIt) {
    struct Case {
        std::optional<int> current;
        int pressed;
        std::optional<int> after;
    };
    // Pressing 3 on a rating of 3 gives no rating; pressing 1 or 5 on it replaces it.
    for (const Case& c : std::vector<Case>{{std::nullopt, 1, 1}, {std::nullopt, 5, 5}, {3, 3, std::nullopt},
                                           {3, 1, 1}, {3, 5, 5}, {1, 1, std::nullopt}, {5, 5, std::nullopt}})
        EXPECT_EQ(starRatingAfterPress(c.current, c.pressed), c.after) << c.current.value_or(0) << " " << c.pressed;
}

TEST(StarRatingRow, TheStarsShowWhatTheOwnerKeeps) {
    std::optional<int> stored;
    int reports = 0;
    // The callback needs the row before its constructor has returned, so it goes through this
    // pointer, which must be set before the first press.
    StarRatingRow* self = nullptr;
    StarRatingRow row("الطبيب", std::nullopt, [&](std::optional<int> rating) {
        ++reports;
        stored = rating;
        self->setRating(rating);
    });
    self = &row;
    EXPECT_EQ(row.label()->width(), 110);
    EXPECT_EQ(starRowFace(row), "☆☆☆☆☆");
    row.star(4)->click();
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(starRowFace(row), "★★★★☆");
    row.star(2)->click();
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(starRowFace(row), "★★☆☆☆");
    row.star(2)->click();
    EXPECT_EQ(stored, std::nullopt);
    EXPECT_EQ(starRowFace(row), "☆☆☆☆☆");
    // Three presses, three reports: setRating inside the callback does not report again.
    EXPECT_EQ(reports, 3);
}

TEST(StarRatingRow, AnOwnerThatRefusesThePressKeepsItsStars) {
    StarRatingRow row("النظافة", 3, [](std::optional<int>) {});
    row.star(5)->click();
    EXPECT_EQ(row.rating(), 3);
    EXPECT_EQ(starRowFace(row), "★★★☆☆");
}

}  // namespace
}  // namespace tesvar
