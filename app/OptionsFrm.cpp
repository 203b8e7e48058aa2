/*
 * Builds the options dialog of an association file. Next to the framework's pages it adds its own,
 * whose line edits and check boxes a DataBinder ties to the fields of the data module's
 * configuration table; two month counts are kept in the program's options instead. On the first
 * show the configuration row is put in edit, or appended when the table is empty. TakeValues
 * flushes the binder and shows the control that refused a value. OK posts the row before the
 * framework stores its options, and closing without OK cancels the row. IBAN and BIC are checked
 * by field validators, and the Spanish account parts can fill in the IBAN.
 */
#include "app/OptionsFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/Options.h"
#include "app/DtmFrm.h"
#include "bank/Iban.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/SplitField.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using kv::data::Dataset;

namespace
{
// Option keys of the two month counts, read in LoadControls and written in btnOkClick.
const QString kMesesHistorico = QStringLiteral("MesesHistorico");
const QString kMesesReservas = QStringLiteral("MesesReservas");

// A read-only note whose lines are joined by newlines; an empty string in the list gives a blank
// line. The height is capped at 110 pixels.
QPlainTextEdit *noteMemo(QWidget *parent, const QStringList &lines)
{
    auto *m = new QPlainTextEdit(lines.join(u'\n'), parent);
    m->setReadOnly(true);
    m->setMaximumHeight(110);
    return m;
}
} // namespace

