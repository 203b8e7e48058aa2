#pragma once
// TfrmImportAso: the member import "Importar asociados". Each data row of the file becomes a new
// member of the data module's member table, with the defaults of an imported member (the next
// automatic code, cash payment, today's date of joining, sex "N", the association's town in both
// addresses) overwritten by the mapped cells, trimmed and converted to each field's type. A row
// that cannot be stored (a value that cannot be converted, or longer than its field) is logged
// with the file's line and leaves nothing behind, not even a used-up code. A code from the file
// that a member already has, or that the import already gave, is refused; the automatic code
// skips every code in use, so none is given twice; and the counter moves past every code stored
// that the automatic numbering could give, so the next member typed by hand gets a new one.

#include "Comunes/MyImportFrm.h"

#include <QHash>
#include <QVariant>
#include <utility>
#include <vector>

class Tdtm;
namespace kv::data
{
class Field;
}

class TfrmImportAso : public TfrmMyImport
{
    Q_OBJECT
public:
    TfrmImportAso(QWidget *owner, kv::data::Dataset *DataSet);

    void UpdateOk() override;
    void ImportRow(int Row) override;

public slots:
    void accept() override;

public:
    // Shows the dialog modally on the data module's member table.
    static void Execute(QWidget *owner, Tdtm *dm);

private:
    // Prepared at the first row: the writer over the member table (it reads none of the rows
    // already there), the defaults and the fields of the mapped columns.
    void Prepare();
    static QString CodeKey(const QString &code);
    QString AutoCode(qint64 number);
    qint64 CodeNumber(const QString &code);
    kv::data::Dataset *m_writer = nullptr;
    std::vector<std::pair<kv::data::Field *, QVariant>> m_defaults;
    std::vector<std::pair<int, kv::data::Field *>> m_columns;
    kv::data::Field *m_codigo = nullptr;
    // Every code in use -> 0 when a member had it before, else the file's line of the row that
    // got it.
    QHash<QString, int> m_codes;
    bool m_autoNum = false;
    QString m_format;
    qint64 m_counter = 0;
    bool m_counterMoved = false;
};
