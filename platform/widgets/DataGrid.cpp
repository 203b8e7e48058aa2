#include "platform/widgets/DataGrid.h"

#include <algorithm>
#include <vector>

#include "platform/data/DatasetModel.h"
#include "platform/widgets/ColumnChooser.h"
#include "platform/widgets/GridEditors.h"
#include "platform/widgets/MarkColumnModel.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kv
{

static_assert(DataGrid::ColumnKeyRole == data::DatasetModel::FieldNameRole,
              "a dataset model names its columns for the layout by their fields");

namespace
{
constexpr int kMarkWidth = 25;
// Rows looked at when a column is fitted to its contents: about a screenful.
constexpr int kFitRows = 60;
constexpr int kLayoutVersion = 1;
} // namespace

// The footer line: texts painted under their columns, following widths, order and scrolling.
class FooterBar : public QWidget
{
public:
    explicit FooterBar(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *h = m_grid->m_view->horizontalHeader();
        const int x0 =
            m_grid->m_view->frameWidth() + (m_grid->m_view->verticalHeader()->isVisible()
                                                ? m_grid->m_view->verticalHeader()->width()
                                                : 0);
        p.setPen(palette().color(QPalette::ButtonText));
        // A text under a column whose cells lean right (an amount) ends at the column's right
        // edge, reaching left into room no other text takes, or right when the text before it
        // leaves no room; any other starts under its column and may run on until the next text,
        // so that a count under a narrow column is not cut. A text that still does not fit ends
        // in "…" rather than losing digits.
        struct Text {
            int left;
            bool right;
            QString text;
        };
        std::vector<Text> texts;
        const QAbstractItemModel *model = m_grid->m_marks;
        const QFontMetrics fm = fontMetrics();
        for (auto it = m_grid->m_footer.cbegin(); it != m_grid->m_footer.cend(); ++it) {
            const int vc = m_grid->viewColumn(it.key());
            if (vc < 0 || h->isSectionHidden(vc))
                continue;
            const int colLeft = x0 + h->sectionViewportPosition(vc);
            const bool right =
                model->rowCount() > 0 &&
                (model->index(0, vc).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
            if (right)
                texts.push_back(
                    {colLeft + h->sectionSize(vc) - 3 - fm.horizontalAdvance(it.value()), true,
                     it.value()});
            else
                texts.push_back({colLeft + 3, false, it.value()});
        }
        std::sort(texts.begin(), texts.end(),
                  [](const Text &a, const Text &b) { return a.left < b.left; });
        int previousEnd = -6;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Text &t = texts[i];
            const int left = std::max(t.left, previousEnd + 6);
            const int next = i + 1 < texts.size() && !t.right ? texts[i + 1].left - 6 : width() - 3;
            const int wanted = left + fm.horizontalAdvance(t.text);
            const int right = std::min(wanted, next);
            const QRect r(left, 1, std::max(right - left, 0) + 2, height() - 2);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                       right < wanted ? fm.elidedText(t.text, Qt::ElideRight, right - left)
                                      : t.text);
            previousEnd = right;
        }
    }

private:
    DataGrid *m_grid;
};

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_view = new GridView(this);
    m_header = new BandedHeader(m_view);
    m_view->setHorizontalHeader(m_header);
    m_header->setBandSource(
        [this](int logical) { return m_bands.value(logical - m_marks->offset()); });
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setMinimumSectionSize(kMarkWidth);
    // Fitting a column to its contents looks at a screenful of rows, not at the first thousand
    // (which a list of a large table would read from the file for nothing).
    m_view->horizontalHeader()->setResizeContentsPrecision(kFitRows);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this); // its width is shared out among the columns
    lay->addWidget(m_view);
    m_footerBar = new FooterBar(this);
    lay->addWidget(m_footerBar);
    m_marks = new MarkColumnModel(this);
    m_view->setModel(m_marks);

    auto repaintFooter = [this] { m_footerBar->update(); };
    QHeaderView *h = m_view->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, repaintFooter);
    // A band caption is centred over all its columns: any resize moves it.
    connect(h, &QHeaderView::sectionResized, h->viewport(), qOverload<>(&QWidget::update));
    // A column given a width of its own (by the user or a layout) keeps it; the spare width is
    // shared out again.
    connect(h, &QHeaderView::sectionResized, this, [this](int logical) {
        if (m_filling)
            return;
        if (logical == m_fillColumn)
            m_fillExtra = 0;
        queueFill();
    });
    connect(h, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(h, &QHeaderView::geometriesChanged, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    connect(m_marks, &MarkColumnModel::marksChanged, this, &DataGrid::marksChanged);
    // A reset of the model (columns read again, a requery, the mark column shown or hidden)
    // would give every column the header's default width: the columns keep the layout they had,
    // and a column that was not there is fitted to its title and rows.
    connect(m_marks, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_layoutBeforeReset =
            m_source && !m_changingModel && m_view->horizontalHeader()->count() > m_marks->offset()
                ? layoutText()
                : QString();
    });
    connect(m_marks, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_layoutBeforeReset.isEmpty())
            keepLayoutAfterReset(std::exchange(m_layoutBeforeReset, QString()));
        if (m_widenPending)
            widenToContents();
        refreshFooters();
        applyStretch();
        applyColumnDelegates();
    });
    connect(m_marks, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_fillColumn = -1;
        m_fillExtra = 0;
        m_natural.clear();
    });
    connect(m_marks, &QAbstractItemModel::rowsInserted, this, &DataGrid::refreshFooters);
    // New rows may need more width in a stretched grid, or make a text column of one not yet
    // known as such; rows past those measured change no width.
    for (auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_marks, rowsChanged, this, [this](const QModelIndex &, int first) {
            if (first >= kFitRows)
                return;
            if (m_stretch)
                m_natural.clear();
            queueFill();
        });
    // Widening reads the rows it measures: it waits for the event loop, so that rows inserted
    // inside a transaction are not read (and their lookups not followed) before it ends.
    connect(
        m_marks, &QAbstractItemModel::rowsInserted, this,
        [this] {
            if (m_widenPending)
                widenToContents();
        },
        Qt::QueuedConnection);
    connect(m_marks, &QAbstractItemModel::rowsRemoved, this, &DataGrid::refreshFooters);
    connect(m_marks, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles != QList<int>{Qt::CheckStateRole}) // a mark changes no total
                    updateComputedFooters();
            });
    connect(
        m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &cur) { emit currentRowChanged(cur.isValid() ? cur.row() : -1); });
    connect(static_cast<GridView *>(m_view), &GridView::editorAboutToOpen, this,
            [this](const QModelIndex &i) { emit cellEditorAboutToOpen(i.row()); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && i.column() >= m_marks->offset())
            emit rowDoubleClicked(i.row());
    });
}

