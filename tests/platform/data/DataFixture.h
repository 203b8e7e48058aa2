#pragma once
// A small association-like file in a temporary folder for the data-layer tests.

#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "tests/support/TempDir.h"

#include <QStringList>

class DataFixture : public TempDirTest
{
protected:
    kv::data::Connection conn;
    QString file;

    void SetUp() override
    {
        file = path(QStringLiteral("socios.kvr"));
        ASSERT_TRUE(conn.create(file)) << conn.lastError().toStdString();
        conn.execScript(QStringLiteral(
            "CREATE TABLE Tipos (IdTipo INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(20));"
            "CREATE TABLE Socios (IdSocio INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(10),"
            " Notas MEMO, Saldo CURRENCY DEFAULT 0, Alta DATETIME, Activo YESNO DEFAULT 0,"
            " Hijos BYTE DEFAULT 0, Foto BLOB, IdTipo LONG DEFAULT 0);"
            "CREATE TABLE Cuotas (IdCuota INTEGER PRIMARY KEY AUTOINCREMENT, IdSocio LONG DEFAULT "
            "0,"
            " Importe CURRENCY DEFAULT 0);"
            "INSERT INTO Tipos (Nombre) VALUES ('Numerario'), ('Honorario');"
            "INSERT INTO Socios (Nombre, Saldo, Alta, IdTipo) VALUES"
            " ('Benítez', 125000, '2010-01-05', 1), ('Álvarez', -30000, '2011-02-06', 2),"
            " ('Ñúñez', 0, NULL, 1), ('Núñez', 0, NULL, 0), ('Nuño', 0, NULL, 1);"
            "INSERT INTO Cuotas (IdSocio, Importe) VALUES (1, 100000), (1, 200000), (2, 50000);"));
    }

    // Values of one column of a table in rowid order, read straight from the file.
    QStringList column(const QString &sql, const QVariantList &args = {})
    {
        QStringList out;
        kv::data::Query q(conn, sql, args);
        while (q.next())
            out << (q.isNull(0) ? QStringLiteral("<null>") : q.toText(0));
        return out;
    }
    // Every row of a table as text, to compare a whole file before and after.
    QStringList dump(const QString &table)
    {
        QStringList out;
        kv::data::Query q(conn, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};
