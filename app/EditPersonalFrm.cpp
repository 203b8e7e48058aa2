/*
 * Builds the record screen of a staff member. The constructor lays out fields bound through
 * DataSource to the dataset's columns, in a main form and in address, phone and internet boxes,
 * then wires text changes and button clicks to the handlers. The e-mail, web and map buttons start
 * disabled. Each change handler turns its button on when its text is worth trying, and Initialize
 * runs them once so the buttons match the loaded texts. Clicks pass the text through MailAddress
 * or WebAddress, which return an empty string for anything refused, and hand the result to
 * OpenAddress; the map button hands the first address line and the town to ShowMap.
 */
#include "app/EditPersonalFrm.h"

#include "Comunes/GMapsFrm.h"
#include "Comunes/MyApp.h"
#include "Comunes/Utilidades.h"
#include "app/DtmFrm.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/ListItems.h"
#include "platform/widgets/StandardIcons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

using kv::data::Dataset;

namespace
{
// Typed letters become capitals.
class UpperValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // The input is changed in place and always accepted, so every keystroke is kept and only its
    // case changes; the cursor position is not used.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Creates a line edit under parent and binds it to the named field through b.
QLineEdit *lineEdit(kv::DataBinder *b, const QString &field, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    b->bindLineEdit(e, field);
    return e;
}

// Starts disabled; the change handlers turn it on once the bound text allows it.
QToolButton *flatButton(int image, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(kv::standardIcon(image));
    b->setToolTip(hint);
    b->setEnabled(false);
    return b;
}
} // namespace

TEditPersonal::TEditPersonal(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    setProperty("HelpContext", 170);
    SetDesignName(QStringLiteral("EditPersonal"));
    setMinimumSize(460, 420);
    // Both actions are reached only through these members, so assigning other functions after
    // construction changes what the buttons open.
    OpenAddress = [](const QString &a) { ShellOpen(a); };
    ShowMap = [](const QString &a, const QString &t) { ShowAddressMap(a, t); };

    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    edtNIF = lineEdit(DataSource, QStringLiteral("NIF"), pnlClient);
    // The validator is a child of the edit and goes away with it; it makes a typed NIF upper case.
    edtNIF->setValidator(new UpperValidator(edtNIF));
    dtpAlta = new kv::NullableDateEdit(pnlClient);
    DataSource->bindDateEdit(dtpAlta, QStringLiteral("Alta"));
    edtNombre = lineEdit(DataSource, QStringLiteral("Nombre"), pnlClient);
    edtApellidos = lineEdit(DataSource, QStringLiteral("Apellidos"), pnlClient);
    cmbCargo = new QComboBox(pnlClient);
    // The combo shows the Nombre of each tblCargo row with IdCargo as its data; the lambda reads
    // IdCargo from the current record of DataSource's dataset.
    kv::fillFromList(
        cmbCargo, dtm->tblCargo, QStringLiteral("IdCargo"), QStringLiteral("Nombre"),
        [this] { return kv::currentFieldValue(DataSource->dataset(), QStringLiteral("IdCargo")); });
    DataSource->bindComboBox(cmbCargo, QStringLiteral("IdCargo"));
    form->addRow(QStringLiteral("NIF"), edtNIF);
    form->addRow(QStringLiteral("Fecha de alta"), dtpAlta);
    form->addRow(QStringLiteral("Nombre"), edtNombre);
    form->addRow(QStringLiteral("Apellidos"), edtApellidos);
    form->addRow(QStringLiteral("Cargo"), cmbCargo);
    lay->addLayout(form);
    lay->addWidget(buildDomicilio());
    auto *row = new QHBoxLayout;
    row->addWidget(buildTelefonos());
    // Stretch factor 1 gives the internet box the spare width, while the phone box keeps its
    // preferred size.
    row->addWidget(buildInternet(), 1);
    lay->addLayout(row);
    // The trailing stretch keeps the groups at the top when the frame is taller than they need.
    lay->addStretch(1);

    // These connections need the widgets that buildDomicilio and buildInternet created above; made
    // earlier they would be given null pointers.
    connect(edtEmail, &QLineEdit::textChanged, this, &TEditPersonal::edtEmailChange);
    connect(edtWeb, &QLineEdit::textChanged, this, &TEditPersonal::edtWebChange);
    connect(dbmDireccion, &QPlainTextEdit::textChanged, this, &TEditPersonal::dbmDireccionChange);
    connect(btnEmail, &QToolButton::clicked, this, &TEditPersonal::btnEmailClick);
    connect(btnWeb, &QToolButton::clicked, this, &TEditPersonal::btnWebClick);
    connect(btnLoc, &QToolButton::clicked, this, &TEditPersonal::btnLocClick);
}

QGroupBox *TEditPersonal::buildDomicilio()
{
    auto *box = new QGroupBox(QStringLiteral("Domicilio"), pnlClient);
    auto *form = new QFormLayout(box);
    dbmDireccion = new QPlainTextEdit(box);
    // Caps the address memo at 60 pixels so the phone and internet boxes stay on screen.
    dbmDireccion->setMaximumHeight(60);
    DataSource->bindMemo(dbmDireccion, QStringLiteral("Direccion"));
    edtPoblacion = lineEdit(DataSource, QStringLiteral("Poblacion"), box);
    edtCP = lineEdit(DataSource, QStringLiteral("CP"), box);
    edtProvincia = lineEdit(DataSource, QStringLiteral("Provincia"), box);
    // A text button, disabled until dbmDireccion has text.
    btnLoc = new QToolButton(box);
    btnLoc->setText(QStringLiteral("Localizar en Google Maps"));
    btnLoc->setEnabled(false);
    form->addRow(QStringLiteral("Dirección"), dbmDireccion);
    form->addRow(QStringLiteral("Población"), edtPoblacion);
    form->addRow(QStringLiteral("CP"), edtCP);
    form->addRow(QStringLiteral("Provincia"), edtProvincia);
    form->addRow(btnLoc);
    return box;
}

