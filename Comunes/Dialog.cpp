/*
 * Builds the program's common OK/Cancel dialog frame, and a filter that widens list columns and
 * file dialogs so that their titles and contents show whole. TfrmDialog lays out a group box, a
 * hidden reason label and the two buttons. On its first show it grows to its size hint and centres
 * on its owner's window or on the screen. TDialogTitlesFit reacts to a QFileDialog's Show event:
 * it puts in a proxy that formats sizes and dates, then defers FitFileDialog and FitHeaders to the
 * event loop, once at show and again after each folder load. TitleWidth is the measure both
 * fitting methods share.
 */
#include "Comunes/Dialog.h"

#include "Comunes/MyApp.h"
#include "platform/core/SpanishFormat.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/PageKeys.h"
#include "platform/widgets/TypedField.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

// The parent is the one given, else the application's main form when there is one, else none. A
// dialog built without a parent is therefore still owned by the main window and centred on it.
TfrmDialog::TfrmDialog(QWidget *parent)
    : QDialog(parent ? parent
                     : (AppObject && AppObject->MainForm() ? AppObject->MainForm() : nullptr))
{
    // Removes the "?" context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(425, 257);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    btnOk = new QPushButton(QStringLiteral("Aceptar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, Enter presses "Aceptar" from any control that does not use Enter
    // itself.
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With autoDefault off, focusing "Cancelar" does not make it take Enter away from "Aceptar".
    btnCancel->setAutoDefault(false);
    for (QPushButton *b : {btnOk, btnCancel})
        b->setMinimumSize(75, 25);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A date, time or lookup typed and not yet taken is taken first; one that is refused
        // keeps the dialog open on it, its text as typed.
        if (!kv::takeTypedValues(this))
            return;
        accept();
    });
    // Cancelling skips taking the typed values: whatever was half typed is dropped.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    lblOkReason = new QLabel(this);
    lblOkReason->setObjectName(QStringLiteral("lblOkReason"));
    lblOkReason->setWordWrap(true);
    lblOkReason->setStyleSheet(QStringLiteral("color: blue;"));
    lblOkReason->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBox1, 1);
    layout->addWidget(lblOkReason);
    layout->addLayout(buttons);
    kv::turnPagesWithKeys(this); // the pages of a dialog turn also from its buttons
}

// Toggling the label's visibility means it takes no layout space while there is no reason. For
// example, SetOkReason(QString()) after a reason has been set re-enables the button and clears its
// tooltip.
void TfrmDialog::SetOkReason(const QString &why)
{
    btnOk->setEnabled(why.isEmpty());
    btnOk->setToolTip(why);
    lblOkReason->setText(why);
    lblOkReason->setVisible(!why.isEmpty());
}

void TfrmDialog::showEvent(QShowEvent *event)
{
    // m_centred limits the sizing and centring to the first show, so a dialog shown again stays
    // where the user left it.
    if (!m_centred) {
        m_centred = true;
        kv::spaceFormLabels(this);
        // Never smaller than its contents: no caption, list or line is cut.
        resize(size().expandedTo(sizeHint()));
        // The owner is the parent's top-level window. When that window is absent or hidden, the
        // dialog centres on its screen's available area, which excludes panels and taskbars.
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect r = frameGeometry();
        if (owner && owner->isVisible())
            r.moveCenter(owner->frameGeometry().center());
        else if (const QScreen *s = screen())
            r.moveCenter(s->availableGeometry().center());
        // Centring the frame geometry rather than the client area keeps the title bar inside the
        // centred rectangle.
        move(r.topLeft());
    }
    // The base is called after the move, so the dialog first appears already in place.
    QDialog::showEvent(event);
}

// Width is the title's advance plus a header margin on each side plus 4 spare pixels, and with a
// sort indicator also the mark and one more margin. Example: a 80 px title with 4 px margins gives
// 80+8+4 = 92; with a 10 px mark it gives 106. With no model the title is empty and only the
// margins count.
int TDialogTitlesFit::TitleWidth(const QHeaderView *h, int section)
{
    const QString title =
        h->model() ? h->model()->headerData(section, h->orientation()).toString() : QString();
    const QStyle *st = h->style();
    int width = h->fontMetrics().horizontalAdvance(title) +
                2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    if (h->isSortIndicatorShown())
        width += st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) +
                 st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    return width;
}

