/*
 * Implements the designer model. Every edit copies m_layout, changes the copy, clamps the touched
 * elements into their bands and hands the copy to apply(). apply() pushes a LayoutChange, and
 * QUndoStack::push runs its redo at once, so m_layout is only replaced through restore(), both for
 * new edits and for undo and redo. The selection holds element ids, and restore() drops any id
 * that is no longer found. New ids come from m_nextId; setLayout and replaceLayout renumber
 * incoming templates through numberElements.
 */
#include "platform/report/DesignerModel.h"

#include "platform/report/ReportTexts.h"

#include <QUndoCommand>
#include <algorithm>
#include <cmath>

namespace kv::report
{

// One step of the history: the whole template before and after (templates are small).
class LayoutChange : public QUndoCommand
{
public:
    // Holds whole copies of the template before and after the edit, moved in from the by-value
    // parameters.
    LayoutChange(DesignerModel *model, ReportLayout before, ReportLayout after, const QString &what)
        : QUndoCommand(what), m_model(model), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // Undo and redo both go through restore(), which also prunes the selection and emits
    // layoutChanged; the first redo happens inside QUndoStack::push.
    void undo() override { m_model->restore(m_before); }
    void redo() override { m_model->restore(m_after); }

private:
    // The model is not owned; the command lives in the model's own undo stack.
    DesignerModel *m_model;
    ReportLayout m_before;
    ReportLayout m_after;
};

// Every kind starts from a 30 × 5 mm box at the band's origin, and the switch only overrides what
// differs. A line keeps a height of 0, so it is a horizontal stroke 60 mm long.
ReportElement defaultElement(ElementKind kind, const QString &field)
{
    ReportElement e;
    e.kind = kind;
    e.field = field;
    e.rect = QRectF(0, 0, 30, 5);
    switch (kind) {
    case ElementKind::Text:
        e.text = ReportTexts::text(ReportTextId::ToolText);
        break;
    case ElementKind::Field:
        break;
    case ElementKind::Sum:
        e.bold = true;
        e.alignment = Qt::AlignRight | Qt::AlignTop;
        break;
    case ElementKind::Count:
        e.alignment = Qt::AlignRight | Qt::AlignTop;
        break;
    case ElementKind::PageNumber:
    case ElementKind::PageCount:
        e.rect.setWidth(15);
        break;
    case ElementKind::PageOfPages:
        e.rect.setWidth(40);
        e.alignment = Qt::AlignRight | Qt::AlignTop;
        break;
    case ElementKind::PrintDate:
        e.rect.setWidth(25);
        break;
    case ElementKind::Line:
        e.rect = QRectF(0, 0, 60, 0);
        break;
    case ElementKind::Rectangle:
        e.rect = QRectF(0, 0, 40, 15);
        break;
    case ElementKind::Picture:
        e.rect = QRectF(0, 0, 25, 25);
        break;
    }
    return e;
}

DesignerModel::DesignerModel(QObject *parent) : QObject(parent)
{
    // The stack reports cleanliness, the model reports the opposite: clean == unmodified.
    connect(&m_undo, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
    setLayout(ReportLayout::emptyDefault());
}

// The value numberElements returns becomes the next id handed out, so new elements never reuse an
// id already in the template. The history is dropped and marked clean, so undo cannot reach a
// previous template.
void DesignerModel::setLayout(const ReportLayout &layout)
{
    m_layout = layout;
    m_nextId = m_layout.numberElements(1);
    m_selection.clear();
    m_undo.clear();
    m_undo.setClean();
    emit layoutChanged();
    emit selectionChanged();
}

void DesignerModel::setFields(const ReportSource &source)
{
    setFields(source.visibleFields());
}

void DesignerModel::setFields(QVector<SourceField> fields)
{
    // Invisible fields are removed here as well, so a caller passing a raw list gets the same
    // filtering as the ReportSource overload. layoutChanged is emitted so that views refresh their
    // field lists.
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const SourceField &f) { return !f.visible; }),
                 fields.end());
    m_fields = std::move(fields);
    emit layoutChanged();
}

