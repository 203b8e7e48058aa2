/*
 * Checks that DatasetModel, the Qt item model over a Dataset, shows the visible fields as columns
 * and the records as rows. Each test starts from the Socios table that SetUp opens with four
 * fields hidden and Alta relabelled. The test then changes the data either through the dataset or
 * through the model's setData. It checks that rows, headers, roles and marks follow the change. A
 * fatal QAbstractItemModelTester watches the model, so a broken model rule during any signal stops
 * the test at once.
 */
#include "platform/data/DatasetModel.h"
#include "DataFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv::data;
using kv::Money;

class DatasetModelTest : public DataFixture
{
protected:
    // Built on the fixture's connection when the test object is constructed; the table is set and
    // opened only after DataFixture::SetUp has created the file.
    Dataset socios{conn};
    std::unique_ptr<DatasetModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void SetUp() override
    {
        DataFixture::SetUp();
        socios.setTable(QStringLiteral("Socios"));
        socios.open();
        // Hiding happens before the model is built, so the model's columns are just Nombre, Saldo,
        // Alta, Activo and Hijos, in table order, as the first test checks.
        for (const char *hidden : {"IdSocio", "Notas", "Foto", "IdTipo"})
            socios[QString::fromUtf8(hidden)].setVisible(false);
        socios[QStringLiteral("Alta")].setDisplayLabel(QStringLiteral("Fecha de alta"));
        model = std::make_unique<DatasetModel>(&socios);
        // Declared after model, so it is destroyed before the model it watches.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Finds the column by field name through columnOf; a hidden field gives -1, so the index is
    // invalid and the returned QVariant is empty.
    QVariant cell(int row, const char *field, int role = Qt::DisplayRole)
    {
        return model->index(row, model->columnOf(QString::fromUtf8(field))).data(role);
    }
};

TEST_F(DatasetModelTest, ShowsVisibleFieldsWithLabelsAndDisplayFormats)
{
    EXPECT_EQ(model->rowCount(), 5);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Nombre"), QStringLiteral("Saldo"),
                                    QStringLiteral("Fecha de alta"), QStringLiteral("Activo"),
                                    QStringLiteral("Hijos")}));
    // The file holds 125000 for this balance, which shows as 12,50 with the currency sign; the
    // edit role drops the sign so an editor gets a parseable number.
    EXPECT_EQ(cell(0, "Saldo"), QVariant(QStringLiteral("12,50 €")));
    EXPECT_EQ(cell(0, "Saldo", Qt::EditRole), QVariant(QStringLiteral("12,50")));
    EXPECT_EQ(cell(0, "Alta"), QVariant(QStringLiteral("05/01/2010")));
    // Row 2 (Ñúñez) has a NULL Alta, which shows as an empty string rather than a default date.
    EXPECT_EQ(cell(2, "Alta"), QVariant(QString()));
    EXPECT_EQ(cell(0, "Activo", Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_EQ(model->columnOf(QStringLiteral("Notas")), -1);
    // A boolean column is toggled through its check box, so it is checkable but not editable as
    // text.
    EXPECT_FALSE(model->flags(model->index(0, model->columnOf(QStringLiteral("Activo")))) &
                 Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, model->columnOf(QStringLiteral("Activo")))) &
                Qt::ItemIsUserCheckable);
}

TEST_F(DatasetModelTest, ACellShowsTheBeginningOfAHugeNoteAndEditsItWhole)
{
    const int shown = DatasetModel::kShownChars;
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units, never split
    // The display is cut to kShownChars with an ellipsis only when the note is longer. The third
    // case is shown-1 letters plus a two-unit emoji, shown+1 units in all. It is cut at shown-1 so
    // the surrogate pair stays whole. The edit role always returns the whole note, even at five
    // million characters.
    const struct Case {
        QString note, display;
    } cases[] = {
        {QString(shown, u'a'), QString(shown, u'a')},
        {QString(shown + 1, u'a'), QString(shown, u'a') + QStringLiteral("…")},
        {QString(shown - 1, u'a') + emoji, QString(shown - 1, u'a') + QStringLiteral("…")},
        {QString(5000000, u'n'), QString(shown, u'n') + QStringLiteral("…")},
    };
    socios[QStringLiteral("Notas")].setVisible(true);
    // Rebuilt so the now visible Notas gets a column.
    model = std::make_unique<DatasetModel>(&socios);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note.size());
        // The note is written straight to the file and requery makes the dataset and model read it
        // again.
        conn.exec(QStringLiteral("UPDATE Socios SET Notas = ? WHERE IdSocio = 1"), {c.note});
        socios.requery();
        EXPECT_EQ(cell(0, "Notas").toString(), c.display);
        EXPECT_EQ(cell(0, "Notas", Qt::EditRole).toString(), c.note);
    }
}

