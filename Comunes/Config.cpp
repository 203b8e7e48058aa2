/*
 * Stores typed settings as suffixed text keys, either in the user's QSettings for Company and
 * Product or, with StoreInIni, in a local INI file. It also keeps a machine-wide INI file and
 * window placements. encode() picks a suffix and text for each value type, and writeTo() stores
 * and syncs them. decode() tries the suffixes in a fixed order, so a name stored under two
 * suffixes reads as the first one found. The INI QSettings objects are created on first use and
 * kept for the object's life, while the user settings are opened anew on each call. Window
 * placement is restored by Loaded() and saved in the destructor.
 */
#include "Comunes/Config.h"

#include "Comunes/Utilidades.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace
{

const QString kSection = QStringLiteral("main/");
const QString kFormsGroup = QStringLiteral("Forms/");

// The suffix and stored text of a value, or an empty suffix when the type is not stored.
std::pair<QString, QString> encode(const QVariant &v)
{
    const QMetaType t = v.metaType();
    // An empty suffix is what writeTo takes as "store nothing".
    if (!v.isValid() || v.isNull())
        return {};
    switch (t.id()) {
    case QMetaType::Int:
    // Short is stored under "-int" and read back as int, so its type changes on the round trip.
    case QMetaType::Short:
        return {QStringLiteral("-int"), QString::number(v.toInt())};
    case QMetaType::Bool:
        return {QStringLiteral("-bol"), v.toBool() ? QStringLiteral("1") : QStringLiteral("0")};
    case QMetaType::QString:
        return {QStringLiteral("-str"), v.toString()};
    case QMetaType::QDate:
        return {QStringLiteral("-dat"), v.toDate().toString(Qt::ISODate)};
    case QMetaType::QDateTime:
        // Stored to the second with no time zone: 17:42:00.500 is written as "...T17:42:00".
        return {QStringLiteral("-dat"),
                v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))};
    default:
        break;
    }
    // kv::Money has no built-in type id, so it is matched by meta type after the switch.
    if (t == QMetaType::fromType<kv::Money>())
        return {QStringLiteral("-cur"), v.value<kv::Money>().toPlainText()};
    return {};
}

