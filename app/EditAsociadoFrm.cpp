/*
 * Runs the record screen of one member on the screen's own dataset, across seven tabs. Most
 * controls are bound straight to dataset fields; the children grid is an editable detail linked to
 * the member in Initialize. The dues, payments and reservations grids are read-only, and each
 * opens its dataset the first time its tab is shown; RefreshData requeries only the ones already
 * opened. The sex radio group is not bound to the dataset: showSexo maps the one-letter field to a
 * button, and rgSexoClick writes the letter back. The email, web and map buttons go through the
 * OpenAddress and ShowMap callables the constructor sets.
 */
#include "app/EditAsociadoFrm.h"

#include "bank/Iban.h"

#include "Comunes/GMapsFrm.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditPicture.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/Utilidades.h"
#include "app/DtmFrm.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SplitField.h"
#include "platform/widgets/ListItems.h"
#include "platform/widgets/StandardIcons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

using kv::data::Dataset;
using kv::data::FieldType;

namespace
{
// One positional parameter, the member key, is bound in tabVencimientosShow.
const QString kVencsSql = QStringLiteral("SELECT Fecha, Descripcion, Importe, Pendiente "
                                         "FROM Vencimientos "
                                         "WHERE IdAsociado = ? "
                                         "ORDER BY Fecha");
// Each payment gets the name of its payment method as the column "Forma de pago".
const QString kCobrosSql = QStringLiteral(
    "SELECT Cobros.Fecha, Cobros.Importe, FormasPago.Nombre AS \"Forma de pago\" "
    "FROM FormasPago INNER JOIN Cobros ON FormasPago.IdFormaPago = Cobros.IdFormaPago "
    "WHERE Cobros.IdAsociado = ? "
    "ORDER BY Cobros.Fecha");

// Typed letters become capitals.
class UpperValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Rewrites the text in place and always answers Acceptable, so no input is ever refused,
        // only upper-cased.
        input = input.toUpper();
        return Acceptable;
    }
};

// An IBAN as it is kept: capitals, no blanks (pasted in groups of four, it loses the blanks).
class IbanValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        // The cursor keeps its place in the normalized text: typing "es12 34" with the cursor at 7
        // gives "ES1234" with the cursor at 6, because the prefix "es12 34" normalizes to six
        // characters.
        const QString before = input.left(pos);
        input = kv::sepa::NormalizeIban(input);
        pos = int(kv::sepa::NormalizeIban(before).size());
        return Acceptable;
    }
};

QLineEdit *lineEdit(kv::DataBinder *b, const QString &field, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    b->bindLineEdit(e, field);
    return e;
}

// A drop-down list of the names of a lookup table, storing its key; it follows the table.
QComboBox *lookupCombo(kv::DataBinder *b, const QString &field, Dataset *table, QWidget *parent)
{
    // Shows the Nombre of each row of the table and stores its key field; the lambda supplies the
    // record's current key whenever the list asks for it.
    auto *c = new QComboBox(parent);
    kv::fillFromList(c, table, field, QStringLiteral("Nombre"),
                     [b, field] { return kv::currentFieldValue(b->dataset(), field); });
    b->bindComboBox(c, field);
    return c;
}

kv::NullableDateEdit *dateEdit(kv::DataBinder *b, const QString &field, QWidget *parent)
{
    auto *d = new kv::NullableDateEdit(parent);
    b->bindDateEdit(d, field);
    return d;
}

kv::DataGrid *readOnlyGrid(QWidget *page)
{
    // Puts a layout on the page, so the page must not already have one.
    auto *lay = new QVBoxLayout(page);
    auto *g = new kv::DataGrid(page);
    // These grids only display rows.
    g->setReadOnly(true);
    lay->addWidget(g);
    return g;
}
} // namespace

