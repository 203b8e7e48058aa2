#pragma once
// TConfig: small typed settings kept outside the association file.
//
// Local (per-user) values go to the user's settings (QSettings under company and product) or, with
// StoreInIni, to the INI file "MainData.ini", section "main". A value's type picks the suffix added
// to its name: "-int" (16/32-bit integer), "-cur" (kv::Money), "-dat" (QDate/QDateTime), "-bol"
// (bool), "-str" (QString). Values of any other type (8-bit or unsigned integers, doubles, null)
// are not written. Stored values are locale-independent text: "12", "1234.5", "2026-12-12",
// "2026-12-12T17:42:00", "1"/"0".
//
// Window positions always go to the user's settings, group "Forms", as <form name>Top, Left, Width,
// Height and Maximized (a maximized form keeps its normal bounds beside the flag).

#include "platform/core/Money.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QSettings;
class QWidget;

class TConfig
{
public:
    // Asked for a value that is not stored; may set value.
    using TDefaultEvent =
        std::function<void(TConfig &sender, const QString &name, QVariant &value)>;

    // With an owner form and SaveFormPosition, Loaded() restores its position and the destructor
    // saves it.
    explicit TConfig(QWidget *ownerForm = nullptr);
    ~TConfig();
    TConfig(const TConfig &) = delete;
    TConfig &operator=(const TConfig &) = delete;

    QString Company = QStringLiteral("Kestrova");
    QString Product = QStringLiteral("Pruebas");
    bool SaveFormPosition = true;
    bool MaximizeForm = false;
    bool StoreInIni = false;
    // Explicit local INI file; a bare file name is taken in the program's folder.
    QString LocalIniFile;
    TDefaultEvent OnDefault;
    TDefaultEvent OnDefaultLocal;

    // Call once the properties are set: restores the owner form's position.
    void Loaded();

    // Reads a local value: the stored one, else defaultValue, else what OnDefaultLocal gives.
    // The result keeps the stored type (an integer comes back as int, a money value as kv::Money).
    QVariant ReadLocal(const QString &name, const QVariant &defaultValue) const;
    void ReadLocal(const QString &name, const QVariant &defaultValue, QVariant &value) const;
    int ReadLocalInt(const QString &name, int defaultValue) const;
    bool ReadLocalBool(const QString &name, bool defaultValue) const;
    QString ReadLocalStr(const QString &name, const QString &defaultValue = QString()) const;
    void WriteLocal(const QString &name, const QVariant &value);
    void WriteLocal(const QString &name, kv::Money value);

    // Machine-wide values: the shared INI file "MainData.ini" in the program's data folder.
    void WriteGlobal(const QString &name, const QVariant &value);
    void ReadGlobal(const QString &name, QVariant &value) const;
    void ReadGlobalDef(const QString &name, const QVariant &defaultValue, QVariant &value) const;
    // A plain (unsuffixed) string value of the system-wide settings of company and product.
    void ReadMachineString(const QString &name, const QString &defaultValue, QString &value) const;

    void SaveFormPos(QWidget *form);
    // A placement saved on a larger screen (or a larger free area) comes back fitted to the
    // screen that shows most of it: no larger than its free area, and inside it.
    void RestoreFormPos(QWidget *form);
    static QRect fittedToScreen(const QRect &r);

    // The user-settings group of company and product ("Software\<company>\<product>").
    QString KeyPath() const;
    // Paths the INI files have (or would have) now.
    QString LocalIniPath() const;
    QString GlobalIniPath() const;

private:
    QSettings &localIni() const;
    QSettings &globalIni() const;
    void placeByDefault(QWidget *form) const;

    QPointer<QWidget> m_ownerForm;
    mutable std::unique_ptr<QSettings> m_localIni;
    mutable std::unique_ptr<QSettings> m_globalIni;
};
