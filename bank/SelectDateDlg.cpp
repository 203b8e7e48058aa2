/*
 * Builds the date-range dialog: a preset combo and two date pickers laid out in GroupBox1, with
 * each preset turned into dates by the static PeriodRange counting from Today. Picking a preset
 * writes both pickers while m_settingDates is set, so their change handler leaves the combo alone.
 * A date the user edits switches the combo to Personalizado with its signals blocked, so the dates
 * stay as typed. On its first show the dialog selects MesPasado.
 */
#include "bank/SelectDateDlg.h"

#include "platform/widgets/DateField.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TdlgSelectDate::TdlgSelectDate(QWidget *parent) : TfrmDialog(parent), Today(QDate::currentDate())
{
    setWindowTitle(QStringLiteral("Seleccione rango de fechas"));
    cmbPeriod = new QComboBox(GroupBox1);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->addItems({QStringLiteral("Personalizado"), QStringLiteral("Hoy"),
                         QStringLiteral("Ayer"), QStringLiteral("Semana pasada"),
                         QStringLiteral("Mes actual"), QStringLiteral("Mes pasado"),
                         QStringLiteral("Año en curso"), QStringLiteral("Año pasado")});
    // Both pickers start on Today and are made non-nullable, so From() and To() always read a
    // date.
    auto makePicker = [this](const char *name) {
        auto *d = new kv::NullableDateEdit(GroupBox1);
        d->setObjectName(QLatin1String(name));
        d->setNullable(false);
        d->setDate(Today);
        return d;
    };
    dtpFrom = makePicker("dtpFrom");
    dtpTo = makePicker("dtpTo");
    auto *form = new QFormLayout(GroupBox1);
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, GroupBox1);
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label(QStringLiteral("&Periodo"), cmbPeriod), cmbPeriod);
    form->addRow(label(QStringLiteral("&Desde"), dtpFrom), dtpFrom);
    form->addRow(label(QStringLiteral("&Hasta"), dtpTo), dtpTo);
    // Both pickers share one handler: editing either of them marks the range as Personalizado.
    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, [this] { cmbPeriodChange(); });
    connect(dtpFrom, &kv::NullableDateEdit::dateChanged, this, [this] { dtpFromChange(); });
    connect(dtpTo, &kv::NullableDateEdit::dateChanged, this, [this] { dtpFromChange(); });
    setTabOrder(cmbPeriod, dtpFrom);
    setTabOrder(dtpFrom, dtpTo);
}

void TdlgSelectDate::PeriodRange(int period, const QDate &today, QDate &from, QDate &to)
{
    switch (period) {
    case Hoy:
        from = to = today;
        break;
    case Ayer:
        from = to = today.addDays(-1);
        break;
    case SemanaPasada:
        // dayOfWeek is 1 for Monday, so on a Wednesday (3) from goes back 2 + 7 = 9 days to the
        // Monday of the week before, and to is the Sunday six days later.
        from = today.addDays(-(today.dayOfWeek() - 1) - 7);
        to = from.addDays(6);
        break;
    case MesActual:
        from = QDate(today.year(), today.month(), 1);
        // Adding a month to the 1st and stepping back a day gives the month's last day, whether it
        // has 28, 29, 30 or 31 days.
        to = from.addMonths(1).addDays(-1);
        break;
    case MesPasado:
        // In January the month before falls on 1 December of the previous year, as addMonths
        // crosses the year.
        from = QDate(today.year(), today.month(), 1).addMonths(-1);
        to = from.addMonths(1).addDays(-1);
        break;
    case AnioEnCurso:
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year(), 12, 31);
        break;
    case AnioPasado:
        from = QDate(today.year() - 1, 1, 1);
        to = QDate(today.year() - 1, 12, 31);
        break;
    // Personalizado and any unknown value leave from and to untouched.
    default:
        break;
    }
}

QDate TdlgSelectDate::From() const
{
    return dtpFrom->date();
}
QDate TdlgSelectDate::To() const
{
    return dtpTo->date();
}

void TdlgSelectDate::SetPeriod(int period)
{
    // setCurrentIndex emits no change when the index is already the same, so the range is applied
    // directly; this re-applies a preset after Today has changed.
    if (cmbPeriod->currentIndex() == period)
        cmbPeriodChange();
    else
        cmbPeriod->setCurrentIndex(period);
}

void TdlgSelectDate::cmbPeriodChange()
{
    // The pickers' current dates are the fallback, so Personalizado keeps the range on screen.
    QDate from = dtpFrom->date(), to = dtpTo->date();
    PeriodRange(cmbPeriod->currentIndex(), Today, from, to);
    // The flag makes dtpFromChange ignore the dateChanged signals these two setDate calls emit;
    // without it every preset would switch itself straight back to Personalizado.
    m_settingDates = true;
    dtpFrom->setDate(from);
    dtpTo->setDate(to);
    m_settingDates = false;
}

void TdlgSelectDate::dtpFromChange()
{
    if (!m_settingDates && cmbPeriod->currentIndex() != Personalizado) {
        // With the combo's signals blocked, the switch only relabels the combo and does not run
        // cmbPeriodChange.
        const QSignalBlocker block(cmbPeriod);
        cmbPeriod->setCurrentIndex(Personalizado);
    }
}

void TdlgSelectDate::showEvent(QShowEvent *event)
{
    // Only the first show applies the preset, so a dialog shown again keeps the range the user
    // left; by then tests may have set Today.
    if (!m_shown) {
        m_shown = true;
        SetPeriod(MesPasado);
        cmbPeriod->setFocus();
    }
    TfrmDialog::showEvent(event);
}

void TdlgSelectDate::addGroup(QWidget *group)
{
    // The group goes in as the layout's second item with stretch 1; nothing is added unless the
    // dialog's layout is a QVBoxLayout.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(1, group, 1);
}