bool DataGrid::commitEditor()
{
    return static_cast<GridView *>(m_view)->commitOpenEditor();
}

bool DataGrid::hasOpenEditor() const
{
    return static_cast<GridView *>(m_view)->openEditor() != nullptr;
}

DataGrid::~DataGrid()
{
    if (auto *ds = qobject_cast<data::Dataset *>(m_sourceDataset.data()))
        ds->removeInputTaker(this);
    // The header outlives the grid's own members while the view is destroyed.
    m_header->setBandSource({});
    // The view still resizes its sections while it is torn down; by then this is no grid any
    // more, so nothing of the view may call back into it.
    m_header->disconnect(this);
    m_view->horizontalScrollBar()->disconnect(this);
}

void DataGrid::setModel(QAbstractItemModel *model)
{
    for (const auto &c : std::as_const(m_datasetConns))
        disconnect(c);
    m_datasetConns.clear();
    if (auto *old = qobject_cast<data::Dataset *>(m_sourceDataset.data()))
        old->removeInputTaker(this);
    m_sourceDataset = nullptr;
    // The row a dataset posts takes what is typed in the open cell first; a row cancelled
    // drops it.
    if (auto *dm = qobject_cast<data::DatasetModel *>(model); dm && dm->dataset()) {
        data::Dataset *ds = dm->dataset();
        m_sourceDataset = ds;
        ds->addInputTaker(this, [this] { return commitEditor(); });
        // A value the model refuses keeps its editor open on the text as typed.
        m_datasetConns << connect(dm, &data::DatasetModel::editFailed, this,
                                  [this] { static_cast<GridView *>(m_view)->noteRefused(); });
        m_datasetConns << connect(ds, &data::Dataset::stateChanged, this,
                                  [this](data::DatasetState s) {
                                      if (s == data::DatasetState::Browse)
                                          static_cast<GridView *>(m_view)->discardOpenEditor();
                                  });
    }
    m_source = model;
    m_changingModel = true; // a new model's columns have no layout to keep yet
    m_marks->setSourceModel(model);
    m_changingModel = false;
    // Letters typed on a list over a dataset find their row through it, never by reading every
    // row's text (a lookup each) as the view's own search would.
    auto *rows = qobject_cast<data::DatasetModel *>(model);
    static_cast<GridView *>(m_view)->setFinder(
        !rows ? GridView::Finder()
              : [this, rows = QPointer<data::DatasetModel>(rows)](int column, const QString &text,
                                                                  int from) {
                    const int source = column - m_marks->offset();
                    return rows && source >= 0 ? rows->findRow(source, text, from) : -1;
                });
    static_cast<GridView *>(m_view)->setPrimer(
        !rows ? GridView::Primer() : [this, rows = QPointer<data::DatasetModel>(rows)](int column) {
            const int source = column - m_marks->offset();
            if (rows && source >= 0)
                rows->primeFind(source);
        });
    applyStretch();
    applyColumnDelegates();
    refreshFooters();
}

