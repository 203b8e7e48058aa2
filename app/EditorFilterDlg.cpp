/*
 * TMemberQuery holds SQL lines and parameters, and Requery reruns them on its Dataset. The dialog
 * builds five lists from dm tables and two check boxes. Each change, and each showing, calls
 * cmbFormaPagoChange, which rebuilds the WHERE clause with ? parameters into Query->SQL[2].
 * ApplyFilter then reruns the query, shows the member count, and enables OK only when the count is
 * above zero. The SQL needs its WHERE slot at index 2; a three-line query gets an empty line
 * inserted there.
 */
#include "app/EditorFilterDlg.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "platform/data/Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

void TMemberQuery::Requery()
{
    if (Dataset->isActive())
        Dataset->close();
    // The lines are joined with newlines and run with Params in order, one value for each ? mark.
    Dataset->setQuery(SQL.join(QLatin1Char('\n')), Params);
    Dataset->open();
}

TdlgEditorFilter::TdlgEditorFilter(QWidget *owner, TMemberQuery *query, Tdtm *dm)
    : TfrmDialog(owner), Query(query)
{
    setWindowTitle(QStringLiteral("Filtrar asociados"));
    resize(361, 267);
    // The layout is created here and fetched through layout() by AddList and by the code below, so
    // it must exist before the first AddList.
    new QGridLayout(GroupBox1);
    // Each list takes two grid rows, its label at row and the combo at row + 1, hence rows 0, 2
    // and 4, with the total at row 5.
    cmbFormaPago =
        AddList(QStringLiteral("cmbFormaPago"), QStringLiteral("Forma de pago"),
                QStringLiteral("- Todas -"), dm->tblFormaPago, QStringLiteral("IdFormaPago"), 0, 0);
    cmbTipo = AddList(QStringLiteral("cmbTipo"), QStringLiteral("Tipo"),
                      QStringLiteral("- Todos -"), dm->tblTipo, QStringLiteral("IdTipo"), 0, 1);
    cmbOrigen =
        AddList(QStringLiteral("cmbOrigen"), QStringLiteral("Origen"), QStringLiteral("- Todos -"),
                dm->tblOrigen, QStringLiteral("IdOrigen"), 2, 0);
    cmbFamilia =
        AddList(QStringLiteral("cmbFamilia"), QStringLiteral("Familia"),
                QStringLiteral("- Todas -"), dm->tblFamilia, QStringLiteral("IdFamilia"), 2, 1);
    cmbNaturaleza = AddList(QStringLiteral("cmbNaturaleza"), QStringLiteral("Naturaleza"),
                            QStringLiteral("- Todas -"), dm->tblNaturaleza,
                            QStringLiteral("IdNaturaleza"), 4, 0);
    auto *grid = static_cast<QGridLayout *>(GroupBox1->layout());
    lblTotal = new QLabel(QStringLiteral("Total:"), GroupBox1);
    grid->addWidget(lblTotal, 5, 1);
    chkOnlyDir =
        new QCheckBox(QStringLiteral("&Incluir solo los que tengan dirección postal"), GroupBox1);
    chkEmail = new QCheckBox(QStringLiteral("&Excluir los que dispongan de dirección de email"),
                             GroupBox1);
    grid->addWidget(chkOnlyDir, 6, 0, 1, 2);
    grid->addWidget(chkEmail, 7, 0, 1, 2);
    // Every list and check box goes to the same handler, which rebuilds the whole filter.
    for (QComboBox *c : {cmbFormaPago, cmbTipo, cmbOrigen, cmbFamilia, cmbNaturaleza})
        connect(c, &QComboBox::currentIndexChanged, this, &TdlgEditorFilter::cmbFormaPagoChange);
    for (QCheckBox *c : {chkOnlyDir, chkEmail})
        connect(c, &QCheckBox::clicked, this, &TdlgEditorFilter::cmbFormaPagoChange);
}

QComboBox *TdlgEditorFilter::AddList(const QString &name, const QString &label,
                                     const QString &first, kv::data::Dataset *table,
                                     const QString &idField, int row, int col)
{
    auto *grid = static_cast<QGridLayout *>(GroupBox1->layout());
    auto *c = new QComboBox(GroupBox1);
    c->setObjectName(name);
    // As wide as its longest name ("Recomendación de un socio"), never narrower than designed.
    c->setMinimumWidth(150);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The first entry carries no data; index 0 means "no condition" in AddComboCondition.
    c->addItem(first);
    // A missing or closed table leaves only the first entry.
    if (table && table->isActive())
        for (int i = 0; i < table->recordCount(); ++i) {
            const auto rec = table->record(i);
            c->addItem(rec.text(QStringLiteral("Nombre")), rec.integer(idField));
        }
    c->setCurrentIndex(0);
    grid->addWidget(new QLabel(label, GroupBox1), row, col);
    grid->addWidget(c, row + 1, col);
    return c;
}

void TdlgEditorFilter::showEvent(QShowEvent *event)
{
    TfrmDialog::showEvent(event);
    // Applied on each showing so the total matches the current choices before anything is changed.
    cmbFormaPagoChange();
}

void TdlgEditorFilter::cmbFormaPagoChange()
{
    if (Query->SQL.size() == 3)
        Query->SQL.insert(2, QString());
    // Cleared first because BuildWhere appends values in the order of its ? marks.
    Query->Params.clear();
    Query->SQL[2] = BuildWhere(Query->Params);
    ApplyFilter();
}

void TdlgEditorFilter::AddComboCondition(const QComboBox *list, QString &where,
                                         QVariantList &params) const
{
    // Index 0 is the "all" entry and -1 is no selection; neither adds a condition.
    if (list->currentIndex() <= 0)
        return;
    // "WHERE " is six characters, so a longer string already holds a condition and needs AND.
    if (where.size() > 6)
        where += QStringLiteral(" AND ");
    // The column follows from the list's name: cmbFormaPago tests Asociados.IdFormaPago.
    where += QStringLiteral("Asociados.Id%1 = ?").arg(list->objectName().mid(3, 20));
    params << list->currentData();
}

QString TdlgEditorFilter::BuildWhere(QVariantList &params) const
{
    QString where = QStringLiteral("WHERE ");
    // Each condition and its value are added together, so this order only sets the order of the
    // conditions in the text.
    for (const QComboBox *c : {cmbFormaPago, cmbOrigen, cmbTipo, cmbFamilia, cmbNaturaleza})
        AddComboCondition(c, where, params);
    auto add = [&where](const QString &condition) {
        if (where.size() > 6)
            where += QStringLiteral(" AND ");
        where += condition;
    };
    if (chkOnlyDir->isChecked())
        add(QStringLiteral("Asociados.Direccion <> ''"));
    if (chkEmail->isChecked())
        add(QStringLiteral("Asociados.Email = ''"));
    // When chkEmail has been disabled, only members with an e-mail address are kept.
    if (!chkEmail->isEnabled())
        add(QStringLiteral("Asociados.Email <> ''"));
    // With no condition the slot becomes an empty line and the query lists every member.
    return where.size() > 6 ? where : QString();
}

void TdlgEditorFilter::ApplyFilter()
{
    try {
        Query->Requery();
    } catch (const std::exception &e) {
        AppObject->ShowError(e);
    }
    // After a failed requery the count is 0 if the dataset is not active; otherwise it is the
    // dataset's current record count.
    const int n = Query->Dataset->isActive() ? Query->Dataset->recordCount() : 0;
    lblTotal->setText(QStringLiteral("Total: %1 asociados").arg(n));
    // OK stays disabled when no member matches.
    btnOk->setEnabled(n > 0);
}
