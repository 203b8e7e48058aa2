#pragma once
// An association file copied from the template into a temporary folder, and the main window with
// its data module over it, as the program's start-up builds them (without showing the window).

#include "Comunes/Config.h"
#include "Comunes/Options.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "app/DtmFrm.h"
#include "app/MainFrm.h"
#include "app/ReportsDtm.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QApplication>
#include <QFile>
#include <memory>

inline QString templatePath()
{
    return qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/empty.dat");
}

class ProgramTest : public TempDirTest
{
protected:
    RecordingPrompts prompts;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<Tdtm> dm;
    std::unique_ptr<TdtmReports> reports;
    int optionsShown = 0;

    void SetUp() override
    {
        QApplication::setApplicationDisplayName(QStringLiteral("VRQ Kovaria 2010"));
        AppObject->cfgMain().WriteLocal(QStringLiteral("LastDB"), QString());
        main = std::make_unique<TfrmMain>();
        dm = std::make_unique<Tdtm>();
        main->SetDatamodule(dm.get());
        reports = std::make_unique<TdtmReports>(dm->Connection());
        dtmReports = reports.get();
        main->TemplateFile = templatePath();
        // The options dialog is counted, not shown.
        AppObject->SetOptionsFormClass([this](QWidget *) -> QDialog * {
            ++optionsShown;
            return nullptr;
        });
        main->DefineOptions();
        AppObject->Options().ResetDefaults();
        AppObject->RefreshPending = false; // a refresh asked by an earlier test is not this one's
        main->RegisterFrames();
    }
    void TearDown() override
    {
        main.reset();
        dtmReports = nullptr;
        reports.reset();
        dm.reset();
        AppObject->SetDatamodule(nullptr);
    }

    // A fresh association file in the temporary folder.
    QString newFile(const QString &name = QStringLiteral("asoc.kvr"))
    {
        const QString file = path(name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(templatePath(), file)) << qPrintable(templatePath());
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return file;
    }
    // A writable copy of the demo association in the temporary folder.
    QString demoCopy()
    {
        const QString demo = qEnvironmentVariable("KV_BINARY_DIR") +
                             QStringLiteral("/app/Comunidad Las Palmeras.kvr");
        const QString file = path(QStringLiteral("demo.kvr"));
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(demo, file)) << qPrintable(demo);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return file;
    }
    // The main window shown at 1400×900 (once shown: showing puts back the last placement), with
    // no welcome screen.
    void showMain()
    {
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main->show();
        main->resize(1400, 900);
    }
    // The same, with a copy of the demo open.
    bool showDemo()
    {
        const QString file = demoCopy();
        showMain();
        return main->OpenDatabase(file);
    }
    kv::data::Connection &db() { return dm->Connection(); }
    QVariant sql(const QString &s, const QVariantList &a = {}) { return db().scalar(s, a); }
};

// Readable values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QDate &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}
