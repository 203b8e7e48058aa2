// The caption a refusal names a control by is the one the user sees beside it, however the form
// lays its label out; a value refused keeps its text as typed and is named by that caption.
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace
{

TEST(ControlLabel, IsTheCaptionTheUserSeesBesideTheControl)
{
    // Each case builds a layout inside a group box and returns the line edit to look up, with the
    // caption it should get; every widget is parented to the box, so each iteration's window
    // destroys them when it goes out of scope.
    const struct Case {
        const char *what;
        std::function<QLineEdit *(QWidget *)> build;
        QString label;
    } cases[] = {
        {"a form row",
         [](QWidget *w) {
             auto *f = new QFormLayout(w);
             auto *e = new QLineEdit(w);
             // The first row has a mnemonic label of its own, so the lookup must take the second
             // row's label, not the first label of the form.
             f->addRow(QStringLiteral("&Nombre:"), new QLineEdit(w));
             f->addRow(QStringLiteral("Longitud de las subcuentas"), e);
             return e;
         },
         QStringLiteral("Longitud de las subcuentas")},
        {"a form row holding the control beside another label",
         [](QWidget *w) {
             auto *f = new QFormLayout(w);
             auto *row = new QHBoxLayout;
             auto *e = new QLineEdit(w);
             row->addWidget(e);
             // The dígitos label sits right beside the control, yet the caption expected is the
             // form row's label, Longitud.
             row->addWidget(new QLabel(QStringLiteral("dígitos"), w));
             f->addRow(QStringLiteral("Longitud"), row);
             return e;
         },
         QStringLiteral("Longitud")},
        {"a buddy placed by hand",
         [](QWidget *w) {
             // Only the buddy link ties this label to the control; no layout places either of
             // them.
             auto *l = new QLabel(QStringLiteral("Importe2"), w);
             auto *e = new QLineEdit(w);
             l->setBuddy(e);
             return e;
         },
         QStringLiteral("Importe2")},
        {"a label above in a grid",
         [](QWidget *w) {
             // The control sits below Oficina in the second column while Entidad heads the first,
             // so the caption is the label above in the same column.
             auto *g = new QGridLayout(w);
             auto *e = new QLineEdit(w);
             g->addWidget(new QLabel(QStringLiteral("Entidad"), w), 0, 0);
             g->addWidget(new QLabel(QStringLiteral("Oficina"), w), 0, 1);
             g->addWidget(new QLineEdit(w), 1, 0);
             g->addWidget(e, 1, 1);
             return e;
         },
         QStringLiteral("Oficina")},
        {"a label before it in a column of boxes",
         [](QWidget *w) {
             auto *v = new QVBoxLayout(w);
             auto *e = new QLineEdit(w);
             // The trailing colon of Plazas: is dropped from the caption.
             v->addWidget(new QLabel(QStringLiteral("Plazas:"), w));
             v->addWidget(e);
             return e;
         },
         QStringLiteral("Plazas")},
        {"nothing beside it",
         [](QWidget *w) {
             auto *v = new QVBoxLayout(w);
             auto *e = new QLineEdit(w);
             v->addWidget(e);
             return e;
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *box = new QGroupBox(&window);
        QLineEdit *e = c.build(box);
        EXPECT_EQ(kv::controlLabel(e), c.label);
    }
    QCheckBox check(QStringLiteral("&Numerar secuencialmente"));
    // A check box is named by its own text, without the ampersand of its mnemonic.
    EXPECT_EQ(kv::controlLabel(&check), QStringLiteral("Numerar secuencialmente"));
}

TEST(ControlLabel, ARefusedValueIsNamedByItAndKeptAsTyped)
{
    QTemporaryDir dir;
    kv::data::Connection conn;
    ASSERT_TRUE(conn.create(dir.filePath(QStringLiteral("t.db"))));
    // DigitosSubcta is a BYTE column, whose range of 0 to 255 the second refusal below quotes.
    conn.exec(QStringLiteral("CREATE TABLE Config (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "DigitosSubcta BYTE, UltCodAso LONG)"));
    conn.exec(QStringLiteral("INSERT INTO Config (DigitosSubcta, UltCodAso) VALUES (10, 7)"));
    kv::data::Dataset ds(conn);
    ds.setTable(QStringLiteral("Config"));
    ds.open();
    QStringList told;
    // Every refusal message goes into told; the handler is set on the class, not on a binder, and
    // is cleared at the end because the lambda holds told by reference.
    kv::DataBinder::setErrorHandler([&](const QString &m) { told << m; });
    {
        QWidget window;
        auto *form = new QFormLayout(&window);
        auto *digits = new QLineEdit(&window);
        auto *last = new QLineEdit(&window);
        form->addRow(QStringLiteral("Longitud de las subcuentas"), digits);
        form->addRow(QStringLiteral("Ultimo código"), last);
        kv::DataBinder binder;
        binder.setDataset(&ds);
        binder.bindLineEdit(digits, QStringLiteral("DigitosSubcta"));
        binder.bindLineEdit(last, QStringLiteral("UltCodAso"));
        for (auto [edit, typed] : {std::pair{digits, "1x"}, std::pair{last, "abc"}}) {
            edit->setText(QString::fromLatin1(typed));
            // setText does not emit textEdited, so the signal is emitted by hand for the binder to
            // see the edit as the user's.
            emit edit->textEdited(edit->text());
        }
        // Neither value parses, so flush returns false and each message quotes the text as typed
        // and names the control by its form caption.
        EXPECT_FALSE(binder.flush());
        EXPECT_EQ(
            told,
            (QStringList{
                QStringLiteral("«1x» no es un número válido para el campo Longitud de las "
                               "subcuentas."),
                QStringLiteral("«abc» no es un número válido para el campo Ultimo código.")}));
        EXPECT_EQ(digits->text(), QStringLiteral("1x"));
        EXPECT_EQ(last->text(), QStringLiteral("abc"));
        // The refused text stays in the editor and the dataset keeps its stored value of 10.
        EXPECT_EQ(ds.value(QStringLiteral("DigitosSubcta")).toInt(), 10);
        // A value out of the field's range is named the same way.
        digits->setText(QStringLiteral("300"));
        emit digits->textEdited(digits->text());
        last->setText(QStringLiteral("8"));
        emit last->textEdited(last->text());
        EXPECT_FALSE(binder.flush());
        EXPECT_EQ(told.last(), QStringLiteral("El valor 300 está fuera del intervalo de 0 a 255 "
                                              "del campo Longitud de las subcuentas."));
        // 8 is valid, so it reaches the dataset even though the flush as a whole fails on 300.
        EXPECT_EQ(ds.value(QStringLiteral("UltCodAso")).toInt(), 8);
        // Cancelling drops the pending edit before the binder and window go.
        ds.cancel();
    }
    kv::DataBinder::setErrorHandler({});
}

} // namespace
