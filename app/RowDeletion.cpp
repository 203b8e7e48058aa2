/*
 * Deletes a dataset's current row in one transaction together with whatever its before-delete hook
 * removes. A SilentAbort returns false with no message of its own; a DataError is shown first.
 */
#include "app/RowDeletion.h"

#include "Comunes/MyApp.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"

namespace kv
{

bool DeleteWithDependents(kv::data::Dataset &table)
{
    try {
        kv::data::Transaction tr(table.connection());
        table.remove();
        tr.commit();
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(QStringLiteral("No se ha podido eliminar el registro: ") +
                             e.message());
        return false;
    }
    return true;
}

} // namespace kv
