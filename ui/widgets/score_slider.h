#pragma once
// The 0 to 10 score row of a form (a pain score before and after a session): the label, a slider and the
// score in a small box, "—" until a score is given. The slider's colour runs from green at 0 to red at 10.
// The control keeps no score of its own: it reports a move and shows what its owner passes back.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QSlider;

namespace tesvar {

// A slider position between two steps as the score it stands for: rounded, halves away from zero, and kept
// within 0..10.
int scoreSliderRound(double position);
// The blend from green (shade 600) at 0 to red (shade 700) at 10; none shows as 0.
QColor scoreSliderColour(std::optional<int> score);
// The box's text: the score, or "—" without one.
std::string scoreSliderText(std::optional<int> score);

class ScoreSlider : public QWidget {
    Q_OBJECT
public:
    ScoreSlider(const std::string& label, std::optional<int> score, std::function<void(int)> onChanged,
                QWidget* parent = nullptr);
    void setScore(std::optional<int> score);
    std::optional<int> score() const { return score_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* label() const { return label_; }
    // A move of the slider to a position in score units (tests and the slider's own steps).
    void moveTo(double position);

private:
    void paintScore();
    std::optional<int> score_;
    std::function<void(int)> onChanged_;
    QLabel* label_;
    QSlider* slider_;
    QLabel* value_;
    bool settingSlider_ = false;
};

}  // namespace tesvar