// Searches the given layout rather than m_layout, so edits can find elements in their working
// copy. The fixed bands are searched first, then each group's header and footer; the first match
// wins. A default Location (index -1) means not found.
DesignerModel::Location DesignerModel::locate(const ReportLayout &l, int id) const
{
    auto search = [&](BandRef ref) -> int {
        const ReportBand *b = l.band(ref);
        if (!b)
            return -1;
        for (int i = 0; i < b->elements.size(); ++i)
            if (b->elements[i].id == id)
                return i;
        return -1;
    };
    QVector<BandRef> refs = {{BandKind::Title, -1},
                             {BandKind::PageHeader, -1},
                             {BandKind::Detail, -1},
                             {BandKind::Summary, -1},
                             {BandKind::PageFooter, -1}};
    for (int g = 0; g < l.groups.size(); ++g) {
        refs.append({BandKind::GroupHeader, g});
        refs.append({BandKind::GroupFooter, g});
    }
    for (const BandRef &ref : refs) {
        const int i = search(ref);
        if (i >= 0)
            return {ref, i};
    }
    return {};
}

std::optional<DesignerModel::Location> DesignerModel::find(int id) const
{
    const Location loc = locate(m_layout, id);
    if (loc.index < 0)
        return std::nullopt;
    return loc;
}

// The pointer points into m_layout and is invalidated by the next restore(), which reassigns the
// whole template.
const ReportElement *DesignerModel::element(int id) const
{
    const auto loc = find(id);
    return loc ? &m_layout.band(loc->band)->elements[loc->index] : nullptr;
}

int DesignerModel::elementAt(BandRef band, QPointF pos) const
{
    const ReportBand *b = m_layout.band(band);
    if (!b)
        return 0;
    // Walks from the last element back, so the one appended last, which is drawn on top, wins when
    // elements overlap.
    for (int i = int(b->elements.size()) - 1; i >= 0; --i) {
        const ReportElement &e = b->elements[i];
        // Lines are thin: accept a click near them. A rectangle is picked by its border, so that
        // what it frames can still be clicked.
        if (!e.rect.adjusted(-0.8, -0.8, 0.8, 0.8).contains(pos))
            continue;
        // Example: a rectangle at (10,10) sized 40 × 15 has an inner area from (11,11) to (49,24).
        // A click at (20,15) falls inside that area and is skipped. A click at (10.5,15) lies on
        // the 1 mm border strip and picks it.
        if (e.kind == ElementKind::Rectangle && e.rect.adjusted(1, 1, -1, -1).contains(pos))
            continue;
        return e.id;
    }
    return 0;
}

void DesignerModel::select(int id, bool add)
{
    // Unknown ids are ignored without a signal. With add the id is toggled in or out; without add
    // the selection becomes just this id.
    if (!element(id))
        return;
    if (!add)
        m_selection.clear();
    if (add && m_selection.contains(id))
        m_selection.removeAll(id);
    else
        m_selection.append(id);
    emit selectionChanged();
}

void DesignerModel::setSelection(const QList<int> &ids)
{
    m_selection.clear();
    // Unknown and repeated ids are dropped, and the order is kept, so the first id given stays the
    // align reference.
    for (int id : ids)
        if (element(id) && !m_selection.contains(id))
            m_selection.append(id);
    emit selectionChanged();
}

void DesignerModel::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    emit selectionChanged();
}

void DesignerModel::apply(const ReportLayout &after, const QString &what)
{
    // The current template becomes the before state; push() calls redo, which installs after.
    m_undo.push(new LayoutChange(this, m_layout, after, what));
}

void DesignerModel::replaceLayout(const ReportLayout &layout, const QString &what)
{
    // Renumbering starts at m_nextId, so the incoming ids follow every id already handed out,
    // including those of elements still in the undo history.
    ReportLayout l = layout;
    m_nextId = l.numberElements(m_nextId);
    m_selection.clear();
    emit selectionChanged();
    apply(l, what);
}

void DesignerModel::restore(const ReportLayout &layout)
{
    m_layout = layout;
    pruneSelection();
    emit layoutChanged();
}

void DesignerModel::pruneSelection()
{
    const qsizetype before = m_selection.size();
    // Removes ids whose elements vanished with the new template; the signal is only sent when
    // something was actually removed.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](int id) { return !element(id); }),
                      m_selection.end());
    if (m_selection.size() != before)
        emit selectionChanged();
}

