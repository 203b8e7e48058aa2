#include "app/ImportAsoFrm.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"

#include <QDate>
#include <QPushButton>
#include <QRegularExpression>

using kv::data::Dataset;

namespace
{
const QString kConfigSql = QStringLiteral(
    "SELECT Poblacion, CP, Provincia, Pais, AutoNumAso, FmtCodAso, UltCodAso FROM Config LIMIT 1");
const QString kCodesSql =
    QStringLiteral("SELECT Codigo FROM Asociados WHERE COALESCE(Codigo, '') <> ''");
// A mapping that names the member: company, name or surnames.
const QString kNameFields = QStringLiteral("EmpresaNombreApellidos");
} // namespace

TfrmImportAso::TfrmImportAso(QWidget *owner, Dataset *DataSet) : TfrmMyImport(owner, DataSet)
{
    setWindowTitle(QStringLiteral("Importar asociados"));
    setProperty("HelpContext", QStringLiteral("importar"));
}

void TfrmImportAso::Execute(QWidget *owner, Tdtm *dm)
{
    if (!dm || !dm->tblAsociado)
        return;
    TfrmImportAso dlg(owner, dm->tblAsociado);
    dlg.exec();
}

void TfrmImportAso::UpdateOk()
{
    bool named = false;
    if (!HasRows()) {
        SetOkReason(QStringLiteral("Seleccione el archivo a importar."));
        return;
    }
    for (int c = 0; c < ColCount() && !named; ++c) {
        const QString field = Mapping(c);
        named = !field.isEmpty() && kNameFields.contains(field);
    }
    SetOkReason(named ? QString()
                      : QStringLiteral("Asigne una columna a la empresa, al nombre o a los "
                                       "apellidos de los asociados."));
}

void TfrmImportAso::Prepare()
{
    // The rows go to the member table through a dataset of their own: the data module's table,
    // with its calculated names, is read again once at the end.
    m_writer = new Dataset(TargetDataSet->connection(), this);
    m_writer->setTable(TargetDataSet->tableName());
    m_writer->setWhere(QStringLiteral("0 = 1"));
    m_writer->open();
    // The address is typed in a memo on the member screen: it keeps its lines, as there. Every
    // other text column takes a cell of several lines as one line.
    if (auto *address = m_writer->findField(QStringLiteral("Direccion")))
        address->setMultiLine(true);
    QString poblacion, cp, provincia, pais;
    kv::data::Query q(m_writer->connection(), kConfigSql);
    if (q.next()) {
        poblacion = q.toText(0);
        cp = q.toText(1);
        provincia = q.toText(2);
        pais = q.toText(3);
        m_autoNum = q.toBool(4);
        m_format = q.toText(5);
        m_counter = q.toInt64(6);
    }
    const std::pair<const char *, QVariant> defaults[] = {{"IdFormaPago", 1},
                                                          {"Alta", QDate::currentDate()},
                                                          {"Sexo", QStringLiteral("N")},
                                                          {"Poblacion", poblacion},
                                                          {"CP", cp},
                                                          {"Provincia", provincia},
                                                          {"Pais", pais},
                                                          {"BancoPob", poblacion},
                                                          {"BancoCP", cp},
                                                          {"BancoProv", provincia},
                                                          {"BancoPais", pais}};
    for (const auto &[field, value] : defaults)
        m_defaults.emplace_back(&m_writer->fieldByName(QString::fromLatin1(field)), value);
    m_codigo = &m_writer->fieldByName(QStringLiteral("Codigo"));
    for (int c = 0; c < ColCount(); ++c)
        if (!Mapping(c).isEmpty())
            m_columns.emplace_back(c, &m_writer->fieldByName(Mapping(c)));
    // The codes the association's members have, read once: each row looks its code up here.
    kv::data::Query codes(m_writer->connection(), kCodesSql);
    while (codes.next())
        m_codes.insert(CodeKey(codes.toText(0)), 0);
}

QString TfrmImportAso::CodeKey(const QString &code)
{
    // Codes are typed in upper case; "s-005" is the code "S-005".
    return code.trimmed().toUpper();
}

QString TfrmImportAso::AutoCode(qint64 number)
{
    if (!m_autoNum)
        return QString();
    try {
        return kv::UserFormat(m_format, {number});
    } catch (const kv::UserFormatError &) {
        m_autoNum = false;
        AppObject->ShowError(QStringLiteral(
            "Error al asignar el código de asociado, revise el formato en opciones"));
        return QString();
    }
}