void DataGrid::setMarkColumn(bool on)
{
    if (on == m_marks->hasMarkColumn())
        return;
    m_marks->setMarkColumn(on);
    applyColumnDelegates();
    if (on) {
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    applyStretch();
}

bool DataGrid::hasMarkColumn() const
{
    return m_marks->hasMarkColumn();
}
int DataGrid::markedCount() const
{
    return m_marks->markedCount();
}
QList<int> DataGrid::markedRows() const
{
    return m_marks->markedRows();
}
bool DataGrid::isMarked(int row) const
{
    return m_marks->isMarked(row);
}
void DataGrid::setMarked(int row, bool marked)
{
    m_marks->setMarked(row, marked);
}
void DataGrid::markAll()
{
    m_marks->markAll();
}
void DataGrid::clearMarks()
{
    m_marks->clearMarks();
}
int DataGrid::rowCount() const
{
    return m_marks->rowCount();
}

int DataGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    int col = m_marks->offset();
    const int vc = viewColumn(firstVisibleColumn());
    if (vc >= 0)
        col = vc;
    m_view->setCurrentIndex(m_marks->index(row, col));
}

int DataGrid::viewColumn(int column) const
{
    if (!m_source || column < 0 || column >= m_source->columnCount())
        return -1;
    return column + m_marks->offset();
}

int DataGrid::firstVisibleColumn() const
{
    const QHeaderView *h = m_view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= m_marks->offset() && !h->isSectionHidden(logical))
            return logical - m_marks->offset();
    }
    return -1;
}

void DataGrid::setTitleImage(int column, const QIcon &icon)
{
    m_marks->setTitleImage(column, icon);
}

QString DataGrid::columnKey(int column) const
{
    if (!m_source)
        return {};
    const QString key = m_source->headerData(column, Qt::Horizontal, ColumnKeyRole).toString();
    return key.isEmpty() ? m_source->headerData(column, Qt::Horizontal).toString() : key;
}

void DataGrid::setColumnTitle(int column, const QString &title)
{
    m_marks->setTitleText(column, title);
}

QString DataGrid::columnTitle(int column) const
{
    const int vc = viewColumn(column);
    return vc < 0 ? QString() : m_marks->headerData(vc, Qt::Horizontal).toString();
}

void DataGrid::addBand(const QString &caption, const QList<int> &columns)
{
    for (int c : columns)
        m_bands.insert(c, caption);
    m_header->setBandSource(
        [this](int logical) { return m_bands.value(logical - m_marks->offset()); });
}

void DataGrid::clearBands()
{
    m_bands.clear();
    m_header->setBandSource(
        [this](int logical) { return m_bands.value(logical - m_marks->offset()); });
}

QStringList DataGrid::visibleBands() const
{
    QStringList out;
    for (const BandedHeader::Run &r : m_header->bandRuns())
        if (!r.caption.isEmpty())
            out << r.caption;
    return out;
}

