#pragma once
// The drawn brand mark: two rings with three short strokes before them, in the brand's amber and grey. It
// stands in for the application's logo picture wherever that picture cannot be loaded (the brand header of
// the login screen and first-run wizard, the designers), so every place shows the same mark.

class QPainter;

namespace tesvar {

struct BrandMarkPainter {
    // The second ring at 90 % opacity (on a dark ground, where the full grey would stand out too hard).
    bool softSecondRing = false;
    // Draws the mark into a canvas of that size, whose top-left corner is the painter's origin.
    void paint(QPainter& painter, double width, double height) const;
};

}  // namespace tesvar