TEditAsociado::TEditAsociado(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    setProperty("HelpContext", 90);
    SetDesignName(QStringLiteral("EditAsociado"));
    setMinimumSize(505, 424);
    // Kept as replaceable callables; each button here calls them instead of opening an address or
    // a map directly.
    OpenAddress = [](const QString &a) { ShellOpen(a); };
    ShowMap = [](const QString &a, const QString &t) { ShowAddressMap(a, t); };

    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(pnlClient);
    lay->addWidget(PageControl);
    tabGeneral = buildGeneral();
    tabContacto = buildContacto();
    tabDatosBancarios = buildBanco();
    tabAdicionales = buildAdicionales();
    tabVencimientos = new QWidget;
    tabCobros = new QWidget;
    tabMaterial = new QWidget;
    dbgVencs = readOnlyGrid(tabVencimientos);
    dbgCobros = readOnlyGrid(tabCobros);
    dbgMaterial = readOnlyGrid(tabMaterial);
    PageControl->addTab(tabGeneral, QStringLiteral("General"));
    PageControl->addTab(tabContacto, QStringLiteral("Contacto"));
    PageControl->addTab(tabDatosBancarios, QStringLiteral("Datos bancarios"));
    PageControl->addTab(tabAdicionales, QStringLiteral("Adicionales"));
    PageControl->addTab(tabVencimientos, QStringLiteral("Vencimientos"));
    PageControl->addTab(tabCobros, QStringLiteral("Cobros"));
    PageControl->addTab(tabMaterial, QStringLiteral("Material"));
    // Changing the tab is what loads the lazy detail grids.
    connect(PageControl, &QTabWidget::currentChanged, this, &TEditAsociado::tabChanged);

    kv::data::Connection &conn = dtm->Connection();
    tblHijos = new Dataset(conn, this);
    tblHijos->setTable(QStringLiteral("Hijos"));
    tblHijos->beforeInsert = [this](Dataset &d) { tblHijosBeforeInsert(d); };
    // Without a query until its tab first sets one.
    qryVencs = new Dataset(conn, this);
    qryCobros = new Dataset(conn, this);
    tblReserva = new Dataset(conn, this);
    tblReserva->setTable(QStringLiteral("Reservas"));
    // The "Material" column shows the Nombre of the dtm->tblMaterial row whose key equals the
    // reservation's IdMaterial.
    tblReserva->setReadOnly(true);
    tblReserva->addLookupField(QStringLiteral("Material"), QStringLiteral("IdMaterial"),
                               dtm->tblMaterial, QStringLiteral("IdMaterial"),
                               QStringLiteral("Nombre"));
    tblReserva->setFieldOrder({QStringLiteral("Material"), QStringLiteral("Fecha"),
                               QStringLiteral("Inicio"), QStringLiteral("Duracion"),
                               QStringLiteral("Comentario")});
    tblReserva->beforeDelete = &tblReservaBeforeDelete;
}

QWidget *TEditAsociado::buildGeneral()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    edtCodigo = lineEdit(DataSource, QStringLiteral("Codigo"), page);
    // Code and NIF are upper-cased as typed.
    edtCodigo->setValidator(new UpperValidator(edtCodigo));
    edtNIF = lineEdit(DataSource, QStringLiteral("NIF"), page);
    edtNIF->setValidator(new UpperValidator(edtNIF));
    edtEmpresa = lineEdit(DataSource, QStringLiteral("Empresa"), page);
    dtpAlta = dateEdit(DataSource, QStringLiteral("Alta"), page);
    cmbTratamiento =
        lookupCombo(DataSource, QStringLiteral("IdTratamiento"), dtm->tblTratamiento, page);
    edtNombre = lineEdit(DataSource, QStringLiteral("Nombre"), page);
    edtApellidos = lineEdit(DataSource, QStringLiteral("Apellidos"), page);
    cmbFormaPago = lookupCombo(DataSource, QStringLiteral("IdFormaPago"), dtm->tblFormaPago, page);
    cmbOrigen = lookupCombo(DataSource, QStringLiteral("IdOrigen"), dtm->tblOrigen, page);
    cmbTipo = lookupCombo(DataSource, QStringLiteral("IdTipo"), dtm->tblTipo, page);
    cmbFamilia = lookupCombo(DataSource, QStringLiteral("IdFamilia"), dtm->tblFamilia, page);
    cmbNaturaleza =
        lookupCombo(DataSource, QStringLiteral("IdNaturaleza"), dtm->tblNaturaleza, page);
    form->addRow(QStringLiteral("Código"), edtCodigo);
    form->addRow(QStringLiteral("NIF/NIE"), edtNIF);
    form->addRow(QStringLiteral("Empresa"), edtEmpresa);
    form->addRow(QStringLiteral("Fecha de alta"), dtpAlta);
    form->addRow(QStringLiteral("Tratamiento"), cmbTratamiento);
    form->addRow(QStringLiteral("Nombre"), edtNombre);
    form->addRow(QStringLiteral("Apellidos"), edtApellidos);
    form->addRow(QStringLiteral("Forma de pago"), cmbFormaPago);
    form->addRow(QStringLiteral("Origen"), cmbOrigen);
    form->addRow(QStringLiteral("Tipo"), cmbTipo);
    form->addRow(QStringLiteral("Familia"), cmbFamilia);
    form->addRow(QStringLiteral("Naturaleza"), cmbNaturaleza);
    auto *notas = new QGroupBox(QStringLiteral("Notas"), page);
    auto *nl = new QVBoxLayout(notas);
    dbmNotas = new QPlainTextEdit(notas);
    DataSource->bindMemo(dbmNotas, QStringLiteral("Notas"));
    nl->addWidget(dbmNotas);
    form->addRow(notas);
    return page;
}