ColumnBehaviour &DataGrid::behaviour(int column)
{
    return m_behaviours[column];
}

void DataGrid::setImageColumn(int column, std::function<QIcon(const QVariant &)> imageFor)
{
    behaviour(column).centredImage = bool(imageFor);
    m_marks->setImageColumn(column, std::move(imageFor));
    applyColumnDelegates();
}

void DataGrid::setEllipsisButton(int column, std::function<void(int)> onEllipsis,
                                  std::function<void(int, const QString &)> onTyped)
{
    behaviour(column).ellipsis = std::move(onEllipsis);
    behaviour(column).typed = std::move(onTyped);
    applyColumnDelegates();
}

void DataGrid::setPickList(int column, const QStringList &items)
{
    behaviour(column).pickList = items;
    applyColumnDelegates();
}

void DataGrid::applyColumnDelegates()
{
    // Column delegates follow the view's column numbers, which the mark column shifts.
    for (const auto &d : std::as_const(m_columnDelegates)) {
        for (int c = 0; c < m_view->horizontalHeader()->count(); ++c)
            if (m_view->itemDelegateForColumn(c) == d)
                m_view->setItemDelegateForColumn(c, nullptr);
        delete d.data();
    }
    m_columnDelegates.clear();
    for (const auto &[column, b] : m_behaviours) {
        const int vc = viewColumn(column);
        if (vc < 0 || b.isEmpty())
            continue;
        auto *d = new GridColumnDelegate(m_view, b, this);
        m_view->setItemDelegateForColumn(vc, d);
        m_columnDelegates.append(d);
    }
    // The ellipsis button follows the current cell.
    m_view->viewport()->update();
}

QMenu *DataGrid::popupMenu()
{
    if (!m_popup) {
        m_popup = new QMenu(this);
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            const QModelIndex i = m_view->indexAt(pos);
            if (i.isValid() && i.row() != currentRow())
                m_view->setCurrentIndex(i);
            // Actions added to the view itself join the menu too, after the menu's own.
            QList<QAction *> extra;
            for (QAction *a : m_view->actions())
                if (!m_popup->actions().contains(a))
                    extra << a;
            QMenu *menu = m_popup;
            if (!extra.isEmpty()) {
                menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addActions(m_popup->actions());
                if (!m_popup->isEmpty())
                    menu->addSeparator();
                menu->addActions(extra);
            }
            if (!menu->isEmpty())
                menu->popup(m_view->viewport()->mapToGlobal(pos));
        });
    }
    return m_popup;
}

void DataGrid::setFooterText(int column, const QString &text)
{
    m_footer.insert(column, text);
    fitFooter(column); // a total is never shown cut
    m_footerBar->update();
}

void DataGrid::setCountFooter(int column, const QString &format)
{
    if (m_countColumn >= 0 && m_countColumn != column)
        m_footer.remove(m_countColumn);
    m_countColumn = column;
    m_countFormat = format;
    updateCountFooter();
}

void DataGrid::setComputedFooter(int column, const QString &format,
                                 std::function<kv::Money()> compute)
{
    m_computed.insert(column, {format, std::move(compute)});
    updateComputedFooters();
}

void DataGrid::refreshFooters()
{
    updateCountFooter();
    updateComputedFooters();
}

void DataGrid::updateComputedFooters()
{
    for (auto it = m_computed.cbegin(); it != m_computed.cend(); ++it) {
        QString text = it->format;
        if (it->compute && m_source)
            text.replace(QLatin1String("%m"), it->compute().toSpanish());
        else
            text.replace(QLatin1String("%m"), QString());
        setFooterText(it.key(), text);
    }
}

void DataGrid::updateCountFooter()
{
    if (m_countColumn < 0)
        return;
    QString text = m_countFormat;
    text.replace(QLatin1String("%d"), QString::number(rowCount()));
    setFooterText(m_countColumn, text);
}

void DataGrid::setStretch(bool on)
{
    if (m_stretch == on)
        return;
    m_stretch = on;
    applyStretch();
    emit stretchChanged(on);
}

void DataGrid::applyStretch()
{
    // Stretched columns are laid out by the grid (fillSpareWidth), not dragged.
    QHeaderView *h = m_view->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        if (c < m_marks->offset()) {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, kMarkWidth);
        } else {
            h->setSectionResizeMode(c, m_stretch ? QHeaderView::Fixed : QHeaderView::Interactive);
        }
    }
    m_natural.clear();
    fillSpareWidth();
    m_footerBar->update();
}