QGroupBox *TEditPersonal::buildTelefonos()
{
    auto *box = new QGroupBox(QStringLiteral("Teléfonos"), pnlClient);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Particular"),
                 lineEdit(DataSource, QStringLiteral("TelPart"), box));
    form->addRow(QStringLiteral("Trabajo"), lineEdit(DataSource, QStringLiteral("TelTrab"), box));
    form->addRow(QStringLiteral("Móvil"), lineEdit(DataSource, QStringLiteral("TelMovil"), box));
    form->addRow(QStringLiteral("Fax"), lineEdit(DataSource, QStringLiteral("TelFax"), box));
    return box;
}

QGroupBox *TEditPersonal::buildInternet()
{
    auto *box = new QGroupBox(QStringLiteral("Internet"), pnlClient);
    auto *form = new QFormLayout(box);
    edtEmail = lineEdit(DataSource, QStringLiteral("Email"), box);
    edtWeb = lineEdit(DataSource, QStringLiteral("Web"), box);
    btnEmail = flatButton(kv::ImgMail, QStringLiteral("Enviar email"), box);
    btnWeb = flatButton(kv::ImgWeb, QStringLiteral("Visitar web"), box);
    auto *er = new QHBoxLayout;
    er->addWidget(edtEmail);
    er->addWidget(btnEmail);
    auto *wr = new QHBoxLayout;
    wr->addWidget(edtWeb);
    wr->addWidget(btnWeb);
    form->addRow(QStringLiteral("Email"), er);
    form->addRow(QStringLiteral("Sitio web"), wr);
    return box;
}

void TEditPersonal::Initialize()
{
    TMyFrameEdit::Initialize();
    // Run after the base Initialize, so each button matches the text its widget holds at that
    // point.
    edtEmailChange();
    edtWebChange();
    dbmDireccionChange();
}

void TEditPersonal::GetDescription(QString &s)
{
    Dataset *ds = GetDataSet();
    // Nombre and Apellidos are joined by a space and trimmed, so "Ana" with empty Apellidos gives
    // "Ana"; when both are empty the NIF is used.
    s = (ds->fieldByName(QStringLiteral("Nombre")).asString() + u' ' +
         ds->fieldByName(QStringLiteral("Apellidos")).asString())
            .trimmed();
    if (s.isEmpty())
        s = ds->fieldByName(QStringLiteral("NIF")).asString();
}

void TEditPersonal::edtEmailChange()
{
    // Only an '@' is looked for here; the full test comes from MailAddress on click, so "a@"
    // enables the button and is then refused.
    btnEmail->setEnabled(edtEmail->text().contains(u'@'));
}

void TEditPersonal::edtWebChange()
{
    btnWeb->setEnabled(!edtWeb->text().isEmpty());
}

void TEditPersonal::dbmDireccionChange()
{
    btnLoc->setEnabled(!dbmDireccion->toPlainText().isEmpty());
}

QString TEditPersonal::MailAddress(const QString &text)
{
    // One address: a local part and a domain of at least two labels, nothing that a mail program
    // would read as a second recipient, a header or a parameter.
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    const QString trimmed = text.trimmed();
    if (!address.match(trimmed).hasMatch())
        return QString();
    return QStringLiteral("mailto:") + trimmed;
}

QString TEditPersonal::WebAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // A scheme is a name followed by ':'; "localhost:8080" and "www.x.es:8080/" name a port.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"));
    QString address = trimmed;
    const QRegularExpressionMatch m = scheme.match(trimmed);
    const bool hasScheme =
        m.hasMatch() &&
        (m.captured(2).startsWith(QStringLiteral("//")) ||
         (!m.captured(1).contains(u'.') &&
          !QRegularExpression(QStringLiteral("^\\d+(/.*)?$")).match(m.captured(2)).hasMatch()));
    if (!hasScheme)
        address = QStringLiteral("http://") + trimmed;
    // StrictMode makes bad characters fail isValid instead of being corrected. "http:" is refused
    // because its host is empty.
    const QUrl url(address, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || (s != QLatin1String("http") && s != QLatin1String("https")) ||
        url.host().isEmpty())
        return QString();
    // The opened string is the checked text with any added prefix, not the URL re-encoded by QUrl.
    return address;
}

void TEditPersonal::btnEmailClick()
{
    // The text is checked again at click time, because the button only needed an '@' to be
    // enabled.
    const QString address = MailAddress(edtEmail->text());
    if (address.isEmpty()) {
        AppObject->ShowError(QStringLiteral("Dirección de email incorrecta"));
        return;
    }
    OpenAddress(address);
}

void TEditPersonal::btnWebClick()
{
    const QString address = WebAddress(edtWeb->text());
    if (address.isEmpty()) {
        AppObject->ShowError(QStringLiteral(
            "Dirección web incorrecta: solo se pueden abrir direcciones http y https"));
        return;
    }
    OpenAddress(address);
}

void TEditPersonal::btnLocClick()
{
    // The button stays off while ShowMap runs and is turned back on when it returns.
    btnLoc->setEnabled(false);
    // Only the first line of the memo is sent, so "Calle Mayor 1\n2º B" gives "Calle Mayor 1",
    // with the town alongside.
    ShowMap(dbmDireccion->toPlainText().section(u'\n', 0, 0), edtPoblacion->text());
    btnLoc->setEnabled(true);
}
