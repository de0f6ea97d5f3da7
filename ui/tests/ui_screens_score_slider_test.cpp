// The score row: the rounding of a position between two steps, the colour blend, the "—" before a score, and
// the owner's score coming back into the box.
#include <QLabel>
#include <QSlider>
#include <gtest/gtest.h>

#include "ui/widgets/score_slider.h"

namespace tesvar {
namespace {

TEST(ScoreSlider, APositionBetweenStepsIsRoundedHalvesAwayFromZero) {
    for (const auto& [position, score] : std::vector<std::pair<double, int>>{
             {0, 0}, {0.49, 0}, {0.5, 1}, {4.5, 5}, {5.5, 6}, {9.6, 10}, {10.4, 10}, {-0.4, 0}, {-3, 0}, {12, 10}})
        EXPECT_EQ(scoreSliderRound(position), score) << position;
    EXPECT_EQ(scoreSliderColour(std::nullopt).name().toStdString(), "#43a047");
    EXPECT_EQ(scoreSliderColour(0).name().toStdString(), "#43a047");
    EXPECT_EQ(scoreSliderColour(10).name().toStdString(), "#d32f2f");
    EXPECT_EQ(scoreSliderText(std::nullopt), "—");
    EXPECT_EQ(scoreSliderText(0), "0");
}

TEST(ScoreSlider, TheOwnersScoreIsWhatTheRowShows) {
    std::optional<int> stored;
    ScoreSlider* row = nullptr;
    ScoreSlider slider("الألم قبل الجلسة", std::nullopt, [&](int score) {
        stored = score;
        row->setScore(score);
    });
    row = &slider;
    EXPECT_EQ(slider.valueLabel()->text().toStdString(), "—");
    EXPECT_EQ(slider.slider()->value(), 0);
    slider.moveTo(0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(slider.valueLabel()->text().toStdString(), "0");
    slider.slider()->setValue(55);  // 5.5 on the scale
    EXPECT_EQ(stored, 6);
    EXPECT_EQ(slider.valueLabel()->text().toStdString(), "6");
    EXPECT_EQ(slider.slider()->value(), 60);
    EXPECT_EQ(slider.label()->width(), 110);
}

}  // namespace
}  // namespace tesvar