bool DataGrid::isTextColumn(int viewColumn) const
{
    // Known from its first row: no amount or number (right-aligned), no check box, no image.
    if (viewColumn < m_marks->offset() || m_marks->rowCount() == 0)
        return false;
    const auto b = m_behaviours.find(viewColumn - m_marks->offset());
    if (b != m_behaviours.end() && b->second.centredImage)
        return false;
    const QModelIndex first = m_marks->index(0, viewColumn);
    return !(first.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) &&
           !first.data(Qt::CheckStateRole).isValid();
}

void DataGrid::queueFill()
{
    if (m_fillQueued)
        return;
    m_fillQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fillQueued = false;
        fillSpareWidth();
    });
}

void DataGrid::fillSpareWidth()
{
    // The columns are as wide as their titles and values; the widest text column takes the
    // width the view has to spare, so no text is cut beside empty room. Stretched, the columns
    // fill the view exactly: what their contents need, the spare width to the widest text
    // column, or each a share of the view in proportion to its needs when it has too little.
    if (m_filling || !m_source)
        return;
    m_filling = true;
    QHeaderView *h = m_view->horizontalHeader();
    QList<int> shown;
    int fixed = 0;
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        if (c < m_marks->offset())
            fixed += h->sectionSize(c);
        else
            shown << c;
    }
    const int room = m_view->viewport()->width() - fixed;
    if (m_stretch) {
        QHash<int, int> want;
        int total = 0, filler = -1;
        for (int c : shown) {
            if (!m_natural.contains(c))
                fitColumn(c);
            want[c] = m_natural.value(c, h->sectionSize(c));
            total += want[c];
            if (isTextColumn(c) && (filler < 0 || want[c] > want[filler]))
                filler = c;
        }
        if (filler < 0 && !shown.isEmpty())
            filler = shown.last();
        // Too little room: dates and amounts stay whole while the text columns, which can be
        // read cut, share what is left; only when that is not enough does every column give way.
        const auto cuttable = [this](int c) {
            if (!isTextColumn(c))
                return false;
            const int type = m_marks->index(0, c).data(Qt::EditRole).metaType().id();
            return type != QMetaType::QDate && type != QMetaType::QDateTime &&
                   type != QMetaType::QTime;
        };
        int others = 0, texts = 0;
        for (int c : shown)
            (cuttable(c) ? texts : others) += want[c];
        const bool textsGive =
            total > room && texts > 0 && others + texts / 4 <= room && others < room;
        for (int c : shown) {
            int w = want[c];
            if (textsGive && cuttable(c))
                w = std::max(h->minimumSectionSize(), int(qint64(w) * (room - others) / texts));
            else if (total > room && total > 0 && !textsGive)
                w = std::max(h->minimumSectionSize(), int(qint64(w) * room / total));
            else if (c == filler && total <= room)
                w += room - total;
            h->resizeSection(c, w);
        }
        m_fillColumn = -1;
        m_fillExtra = 0;
    } else {
        if (m_fillColumn >= 0 && m_fillColumn < h->count() && m_fillExtra > 0)
            h->resizeSection(m_fillColumn, std::max(h->minimumSectionSize(),
                                                    h->sectionSize(m_fillColumn) - m_fillExtra));
        m_fillColumn = -1;
        m_fillExtra = 0;
        int used = 0, filler = -1;
        for (int c : shown) {
            used += h->sectionSize(c);
            if (isTextColumn(c) && (filler < 0 || h->sectionSize(c) > h->sectionSize(filler)))
                filler = c;
        }
        // A text column that cuts a value of the rows in sight (one longer than the widest a
        // column is first given) takes the spare width before the widest one; when that is too
        // little, the columns wider than their titles and values (a designed width) give theirs.
        const QFontMetrics fm = m_view->fontMetrics();
        const int pad =
            2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) +
            1;
        const int first = std::max(0, m_view->rowAt(0));
        const int rows = std::max(0, std::min(m_marks->rowCount() - first, 50));
        const auto need = [&](int c) {
            int n = h->fontMetrics().horizontalAdvance(
                        m_marks->headerData(c, Qt::Horizontal).toString()) +
                    2 * m_view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 8;
            for (int r = first; r < first + rows; ++r)
                n = std::max(n, fm.horizontalAdvance(m_marks->index(r, c).data().toString()) + pad);
            for (const QString &text :
                 m_marks->headerData(c, Qt::Horizontal, ColumnValuesRole).toStringList())
                n = std::max(n, fm.horizontalAdvance(text) + pad);
            return n;
        };
        int worst = 0;
        for (int c : shown) {
            if (!isTextColumn(c))
                continue;
            const int short_ = need(c) - h->sectionSize(c);
            if (short_ > worst) {
                worst = short_;
                filler = c;
            }
        }
        if (worst > 0 && worst > room - used) {
            int missing = worst - std::max(0, room - used);
            for (int c : shown) {
                if (c == filler || missing <= 0)
                    continue;
                const int over = h->sectionSize(c) - std::max(need(c), h->minimumSectionSize());
                if (over <= 0)
                    continue;
                const int take = std::min(over, missing);
                h->resizeSection(c, h->sectionSize(c) - take);
                used -= take;
                missing -= take;
            }
        }
        if (filler >= 0 && room > used) {
            m_fillColumn = filler;
            m_fillExtra = room - used;
            h->resizeSection(filler, h->sectionSize(filler) + m_fillExtra);
        }
    }
    m_filling = false;
    m_footerBar->update();
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    const int vc = viewColumn(column);
    if (vc >= 0)
        m_view->horizontalHeader()->setSectionHidden(vc, !visible);
    queueFill();
    m_footerBar->update();
}