QWidget *TEditAsociado::buildContacto()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *dom = new QGroupBox(QStringLiteral("Domicilio"), page);
    auto *df = new QFormLayout(dom);
    dbmDireccion = new QPlainTextEdit(dom);
    dbmDireccion->setMaximumHeight(60);
    DataSource->bindMemo(dbmDireccion, QStringLiteral("Direccion"));
    edtPoblacion = lineEdit(DataSource, QStringLiteral("Poblacion"), dom);
    df->addRow(QStringLiteral("Dirección"), dbmDireccion);
    df->addRow(QStringLiteral("Población"), edtPoblacion);
    df->addRow(QStringLiteral("CP"), lineEdit(DataSource, QStringLiteral("CP"), dom));
    df->addRow(QStringLiteral("Provincia"), lineEdit(DataSource, QStringLiteral("Provincia"), dom));
    df->addRow(QStringLiteral("País"), lineEdit(DataSource, QStringLiteral("Pais"), dom));
    // After the fields of the address, so that Tab goes from one field to the next.
    btnLoc = new QToolButton(dom);
    btnLoc->setText(QStringLiteral("Localizar en Google Maps"));
    // The address, email and web buttons start disabled; Initialize runs their change handlers
    // once to set each one's first state.
    btnLoc->setEnabled(false);
    df->addRow(btnLoc);
    lay->addWidget(dom);

    auto *tel = new QGroupBox(QStringLiteral("Teléfonos"), page);
    auto *tf = new QFormLayout(tel);
    tf->addRow(QStringLiteral("Particular"), lineEdit(DataSource, QStringLiteral("TelPart"), tel));
    tf->addRow(QStringLiteral("Trabajo"), lineEdit(DataSource, QStringLiteral("TelTrab"), tel));
    tf->addRow(QStringLiteral("Móvil"), lineEdit(DataSource, QStringLiteral("TelMovil"), tel));
    tf->addRow(QStringLiteral("Fax"), lineEdit(DataSource, QStringLiteral("TelFax"), tel));
    lay->addWidget(tel);

    auto *net = new QGroupBox(QStringLiteral("Internet"), page);
    auto *nf = new QFormLayout(net);
    edtEmail = lineEdit(DataSource, QStringLiteral("Email"), net);
    edtWeb = lineEdit(DataSource, QStringLiteral("Web"), net);
    btnEmail = new QToolButton(net);
    btnEmail->setAutoRaise(true);
    btnEmail->setIcon(kv::standardIcon(14));
    btnEmail->setToolTip(QStringLiteral("Enviar email"));
    btnEmail->setEnabled(false);
    btnWeb = new QToolButton(net);
    btnWeb->setIcon(kv::standardIcon(20));
    btnWeb->setToolTip(QStringLiteral("Visitar web"));
    btnWeb->setEnabled(false);
    auto *er = new QHBoxLayout;
    er->addWidget(edtEmail);
    er->addWidget(btnEmail);
    auto *wr = new QHBoxLayout;
    wr->addWidget(edtWeb);
    wr->addWidget(btnWeb);
    nf->addRow(QStringLiteral("Email"), er);
    nf->addRow(QStringLiteral("Sitio web"), wr);
    lay->addWidget(net);
    lay->addStretch(1);

    // The edits are bound, so these signals also fire when another record loads, keeping the
    // buttons in step with the record.
    connect(edtEmail, &QLineEdit::textChanged, this, &TEditAsociado::edtEmailChange);
    connect(btnEmail, &QToolButton::clicked, this, &TEditAsociado::btnEmailClick);
    connect(edtWeb, &QLineEdit::textChanged, this, &TEditAsociado::edtWebChange);
    connect(btnWeb, &QToolButton::clicked, this, &TEditAsociado::btnWebClick);
    connect(dbmDireccion, &QPlainTextEdit::textChanged, this, &TEditAsociado::dbmDireccionChange);
    connect(btnLoc, &QToolButton::clicked, this, &TEditAsociado::btnLocClick);
    return page;
}

