#pragma once
// The shaped lines of a text element (internal to the layout engine).

#include <memory>

#include <QTextLayout>

#include "printing/layout/elements.h"

namespace tesvar {

struct ShapedText {
    std::unique_ptr<QTextLayout> layout;
    double naturalWidth = 0;
    double height = 0;
};

}  // namespace tesvar