bool DataGrid::isColumnVisible(int column) const
{
    const int vc = viewColumn(column);
    return vc >= 0 && !m_view->horizontalHeader()->isSectionHidden(vc);
}

void DataGrid::setColumnWidth(int column, int width)
{
    const int vc = viewColumn(column);
    if (vc >= 0 && width > 0)
        m_view->horizontalHeader()->resizeSection(vc, width);
}

int DataGrid::columnWidth(int column) const
{
    const int vc = viewColumn(column);
    return vc >= 0 ? m_view->horizontalHeader()->sectionSize(vc) : 0;
}

void DataGrid::moveColumn(int column, int visualPosition)
{
    const int vc = viewColumn(column);
    if (vc < 0)
        return;
    QHeaderView *h = m_view->horizontalHeader();
    const int to = qBound(m_marks->offset(), visualPosition + m_marks->offset(), h->count() - 1);
    h->moveSection(h->visualIndex(vc), to);
}

int DataGrid::visualPosition(int column) const
{
    const int vc = viewColumn(column);
    return vc < 0 ? -1 : m_view->horizontalHeader()->visualIndex(vc) - m_marks->offset();
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> out;
    if (!m_source)
        return out;
    const QHeaderView *h = m_view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int vc = h->logicalIndex(v);
        if (vc >= m_marks->offset() && !h->isSectionHidden(vc))
            out.append(vc - m_marks->offset());
    }
    return out;
}

void DataGrid::setEditable(bool on)
{
    m_editable = on && !m_readOnly;
    m_view->setEditTriggers(
        m_editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                   : QAbstractItemView::NoEditTriggers);
}