QWidget *TEditAsociado::buildBanco()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *bf = new QFormLayout;
    bf->addRow(QStringLiteral("Nombre del banco"),
               lineEdit(DataSource, QStringLiteral("Banco"), page));
    bf->addRow(QStringLiteral("Dirección"), lineEdit(DataSource, QStringLiteral("BancoDir"), page));
    bf->addRow(QStringLiteral("Población"), lineEdit(DataSource, QStringLiteral("BancoPob"), page));
    bf->addRow(QStringLiteral("CP"), lineEdit(DataSource, QStringLiteral("BancoCP"), page));
    bf->addRow(QStringLiteral("Provincia"),
               lineEdit(DataSource, QStringLiteral("BancoProv"), page));
    bf->addRow(QStringLiteral("País"), lineEdit(DataSource, QStringLiteral("BancoPais"), page));
    lay->addLayout(bf);

    auto *cta = new QGroupBox(QStringLiteral("Número de cuenta"), page);
    auto *cl = new QHBoxLayout(cta);
    const std::pair<const char *, const char *> parts[] = {{"Entidad", "BancoEntidad"},
                                                           {"Oficina", "BancoOficina"},
                                                           {"DC", "BancoDC"},
                                                           {"Cuenta", "BancoCuenta"}};
    QList<QLineEdit *> account;
    for (const auto &[label, field] : parts) {
        auto *col = new QVBoxLayout;
        col->addWidget(new QLabel(QString::fromLatin1(label), cta));
        account << lineEdit(DataSource, QString::fromLatin1(field), cta);
        col->addWidget(account.back());
        cl->addLayout(col);
    }
    // Takes the four account edits with their lengths of 4, 4, 2 and 10 characters; it is parented
    // to the screen, so it lives as long as the screen.
    new kv::SplitField(account, {4, 4, 2, 10}, this);
    // The account as IBAN: made from the four parts of a Spanish account, or typed for an account
    // of another SEPA country.
    lay->addWidget(cta);
    auto *ibanForm = new QFormLayout;
    edtIBAN = lineEdit(DataSource, QStringLiteral("IBAN"), page);
    // The IBAN is normalized on every keystroke.
    edtIBAN->setValidator(new IbanValidator(edtIBAN));
    edtBIC = lineEdit(DataSource, QStringLiteral("BIC"), page);
    edtBIC->setValidator(new UpperValidator(edtBIC));
    ibanForm->addRow(QStringLiteral("IBAN"), edtIBAN);
    ibanForm->addRow(QStringLiteral("BIC"), edtBIC);
    lay->addLayout(ibanForm);

    // The member's order to the bank: its reference and the day it was signed.
    auto *mandato = new QGroupBox(QStringLiteral("Mandato SEPA"), page);
    auto *mf = new QFormLayout(mandato);
    edtMandatoRef = lineEdit(DataSource, QStringLiteral("MandatoRef"), mandato);
    dtpMandatoFecha = dateEdit(DataSource, QStringLiteral("MandatoFecha"), mandato);
    mf->addRow(QStringLiteral("Referencia"), edtMandatoRef);
    mf->addRow(QStringLiteral("Fecha de firma"), dtpMandatoFecha);
    lay->addWidget(mandato);

    auto *conta = new QGroupBox(QStringLiteral("Contabilidad"), page);
    auto *kl = new QVBoxLayout(conta);
    kl->addWidget(new QLabel(QStringLiteral("Subcuenta para exportar a contabilidad"), conta));
    // Filled in tabDatosBancariosShow with the member's computed Subcuenta.
    lblSubcuenta = new QLabel(conta);
    edtSubcta = lineEdit(DataSource, QStringLiteral("Subcta"), conta);
    chkSubctaManual = new QCheckBox(QStringLiteral("Subcuenta manual"), conta);
    DataSource->bindCheckBox(chkSubctaManual, QStringLiteral("SubctaManual"));
    chkExportar = new QCheckBox(
        QStringLiteral("Copiar los datos del asociado a la\nsubcuenta contable"), conta);
    DataSource->bindCheckBox(chkExportar, QStringLiteral("Exportar"));
    kl->addWidget(lblSubcuenta);
    kl->addWidget(edtSubcta);
    kl->addWidget(chkSubctaManual);
    kl->addWidget(chkExportar);
    lay->addWidget(conta);
    lay->addStretch(1);
    // clicked fires only on a user click, not when the bound value changes, so
    // tabDatosBancariosShow applies the state when the tab is shown.
    connect(chkSubctaManual, &QCheckBox::clicked, this, &TEditAsociado::chkSubctaManualClick);
    return page;
}

