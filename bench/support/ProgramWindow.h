#pragma once
// The main window with its data and reports modules, as the program's start-up makes them, for
// the benchmarks that drive the program through its windows. Not shown and no file open: each
// benchmark does both where its timing wants them.

#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/MainFrm.h"
#include "app/ReportsDtm.h"

#include <memory>

namespace kv::bench
{

struct ProgramWindow {
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<Tdtm> dm;
    std::unique_ptr<TdtmReports> reports;

    ProgramWindow()
    {
        // The window opens the file itself, as from the command line: no welcome screen waits.
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main = std::make_unique<TfrmMain>();
        dm = std::make_unique<Tdtm>();
        main->SetDatamodule(dm.get());
        reports = std::make_unique<TdtmReports>(dm->Connection());
        dtmReports = reports.get();
        main->DefineOptions();
        main->RegisterFrames();
        main->resize(1280, 800);
    }
    ~ProgramWindow()
    {
        main.reset();
        dtmReports = nullptr;
        reports.reset();
        dm.reset();
        AppObject->SetDatamodule(nullptr);
    }
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;
};

} // namespace kv::bench