QString DataGrid::layoutText() const
{
    QJsonObject root;
    root[QStringLiteral("version")] = kLayoutVersion;
    root[QStringLiteral("stretch")] = m_stretch;
    QJsonArray cols;
    if (m_source) {
        const QHeaderView *h = m_view->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            if (logical < m_marks->offset())
                continue;
            const int c = logical - m_marks->offset();
            QJsonObject col;
            col[QStringLiteral("name")] = columnKey(c);
            // The width shared out to the column is the view's, not the column's.
            col[QStringLiteral("width")] =
                h->sectionSize(logical) - (logical == m_fillColumn ? m_fillExtra : 0);
            col[QStringLiteral("visible")] = !h->isSectionHidden(logical);
            cols.append(col);
        }
    }
    root[QStringLiteral("columns")] = cols;
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void DataGrid::applyLayoutText(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || doc.object().value(QStringLiteral("version")).toInt() != kLayoutVersion)
        return; // an unknown or damaged layout leaves the designed one
    const QJsonObject root = doc.object();
    const bool stretch = root.value(QStringLiteral("stretch")).toBool();
    if (!stretch)
        setStretch(false); // stretched columns take no width of their own
    if (m_source) {
        int pos = 0;
        const QJsonArray cols = root.value(QStringLiteral("columns")).toArray();
        for (const QJsonValue &v : cols) {
            const QJsonObject col = v.toObject();
            const QString name = col.value(QStringLiteral("name")).toString();
            int found = -1;
            // By the column's key; layouts saved before keys existed name the title.
            for (int c = 0; c < m_source->columnCount() && found < 0; ++c)
                if (columnKey(c) == name)
                    found = c;
            for (int c = 0; c < m_source->columnCount() && found < 0; ++c)
                if (m_source->headerData(c, Qt::Horizontal).toString() == name)
                    found = c;
            if (found < 0)
                continue;
            moveColumn(found, pos++);
            setColumnVisible(found, col.value(QStringLiteral("visible")).toBool(true));
            setColumnWidth(found, col.value(QStringLiteral("width")).toInt());
        }
    }
    setStretch(stretch);
}

void DataGrid::setLayoutStore(GridLayoutStore *store, const QString &section)
{
    m_store = store;
    m_section = section;
}

void DataGrid::saveLayout()
{
    if (m_store && !m_section.isEmpty())
        m_store->writeLayout(m_section, layoutText());
}

void DataGrid::restoreLayout()
{
    if (!m_store || m_section.isEmpty())
        return;
    const QString text = m_store->readLayout(m_section);
    if (!text.isEmpty())
        applyLayoutText(text);
    else
        fitColumns();
    widenToContents();
}

void DataGrid::widenToContents()
{
    // A layout kept from an empty list, or from shorter values, cuts no title nor any of the
    // rows first read; the columns of a list still empty are widened when its first rows come.
    // A list that does not yet fill its view (a new association's first members) is widened
    // again as its rows come, until it does (at least its first twenty rows: the view may not
    // have its height yet).
    const int rows = rowCount();
    const int inSight =
        m_view->viewport()->height() / std::max(1, m_view->verticalHeader()->defaultSectionSize());
    m_widenPending = rows < std::max(inSight, 20);
    if (m_stretch || rows == 0)
        return;
    QHeaderView *h = m_view->horizontalHeader();
    for (int c = m_marks->offset(); c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const int width = h->sectionSize(c);
        fitColumn(c);
        if (h->sectionSize(c) < width)
            h->resizeSection(c, width);
    }
    fillSpareWidth();
    m_footerBar->update();
}

bool DataGrid::discardCellEdit()
{
    return static_cast<GridView *>(m_view)->discardOpenEditor();
}

void DataGrid::fitColumns()
{
    // Each data column as wide as its title and the rows in sight, within reason.
    QHeaderView *h = m_view->horizontalHeader();
    for (int c = m_marks->offset(); c < h->count(); ++c)
        fitColumn(c);
    fillSpareWidth();
    m_footerBar->update();
}

void DataGrid::fitColumn(int viewColumn)
{
    // At most about fifty characters: an e-mail address or a long surname whole in any font,
    // a memo not spread over the whole screen.
    const int widest = 50 * m_view->fontMetrics().averageCharWidth();
    QHeaderView *h = m_view->horizontalHeader();
    m_view->resizeColumnToContents(viewColumn);
    // Values the rows read do not hold yet but the column may show ("Pendiente" where the first
    // rows are all "Cobrado", a date where they are empty).
    int want = h->sectionSize(viewColumn);
    const QStringList known =
        m_marks->headerData(viewColumn, Qt::Horizontal, ColumnValuesRole).toStringList();
    if (!known.isEmpty()) {
        const QFontMetrics fm = m_view->fontMetrics();
        const int pad =
            2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) +
            1;
        for (const QString &text : known)
            want = std::max(want, fm.horizontalAdvance(text) + pad);
    }
    const int width = std::clamp(want + 8, 40, std::max(300, widest));
    const QString footer = m_footer.value(viewColumn - m_marks->offset());
    m_natural[viewColumn] = std::max(
        width, footer.isEmpty() ? 0 : m_footerBar->fontMetrics().horizontalAdvance(footer) + 8);
    if (m_stretch)
        return; // the stretched layout gives the column its share
    h->resizeSection(viewColumn, width);
    if (viewColumn >= m_marks->offset())
        fitFooter(viewColumn - m_marks->offset());
}