void DesignerModel::clampToBand(ReportLayout &l, BandRef band, ReportElement &e) const
{
    const ReportBand *b = l.band(band);
    const double width = l.bandWidth(band);
    // Normalized first, so a rectangle with a negative size is handled by its true corners. The
    // size is capped to the band, then the box is shifted inside it. Example: band width 190,
    // element 30 wide at left 180: clamp(180, 0, 160) gives left 160. When the band is missing,
    // its height counts as 0, so top becomes 0.
    QRectF r = e.rect.normalized();
    r.setWidth(std::min(r.width(), width));
    if (b)
        r.setHeight(std::min(r.height(), std::max(b->height, 0.0)));
    r.moveLeft(std::clamp(r.left(), 0.0, std::max(0.0, width - r.width())));
    const double height = b ? b->height : 0;
    r.moveTop(std::clamp(r.top(), 0.0, std::max(0.0, height - r.height())));
    e.rect = r;
}

int DesignerModel::addElement(BandRef band, ReportElement e)
{
    ReportLayout l = m_layout;
    ReportBand *b = l.band(band);
    if (!b)
        return 0;
    // Adding to a disabled band switches it on in the same undo step.
    b->enabled = true;
    e.id = m_nextId++;
    clampToBand(l, band, e);
    b->elements.append(e);
    apply(l, ReportTexts::text(ReportTextId::AddElement));
    // Selecting after apply() is required: select() checks the element in m_layout, which only
    // holds it once push has run redo.
    select(e.id);
    return e.id;
}

int DesignerModel::addField(BandRef band, const QString &field, QPointF pos, bool withTitle)
{
    const auto it = std::find_if(m_fields.begin(), m_fields.end(),
                                 [&](const SourceField &f) { return f.name == field; });
    // An unknown field name returns 0 before any id is used up.
    if (it == m_fields.end())
        return 0;
    ReportLayout l = m_layout;
    ReportBand *b = l.band(band);
    if (!b)
        return 0;
    b->enabled = true;
    ReportElement e;
    e.kind = it->type == FieldType::Picture ? ElementKind::Picture : ElementKind::Field;
    e.field = field;
    const bool number = it->type == FieldType::Money || it->type == FieldType::Integer ||
                        it->type == FieldType::Number;
    e.alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
    // Picture fields get a 25 × 25 mm box, all others 35 × 5 mm placed at pos.
    e.rect = QRectF(pos, QSizeF(it->type == FieldType::Picture ? 25 : 35,
                                it->type == FieldType::Picture ? 25 : 5));
    e.id = m_nextId++;
    clampToBand(l, band, e);
    b->elements.append(e);
    const int id = e.id;
    if (withTitle && band.kind == BandKind::Detail) {
        ReportElement title;
        title.kind = ElementKind::Text;
        title.text = it->caption.isEmpty() ? it->name : it->caption;
        title.bold = true;
        title.alignment = e.alignment;
        l.pageHeader.enabled = true;
        // The title sits 6 mm above the bottom of the page header: with a header 20 mm high, its
        // top is 14. It then goes through the usual clamping. It takes its own id, but only the
        // field's id is returned and selected.
        title.rect = QRectF(e.rect.x(), std::max(0.0, l.pageHeader.height - 6), e.rect.width(), 5);
        title.id = m_nextId++;
        clampToBand(l, {BandKind::PageHeader, -1}, title);
        l.pageHeader.elements.append(title);
    }
    apply(l, ReportTexts::text(ReportTextId::AddField));
    select(id);
    return id;
}

bool DesignerModel::moveSelection(QPointF delta)
{
    // A zero move is refused early. A move that clamping cancels out is still refused, by
    // changeSelection.
    if (delta.isNull())
        return false;
    return changeSelection([delta](ReportElement &e) { e.rect.translate(delta); },
                           ReportTexts::text(ReportTextId::Move));
}

bool DesignerModel::moveElementTo(int id, BandRef band, QPointF pos)
{
    ReportLayout l = m_layout;
    const Location loc = locate(l, id);
    ReportBand *target = l.band(band);
    if (loc.index < 0 || !target)
        return false;
    if (loc.band == band)
        return setGeometry(id, QRectF(pos, element(id)->rect.size()));
    // Taken out of its old band and appended to the new one, so it becomes the topmost element
    // there for elementAt.
    ReportElement e = l.band(loc.band)->elements.takeAt(loc.index);
    e.rect.moveTopLeft(pos);
    clampToBand(l, band, e);
    target->elements.append(e);
    apply(l, ReportTexts::text(ReportTextId::Move));
    return true;
}

