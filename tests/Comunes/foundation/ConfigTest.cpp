/*
 * Checks TConfig, which stores typed values under names carrying a type suffix (-int, -str, -cur,
 * -dat, -bol), either in the user settings or in an ini file. TConfig also saves and restores form
 * placement under a Forms group. TOptions is a case-insensitive table of named defaults that is
 * loaded from and saved to a TConfig. ConfigTest gives every test a TConfig with a fixed company
 * and product; FormPosTest adds a sized, named form and OptionsTest adds three defined options.
 * Tests write raw values through QSettings to reach stored states that TConfig itself would not
 * produce.
 */
#include "Comunes/Config.h"
#include "Comunes/Options.h"
#include "SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace
{

class ConfigTest : public SettingsTest
{
protected:
    // Company and Product are set only after SettingsTest::SetUp, so the base fixture is ready
    // before any settings are opened under these names.
    TConfig cfg;
    void SetUp() override
    {
        SettingsTest::SetUp();
        cfg.Company = QStringLiteral("VRQ");
        cfg.Product = QStringLiteral("Pruebas");
    }
    // Reads a key as plain stored text, bypassing TConfig's suffix handling, so callers pass the
    // full suffixed name.
    QString rawUserValue(const QString &key) const
    {
        return QSettings(cfg.Company, cfg.Product).value(key).toString();
    }
};

TEST_F(ConfigTest, ValuesComeBackWithTheirTypeFromSuffixedNames)
{
    // One value for each supported type; Money is built from its raw integer form.
    const QVariant values[] = {
        QVariant(42),
        QVariant(QStringLiteral("Ñandú, 3º")),
        QVariant::fromValue(kv::Money::fromRaw(12345678)),
        QVariant(QDate(2026, 12, 12)),
        QVariant(QDateTime(QDate(2026, 12, 12), QTime(17, 42, 5))),
        QVariant(true),
        QVariant(false),
    };
    // Each value is written by one TConfig and read by a fresh one, both in the user settings and
    // in the ini file, so nothing kept by the writer can make the check pass.
    for (const bool ini : {false, true}) {
        cfg.StoreInIni = ini;
        for (const QVariant &v : values) {
            cfg.WriteLocal(QStringLiteral("Valor"), v);
            TConfig other;
            other.Company = cfg.Company;
            other.Product = cfg.Product;
            other.StoreInIni = ini;
            const QVariant back = other.ReadLocal(QStringLiteral("Valor"), QVariant());
            // The type must come back as well as the value, since the reader has only the stored
            // name's suffix to go by.
            EXPECT_EQ(back.metaType(), v.metaType()) << v.typeName() << " ini " << ini;
            EXPECT_EQ(back, v) << v.typeName() << " ini " << ini;
            // Start again with no value so the next type is the only one stored.
            QSettings(cfg.Company, cfg.Product).clear();
            // Only inside this test's own folder, where the fixture put the home.
            ASSERT_TRUE(cfg.LocalIniPath().startsWith(tmp.path() + u'/'));
            // Removing the ini file as well as clearing the user settings leaves both stores empty
            // before the next value is written.
            QFile::remove(cfg.LocalIniPath());
        }
    }
}

TEST_F(ConfigTest, StoredTextIsLocaleIndependent)
{
    // Stored text ignores the locale. Raw 12345000 is written as 1234.5, so a raw unit is a
    // ten-thousandth, which matches 2.5 reading back as raw 25000 below. Dates are written as
    // year-month-day and booleans as 1.
    cfg.WriteLocal(QStringLiteral("Cuota"), kv::Money::fromRaw(12345000));
    cfg.WriteLocal(QStringLiteral("Desde"), QDate(2010, 3, 5));
    cfg.WriteLocal(QStringLiteral("Ver"), true);
    cfg.WriteLocal(QStringLiteral("Short"), QVariant::fromValue<short>(7));
    EXPECT_EQ(rawUserValue("Cuota-cur"), QStringLiteral("1234.5"));
    EXPECT_EQ(rawUserValue("Desde-dat"), QStringLiteral("2010-03-05"));
    EXPECT_EQ(rawUserValue("Ver-bol"), QStringLiteral("1"));
    // A short is written even though other small and unsigned integer types are refused in the
    // next test.
    EXPECT_EQ(cfg.ReadLocal("Short", QVariant()), QVariant(7)); // comes back as a 32-bit int
}

TEST_F(ConfigTest, UnsupportedTypesAreNotWritten)
{
    // Unsigned, 8-bit, floating-point, 64-bit and null values are refused: nothing reaches the
    // settings, and reading gives back the default.
    const QVariant values[] = {QVariant::fromValue<quint8>(8),
                               QVariant::fromValue<qint8>(8),
                               QVariant(8u),
                               QVariant(2.5),
                               QVariant(),
                               QVariant::fromValue<qint64>(5)};
    for (const QVariant &v : values) {
        cfg.WriteLocal(QStringLiteral("Opcion"), v);
        EXPECT_TRUE(QSettings(cfg.Company, cfg.Product).allKeys().isEmpty()) << v.typeName();
        EXPECT_EQ(cfg.ReadLocal(QStringLiteral("Opcion"), 3), QVariant(3));
    }
}

TEST_F(ConfigTest, ReadOrderPrefersIntThenStrThenCurThenDatThenBol)
{
    // Each setValue adds a suffix that ranks higher for the same name, so the result changes every
    // time; stored under -cur, the text 2.5 reads back as raw 25000.
    QSettings s(cfg.Company, cfg.Product);
    s.setValue("A-bol", "1");
    s.setValue("A-dat", "2010-01-02");
    EXPECT_EQ(cfg.ReadLocal("A", {}), QVariant(QDate(2010, 1, 2)));
    s.setValue("A-cur", "2.5");
    EXPECT_EQ(cfg.ReadLocal("A", {}), QVariant::fromValue(kv::Money::fromRaw(25000)));
    s.setValue("A-str", "texto");
    EXPECT_EQ(cfg.ReadLocal("A", {}), QVariant(QStringLiteral("texto")));
    s.setValue("A-int", "9");
    EXPECT_EQ(cfg.ReadLocal("A", {}), QVariant(9));
}

TEST_F(ConfigTest, DefaultThenLocalDefaultEventForMissingValues)
{
    int asked = 0;
    // The local event is called only when the default passed in is null: with 5 it is not asked,
    // and with an empty QVariant it supplies the name followed by an exclamation mark.
    cfg.OnDefaultLocal = [&](TConfig &, const QString &name, QVariant &value) {
        ++asked;
        value = name + QStringLiteral("!");
    };
    EXPECT_EQ(cfg.ReadLocal("X", 5), QVariant(5));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(cfg.ReadLocal("X", QVariant()), QVariant(QStringLiteral("X!")));
    EXPECT_EQ(asked, 1);

    QVariant g;
    // For global values the event runs before the default and overrides it, yet a value written
    // with WriteGlobal is still read back over both.
    cfg.OnDefault = [](TConfig &, const QString &, QVariant &value) { value = 1; };
    cfg.ReadGlobalDef("G", 2, g);
    EXPECT_EQ(g, QVariant(1)); // the event comes before the default for global values
    cfg.WriteGlobal("G", 3);
    cfg.ReadGlobalDef("G", 2, g);
    EXPECT_EQ(g, QVariant(3));
}

TEST_F(ConfigTest, IniModeCreatesMainDataIniInUserFolders)
{
    // In ini mode values go into a main group of MainData.ini, inside the company and product
    // folder under the fixture's home, and keep their type suffix.
    cfg.StoreInIni = true;
    cfg.WriteLocal("LastDB", QStringLiteral("/datos/club.kvr"));
    const QString ini = cfg.LocalIniPath();
    EXPECT_TRUE(ini.endsWith(QStringLiteral("/VRQ/Pruebas/MainData.ini"))) << ini.toStdString();
    EXPECT_TRUE(ini.startsWith(tmp.path())) << ini.toStdString();
    ASSERT_TRUE(QFile::exists(ini));
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("main/LastDB-str").toString(),
              QStringLiteral("/datos/club.kvr"));
    // The file in use stays the same when the product changes.
    cfg.Product = QStringLiteral("Otro");
    // The read therefore comes from the file written above, not from a folder named after the new
    // product.
    EXPECT_EQ(cfg.ReadLocalStr("LastDB"), QStringLiteral("/datos/club.kvr"));

    // With no company or product set, a bare LocalIniFile name resolves next to the executable.
    TConfig bare;
    bare.LocalIniFile = QStringLiteral("local.ini");
    EXPECT_EQ(bare.LocalIniPath(), QCoreApplication::applicationDirPath() + "/local.ini");
}