TfrmOptions::TfrmOptions(QWidget *parent) : TfrmMyOptions(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    resize(720, 560);
    // The binder must exist before any bound() call below; it gets the configuration table only
    // when the data module and the table exist.
    m_binder = new kv::DataBinder(this);
    if (dtm && dtm->tblConfig)
        m_binder->setDataset(dtm->tblConfig);
    // The widget that refused a value is remembered so that TakeValues can bring it to the front.
    connect(m_binder, &kv::DataBinder::refused, this, [this](QWidget *w) { m_refused = w; });
    // A wrong IBAN or BIC of the association is refused where it is typed, naming the field.
    if (Dataset *ds = config()) {
        if (kv::data::Field *f = ds->findField(QStringLiteral("AsoIBAN")))
            f->onValidate = [](kv::data::Field &, const QVariant &v) {
                const QString iban = v.toString();
                // A blank or all-space IBAN is accepted, so an association may leave the account
                // empty.
                if (iban.trimmed().isEmpty())
                    return;
                if (const QString why = kv::sepa::IbanProblem(iban); !why.isEmpty())
                    throw kv::data::DataError(
                        QStringLiteral("El IBAN %1 no es correcto: %2. Corríjalo en el campo "
                                       "«IBAN».")
                            .arg(iban.trimmed(), why));
            };
        if (kv::data::Field *f = ds->findField(QStringLiteral("AsoBIC")))
            f->onValidate = [](kv::data::Field &, const QVariant &v) {
                // Unlike the IBAN, a blank BIC is not let through here: BicProblem judges it too.
                if (const QString why = kv::sepa::BicProblem(v.toString()); !why.isEmpty())
                    throw kv::data::DataError(
                        QStringLiteral("El BIC %1 no es correcto: %2. Corríjalo en el campo "
                                       "«BIC».")
                            .arg(v.toString().trimmed(), why));
            };
    }

    // "Datos de la asociación", first.
    tabDatos = AddPage(QStringLiteral("Datos de la asociación"), 301, 0);
    {
        auto *aso = new QGroupBox(QStringLiteral("Asociación"), tabDatos);
        auto *f = new QFormLayout(aso);
        f->addRow(QStringLiteral("Nombre"), bound(aso, QStringLiteral("AsoNombre")));
        f->addRow(QStringLiteral("Dirección"), bound(aso, QStringLiteral("AsoDir")));
        f->addRow(QStringLiteral("Población"), bound(aso, QStringLiteral("AsoPob")));
        QLineEdit *nif = bound(aso, QStringLiteral("AsoNIF"));
        // textEdited fires only for the user's typing, not for setText, so upper-casing the text
        // does not call this again; the cursor is put back where it was.
        connect(nif, &QLineEdit::textEdited, nif, [nif](const QString &t) {
            const int pos = nif->cursorPosition();
            nif->setText(t.toUpper());
            nif->setCursorPosition(pos);
        });
        f->addRow(QStringLiteral("N.I.F."), nif);

        auto *cuenta = new QGroupBox(QStringLiteral("Número de cuenta"), tabDatos);
        auto *g = new QGridLayout(cuenta);
        const QStringList labels{QStringLiteral("Entidad"), QStringLiteral("Oficina"),
                                 QStringLiteral("DC"), QStringLiteral("Cuenta")};
        const QStringList fields{QStringLiteral("AsoEntidad"), QStringLiteral("AsoOficina"),
                                 QStringLiteral("AsoDC"), QStringLiteral("AsoCuenta")};
        // The four parts of a Spanish account number: 4 digits of bank, 4 of branch, 2 check
        // digits and 10 of account. A field's own size only lowers these lengths, never raises
        // them.
        const int widths[] = {4, 4, 2, 10};
        QList<QLineEdit *> account;
        for (int i = 0; i < 4; ++i) {
            QLineEdit *e = bound(cuenta, fields[i]);
            if (e->maxLength() > widths[i])
                e->setMaxLength(widths[i]);
            // Room for the digits plus two, and 12 pixels more; for the 10-digit account that is
            // 12 digit widths plus 12.
            e->setFixedWidth(e->fontMetrics().horizontalAdvance(u'0') * (widths[i] + 2) + 12);
            g->addWidget(new QLabel(labels[i], cuenta), 0, i);
            g->addWidget(e, 1, i);
            account << e;
        }
        new kv::SplitField(account, {4, 4, 2, 10}, this);
        // The spare width goes to the empty fifth column, so the four boxes stay packed at the
        // left.
        g->setColumnStretch(4, 1);
        // The account as IBAN, made from the four parts when they are a Spanish account.
        QLineEdit *iban = bound(cuenta, QStringLiteral("AsoIBAN"));
        QLineEdit *bic = bound(cuenta, QStringLiteral("AsoBIC"));
        // Capitals, and an IBAN without the blanks of its groups of four.
        connect(iban, &QLineEdit::textEdited, iban, [iban](const QString &t) {
            // The cursor is placed by normalizing only the text before it: with "es91 2100" before
            // the cursor the prefix becomes "ES912100", so the cursor goes to position 8.
            const int pos = int(kv::sepa::NormalizeIban(t.left(iban->cursorPosition())).size());
            iban->setText(kv::sepa::NormalizeIban(t));
            iban->setCursorPosition(pos);
        });
        connect(bic, &QLineEdit::textEdited, bic, [bic](const QString &t) {
            const int pos = bic->cursorPosition();
            bic->setText(t.toUpper());
            bic->setCursorPosition(pos);
        });
        auto *ibanLabel = new QLabel(QStringLiteral("IBAN"), cuenta);
        ibanLabel->setBuddy(iban);
        auto *bicLabel = new QLabel(QStringLiteral("BIC"), cuenta);
        bicLabel->setBuddy(bic);
        g->addWidget(ibanLabel, 2, 0);
        g->addWidget(iban, 3, 0, 1, 5);
        g->addWidget(bicLabel, 4, 0);
        g->addWidget(bic, 5, 0, 1, 2);
        for (QLineEdit *part : account)
            connect(part, &QLineEdit::editingFinished, this, [this, account, iban] {
                const QString made = kv::sepa::SpanishIban(account[0]->text(), account[1]->text(),
                                                           account[2]->text(), account[3]->text());
                const QString current = kv::sepa::NormalizeIban(iban->text());
                if (!made.isEmpty() && kv::sepa::IsValidIban(made) && made != current &&
                    (current.isEmpty() || current.startsWith(QLatin1String("ES")))) {
                    iban->setText(made);
                    // The binder takes the value as the user's own typing would.
                    Q_EMIT iban->textEdited(made);
                    Q_EMIT iban->editingFinished();
                }
            });

        auto *csb = new QGroupBox(QStringLiteral("CSB19"), tabDatos);
        auto *fc = new QFormLayout(csb);
        fc->addRow(QStringLiteral("Presentador"), bound(csb, QStringLiteral("AsoPresentador")));
        QLineEdit *sufijo = bound(csb, QStringLiteral("AsoSufijo"));
        fc->addRow(QStringLiteral("Sufijo"), sufijo);

        // The creditor identifier of SEPA direct debits, made from the NIF and the suffix.
        auto *sepa = new QGroupBox(QStringLiteral("Adeudos SEPA"), tabDatos);
        auto *fs = new QFormLayout(sepa);
        edtIdAcreedor = new QLineEdit(sepa);
        edtIdAcreedor->setObjectName(QStringLiteral("edtIdAcreedor"));
        // Computed and read-only, not bound, so the binder never stores it.
        edtIdAcreedor->setReadOnly(true);
        fs->addRow(QStringLiteral("Identificador de acreedor"), edtIdAcreedor);
        const auto showIdentifier = [this, nif, sufijo] {
            edtIdAcreedor->setText(kv::sepa::CreditorIdentifier(nif->text(), sufijo->text()));
            edtIdAcreedor->setToolTip(
                nif->text().trimmed().isEmpty()
                    ? QStringLiteral("Se forma con el N.I.F. de la asociación: escríbalo arriba.")
                    : QStringLiteral("ES, dos dígitos de control, el sufijo y el N.I.F."));
        };
        // textChanged also fires when the binder loads the row, so the identifier follows both the
        // stored values and the typing.
        connect(nif, &QLineEdit::textChanged, this, showIdentifier);
        connect(sufijo, &QLineEdit::textChanged, this, showIdentifier);
        // Filled once at once, so the box is not empty before the first change.
        showIdentifier();
        m_sepaBox = sepa;

        auto *conta = new QGroupBox(QStringLiteral("Contabilidad"), tabDatos);
        auto *fk = new QFormLayout(conta);
        // A box and the word after it stand apart as a label and its field do.
        const int apart = conta->fontMetrics().horizontalAdvance(QLatin1Char('M'));
        auto *digits = new QHBoxLayout;
        digits->setSpacing(apart);
        QLineEdit *dig = bound(conta, QStringLiteral("DigitosSubcta"));
        dig->setMaximumWidth(50);
        digits->addWidget(dig);
        digits->addWidget(new QLabel(QStringLiteral("dígitos"), conta));
        digits->addStretch(1);
        fk->addRow(QStringLiteral("Longitud de las subcuentas"), digits);
        fk->addRow(QStringLiteral("Subcta para ingresos"),
                   bound(conta, QStringLiteral("SubctaIngreso")));
        fk->addRow(QStringLiteral("Subcta para gastos"),
                   bound(conta, QStringLiteral("SubctaGasto")));
        auto *prefix = new QHBoxLayout;
        prefix->setSpacing(apart);
        QLineEdit *pre = bound(conta, QStringLiteral("SubctaAso"));
        pre->setMaximumWidth(50);
        prefix->addWidget(pre);
        prefix->addWidget(new QLabel(QStringLiteral("+ código de asociado"), conta));
        prefix->addStretch(1);
        fk->addRow(QStringLiteral("Prefijo para crear la subcta de los asociados"), prefix);
        // The boxes are stacked in this order on the page layout.
        for (QGroupBox *b : {aso, cuenta, csb, m_sepaBox, conta})
            tabDatos->layout()->addWidget(b);
    }

    // "General": the framework's recent items and the program's own values.
    SetPageHelpContext(tabGeneral, 302);
    {
        // Takes the form layout that the framework's General page holds as its first item, so the
        // month counts join its rows.
        auto *f = qobject_cast<QFormLayout *>(tabGeneral->layout()->itemAt(0)->layout());
        edtMesesHistorico = new QSpinBox(tabGeneral);
        // 0 to 100 months, which btnOkClick stores as a 16-bit value.
        edtMesesHistorico->setRange(0, 100);
        edtMesesReservas = new QSpinBox(tabGeneral);
        edtMesesReservas->setRange(0, 100);
        f->addRow(QStringLiteral("Meses a mantener el histórico"), edtMesesHistorico);
        f->addRow(QStringLiteral("Meses a mantener reservas pasadas"), edtMesesReservas);
        chkAutoGenerar = new QCheckBox(
            QStringLiteral("Generar vencimientos de cuotas y reservas automáticamente"),
            tabGeneral);
        // These check boxes go to the configuration row, not to the program's options.
        m_binder->bindCheckBox(chkAutoGenerar, QStringLiteral("AutoGenerar"));
        auto *cod = new QGroupBox(QStringLiteral("Codificación de asociados"), tabGeneral);
        auto *fc = new QFormLayout(cod);
        chkAutoNumAso =
            new QCheckBox(QStringLiteral("Numerar secuencialmente los códigos de asociados"), cod);
        m_binder->bindCheckBox(chkAutoNumAso, QStringLiteral("AutoNumAso"));
        edtFmtCodAso = bound(cod, QStringLiteral("FmtCodAso"));
        edtUltCodAso = bound(cod, QStringLiteral("UltCodAso"));
        lblNote = new QLabel(cod);
        lblNote->setObjectName(QStringLiteral("lblNote"));
        fc->addRow(chkAutoNumAso);
        fc->addRow(QStringLiteral("Formato"), edtFmtCodAso);
        fc->addRow(QStringLiteral("Ultimo código"), edtUltCodAso);
        fc->addRow(lblNote);
        tabGeneral->layout()->addWidget(chkAutoGenerar);
        tabGeneral->layout()->addWidget(cod);
        tabGeneral->layout()->addWidget(noteMemo(
            tabGeneral,
            {QStringLiteral("Formato del código de asociado:"), QString(),
             QStringLiteral("%d -> Código numérico"), QStringLiteral("%.5d -> Código de 5 dígitos"),
             QStringLiteral("ASO%.4d -> el código 27 se muestra como ASO0027")}));
        // The format and last-code edits are enabled only while sequential numbering is checked;
        // showEvent applies this once at the start too.
        connect(chkAutoNumAso, &QCheckBox::toggled, this, &TfrmOptions::chkAutoNumAsoClick);
    }
    SetPageHelpContext(tabApariencia, 303);
    SetPageHelpContext(tabPersFields, 304);

    // "Textos".
    tabTextos = AddPage(QStringLiteral("Textos"), 305);
    {
        auto *venc = new QGroupBox(QStringLiteral("Para los vencimientos de"), tabTextos);
        // The tooltip tells the user what %s in these charge texts stands for.
        venc->setToolTip(
            QStringLiteral("%s se reemplazará por el nombre de la cuota, actividad o material"));
        auto *f = new QFormLayout(venc);
        f->addRow(QStringLiteral("Cuotas"), bound(venc, QStringLiteral("CargoCuota")));
        f->addRow(QStringLiteral("Actividades"), bound(venc, QStringLiteral("CargoActividad")));
        f->addRow(QStringLiteral("Material"), bound(venc, QStringLiteral("CargoMaterial")));
        auto *def = new QGroupBox(QStringLiteral("Valores por defecto"), tabTextos);
        auto *fd = new QFormLayout(def);
        fd->addRow(QStringLiteral("Población"), bound(def, QStringLiteral("Poblacion")));
        fd->addRow(QStringLiteral("CP"), bound(def, QStringLiteral("CP")));
        fd->addRow(QStringLiteral("Provincia"), bound(def, QStringLiteral("Provincia")));
        fd->addRow(QStringLiteral("País"), bound(def, QStringLiteral("Pais")));
        auto *fmt = new QFormLayout;
        fmt->addRow(QStringLiteral("Formato del nombre del asociado"),
                    bound(tabTextos, QStringLiteral("FormatoAsociado")));
        tabTextos->layout()->addWidget(venc);
        tabTextos->layout()->addWidget(def);
        // A separate form layout keeps this label and field lined up like the rows of the boxes
        // above.
        static_cast<QVBoxLayout *>(tabTextos->layout())->addLayout(fmt);
        tabTextos->layout()->addWidget(
            noteMemo(tabTextos,
                     {QStringLiteral("%n -> Nombre"), QStringLiteral("%a -> Apellidos"),
                      QStringLiteral("%c -> Código"), QStringLiteral("%e -> Empresa"), QString(),
                      QStringLiteral("Ejemplo: \"%a, %n (%c)\" muestra García López, Ana (27)")}));
    }

    // "Email".
    tabEmail = AddPage(QStringLiteral("Email"), 306);
    {
        auto *from = new QGroupBox(QStringLiteral("Remitente"), tabEmail);
        auto *f = new QFormLayout(from);
        f->addRow(QStringLiteral("Nombre"), bound(from, QStringLiteral("FromName")));
        f->addRow(QStringLiteral("Email"), bound(from, QStringLiteral("FromEmail")));
        auto *server = new QGroupBox(QStringLiteral("Servidor de correo"), tabEmail);
        auto *fs = new QFormLayout(server);
        fs->addRow(QStringLiteral("Servidor SMTP"), bound(server, QStringLiteral("SMTPServer")));
        fs->addRow(QStringLiteral("Usuario"), bound(server, QStringLiteral("SMTPUser")));
        edtSMTPPassword = bound(server, QStringLiteral("SMTPPassword"));
        // Only the echo is masked; the password is bound and stored like any other field.
        edtSMTPPassword->setEchoMode(QLineEdit::Password);
        fs->addRow(QStringLiteral("Contraseña"), edtSMTPPassword);
        tabEmail->layout()->addWidget(from);
        tabEmail->layout()->addWidget(server);
    }

    // Every time General comes to the front, the subaccount note is rebuilt from the current digit
    // count.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tabGeneral)
            tabGeneralShow();
    });
    PageControl->setCurrentWidget(tabDatos);
}

