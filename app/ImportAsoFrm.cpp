#include "app/ImportAsoFrm.h"

#include "app/DtmFrm.h"
#include "platform/data/Dataset.h"

#include <QDate>
#include <QPointer>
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
}

void TfrmImportAso::Execute(QWidget *owner, Tdtm *dm)
{
    if (!dm || !dm->tblAsociado)
        return;
    QPointer<TfrmImportAso> dlg = new TfrmImportAso(owner, dm->tblAsociado);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->exec();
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

void TfrmImportAso::ImportRow(int Row)
{
    Dataset &ds = *TargetDataSet;
    if (!m_defaults.read) {
        m_defaults.read = true;
        kv::data::Query q(ds.connection(), kConfigSql);
        if (q.next()) {
            m_defaults.poblacion = q.toText(0);
            m_defaults.cp = q.toText(1);
            m_defaults.provincia = q.toText(2);
            m_defaults.pais = q.toText(3);
        }
    }
    try {
        ds.append();
        const QString autoCode = dtm ? dtm->NextMemberCode() : QString();
        ds.setValue(QStringLiteral("Codigo"), autoCode);
        ds.setValue(QStringLiteral("IdFormaPago"), 1);
        ds.setValue(QStringLiteral("Alta"), QDate::currentDate());
        ds.setValue(QStringLiteral("Sexo"), QStringLiteral("N"));
        const std::pair<const char *, const QString *> defaults[] = {
            {"Poblacion", &m_defaults.poblacion}, {"CP", &m_defaults.cp},
            {"Provincia", &m_defaults.provincia}, {"Pais", &m_defaults.pais},
            {"BancoPob", &m_defaults.poblacion},  {"BancoCP", &m_defaults.cp},
            {"BancoProv", &m_defaults.provincia}, {"BancoPais", &m_defaults.pais}};
        for (const auto &[field, value] : defaults)
            ds.setValue(QString::fromLatin1(field), *value);
        bool codeFromFile = false;
        for (int c = 0; c < ColCount(); ++c) {
            const QString field = Mapping(c);
            if (field.isEmpty())
                continue;
            const QString text = Cell(c, Row).trimmed();
            if (field.compare(QStringLiteral("Codigo"), Qt::CaseInsensitive) == 0) {
                // An empty code cell keeps the automatic code.
                if (text.isEmpty())
                    continue;
                codeFromFile = true;
            }
            ds.fieldByName(field).setValue(text);
        }
        ds.post();
        if (dtm && !autoCode.isEmpty() && !codeFromFile)
            dtm->CommitMemberCode();
        ++ImportedCount;
    } catch (const std::exception &e) {
        const auto *de = dynamic_cast<const kv::data::DataError *>(&e);
        AddLog(QStringLiteral("Línea %1: %2")
                   .arg(FileLine(Row))
                   .arg(de ? de->message() : QString::fromUtf8(e.what())));
        if (ds.isEditing())
            ds.cancel();
        ++ErrorCount;
    }
}