void DataGrid::fitFooter(int column)
{
    const QString text = m_footer.value(column);
    const int vc = viewColumn(column);
    if (text.isEmpty() || vc < 0 || m_stretch)
        return;
    QHeaderView *h = m_view->horizontalHeader();
    const int need = m_footerBar->fontMetrics().horizontalAdvance(text) + 8;
    if (h->sectionSize(vc) < need)
        h->resizeSection(vc, need);
}

void DataGrid::keepLayoutAfterReset(const QString &layout)
{
    // The columns the grid showed keep their order among themselves, their widths and whether
    // they show. Columns that came with the reset (a table's own columns, read when it opens
    // after its lookups were known) take their place in the model's order and are fitted: the
    // columns known before never jump ahead of them.
    const QJsonDocument doc = QJsonDocument::fromJson(layout.toUtf8());
    if (!m_source || !doc.isObject() ||
        doc.object().value(QStringLiteral("version")).toInt() != kLayoutVersion)
        return;
    const QJsonObject root = doc.object();
    QList<int> keptOrder;
    QHash<int, QJsonObject> kept;
    for (const QJsonValue &v : root.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject col = v.toObject();
        const QString name = col.value(QStringLiteral("name")).toString();
        for (int c = 0; c < m_source->columnCount(); ++c)
            if (columnKey(c) == name && !kept.contains(c)) {
                keptOrder << c;
                kept.insert(c, col);
                break;
            }
    }
    const bool stretch = root.value(QStringLiteral("stretch")).toBool();
    if (!stretch)
        setStretch(false);
    int next = 0;
    for (int c = 0; c < m_source->columnCount(); ++c)
        moveColumn(kept.contains(c) ? keptOrder[next++] : c, c);
    for (int c = 0; c < m_source->columnCount(); ++c) {
        if (!kept.contains(c)) {
            fitColumn(viewColumn(c));
            continue;
        }
        setColumnVisible(c, kept[c].value(QStringLiteral("visible")).toBool(true));
        setColumnWidth(c, kept[c].value(QStringLiteral("width")).toInt());
    }
    setStretch(stretch);
}

void DataGrid::showColumnChooser()
{
    ColumnChooser dlg(this);
    dlg.exec();
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fillSpareWidth();
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QModelIndex cur = m_view->currentIndex();
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            (ke->modifiers() & Qt::ControlModifier) && cur.isValid()) {
            const auto b = m_behaviours.find(cur.column() - m_marks->offset());
            if (b != m_behaviours.end() && b->second.ellipsis) {
                b->second.ellipsis(cur.row());
                return true;
            }
        }
        // Return on a row, no cell being edited, opens it as a double click does.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            !(ke->modifiers() & ~Qt::KeypadModifier) && cur.isValid() &&
            !m_view->indexWidget(cur) && !static_cast<GridView *>(m_view)->openEditor()) {
            emit rowReturnPressed(cur.row());
            return true;
        }
        // A key typed on a lookup cell goes to the screen's picker with the text.
        const QString text = ke->text();
        if (cur.isValid() && !text.isEmpty() && text.at(0).isPrint() &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            !(hasMarkColumn() && ke->key() == Qt::Key_Space) && !m_view->indexWidget(cur) &&
            !(cur.flags() & Qt::ItemIsEditable)) {
            const auto b = m_behaviours.find(cur.column() - m_marks->offset());
            if (b != m_behaviours.end() && b->second.typed) {
                const auto typed = b->second.typed; // the call may change the grid's columns
                typed(cur.row(), text);
                return true;
            }
        }
    }
    if (watched == m_view && event->type() == QEvent::KeyPress && hasMarkColumn()) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Space && ke->modifiers() == Qt::NoModifier &&
            !m_view->indexWidget(m_view->currentIndex()) && currentRow() >= 0 &&
            !static_cast<GridView *>(m_view)->isTypingToFind()) {
            setMarked(currentRow(), !isMarked(currentRow()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