QLineEdit *TfrmOptions::bound(QWidget *parent, const QString &field)
{
    // The object name "edt" plus the field name is what Edit() searches for.
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edt") + field);
    // The field size limits the length only when the table was active at construction and the size
    // is positive.
    if (Dataset *ds = config(); ds && ds->isActive())
        if (kv::data::Field *f = ds->findField(field); f && f->size() > 0)
            e->setMaxLength(f->size());
    m_binder->bindLineEdit(e, field);
    m_edits << e;
    return e;
}

// A linear search over the bound edits; any other name, such as the unbound creditor identifier,
// gives nullptr.
QLineEdit *TfrmOptions::Edit(const QString &field) const
{
    for (QLineEdit *e : m_edits)
        if (e->objectName() == QStringLiteral("edt") + field)
            return e;
    return nullptr;
}

Dataset *TfrmOptions::config() const
{
    // Null when there is no data module, no connection, no configuration table or an inactive one;
    // every caller checks for that.
    return dtm && dtm->Connected() && dtm->tblConfig && dtm->tblConfig->isActive() ? dtm->tblConfig
                                                                                   : nullptr;
}

void TfrmOptions::showEvent(QShowEvent *e)
{
    TfrmMyOptions::showEvent(e);
    // Runs only on the first show, so showing the dialog again does not restart the edit.
    if (m_prepared)
        return;
    m_prepared = true;
    if (Dataset *ds = config()) {
        if (ds->isEmpty())
            ds->append();
        else
            ds->edit();
    }
    // The binder loads the controls only after the row is in edit or insert, and then the enabled
    // state and the note follow.
    m_binder->refresh();
    chkAutoNumAsoClick();
    tabGeneralShow();
}