void TDialogTitlesFit::FitHeaders(QWidget *dialog)
{
    for (QHeaderView *h : dialog->findChildren<QHeaderView *>()) {
        if (h->orientation() != Qt::Horizontal || !h->isVisible())
            continue;
        // last ends as the logical index of the rightmost visible section in visual order; it
        // stays -1 when every section is hidden.
        int last = -1;
        for (int i = 0; i < h->count(); ++i)
            if (!h->isSectionHidden(h->logicalIndex(i)))
                last = h->logicalIndex(i);
        int total = 0;
        for (int i = 0; i < h->count(); ++i) {
            const int section = h->logicalIndex(i);
            if (h->isSectionHidden(section))
                continue;
            const int title = TitleWidth(h, section);
            // A stretched last section is counted only at its title width, because its current
            // size is just whatever space is left over.
            const bool stretched = section == last && h->stretchLastSection();
            total += stretched ? title : std::max(title, h->sectionSize(section));
            // Only Interactive sections are resized here; sections in Stretch, Fixed or
            // ResizeToContents mode stay under the header's control. Sections are never narrowed.
            if (!stretched && h->sectionResizeMode(section) == QHeaderView::Interactive &&
                h->sectionSize(section) < title)
                h->resizeSection(section, title);
        }
        // The last column takes what is left: the dialog grows until that is enough.
        if (last >= 0 && h->viewport()->width() < total)
            dialog->resize(dialog->width() + total - h->viewport()->width(), dialog->height());
    }
}

namespace
{

// The file list's sizes and dates in the Spanish format, whatever the machine's language.
class SpanishFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text of a QFileSystemModel source changes. Column 1 (size) and column 3
    // (date modified) are reformatted; folders get an empty size. Every other role and column
    // passes through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : kv::formatFileSize(files->size(source));
        case 3:
            return kv::formatDateTime(files->lastModified(source));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

// The tree, sidebar and splitter are found by the object names the non-native file dialog gives
// them. When one is missing, only that part is skipped.
void TDialogTitlesFit::FitFileDialog(QFileDialog *dialog)
{
    // Every column as wide as its title and the names, types, sizes and dates it holds, the
    // places on the left whole; the dialog grows for them, within the screen.
    QTreeView *files = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QListView *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    int grow = 0;
    if (files && files->model()) {
        QHeaderView *h = files->header();
        int wanted = 0;
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const int before = h->sectionSize(c);
            files->resizeColumnToContents(c);
            // Each column gets the largest of its current width, its contents plus 8 px and its
            // title width, so it never narrows.
            h->resizeSection(c, std::max({before, h->sectionSize(c) + 8, TitleWidth(h, c)}));
            wanted += h->sectionSize(c);
        }
        // grow is how far the columns together exceed the visible list. Example: columns totalling
        // 700 in a 560 px viewport give 140.
        grow += std::max(0, wanted - files->viewport()->width());
    }
    // The places list counts only when the splitter holds exactly two panes and the sidebar is the
    // first.
    const bool hasPlaces =
        places && splitter && splitter->count() == 2 && splitter->widget(0) == places;
    const int placesWidth =
        hasPlaces ? places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8 : 0;
    if (hasPlaces)
        grow += std::max(0, placesWidth - splitter->sizes().value(0));
    if (grow > 0) {
        const QScreen *screen = dialog->screen();
        // Growth is capped at 90% of the screen's available width; 1920 px gives at most 1728.
        // With no screen, the full growth is allowed.
        const int most =
            screen ? screen->availableGeometry().width() * 9 / 10 : dialog->width() + grow;
        dialog->resize(std::min(most, dialog->width() + grow), dialog->height());
    }
    // The sidebar gets its width from the second pane, so the total stays the same. Example: sizes
    // {100, 500} with placesWidth 150 become {150, 450}.
    if (hasPlaces && splitter->sizes().value(0) < placesWidth) {
        QList<int> sizes = splitter->sizes();
        sizes[1] = std::max(0, sizes[0] + sizes[1] - placesWidth);
        sizes[0] = placesWidth;
        splitter->setSizes(sizes);
    }
}

bool TDialogTitlesFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
            // A proxy is added only when the dialog has none yet and uses a QFileSystemModel, so
            // repeated shows do not stack proxies.
            if (!dialog->proxyModel() && dialog->findChild<QFileSystemModel *>())
                dialog->setProxyModel(new SpanishFileColumns(dialog));
            // Once the dialog has put back its own column widths, and again as each folder's
            // files and their types come.
            QPointer<QFileDialog> shown(dialog);
            // The QPointer makes a deferred fit do nothing when the dialog was destroyed before
            // the timer fired.
            auto fit = [shown] {
                if (!shown)
                    return;
                FitFileDialog(shown);
                FitHeaders(shown);
            };
            QTimer::singleShot(0, dialog, fit);
            // The property marks the dialog once, so directoryLoaded is connected a single time
            // even though Show arrives on every opening.
            if (auto *model = dialog->findChild<QFileSystemModel *>();
                model && !dialog->property("kvFitsFiles").toBool()) {
                dialog->setProperty("kvFitsFiles", true);
                connect(model, &QFileSystemModel::directoryLoaded, dialog,
                        [dialog, fit] { QTimer::singleShot(0, dialog, fit); });
            }
        }
    // The event is never consumed; the dialog still receives its Show.
    return QObject::eventFilter(watched, event);
}
