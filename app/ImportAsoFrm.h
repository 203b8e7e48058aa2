#pragma once
// TfrmImportAso: the member import "Importar asociados". Each data row of the file becomes a new
// member of the data module's member table, with the defaults of an imported member (the next
// automatic code, cash payment, today's date of joining, sex "N", the association's town in both
// addresses) overwritten by the mapped cells, trimmed and converted to each field's type. A row
// that cannot be stored (a value that cannot be converted, or longer than its field) is logged
// with the file's line and leaves nothing behind, not even a used-up code. A code read from the
// file does not advance the automatic counter, but the automatic code skips every code in use, so
// none is given twice; a code the import already gave is refused.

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

    // Shows the dialog modally on the data module's member table.
    static void Execute(QWidget *owner, Tdtm *dm);

private:
    // Prepared at the first row: the writer over the member table (it reads none of the rows
    // already there), the defaults and the fields of the mapped columns.
    void Prepare();
    bool CodeInUse(const QString &code);
    kv::data::Dataset *m_writer = nullptr;
    std::vector<std::pair<kv::data::Field *, QVariant>> m_defaults;
    std::vector<std::pair<int, kv::data::Field *>> m_columns;
    kv::data::Field *m_codigo = nullptr;
    QHash<QString, int> m_codes; // code given by this import -> the file's line of its row
};