TEST_F(DatasetModelTest, EditingACellPostsTheRowAndARefusalLeavesItAsItWas)
{
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Spanish input: the dot groups thousands and the comma marks decimals. So 1.234,5 becomes
    // 1234,50, stored as 12345000 at 10000 per unit.
    EXPECT_TRUE(model->setData(model->index(1, model->columnOf(QStringLiteral("Saldo"))),
                               QStringLiteral("1.234,5")));
    EXPECT_EQ(cell(1, "Saldo"), QVariant(QStringLiteral("1.234,50 €")));
    EXPECT_EQ(column(QStringLiteral("SELECT Saldo FROM Socios WHERE IdSocio = 2")).value(0),
              QStringLiteral("12345000"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(model->setData(model->index(1, model->columnOf(QStringLiteral("Activo"))),
                               Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(column(QStringLiteral("SELECT Activo FROM Socios WHERE IdSocio = 2")).value(0),
              QStringLiteral("1"));

    QSignalSpy failed(model.get(), &DatasetModel::editFailed);
    // Hijos is a byte field, so 300 is refused. setData returns false and emits editFailed with a
    // message naming the 255 limit. The dataset returns to Browse and the cell keeps its old 0.
    EXPECT_FALSE(model->setData(model->index(1, model->columnOf(QStringLiteral("Hijos"))), 300));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QLatin1String("255")));
    EXPECT_EQ(socios.state(), DatasetState::Browse);
    EXPECT_EQ(cell(1, "Hijos"), QVariant(QStringLiteral("0")));
}

TEST_F(DatasetModelTest, FollowsRowsAddedRemovedAndReadAgain)
{
    // The row is appended and posted through the dataset alone; the model learns of it from the
    // dataset's signals.
    socios.append();
    socios[QStringLiteral("Nombre")].setValue(QStringLiteral("Zoilo"));
    socios.post();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(cell(5, "Nombre"), QVariant(QStringLiteral("Zoilo")));
    socios.first();
    // Removing the first row (Benítez) moves Álvarez up to row 0.
    socios.remove();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(cell(0, "Nombre"), QVariant(QStringLiteral("Álvarez")));
    // A zero balance leaves Ñúñez, Núñez, Nuño and the new Zoilo: four rows.
    socios.setFilter([](const RecordView &r) { return r.money(QStringLiteral("Saldo")).isZero(); });
    EXPECT_EQ(model->rowCount(), 4);
    // Sorting by Nombre follows Spanish order: Núñez, Nuño, Ñúñez, Zoilo.
    model->sort(model->columnOf(QStringLiteral("Nombre")));
    EXPECT_EQ(cell(0, "Nombre"), QVariant(QStringLiteral("Núñez")));
    EXPECT_EQ(cell(3, "Nombre"), QVariant(QStringLiteral("Zoilo")));
    socios[QStringLiteral("Saldo")].setVisible(false);
    // Changing a field's visibility does not change the columns until refreshColumns is called.
    model->refreshColumns();
    EXPECT_EQ(model->columnOf(QStringLiteral("Saldo")), -1);
    socios.close();
    EXPECT_EQ(model->rowCount(), 0);

    // A model outliving its dataset is empty.
    auto *tipos = new Dataset(conn);
    tipos->setTable(QStringLiteral("Tipos"));
    tipos->open();
    // The model holds the dataset by pointer; once the dataset is deleted, the model reports no
    // rows and no columns instead of reading freed memory.
    DatasetModel other(tipos);
    QAbstractItemModelTester otherTester(&other,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(other.rowCount(), 2);
    delete tipos;
    EXPECT_EQ(other.rowCount(), 0);
    EXPECT_EQ(other.columnCount(), 0);
}

TEST_F(DatasetModelTest, MarkColumnKeepsMarksByRowThroughChanges)
{
    // The mark column is added as column 0, so the five field columns become six.
    model->setMarkColumn(true);
    EXPECT_EQ(model->columnCount(), 6);
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->index(1, 0).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    // isMarked is asked with 2, the key of the row marked at position 1 (Álvarez). Marks follow
    // row identity, not position, which is why reordering keeps the mark on Álvarez.
    EXPECT_TRUE(model->isMarked(2));
    socios.setOrderBy(QStringLiteral("Nombre"));
    socios.requery();
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole),
              QVariant(Qt::Checked)); // Álvarez first now
    socios.first();
    // Removing the marked row also drops its mark.
    socios.remove();
    EXPECT_TRUE(model->marked().isEmpty());
    model->markAll();
    // markAll marks each of the four remaining rows.
    EXPECT_EQ(model->marked().size(), 4);
    model->clearMarks();
    EXPECT_TRUE(model->marked().isEmpty());
}