bool DesignerModel::resizeSelection(QSizeF delta)
{
    return changeSelection(
        [delta](ReportElement &e) {
            // Each side keeps at least 1 mm, except that a line may shrink to height 0.
            e.rect.setSize(QSizeF(std::max(1.0, e.rect.width() + delta.width()),
                                  std::max(e.kind == ElementKind::Line ? 0.0 : 1.0,
                                           e.rect.height() + delta.height())));
        },
        ReportTexts::text(ReportTextId::Resize));
}

bool DesignerModel::setGeometry(int id, const QRectF &rect)
{
    ReportLayout l = m_layout;
    const Location loc = locate(l, id);
    if (loc.index < 0)
        return false;
    ReportElement &e = l.band(loc.band)->elements[loc.index];
    const QRectF old = e.rect;
    e.rect = rect;
    clampToBand(l, loc.band, e);
    // Compared after clamping, so a request the band boundaries undo entirely pushes no step.
    if (e.rect == old)
        return false;
    apply(l, ReportTexts::text(ReportTextId::ChangePosition));
    return true;
}

bool DesignerModel::deleteSelection()
{
    if (m_selection.isEmpty())
        return false;
    ReportLayout l = m_layout;
    for (int id : std::as_const(m_selection)) {
        // Each id is looked up again in the copy, so earlier removals cannot shift later indexes.
        // Deleted ids leave the selection through restore()'s pruning.
        const Location loc = locate(l, id);
        if (loc.index >= 0)
            l.band(loc.band)->elements.removeAt(loc.index);
    }
    apply(l, ReportTexts::text(ReportTextId::Delete));
    return true;
}

bool DesignerModel::alignSelection(AlignEdge edge)
{
    if (m_selection.size() < 2)
        return false;
    // The reference rectangle is read once, before any change. The first element is also passed
    // through the lambda but comes out unchanged.
    const QRectF ref = element(m_selection.first())->rect;
    const auto align = [edge, ref](ReportElement &e) {
        switch (edge) {
        case AlignEdge::Left:
            e.rect.moveLeft(ref.left());
            break;
        case AlignEdge::Right:
            e.rect.moveRight(ref.right());
            break;
        case AlignEdge::Top:
            e.rect.moveTop(ref.top());
            break;
        case AlignEdge::Bottom:
            e.rect.moveBottom(ref.bottom());
            break;
        case AlignEdge::HCenter:
            // Example: a reference at left 10, 40 wide, has its centre at 30, so an element 20
            // wide gets left 20.
            e.rect.moveLeft(ref.center().x() - e.rect.width() / 2);
            break;
        case AlignEdge::SameWidth:
            e.rect.setWidth(ref.width());
            break;
        case AlignEdge::SameHeight:
            e.rect.setHeight(ref.height());
            break;
        }
    };
    return changeSelection(align, ReportTexts::text(ReportTextId::Align));
}

bool DesignerModel::changeSelection(const std::function<void(ReportElement &)> &change,
                                    const QString &what)
{
    ReportLayout l = m_layout;
    bool changed = false;
    for (int id : std::as_const(m_selection)) {
        const Location loc = locate(l, id);
        if (loc.index < 0)
            continue;
        ReportElement &e = l.band(loc.band)->elements[loc.index];
        const ReportElement old = e;
        change(e);
        // The id is put back after the change, so a change callback cannot renumber an element.
        e.id = old.id;
        clampToBand(l, loc.band, e);
        // One element that differs after clamping is enough to record the step.
        changed = changed || !(e == old);
    }
    if (!changed)
        return false;
    apply(l, what);
    return true;
}

bool DesignerModel::setBandHeight(BandRef band, double height)
{
    ReportLayout l = m_layout;
    ReportBand *b = l.band(band);
    if (!b)
        return false;
    // Never below the lowest element of the band, nor beyond the page.
    double lowest = 0;
    for (const ReportElement &e : b->elements)
        lowest = std::max(lowest, e.rect.bottom());
    // Rounded to 0.1 mm first (12.34 becomes 12.3), then kept between the lowest element bottom
    // and the printable page height.
    height = std::clamp(std::round(height * 10) / 10, lowest, l.printableHeight());
    if (std::abs(height - b->height) < 1e-9)
        return false;
    b->height = height;
    apply(l, ReportTexts::text(ReportTextId::BandHeight));
    return true;
}