QWidget *TEditAsociado::buildAdicionales()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *top = new QFormLayout;
    auto *sexo = new QGroupBox(QStringLiteral("Sexo"), page);
    auto *sl = new QHBoxLayout(sexo);
    rgSexo = new QButtonGroup(sexo);
    // Button ids 0, 1 and 2 are the positions of their letters in kSexo.
    int id = 0;
    for (const char *caption : {"Hombre", "Mujer", "NS/NC"}) {
        auto *rb = new QRadioButton(QString::fromLatin1(caption), sexo);
        rgSexo->addButton(rb, id++);
        sl->addWidget(rb);
    }
    // idClicked fires only on a user click; showSexo's own changes do not write back.
    connect(rgSexo, &QButtonGroup::idClicked, this, &TEditAsociado::rgSexoClick);
    top->addRow(sexo);
    top->addRow(QStringLiteral("F. nacimiento"),
                dateEdit(DataSource, QStringLiteral("Nacimiento"), page));
    lay->addLayout(top);

    auto *foto = new QGroupBox(QStringLiteral("Fotografía"), page);
    auto *fl = new QVBoxLayout(foto);
    frmFoto = new TMyEditPicture(foto);
    frmFoto->SetDataSource(DataSource, QStringLiteral("Foto"));
    fl->addWidget(frmFoto);
    lay->addWidget(foto);

    auto *fam = new QGroupBox(QStringLiteral("Familia"), page);
    auto *ff = new QFormLayout(fam);
    ff->addRow(QStringLiteral("Cónyuge"), lineEdit(DataSource, QStringLiteral("Conyuge"), fam));
    ff->addRow(QStringLiteral("F. nacimiento"),
               dateEdit(DataSource, QStringLiteral("ConyugeNac"), fam));
    // The number typed here caps how many children rows may be added (see tblHijosBeforeInsert).
    edtHijos = lineEdit(DataSource, QStringLiteral("Hijos"), fam);
    ff->addRow(QStringLiteral("Hijos"), edtHijos);
    frmHijos = new TMyEditTable(fam);
    frmHijos->setObjectName(QStringLiteral("frmHijos"));
    ff->addRow(frmHijos);
    lay->addWidget(fam);
    return page;
}

