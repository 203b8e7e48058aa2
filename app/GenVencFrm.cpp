/*
 * Dialog that generates due items for checked fees, activities or material on a chosen charge
 * date. The radio group's checked id picks the kind, and fillList loads that kind's rows from
 * kListSql into a checkable list. Each item keeps its row id in Qt::UserRole. OK stays refused
 * with a reason until some item is checked. accept() passes the checked names (or ids, for
 * material) to the kv::Generate* function, which drives the progress bar through callbacks, then
 * reports errors, an empty result or a summary.
 */
#include "app/GenVencFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/Utilidades.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/widgets/DateField.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// The table of each kind, listed in its stored order; the key is the first column.
const char *const kListSql[] = {"SELECT IdCuota, Nombre FROM Cuotas ORDER BY rowid",
                                "SELECT IdActividad, Nombre FROM Actividades ORDER BY rowid",
                                "SELECT IdMaterial, Nombre FROM Material ORDER BY rowid"};
} // namespace

// The controls are laid out inside GroupBox1. The progress bar goes into the dialog's layout only
// when that layout is a QVBoxLayout.
TfrmGenVenc::TfrmGenVenc(Tdtm &dm, QWidget *parent) : TfrmDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmGenVenc"));
    setWindowTitle(QStringLiteral("Generar vencimientos"));
    setProperty("HelpContext", 180);
    resize(425, 330);

    cmbDate = new kv::NullableDateEdit(GroupBox1);
    cmbDate->setObjectName(QStringLiteral("cmbDate"));
    // The date can never be empty, so accept() always has a charge date.
    cmbDate->setNullable(false);
    cmbDate->setDate(QDate::currentDate());
    auto *lblDate = new QLabel(QStringLiteral("&Fecha de cargo"), GroupBox1);
    lblDate->setBuddy(cmbDate);

    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Seleccionar todos"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));

    auto *tipo = new QGroupBox(QStringLiteral("Tipo"), GroupBox1);
    tipo->setObjectName(QStringLiteral("rdgCuotaAct"));
    rdgCuotaAct = new QButtonGroup(this);
    auto *tipoLayout = new QVBoxLayout(tipo);
    const QString kinds[] = {QStringLiteral("Cuotas"), QStringLiteral("Actividades"),
                             QStringLiteral("Material")};
    // Buttons get ids 0, 1, 2 in the order of kinds. kind() casts the checked id to Kind, and
    // fillList uses it to index kListSql, so both arrays must keep this order.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(kinds[i], tipo);
        rdgCuotaAct->addButton(b, i);
        tipoLayout->addWidget(b);
    }
    tipoLayout->addStretch(1);
    // One button is checked before fillList runs, so kind() has a valid id from the start.
    rdgCuotaAct->button(Cuotas)->setChecked(true);

    ListBox = new QListWidget(GroupBox1);
    ListBox->setObjectName(QStringLiteral("ListBox"));

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);

    auto *top = new QHBoxLayout;
    top->addWidget(lblDate);
    top->addWidget(cmbDate);
    top->addStretch(1);
    top->addWidget(SpeedButton1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(tipo);
    middle->addWidget(ListBox, 1);
    auto *box = new QVBoxLayout(GroupBox1);
    box->addLayout(top);
    box->addLayout(middle, 1);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->addWidget(ProgressBar);

    // Switching the kind reloads the list, which drops every check made so far.
    connect(rdgCuotaAct, &QButtonGroup::idClicked, this, [this] { fillList(); });
    connect(ListBox, &QListWidget::itemChanged, this, [this] { updateOk(); });
    connect(ListBox, &QListWidget::itemClicked, this, [this] { updateOk(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { selectAll(); });
    fillList();
    cmbDate->setFocus();
}

QString TfrmGenVenc::NothingChecked() const
{
    static const char *const what[] = {"las cuotas", "las actividades", "el material"};
    // qBound keeps the index within the three texts, even when checkedId() returns -1 because no
    // button is checked.
    return QStringLiteral("Marque en la lista %1 cuyos vencimientos quiere generar.")
        .arg(QString::fromLatin1(what[qBound(0, int(kind()), 2)]));
}

TfrmGenVenc::Kind TfrmGenVenc::kind() const
{
    return Kind(rdgCuotaAct->checkedId());
}

void TfrmGenVenc::setKind(Kind k)
{
    rdgCuotaAct->button(k)->setChecked(true);
    fillList();
}

void TfrmGenVenc::fillList()
{
    // The reason is set before the connection check, so a closed file still leaves OK refused with
    // the message.
    ListBox->clear();
    SetOkReason(NothingChecked());
    if (!m_dm.Connection().isOpen())
        return;
    try {
        kv::data::Query q(m_dm.Connection(), QString::fromLatin1(kListSql[kind()]));
        while (q.next()) {
            auto *item = new QListWidgetItem(q.toText(1), ListBox);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, int(q.toInt64(0)));
        }
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e);
    }
}

