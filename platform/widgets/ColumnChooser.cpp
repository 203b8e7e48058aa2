/*
 * Lets the user reorder a DataGrid's columns and show or hide them. The constructor lists the
 * model's columns in the grid's display order; each item carries its logical column in
 * Qt::UserRole and a check for visibility. The up and down buttons reorder the list, and apply
 * writes the list back to the grid. Accept applies and closes; Cancel closes without applying,
 * though anything already applied with Apply stays.
 */
#include "platform/widgets/ColumnChooser.h"

#include "platform/widgets/DataGrid.h"
#include "platform/widgets/GridTexts.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace kv
{

ColumnChooser::ColumnChooser(DataGrid *grid) : QDialog(grid), m_grid(grid)
{
    setWindowTitle(GridTexts::text(GridTextId::ChooserTitle));
    setMinimumWidth(250);
    auto *lay = new QVBoxLayout(this);
    auto *label = new QLabel(GridTexts::text(GridTextId::VisibleColumns), this);
    lay->addWidget(label);
    auto *row = new QHBoxLayout;
    m_list = new QListWidget(this);
    label->setBuddy(m_list);
    row->addWidget(m_list, 1);
    auto *moves = new QVBoxLayout;
    auto *up = new QPushButton(GridTexts::text(GridTextId::MoveUp), this);
    auto *down = new QPushButton(GridTexts::text(GridTextId::MoveDown), this);
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch(1);
    row->addLayout(moves);
    lay->addLayout(row);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(GridTexts::text(GridTextId::Ok), QDialogButtonBox::AcceptRole);
    buttons->addButton(GridTexts::text(GridTextId::Cancel), QDialogButtonBox::RejectRole);
    QPushButton *applyBtn =
        buttons->addButton(GridTexts::text(GridTextId::Apply), QDialogButtonBox::ApplyRole);
    // "Ayuda" asks for the help as F1 does, which the program answers with the grid's topic.
    QPushButton *helpBtn =
        buttons->addButton(GridTexts::text(GridTextId::Help), QDialogButtonBox::HelpRole);
    connect(helpBtn, &QPushButton::clicked, this, [this, helpBtn] {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // sendEvent delivers the event at once, so the key event on the stack lives until it has
        // been handled.
        QCoreApplication::sendEvent(helpBtn, &f1);
    });
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ColumnChooser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ColumnChooser::reject);
    connect(applyBtn, &QPushButton::clicked, this, &ColumnChooser::apply);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });

    // Without a model the list stays empty, and apply then does nothing.
    if (QAbstractItemModel *m = grid->model()) {
        // The map sorts logical columns by visual position: columns 0, 1 and 2 shown at positions
        // 2, 0 and 1 are listed as 1, 2, 0.
        std::map<int, int> byPosition;
        for (int c = 0; c < m->columnCount(); ++c)
            byPosition[grid->visualPosition(c)] = c;
        for (const auto &[pos, c] : byPosition) {
            Q_UNUSED(pos)
            auto *it = new QListWidgetItem(m->headerData(c, Qt::Horizontal).toString(), m_list);
            it->setData(Qt::UserRole, c);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(grid->isColumnVisible(c) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void ColumnChooser::move(int delta)
{
    const int r = m_list->currentRow();
    const int to = r + delta;
    // No current row, or a move past either end (up from row 0, down from the last row), does
    // nothing.
    if (r < 0 || to < 0 || to >= m_list->count())
        return;
    // Taking and reinserting the item keeps its column number and check state; the current row
    // follows it, so repeated clicks keep moving the same column.
    QListWidgetItem *it = m_list->takeItem(r);
    m_list->insertItem(to, it);
    m_list->setCurrentRow(to);
}

void ColumnChooser::apply()
{
    // Rows are walked top to bottom; each column is asked to move to its row's index and is shown
    // or hidden by its check.
    for (int i = 0; i < m_list->count(); ++i) {
        const int c = m_list->item(i)->data(Qt::UserRole).toInt();
        m_grid->moveColumn(c, i);
        m_grid->setColumnVisible(c, m_list->item(i)->checkState() == Qt::Checked);
    }
}

void ColumnChooser::accept()
{
    apply();
    QDialog::accept();
}

} // namespace kv