class FormPosTest : public ConfigTest
{
protected:
    // Named frmMain, so its stored keys are Forms/frmMain followed by Left, Top, Width and Height.
    QWidget form;
    QRect area;
    void SetUp() override
    {
        ConfigTest::SetUp();
        form.setObjectName(QStringLiteral("frmMain"));
        form.resize(300, 200);
        // The free area of the primary screen, against which every expected placement is measured.
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // Writes raw values under Forms/frmMain plus each key suffix, bypassing SaveFormPos so that
    // unusable entries can be stored.
    void store(std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        QSettings s(cfg.Company, cfg.Product);
        for (const auto &[k, v] : values)
            s.setValue(QStringLiteral("Forms/frmMain") + k, v);
    }
};

TEST_F(FormPosTest, SavedBoundsAndMaximizedStateComeBack)
{
    form.setGeometry(20, 30, 340, 220);
    // The position is stored as plain numbers without a type suffix, such as 20 for the left edge.
    cfg.SaveFormPos(&form);
    EXPECT_EQ(rawUserValue("Forms/frmMainLeft"), QStringLiteral("20"));
    form.setWindowState(Qt::WindowMaximized);
    cfg.SaveFormPos(&form); // maximized, over the normal bounds it had

    QWidget again;
    again.setObjectName(QStringLiteral("frmMain"));
    // A fresh widget with the same object name gets back both the normal bounds saved first and
    // the maximized state.
    cfg.RestoreFormPos(&again);
    EXPECT_EQ(again.geometry(), QRect(20, 30, 340, 220));
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

// A placement saved on a screen larger than this one comes back inside this one's free area,
// as large as it allows; one that fits stays as it was.
TEST_F(FormPosTest, APlacementFromALargerScreenIsFittedToThisOne)
{
    // In the wider case the width is cut to the area's width and the left edge moves to the area's
    // left, while top and height, which fit, stay as saved.
    const struct {
        const char *what;
        QRect saved, restored;
    } cases[] = {
        {"larger both ways", QRect(area.left() + 40, area.top() + 30, 1600 * 4, 1000 * 4), area},
        {"wider, partly off the right",
         QRect(area.right() - 100, area.top() + 10, area.width() + 200, area.height() / 2),
         QRect(area.left(), area.top() + 10, area.width(), area.height() / 2)},
        {"fits", QRect(area.left() + 5, area.top() + 6, 300, 200),
         QRect(area.left() + 5, area.top() + 6, 300, 200)},
    };
    for (const auto &c : cases) {
        QSettings(cfg.Company, cfg.Product).clear();
        store({{"Left", c.saved.left()},
               {"Top", c.saved.top()},
               {"Width", c.saved.width()},
               {"Height", c.saved.height()}});
        // The form is reset before each restore so that a result cannot be carried over from the
        // previous case.
        form.setGeometry(0, 0, 300, 200);
        cfg.RestoreFormPos(&form);
        EXPECT_EQ(form.geometry(), c.restored) << c.what;
    }
}

TEST_F(FormPosTest, BadStoredPositionsFallBackToDefaultPlacement)
{
    struct Case {
        const char *what;
        std::initializer_list<std::pair<const char *, QVariant>> values;
    };
    // Each entry is unusable: off every screen, Left stored alone, a Left that is not a number, or
    // a zero Width.
    const Case cases[] = {
        {"off every screen", {{"Left", -5000}, {"Top", -5000}, {"Width", 300}, {"Height", 200}}},
        {"Left alone", {{"Left", 10}}},
        {"not numbers", {{"Left", "x"}, {"Top", 1}, {"Width", 300}, {"Height", 200}}},
        {"empty size", {{"Left", 10}, {"Top", 10}, {"Width", 0}, {"Height", 200}}},
    };
    // The default placement maximizes into the free area when MaximizeForm is set; otherwise it
    // centres the form, allowing two pixels for rounding.
    for (const bool maximize : {false, true}) {
        for (const auto &c : cases) {
            QSettings(cfg.Company, cfg.Product).clear();
            store(c.values);
            cfg.MaximizeForm = maximize;
            form.setGeometry(0, 0, 300, 200);
            cfg.RestoreFormPos(&form);
            if (maximize)
                EXPECT_EQ(form.geometry(), area) << c.what;
            else
                EXPECT_LE((form.geometry().center() - area.center()).manhattanLength(), 2)
                    << c.what;
        }
    }
}

TEST_F(FormPosTest, NoFormsKeyGivesDefaultPlacementOtherwiseDesignedPlacementStays)
{
    // With no Forms key at all, the default placement applies, here maximizing into the free area.
    cfg.MaximizeForm = true;
    form.setGeometry(5, 6, 300, 200);
    cfg.RestoreFormPos(&form);
    EXPECT_EQ(form.geometry(), area);

    // Once any Forms entry exists, even one for another form, a form with nothing stored keeps the
    // geometry it already had.
    QSettings(cfg.Company, cfg.Product).setValue("Forms/otroTop", 1);
    form.setGeometry(5, 6, 300, 200);
    cfg.RestoreFormPos(&form);
    EXPECT_EQ(form.geometry(), QRect(5, 6, 300, 200));
}

class OptionsTest : public ConfigTest
{
protected:
    // ItmRec and TableActionsPos are byte options and DimMainForm is a boolean; each test changes
    // values and reloads them.
    TOptions opts;
    void SetUp() override
    {
        ConfigTest::SetUp();
        opts.Define("ItmRec", ByteOption(8));
        opts.Define("TableActionsPos", ByteOption(0));
        opts.Define("DimMainForm", false);
    }
};

TEST_F(OptionsTest, FirstDefinitionWinsAndNamesIgnoreCase)
{
    // A second definition under another case is ignored, so the default stays 8 rather than 5.
    opts.Define("ITMREC", ByteOption(5));
    EXPECT_EQ(opts.Value("itmrec").toInt(), 8);
    opts.SetValue("itmREC", 12);
    EXPECT_EQ(opts.Value("ItmRec"), QVariant(12));
    opts.SetValue("NoExiste", 1); // ignored
    // ResetDefaults brings ItmRec back to its first default, 8, after it had been set to 12.
    opts.ResetDefaults();
    EXPECT_EQ(opts.Value("ItmRec").toInt(), 8);
    // Unlike setting an undefined option, reading one throws EOptionError, whose message names the
    // option.
    try {
        opts.Value("NoExiste");
        FAIL() << "an undefined option must raise";
    } catch (const EOptionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Parámetro no definido: NoExiste"));
    }
}

TEST_F(OptionsTest, UntouchedByteDefaultsStayUnwrittenAndChangedValuesPersist)
{
    // On the first save only DimMainForm is written, because byte options still at their default
    // are left out.
    opts.Save(cfg);
    const QStringList keys = QSettings(cfg.Company, cfg.Product).allKeys();
    EXPECT_EQ(keys, QStringList{QStringLiteral("DimMainForm-bol")});

    // A short set on a byte option is saved and comes back as the int 15.
    opts.SetValue("ItmRec", QVariant::fromValue<short>(15));
    opts.SetValue("DimMainForm", true);
    opts.Save(cfg);

    TOptions next;
    next.Define("ItmRec", ByteOption(8));
    next.Define("DimMainForm", false);
    next.Define("TableActionsPos", ByteOption(1)); // a new default applies: it was never written
    next.Load(cfg);
    EXPECT_EQ(next.Value("ItmRec"), QVariant(15));
    EXPECT_EQ(next.Value("DimMainForm"), QVariant(true));
    EXPECT_EQ(next.Value("TableActionsPos"), ByteOption(1));
}

TEST_F(OptionsTest, StoredValuesThatAreNoNumberOrOutOfRangeGiveTheDefault)
{
    // ItmRec is read through IntValue with 0 and kMaxRecentItems as bounds: a stored value outside
    // them, or text that is not a number, gives the default 8, while a number stored as text is
    // accepted.
    struct Case {
        const char *name;
        QVariant stored;
        int itmRec;
    } cases[] = {
        {"in range", 12, 12},  {"none", 0, 0},       {"the most", 100, 100},
        {"negative", -5, 8},   {"too many", 500, 8}, {"a number as text", "20", 20},
        {"text", "muchos", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings store(cfg.Company, cfg.Product);
        // Both keys are removed first because an int and a text value live under different
        // suffixes, and a leftover -int value would take precedence on reading.
        store.remove(QStringLiteral("ItmRec-int"));
        store.remove(QStringLiteral("ItmRec-str"));
        cfg.WriteLocal("ItmRec", c.stored);
        opts.Load(cfg);
        EXPECT_EQ(opts.IntValue("ItmRec", 0, kMaxRecentItems), c.itmRec);
    }
    // TableActionsPos allows only 0 or 1; any other stored number reads as 0.
    for (int stored : {2, -1, 7}) {
        cfg.WriteLocal("TableActionsPos", stored); // no such place: the toolbar
        opts.Load(cfg);
        EXPECT_EQ(opts.IntValue("TableActionsPos", 0, 1), 0) << stored;
    }
    cfg.WriteLocal("TableActionsPos", 1);
    opts.Load(cfg);
    EXPECT_EQ(opts.IntValue("TableActionsPos", 0, 1), 1);
}

} // namespace
