#pragma once
// The ruler of the letters editor: a strip above the text that shows the page of the letter at
// the editor's scale, in centimetres, with its margins shaded and a marker on each. Dragging a
// marker changes that margin of the letter (and so where its text wraps on screen and on paper).
// The ruler reads the page setup from the letter each time it paints, so it always shows the
// letter's own margins; it follows the editor's horizontal scrolling.

#include <QWidget>

namespace kv
{

class RichTextEdit;

class Ruler : public QWidget
{
    Q_OBJECT

public:
    explicit Ruler(QWidget *parent = nullptr);

    // The editor whose letter the ruler shows and changes; not owned.
    void setEditor(RichTextEdit *editor);
    RichTextEdit *editor() const { return m_editor; }

    static constexpr int Height = 25;
    // The narrowest text a drag of a margin leaves, in millimetres.
    static constexpr double MinTextWidthMm = 20;

    enum class Marker { None, Left, Right };
    // Positions in the ruler's own pixels: the page's left edge and the two margins.
    double pageLeft() const;
    double leftMarginX() const;
    double rightMarginX() const;
    // The marker under a point of the ruler, if any.
    Marker markerAt(double x) const;

    QSize sizeHint() const override;

signals:
    // A drag changed the letter's margins.
    void marginsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    double pixelsPerMm() const;
    void dragTo(double x);

    RichTextEdit *m_editor = nullptr;
    Marker m_dragging = Marker::None;
    Marker m_hovered = Marker::None; // the marker whose hint the status bar shows
};

} // namespace kv
