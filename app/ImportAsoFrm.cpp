#include "app/ImportAsoFrm.h"

#include "app/DtmFrm.h"
#include "platform/data/Dataset.h"

#include <QDate>
#include <QPushButton>

using kv::data::Dataset;

namespace
{
const QString kConfigSql =
    QStringLiteral("SELECT Poblacion, CP, Provincia, Pais FROM Config LIMIT 1");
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
    for (int c = 0; c < ColCount() && !named; ++c) {
        const QString field = Mapping(c);
        named = !field.isEmpty() && kNameFields.contains(field);
    }
    btnOk->setEnabled(named);
}

void TfrmImportAso::Prepare()
{
    // The rows go to the member table through a dataset of their own: the data module's table,
    // with its calculated names, is read again once at the end.
    m_writer = new Dataset(TargetDataSet->connection(), this);
    m_writer->setTable(TargetDataSet->tableName());
    m_writer->setWhere(QStringLiteral("0 = 1"));
    m_writer->open();
    QString poblacion, cp, provincia, pais;
    kv::data::Query q(m_writer->connection(), kConfigSql);
    if (q.next()) {
        poblacion = q.toText(0);
        cp = q.toText(1);
        provincia = q.toText(2);
        pais = q.toText(3);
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
}

bool TfrmImportAso::CodeInUse(const QString &code)
{
    kv::data::Query q(m_writer->connection(),
                      QStringLiteral("SELECT 1 FROM Asociados WHERE Codigo = ? LIMIT 1"), {code});
    return q.next();
}

void TfrmImportAso::ImportRow(int Row)
{
    RowWroteData = false;
    try {
        if (!m_writer)
            Prepare();
        Dataset &ds = *m_writer;
        // The code the file gives the row, if any: one the import already gave is refused.
        QString fileCode;
        for (const auto &[column, field] : m_columns)
            if (field == m_codigo && !Cell(column, Row).trimmed().isEmpty())
                fileCode = Cell(column, Row).trimmed(); // the later column wins
        if (!fileCode.isEmpty() && m_codes.contains(fileCode))
            throw kv::data::DataError(
                QStringLiteral("el código %1 ya se ha dado al asociado de la línea %2")
                    .arg(fileCode)
                    .arg(m_codes.value(fileCode)));
        // Values longer than their field are refused rather than cut.
        for (const auto &[column, field] : m_columns) {
            const QString text = Cell(column, Row).trimmed();
            if (field->type() == kv::data::FieldType::Text && field->size() > 0 &&
                text.size() > field->size())
                throw kv::data::DataError(
                    QStringLiteral("«%1» tiene %2 caracteres y el campo %3 admite %4")
                        .arg(text)
                        .arg(text.size())
                        .arg(field->displayLabel())
                        .arg(field->size()));
        }
        // The automatic code skips the codes already in use (given by an earlier row of the
        // file, or by hand): the counter moves past them.
        QString autoCode;
        if (fileCode.isEmpty() && dtm) {
            autoCode = dtm->NextMemberCode();
            while (!autoCode.isEmpty() && CodeInUse(autoCode)) {
                RowWroteData = true;
                dtm->CommitMemberCode();
                autoCode = dtm->NextMemberCode();
            }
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
        if (!autoCode.isEmpty())
            dtm->CommitMemberCode();
        const QString code = m_codigo->asString();
        if (!code.isEmpty())
            m_codes.insert(code, FileLine(Row));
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