void TEditAsociado::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    // The code is editable only when Config's AutoNumAso is false; a null result reads as false
    // and leaves it editable.
    edtCodigo->setEnabled(!dtm->Connection()
                               .scalar(QStringLiteral("SELECT AutoNumAso FROM Config LIMIT 1"))
                               .toBool());
    tblHijos->setMaster(ds, QStringLiteral("IdAsociado"), QStringLiteral("IdAsociado"));
    // Set before open, so the grid's columns come in this order.
    tblHijos->setFieldOrder({QStringLiteral("Nombre"), QStringLiteral("Nacimiento")});
    tblReserva->setMaster(ds, QStringLiteral("IdAsociado"), QStringLiteral("IdAsociado"));
    try {
        tblHijos->open();
        for (const char *hidden : {"IdHijo", "IdAsociado"})
            tblHijos->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
        tblHijos->fieldByName(QStringLiteral("Nacimiento"))
            .setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    frmHijos->SetDataSet(tblHijos);
    frmHijos->Model->refreshColumns();
    // Every row, state or field change of the member reloads the radio buttons.
    connect(ds, &Dataset::scrolled, this, &TEditAsociado::showSexo);
    connect(ds, &Dataset::reset, this, &TEditAsociado::showSexo);
    connect(ds, &Dataset::stateChanged, this, &TEditAsociado::showSexo);
    connect(ds, &Dataset::fieldChanged, this, &TEditAsociado::showSexo);
    showSexo();
    // Sets the first enabled state of the buttons that the constructor left disabled.
    edtEmailChange();
    edtWebChange();
    dbmDireccionChange();
}

namespace
{
// Position in this string equals the radio button id.
const QString kSexo = QStringLiteral("HMN");
}

void TEditAsociado::showSexo()
{
    Dataset *ds = DataSource->dataset();
    QString v;
    // With no current row, v stays empty and every button is cleared.
    if (ds && (ds->isEditing() || (ds->isActive() && ds->recNo() >= 0)))
        v = ds->fieldByName(QStringLiteral("Sexo")).asString();
    // A value of "M" gives id 1 (Mujer); an empty value, a longer one or an unknown letter gives
    // -1. The lookup is case-sensitive, so "h" gives -1 too.
    const int id = v.size() == 1 ? int(kSexo.indexOf(v)) : -1;
    if (id >= 0) {
        rgSexo->button(id)->setChecked(true);
    } else if (QAbstractButton *b = rgSexo->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted just for the change.
        rgSexo->setExclusive(false);
        b->setChecked(false);
        rgSexo->setExclusive(true);
    }
}

void TEditAsociado::rgSexoClick(int id)
{
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    try {
        if (!ds->isEditing())
            ds->edit();
        ds->setValue(QStringLiteral("Sexo"), QString(kSexo.at(id)));
    } catch (const kv::data::SilentAbort &) {
        // After a refused edit, the buttons are put back to what the field holds.
        showSexo();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        showSexo();
    }
}

void TEditAsociado::GetDescription(QString &s)
{
    s = dtm->FormatMemberName(*GetDataSet());
}

void TEditAsociado::WithInsertPost()
{
    // The code the new member took and the member land together.
    dtm->CommitMemberCode();
}

void TEditAsociado::AfterInsertPost()
{
    // Runs after the insert post, following CommitMemberCode, which ran with it.
    dtm->MemberCodeCommitted();
}

void TEditAsociado::edtEmailChange()
{
    // Any text containing an '@' enables the button; nothing else is checked.
    btnEmail->setEnabled(edtEmail->text().contains(u'@'));
}

void TEditAsociado::btnEmailClick()
{
    OpenAddress(QStringLiteral("mailto:") + edtEmail->text());
}

void TEditAsociado::edtWebChange()
{
    btnWeb->setEnabled(!edtWeb->text().isEmpty());
}