bool DesignerModel::setBandEnabled(BandKind kind, bool enabled)
{
    // The detail band and group bands cannot be switched; the others are addressed with group
    // index -1.
    if (kind == BandKind::GroupHeader || kind == BandKind::GroupFooter || kind == BandKind::Detail)
        return false;
    ReportLayout l = m_layout;
    ReportBand *b = l.band({kind, -1});
    if (b->enabled == enabled)
        return false;
    b->enabled = enabled;
    apply(l, enabled ? ReportTexts::text(ReportTextId::AddBand)
                     : ReportTexts::text(ReportTextId::RemoveBand));
    return true;
}

bool DesignerModel::addGroup(const QString &field)
{
    if (field.isEmpty())
        return false;
    ReportLayout l = m_layout;
    ReportGroup g;
    g.field = field;
    g.header.height = 8;
    g.footer.height = 8;
    ReportElement title;
    title.kind = ElementKind::Field;
    title.field = field;
    title.bold = true;
    // The group header shows the grouping field itself, in bold, 1.5 mm from the top of an 8 mm
    // band.
    title.rect = QRectF(0, 1.5, 80, 5);
    title.id = m_nextId++;
    g.header.elements.append(title);
    // Money columns of the detail are summed under each group.
    for (const ReportElement &e : l.detail.elements) {
        // Detail fields are matched to source fields case-insensitively. Each Money field gets a
        // bold Sum copy in the footer, at the same x and width, 1 mm from the top.
        const auto f = std::find_if(m_fields.begin(), m_fields.end(), [&](const SourceField &s) {
            return s.name.compare(e.field, Qt::CaseInsensitive) == 0;
        });
        if (e.kind != ElementKind::Field || f == m_fields.end() || f->type != FieldType::Money)
            continue;
        ReportElement sum = e;
        sum.kind = ElementKind::Sum;
        sum.text.clear();
        sum.bold = true;
        sum.rect.moveTop(1);
        sum.id = m_nextId++;
        g.footer.elements.append(sum);
    }
    l.groups.append(g);
    apply(l, ReportTexts::text(ReportTextId::AddGroup));
    return true;
}

bool DesignerModel::removeGroup(int index)
{
    // The group's header and footer, with their elements, go out with it; the undo step restores
    // them.
    if (index < 0 || index >= m_layout.groups.size())
        return false;
    ReportLayout l = m_layout;
    l.groups.removeAt(index);
    apply(l, ReportTexts::text(ReportTextId::RemoveGroup));
    return true;
}

bool DesignerModel::setGroupNewPage(int index, bool newPage)
{
    if (index < 0 || index >= m_layout.groups.size() || m_layout.groups[index].newPage == newPage)
        return false;
    ReportLayout l = m_layout;
    l.groups[index].newPage = newPage;
    apply(l, ReportTexts::text(ReportTextId::GroupNewPage));
    return true;
}

bool DesignerModel::setColumns(int columns, double gap)
{
    // The column count is held to 1–10 and the gap to 0–50 mm before comparing, so out-of-range
    // requests that clamp to the current values change nothing.
    columns = std::clamp(columns, 1, 10);
    gap = std::clamp(gap, 0.0, 50.0);
    if (columns == m_layout.columns && gap == m_layout.columnGap)
        return false;
    ReportLayout l = m_layout;
    l.columns = columns;
    l.columnGap = gap;
    // The detail's elements must fit the narrower column.
    for (ReportElement &e : l.detail.elements)
        clampToBand(l, {BandKind::Detail, -1}, e);
    apply(l, ReportTexts::text(ReportTextId::Columns));
    return true;
}

bool DesignerModel::setMargins(double left, double top, double right, double bottom)
{
    ReportLayout l = m_layout;
    l.marginLeft = std::max(0.0, left);
    l.marginTop = std::max(0.0, top);
    l.marginRight = std::max(0.0, right);
    l.marginBottom = std::max(0.0, bottom);
    // Negative margins count as 0. Margins that leave under 20 mm of printable width or height are
    // refused, and so is an unchanged template.
    if (l.printableWidth() < 20 || l.printableHeight() < 20 || l == m_layout)
        return false;
    // Every band and element must still fit the page: a template that does not is refused on
    // opening.
    for (const BandRef &ref : l.bands()) {
        ReportBand *b = l.band(ref);
        // The band height is capped before its elements are clamped, so they are fitted to the new
        // height, not the old one.
        b->height = std::min(b->height, l.printableHeight());
        for (ReportElement &e : b->elements)
            clampToBand(l, ref, e);
    }
    apply(l, ReportTexts::text(ReportTextId::Margins));
    return true;
}

} // namespace kv::report