qint64 TfrmImportAso::CodeNumber(const QString &code)
{
    // The number whose automatic code is exactly this code, or 0: each run of digits is tried.
    if (!m_autoNum)
        return 0;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    for (auto it = digits.globalMatch(code); it.hasNext();) {
        bool ok = false;
        const qint64 n = it.next().captured().toLongLong(&ok);
        if (ok && n > 0 && AutoCode(n) == code)
            return n;
    }
    return 0;
}

void TfrmImportAso::ImportRow(int Row)
{
    RowWroteData = false;
    try {
        if (!m_writer)
            Prepare();
        Dataset &ds = *m_writer;
        // The code the file gives the row, if any: one a member already has is refused.
        QString fileCode;
        for (const auto &[column, field] : m_columns)
            if (field == m_codigo && !Cell(column, Row).trimmed().isEmpty())
                fileCode = Cell(column, Row).trimmed(); // the later column wins
        if (!fileCode.isEmpty()) {
            const auto taken = m_codes.constFind(CodeKey(fileCode));
            if (taken != m_codes.constEnd() && taken.value() > 0)
                throw kv::data::DataError(
                    QStringLiteral("el código %1 ya se ha dado al asociado de la línea %2")
                        .arg(fileCode)
                        .arg(taken.value()));
            if (taken != m_codes.constEnd())
                throw kv::data::DataError(
                    QStringLiteral("el código %1 ya lo tiene otro asociado").arg(fileCode));
        }
        // Values longer than their field are refused rather than cut.
        for (const auto &[column, field] : m_columns) {
            const QString text = Cell(column, Row).trimmed();
            if (field->type() == kv::data::FieldType::Text && field->size() > 0 &&
                text.size() > field->size())
                throw kv::data::DataError(
                    QStringLiteral("«%1» tiene %2 caracteres y el campo %3 admite %4")
                        .arg(kv::shortText(text, 100))
                        .arg(text.size())
                        .arg(field->displayLabel())
                        .arg(field->size()));
        }
        // The automatic code skips the codes in use (given by an earlier row of the file, or by
        // hand).
        qint64 number = 0;
        QString autoCode;
        if (fileCode.isEmpty() && m_autoNum) {
            number = m_counter + 1;
            autoCode = AutoCode(number);
            while (!autoCode.isEmpty() && m_codes.contains(CodeKey(autoCode)))
                autoCode = AutoCode(++number);
            if (autoCode.isEmpty())
                number = 0;
        }
        ds.append();
        m_codigo->setValue(autoCode);
        for (const auto &[field, value] : m_defaults)
            field->setValue(value);
        for (const auto &[column, field] : m_columns) {
            const QString text = Cell(column, Row).trimmed();
            if (field == m_codigo && text.isEmpty())
                continue; // an empty code cell keeps the automatic code
            field->setValue(text);
        }
        RowWroteData = true;
        ds.post();
        const QString code = m_codigo->asString();
        // The counter moves past every code stored that it could give, so that the next member
        // typed by hand gets a code of its own.
        if (number == 0 && !code.isEmpty())
            number = CodeNumber(code);
        if (number > m_counter) {
            ds.connection().exec(
                QStringLiteral("UPDATE Config SET UltCodAso = ? WHERE AutoNumAso <> 0"), {number});
            m_counter = number;
            m_counterMoved = true;
        }
        if (!code.isEmpty())
            m_codes.insert(CodeKey(code), FileLine(Row));
        ++ImportedCount;
    } catch (const std::exception &e) {
        const auto *de = dynamic_cast<const kv::data::DataError *>(&e);
        AddLog(QStringLiteral("Línea %1: %2")
                   .arg(FileLine(Row))
                   .arg(de ? de->message() : QString::fromUtf8(e.what())));
        if (m_writer && m_writer->isEditing())
            m_writer->cancel();
        ++ErrorCount;
    }
}

void TfrmImportAso::accept()
{
    TfrmMyImport::accept();
    // The data module's association row shows the counter the import moved.
    if (m_counterMoved && dtm && dtm->tblConfig && dtm->tblConfig->isActive() &&
        !dtm->tblConfig->isEditing())
        dtm->tblConfig->requery();
}