QString TEditAsociado::WebAddress(const QString &text)
{
    // An address that already names its scheme (http or https) is opened as written.
    static const QRegularExpression scheme(QStringLiteral("^\\s*https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (text.contains(QStringLiteral("http://")) || scheme.match(text).hasMatch())
        return text;
    return QStringLiteral("http://") + text;
}

void TEditAsociado::btnWebClick()
{
    OpenAddress(WebAddress(edtWeb->text()));
}

void TEditAsociado::dbmDireccionChange()
{
    btnLoc->setEnabled(!dbmDireccion->toPlainText().isEmpty());
}

void TEditAsociado::btnLocClick()
{
    // Disabled while ShowMap runs, so a second click cannot start it again.
    btnLoc->setEnabled(false);
    // Only the first line of the address goes to the map, together with the town.
    ShowMap(dbmDireccion->toPlainText().section(u'\n', 0, 0), edtPoblacion->text());
    btnLoc->setEnabled(true);
}

void TEditAsociado::tabDatosBancariosShow()
{
    // The bound checkbox may have changed with the record since the last user click, so its state
    // is applied again whenever the tab is shown.
    chkSubctaManualClick();
    if (Dataset *ds = DataSource->dataset(); ds && ds->isActive())
        lblSubcuenta->setText(ds->fieldByName(QStringLiteral("Subcuenta")).asString());
}

void TEditAsociado::chkSubctaManualClick()
{
    const bool manual = chkSubctaManual->isChecked();
    edtSubcta->setEnabled(manual);
    lblSubcuenta->setVisible(!manual);
}

void TEditAsociado::showDetail(Dataset *ds, kv::DataGrid *grid, const QStringList &totals)
{
    // An open dataset was already shown; the grid and its model are set up only once.
    if (ds->isActive())
        return;
    try {
        ds->open();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    // The model is parented to the grid, so it lives as long as the grid.
    auto *model = new kv::data::DatasetModel(ds, grid);
    grid->setModel(model);
    grid->fitColumns();
    showTotals(ds, grid, totals);
}

void TEditAsociado::showTotals(Dataset *ds, kv::DataGrid *grid, const QStringList &totals)
{
    // A grid with no DatasetModel, such as one whose open failed, gets no footers.
    auto *model = qobject_cast<kv::data::DatasetModel *>(grid->model());
    if (!model)
        return;
    for (const QString &f : totals) {
        kv::Money sum;
        // Sums every record of the field; with no records the footer shows the default Money
        // value.
        for (int i = 0; i < ds->recordCount(); ++i)
            sum += ds->record(i).money(f);
        grid->setFooterText(model->columnOf(f), sum.toSpanish());
    }
}

void TEditAsociado::RefreshData()
{
    // The base refresh runs first; then only the detail grids already opened are requeried, since
    // the others load fresh data when their tab is first shown.
    TMyFrameEdit::RefreshData();
    struct Detail {
        Dataset *ds;
        kv::DataGrid *grid;
        QStringList totals;
    };
    const Detail details[] = {
        {qryVencs, dbgVencs, {QStringLiteral("Importe"), QStringLiteral("Pendiente")}},
        {qryCobros, dbgCobros, {QStringLiteral("Importe")}},
        {tblReserva, dbgMaterial, {}}};
    for (const Detail &d : details) {
        if (!d.ds->isActive())
            continue;
        try {
            d.ds->requery();
        } catch (const kv::data::DataError &e) {
            AppObject->ShowError(e.message());
            // A failed requery skips only that grid's totals.
            continue;
        }
        showTotals(d.ds, d.grid, d.totals);
    }
}

void TEditAsociado::tabVencimientosShow()
{
    // The query is built once, with the member key of the moment it is first shown.
    if (qryVencs->isActive())
        return;
    qryVencs->setQuery(kVencsSql, {GetDataSet()->value(QStringLiteral("IdAsociado"))});
    // The types are set before the open in showDetail, so the amounts sum as Money and the dates
    // format as dates.
    qryVencs->setFieldType(QStringLiteral("Importe"), FieldType::Money);
    qryVencs->setFieldType(QStringLiteral("Pendiente"), FieldType::Money);
    qryVencs->setFieldType(QStringLiteral("Fecha"), FieldType::DateTime);
    showDetail(qryVencs, dbgVencs, {QStringLiteral("Importe"), QStringLiteral("Pendiente")});
    // A failed open leaves the grid empty and without formats.
    if (!qryVencs->isActive())
        return;
    qryVencs->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The delegate's test is true for any nonzero pending amount.
    dbgVencs->view()->setItemDelegate(new TMoneyColourDelegate(
        QStringLiteral("Pendiente"), [](kv::Money m) { return m != kv::Money(); }, dbgVencs));
}

void TEditAsociado::tabCobrosShow()
{
    if (qryCobros->isActive())
        return;
    qryCobros->setQuery(kCobrosSql, {GetDataSet()->value(QStringLiteral("IdAsociado"))});
    qryCobros->setFieldType(QStringLiteral("Importe"), FieldType::Money);
    qryCobros->setFieldType(QStringLiteral("Fecha"), FieldType::DateTime);
    showDetail(qryCobros, dbgCobros, {QStringLiteral("Importe")});
    if (qryCobros->isActive())
        qryCobros->fieldByName(QStringLiteral("Fecha"))
            .setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

void TEditAsociado::tabMaterialShow()
{
    if (tblReserva->isActive())
        return;
    showDetail(tblReserva, dbgMaterial, {});
    if (!tblReserva->isActive())
        return;
    for (int i = 0; i < tblReserva->fieldCount(); ++i) {
        kv::data::Field *f = tblReserva->fieldAt(i);
        // Hides every key column, each named with "Id" at the start.
        f->setVisible(!f->name().startsWith(QStringLiteral("Id")));
    }
    tblReserva->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    tblReserva->fieldByName(QStringLiteral("Inicio")).setDisplayFormat(QStringLiteral("HH:mm"));
    tblReserva->fieldByName(QStringLiteral("Duracion")).onGetText = [](const kv::data::Field &,
                                                                       const QVariant &v) {
        // Takes the duration as a DateTime or as a plain time; a value of 01:30 shows as "1h 30m",
        // and an invalid one shows empty.
        const QTime t = v.toDateTime().isValid() ? v.toDateTime().time() : v.toTime();
        if (!t.isValid())
            return QString();
        return QStringLiteral("%1h %2m").arg(t.hour()).arg(t.minute());
    };
    // The model was built in showDetail before these changes, so its columns are rebuilt.
    static_cast<kv::data::DatasetModel *>(dbgMaterial->model())->refreshColumns();
}

void TEditAsociado::tabChanged(int index)
{
    QWidget *page = PageControl->widget(index);
    // Pages with no handler here (General, Contacto, Adicionales) do nothing on show.
    if (page == tabDatosBancarios)
        tabDatosBancariosShow();
    else if (page == tabVencimientos)
        tabVencimientosShow();
    else if (page == tabCobros)
        tabCobrosShow();
    else if (page == tabMaterial)
        tabMaterialShow();
}

void TEditAsociado::tblHijosBeforeInsert(Dataset &)
{
    // The typed count counts, and the child takes the member's key: a new member is saved first.
    PostForDetail();
    // Read after PostForDetail, so the check counts what was typed, even on a new member.
    const qint64 hijos = DataSource->dataset()->fieldByName(QStringLiteral("Hijos")).asInteger();
    // With Hijos at 2 and two rows already there, a third insert is refused with the message; a
    // count of 0 refuses every insert.
    if (tblHijos->recordCount() >= hijos)
        throw kv::data::DataError(
            QStringLiteral("Está tratando de añadir más hijos de los %1 que ha indicado")
                .arg(hijos));
}

void TEditAsociado::tblReservaBeforeDelete(Dataset &ds)
{
    // A reservation with a due item cannot be deleted: its message is shown, and SilentAbort stops
    // the deletion.
    if (ds.fieldByName(QStringLiteral("IdVencimiento")).asInteger() != 0) {
        AppObject->ShowError(
            QStringLiteral("No puede borrar la reserva ya que tiene un vencimiento asociado"));
        throw kv::data::SilentAbort();
    }
}