void TfrmOptions::LoadControls()
{
    TfrmMyOptions::LoadControls();
    TOptions &o = AppObject->Options();
    // The month counts come from the program's options, not from the file.
    edtMesesHistorico->setValue(o.Value(kMesesHistorico).toInt());
    edtMesesReservas->setValue(o.Value(kMesesReservas).toInt());
}

QString TfrmOptions::SubaccountNote(const QVariant &digitosSubcta)
{
    // A null value counts as 0; with DigitosSubcta at 10, the note asks for 7 digits.
    const int digits = digitosSubcta.isNull() ? 0 : digitosSubcta.toInt();
    return QStringLiteral("Para exportar a contabilidad debe ser de %1 dígitos").arg(digits - 3);
}

void TfrmOptions::tabGeneralShow()
{
    QVariant digits;
    if (Dataset *ds = config()) {
        // Flushing first puts the value just typed in DigitosSubcta into the row before it is
        // read; with no configuration the value stays null.
        m_binder->flush();
        digits = ds->value(QStringLiteral("DigitosSubcta"));
    }
    lblNote->setText(SubaccountNote(digits));
}

void TfrmOptions::chkAutoNumAsoClick()
{
    edtFmtCodAso->setEnabled(chkAutoNumAso->isChecked());
    edtUltCodAso->setEnabled(chkAutoNumAso->isChecked());
}

