#include "Comunes/Dialog.h"

#include "Comunes/MyApp.h"
#include "platform/widgets/PageKeys.h"
#include "platform/widgets/TypedField.h"

#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TfrmDialog::TfrmDialog(QWidget *parent)
    : QDialog(parent ? parent
                     : (AppObject && AppObject->MainForm() ? AppObject->MainForm() : nullptr))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(425, 257);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    btnOk = new QPushButton(QStringLiteral("Aceptar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    for (QPushButton *b : {btnOk, btnCancel})
        b->setMinimumSize(75, 25);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A date typed and not yet taken is taken first; one that is refused keeps the dialog.
        for (kv::TypedValueEdit *d : findChildren<kv::TypedValueEdit *>())
            if (d->isVisibleTo(this) && !d->commitForAccept()) {
                d->setFocus();
                d->selectAll();
                return;
            }
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);
    kv::turnPagesWithKeys(this); // the pages of a dialog turn also from its buttons
}

void TfrmDialog::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        // Never smaller than its contents: no caption, list or line is cut.
        resize(size().expandedTo(sizeHint()));
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect r = frameGeometry();
        if (owner && owner->isVisible())
            r.moveCenter(owner->frameGeometry().center());
        else if (const QScreen *s = screen())
            r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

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
            const bool stretched = section == last && h->stretchLastSection();
            total += stretched ? title : std::max(title, h->sectionSize(section));
            if (!stretched && h->sectionResizeMode(section) == QHeaderView::Interactive &&
                h->sectionSize(section) < title)
                h->resizeSection(section, title);
        }
        // The last column takes what is left: the dialog grows until that is enough.
        if (last >= 0 && h->viewport()->width() < total)
            dialog->resize(dialog->width() + total - h->viewport()->width(), dialog->height());
    }
}

bool TDialogTitlesFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
            // Once the dialog has put back its own column widths.
            QPointer<QFileDialog> shown(dialog);
            QTimer::singleShot(0, dialog, [shown] {
                if (shown)
                    FitHeaders(shown);
            });
        }
    return QObject::eventFilter(watched, event);
}