void TfrmGenVenc::updateOk()
{
    bool any = false;
    for (int i = 0; i < ListBox->count() && !any; ++i)
        any = ListBox->item(i)->checkState() == Qt::Checked;
    SetOkReason(any ? QString() : NothingChecked());
}

void TfrmGenVenc::selectAll()
{
    // Blocking signals avoids one updateOk per item; the reason is set once afterwards, and an
    // empty list still refuses OK.
    const QSignalBlocker block(ListBox);
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setCheckState(Qt::Checked);
    SetOkReason(ListBox->count() > 0 ? QString() : NothingChecked());
}

void TfrmGenVenc::accept()
{
    DisableChildControls(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QStringList names;
    QList<int> ids;
    // Names serve fees and activities; the ids serve only material.
    for (int i = 0; i < ListBox->count(); ++i)
        if (ListBox->item(i)->checkState() == Qt::Checked) {
            names << ListBox->item(i)->text();
            ids << ListBox->item(i)->data(Qt::UserRole).toInt();
        }
    kv::GenerationProgress progress;
    progress.setMax = [this](int max) {
        ProgressBar->setMaximum(max);
        ProgressBar->setValue(0);
    };
    // Events are processed so the bar repaints during the run, with user input excluded; the
    // controls were already disabled above.
    progress.step = [this] {
        ProgressBar->setValue(ProgressBar->value() + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.advance = [this](int rows) {
        ProgressBar->setValue(ProgressBar->value() + rows);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const QDate D = cmbDate->date();
    kv::GenerationResult r;
    switch (kind()) {
    case Cuotas:
        r = kv::GenerateFees(m_dm, D, names, progress);
        break;
    case Actividades:
        r = kv::GenerateActivities(m_dm, D, names, progress);
        break;
    case Material:
        // Material is generated with today's date, not the date chosen in cmbDate.
        r = kv::GenerateMaterial(m_dm, ids, QDate::currentDate(), progress);
        break;
    }

    // The screens show the new state as soon as the process ends: the main window refreshes its
    // screen when this dialog gives way, before any box about the result.
    if (r.count > 0)
        AppObject->RefreshPending = true;
    // The dialog is hidden and the cursor restored before any message box appears over the main
    // window.
    hide();
    QApplication::restoreOverrideCursor();
    if (!r.errors.isEmpty())
        AppObject->ShowErrorBox(QStringLiteral("No se han podido generar algunos vencimientos"),
                                r.errors.join(u'\n'));
    // An error box and this notice can both appear when every attempt failed.
    if (r.count == 0) {
        AppObject->ShowInfo(QStringLiteral("Generar vencimientos"),
                            QStringLiteral("No se ha generado ningún vencimiento"),
                            QStringLiteral("Revise las fechas si cree que se debería haber "
                                           "generado alguno."));
    } else {
        // OnSummary may be empty; it is called only when at least one due item was generated.
        if (OnSummary)
            OnSummary(r.caption, r.title, r.text);
    }
    TfrmDialog::accept();
}