// Reads name with the first suffix found, in the fixed order -int, -str, -cur, -dat, -bol.
QVariant decode(const QSettings &s, const QString &prefix, const QString &name)
{
    const QString base = prefix + name;
    if (s.contains(base + QLatin1String("-int"))) {
        bool ok = false;
        // Read as text and trimmed, so " 12 " still parses. Text that is not a number gives an
        // invalid QVariant, which the readers replace with their defaults.
        const int n = s.value(base + QLatin1String("-int")).toString().trimmed().toInt(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    if (s.contains(base + QLatin1String("-str")))
        return QVariant(s.value(base + QLatin1String("-str")).toString());
    if (s.contains(base + QLatin1String("-cur"))) {
        const auto m = kv::Money::parse(s.value(base + QLatin1String("-cur")).toString());
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    if (s.contains(base + QLatin1String("-dat"))) {
        const QString text = s.value(base + QLatin1String("-dat")).toString().trimmed();
        // Ten characters or fewer are a date only ("2026-12-12"); longer text is parsed as an ISO
        // date-time.
        if (text.size() <= 10) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    if (s.contains(base + QLatin1String("-bol"))) {
        const QString text = s.value(base + QLatin1String("-bol")).toString().trimmed().toLower();
        // Only "1" or "true", in any case, are true; any other text is false. So a "-bol" entry
        // always gives a valid bool.
        return QVariant(text == QLatin1String("1") || text == QLatin1String("true"));
    }
    return {};
}

void writeTo(QSettings &s, const QString &prefix, const QString &name, const QVariant &value)
{
    const auto [suffix, text] = encode(value);
    if (suffix.isEmpty())
        return;
    s.setValue(prefix + name + suffix, text);
    // Written to storage now rather than when the QSettings object goes away.
    s.sync();
}

// A position is usable when a good part of it lies on some visible screen.
bool onSomeScreen(const QRect &r)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(r);
        // Needs at least 40×20 pixels of overlap with one screen's available area. A window left
        // almost off every screen is placed by default instead.
        if (common.width() >= 40 && common.height() >= 20)
            return true;
    }
    return false;
}

} // namespace

TConfig::TConfig(QWidget *ownerForm) : m_ownerForm(ownerForm) {}

TConfig::~TConfig()
{
    // m_ownerForm is a QPointer, so a form already destroyed reads as null and nothing is saved.
    if (SaveFormPosition && m_ownerForm)
        SaveFormPos(m_ownerForm);
}

void TConfig::Loaded()
{
    if (SaveFormPosition && m_ownerForm)
        RestoreFormPos(m_ownerForm);
}

QString TConfig::KeyPath() const
{
    return QStringLiteral("Software\\") + Company + u'\\' + Product;
}

QString TConfig::LocalIniPath() const
{
    if (!LocalIniFile.isEmpty()) {
        // A path with a slash or backslash is used as given; a bare name is put in the program's
        // folder.
        if (LocalIniFile.contains(u'/') || LocalIniFile.contains(u'\\'))
            return LocalIniFile;
        return QCoreApplication::applicationDirPath() + u'/' + LocalIniFile;
    }
    return GetAppDataPath() + u'/' + Company + u'/' + Product + QStringLiteral("/MainData.ini");
}

QString TConfig::GlobalIniPath() const
{
    return GetCommonAppDataPath() + u'/' + Company + u'/' + Product +
           QStringLiteral("/MainData.ini");
}

QSettings &TConfig::localIni() const
{
    if (!m_localIni) {
        const QString path = LocalIniPath();
        // Only the default location's folder is created here.
        if (LocalIniFile.isEmpty())
            QDir().mkpath(QFileInfo(path).absolutePath());
        m_localIni = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *m_localIni;
}

QSettings &TConfig::globalIni() const
{
    if (!m_globalIni) {
        const QString path = GlobalIniPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_globalIni = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *m_globalIni;
}

void TConfig::ReadLocal(const QString &name, const QVariant &defaultValue, QVariant &value) const
{
    if (StoreInIni) {
        // In the INI file values sit in section "main"; in the user settings they sit at the top
        // level.
        value = decode(localIni(), kSection, name);
    } else {
        const QSettings s(Company, Product);
        value = decode(s, QString(), name);
    }
    // Stored value first, then defaultValue, and OnDefaultLocal only when both are invalid. A
    // valid default therefore means the handler never runs.
    if (!value.isValid())
        value = defaultValue;
    if (!value.isValid() && OnDefaultLocal)
        OnDefaultLocal(const_cast<TConfig &>(*this), name, value);
}

QVariant TConfig::ReadLocal(const QString &name, const QVariant &defaultValue) const
{
    QVariant v;
    ReadLocal(name, defaultValue, v);
    return v;
}

int TConfig::ReadLocalInt(const QString &name, int defaultValue) const
{
    const QVariant v = ReadLocal(name, defaultValue);
    bool ok = false;
    // QVariant converts text as well, so "12" stored under "-str" reads as 12. Values it cannot
    // convert give the default.
    const int n = v.toInt(&ok);
    return ok ? n : defaultValue;
}

bool TConfig::ReadLocalBool(const QString &name, bool defaultValue) const
{
    const QVariant v = ReadLocal(name, defaultValue);
    // Only a real bool is accepted. "-int" is tried before "-bol", so a name stored under both
    // gives the default here.
    return v.metaType().id() == QMetaType::Bool ? v.toBool() : defaultValue;
}

QString TConfig::ReadLocalStr(const QString &name, const QString &defaultValue) const
{
    const QVariant v = ReadLocal(name, defaultValue);
    // Any non-string stored value, such as an int, gives the default rather than converted text.
    return v.metaType().id() == QMetaType::QString ? v.toString() : defaultValue;
}

void TConfig::WriteLocal(const QString &name, const QVariant &value)
{
    if (StoreInIni) {
        writeTo(localIni(), kSection, name, value);
    } else {
        QSettings s(Company, Product);
        writeTo(s, QString(), name, value);
    }
}

void TConfig::WriteLocal(const QString &name, kv::Money value)
{
    WriteLocal(name, QVariant::fromValue(value));
}

void TConfig::WriteGlobal(const QString &name, const QVariant &value)
{
    writeTo(globalIni(), kSection, name, value);
}

void TConfig::ReadGlobal(const QString &name, QVariant &value) const
{
    value = decode(globalIni(), kSection, name);
    if (!value.isValid() && OnDefault)
        OnDefault(const_cast<TConfig &>(*this), name, value);
}

void TConfig::ReadGlobalDef(const QString &name, const QVariant &defaultValue,
                            QVariant &value) const
{
    ReadGlobal(name, value);
    if (!value.isValid())
        value = defaultValue;
}

void TConfig::ReadMachineString(const QString &name, const QString &defaultValue,
                                QString &value) const
{
    const QSettings s(QSettings::SystemScope, Company, Product);
    // Reads the bare name, without the type suffixes ReadLocal adds.
    value = s.contains(name) ? s.value(name).toString() : defaultValue;
}

void TConfig::SaveFormPos(QWidget *form)
{
    if (!form)
        return;
    QSettings s(Company, Product);
    const QString base = kFormsGroup + form->objectName();
    // A maximized form keeps the normal bounds it comes back to, as the user last left them.
    const bool maximized = form->isMaximized();
    // normalGeometry() gives the bounds the form returns to when it is restored from maximized.
    const QRect r = maximized ? form->normalGeometry() : form->geometry();
    // An invalid rectangle keeps the bounds saved earlier, but Maximized is still written.
    if (r.isValid()) {
        s.setValue(base + QLatin1String("Top"), r.top());
        s.setValue(base + QLatin1String("Left"), r.left());
        s.setValue(base + QLatin1String("Width"), r.width());
        s.setValue(base + QLatin1String("Height"), r.height());
    }
    s.setValue(base + QLatin1String("Maximized"), maximized);
    s.sync();
}

QRect TConfig::fittedToScreen(const QRect &r)
{
    // The screen that shows most of it now: a placement saved on a larger screen is made no
    // larger than this one's free area and moved into it, panes, bars and buttons with it.
    const QScreen *screen = nullptr;
    // best starts below 0, so the first screen is picked even when none overlaps. With no screens
    // at all the rectangle comes back unchanged.
    qint64 best = -1;
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry().intersected(r);
        const qint64 shown = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (shown > best) {
            best = shown;
            screen = s;
        }
    }
    if (!screen)
        return r;
    const QRect area = screen->availableGeometry();
    // The size is clamped first, so the moves that follow cannot push it past the other edge. For
    // an area of 1920×1040 at (0,0) and r at (1800,100), 800×600, the right edge 2599 moves to
    // 1919, giving left 1120.
    QRect fitted(r.topLeft(),
                 QSize(std::min(r.width(), area.width()), std::min(r.height(), area.height())));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

void TConfig::placeByDefault(QWidget *form) const
{
    // With neither a form screen nor a primary screen, the form is left where it is.
    const QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (MaximizeForm) {
        // Fills the available area by geometry; the window state is not set to maximized.
        form->setGeometry(area);
    } else {
        QRect r = form->geometry();
        // Centred on the screen's free area, keeping its current size.
        r.moveCenter(area.center());
        form->move(r.topLeft());
    }
}

void TConfig::RestoreFormPos(QWidget *form)
{
    if (!form)
        return;
    const QSettings s(Company, Product);
    // With no "Forms" group at all, the default placement is used. A group without entries for
    // this form leaves the form where it is, apart from Maximized.
    if (!s.childGroups().contains(kFormsGroup.chopped(1))) {
        placeByDefault(form);
        return;
    }
    const QString base = kFormsGroup + form->objectName();
    if (s.contains(base + QLatin1String("Left"))) {
        bool okL = false, okT = false, okW = false, okH = false;
        const int left = s.value(base + QLatin1String("Left")).toInt(&okL);
        const int top = s.value(base + QLatin1String("Top")).toInt(&okT);
        const int width = s.value(base + QLatin1String("Width")).toInt(&okW);
        const int height = s.value(base + QLatin1String("Height")).toInt(&okH);
        const QRect r(left, top, width, height);
        // An unreadable or non-positive size, or a spot no screen shows well, falls back to the
        // default placement and also skips the Maximized flag.
        if (!(okL && okT && okW && okH) || width <= 0 || height <= 0 || !onSomeScreen(r)) {
            placeByDefault(form);
            return;
        }
        form->setGeometry(fittedToScreen(r));
    }
    // Applied after the geometry, so leaving the maximized state returns to the restored bounds.
    if (s.contains(base + QLatin1String("Maximized")) &&
        s.value(base + QLatin1String("Maximized")).toBool())
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
