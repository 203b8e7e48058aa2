#pragma once
// What the report designer edits: a template, the fields it may use, the selected elements and
// the undo history. Every change is one undoable step; the designer window and its canvas are
// views over it.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportSource.h"

#include <QList>
#include <QObject>
#include <QUndoStack>
#include <functional>
#include <optional>

namespace kv::report
{

// A new element of kind with a sensible size and style; field for fields and sums.
ReportElement defaultElement(ElementKind kind, const QString &field = QString());

enum class AlignEdge { Left, Right, Top, Bottom, HCenter, SameWidth, SameHeight };

class DesignerModel : public QObject
{
    Q_OBJECT
public:
    struct Location {
        BandRef band;
        int index = -1;
    };

    explicit DesignerModel(QObject *parent = nullptr);

    // Starts over with layout: the history is cleared and the model is unmodified.
    void setLayout(const ReportLayout &layout);
    const ReportLayout &layout() const { return m_layout; }
    // The fields offered: the visible fields of the source only.
    void setFields(const ReportSource &source);
    void setFields(QVector<SourceField> fields);
    const QVector<SourceField> &fields() const { return m_fields; }

    QUndoStack *undoStack() { return &m_undo; }
    bool isModified() const { return !m_undo.isClean(); }
    void setUnmodified() { m_undo.setClean(); }

    std::optional<Location> find(int id) const;
    const ReportElement *element(int id) const;
    // The topmost element of band under pos (mm within the band), 0 when none.
    int elementAt(BandRef band, QPointF pos) const;

    // Selection (ids of elements); the first is the reference for aligning.
    const QList<int> &selection() const { return m_selection; }
    void select(int id, bool add = false);
    void setSelection(const QList<int> &ids);
    void clearSelection();

    // Replaces the whole template as one undoable step (a template opened from a file).
    void replaceLayout(const ReportLayout &layout, const QString &what);

    // Edits. Each is one undo step and returns false when there was nothing to do.
    int addElement(BandRef band, ReportElement e); // returns the new element's id
    // A field at pos of band; in the detail band its title goes into the page header above it.
    int addField(BandRef band, const QString &field, QPointF pos, bool withTitle = false);
    bool moveSelection(QPointF deltaMm);
    bool moveElementTo(int id, BandRef band, QPointF pos);
    bool resizeSelection(QSizeF deltaMm);
    bool setGeometry(int id, const QRectF &rect);
    bool deleteSelection();
    bool alignSelection(AlignEdge edge);
    bool changeSelection(const std::function<void(ReportElement &)> &change, const QString &what);
    bool setBandHeight(BandRef band, double height);
    bool setBandEnabled(BandKind kind, bool enabled);
    bool addGroup(const QString &field); // with a header and a footer
    bool removeGroup(int index);
    bool setGroupNewPage(int index, bool newPage);
    bool setColumns(int columns, double gap);
    bool setMargins(double left, double top, double right, double bottom);

signals:
    void layoutChanged();
    void selectionChanged();
    void modifiedChanged(bool modified);

private:
    friend class LayoutChange;
    void apply(const ReportLayout &after, const QString &what);
    void restore(const ReportLayout &layout);
    void clampToBand(ReportLayout &l, BandRef band, ReportElement &e) const;
    void pruneSelection();
    Location locate(const ReportLayout &l, int id) const;

    ReportLayout m_layout;
    QVector<SourceField> m_fields;
    QList<int> m_selection;
    QUndoStack m_undo;
    int m_nextId = 1;
};

} // namespace kv::report
