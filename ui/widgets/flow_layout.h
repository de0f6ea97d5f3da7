#pragma once
// A layout that places its items in rows and wraps to the next row when a row is full (edit-form bodies,
// settings rows, dashboard tiles, chips). Rows start at the start edge: from the right in right-to-left
// layout. Its height follows its width (height-for-width), so a parent layout gives it the rows it needs.

#include <QLayout>
#include <QList>
#include <QStyle>

namespace tesvar {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 10, int verticalSpacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    int horizontalSpacing() const { return hSpacing_; }
    int verticalSpacing() const { return vSpacing_; }

private:
    // Lays out inside `rect`; only measures when testOnly. Returns the height used.
    int doLayout(const QRect& rect, bool testOnly) const;
    Qt::LayoutDirection direction() const;

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};

}  // namespace tesvar