bool TfrmOptions::TakeValues()
{
    if (!TfrmMyOptions::TakeValues())
        return false;
    // With no configuration, or a row not in edit, there is nothing of the file to check.
    Dataset *ds = config();
    if (!ds || !ds->isEditing())
        return true;
    // Cleared first, so that the widget of an earlier refusal is not the one shown.
    m_refused = nullptr;
    if (m_binder->flush())
        return true;
    kv::showControl(m_refused, this);
    return false;
}

bool TfrmOptions::btnOkClick()
{
    // The association's row first: when the file refuses it, no option is stored either.
    if (Dataset *ds = config(); ds && ds->isEditing()) {
        try {
            ds->post();
        } catch (const kv::data::SilentAbort &) {
            return false;
        } catch (const kv::data::DataError &e) {
            AppObject->ShowErrorBox(e.message(), e.detail());
            return false;
        }
    }
    // Only after the row was posted do the framework's options get stored.
    TfrmMyOptions::btnOkClick();
    // Kept in memory; the settings get them with the next writing of the options.
    TOptions &o = AppObject->Options();
    // The spin ranges of 0 to 100 fit in the qint16 that the options keep.
    o.SetValue(kMesesHistorico, qint16(edtMesesHistorico->value()));
    o.SetValue(kMesesReservas, qint16(edtMesesReservas->value()));
    return true;
}

void TfrmOptions::reject()
{
    // Only a row in edit or insert is cancelled, which drops a row appended on the first show.
    if (Dataset *ds = config(); ds && (ds->state() == kv::data::DatasetState::Edit ||
                                       ds->state() == kv::data::DatasetState::Insert))
        ds->cancel();
    TfrmMyOptions::reject();
}
