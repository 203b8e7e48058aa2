#pragma once
// The designer's drawing surface: the bands one under another with their elements, at their size
// on paper. Elements are placed, selected, moved and resized with the mouse or the keyboard; a
// band's lower edge is dragged to change its height.

#include "platform/report/DesignerModel.h"

#include <QWidget>
#include <optional>

namespace kv::report
{

class DesignerCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerCanvas(DesignerModel *model, QWidget *parent = nullptr);

    // The next click on a band places an element of this kind (a field when field is set).
    void setInsertKind(std::optional<ElementKind> kind, const QString &field = QString());
    void setInsertPrototype(const ReportElement &prototype); // a picture, for instance
    std::optional<ElementKind> insertKind() const;
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    double pxPerMm() const;

    // Where things are drawn, for the designer and its tests.
    QRect bandRect(BandRef band) const; // the band's working area
    QRect elementRect(int id) const;    // an element, in widget pixels
    std::optional<BandRef> bandAt(QPoint pos) const;

    QSize sizeHint() const override;

signals:
    void bandActivated(kv::report::BandRef band); // the band last clicked
    void elementInserted(int id);
    void insertDone();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    struct BandPlace {
        BandRef ref;
        int top = 0; // of the caption strip
    };
    QVector<BandPlace> places() const;
    QPointF toMm(BandRef band, QPoint pos) const;
    bool onResizeHandle(QPoint pos) const;
    std::optional<BandRef> bandEdgeAt(QPoint pos) const;
    QString designText(const ReportElement &e) const;
    void updateSize();

    DesignerModel *m_model;
    std::optional<ReportElement> m_prototype;
    double m_zoom = 1.0;
    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    QPoint m_dragOffset;
    BandRef m_dragBand;
};

} // namespace kv::report
