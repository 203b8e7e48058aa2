#pragma once
// TfrmMain (frmMain): the association program's main window. It owns the commands that create,
// open and close an association file and open a letter, enables the data commands by the state
// of the connection, runs the daily maintenance on the first open of a file each day, shows the
// results of processes in "Resumen de actividad" and opens the help pages.
//
// The dialogs of the bank piece (remittance, accounting export) and of the due-item generation
// are opened through the hooks OnGenVenc, OnCSB19, OnImportDevoluciones and OnExportConta, which
// the program's start-up sets; this unit does not know those dialogs.

#include "Comunes/MyMainFrm.h"

#include <QDate>

class TMyFrameMgr;
#include <functional>

class QMenu;
class Tdtm;
class TMyTableMgr;

class TfrmMain : public TfrmMyMain
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Ties the window to the association data module (created after the window).
    void SetDatamodule(Tdtm *dm);

    void RegisterFrames() override;
    void DefineOptions() override;
    void EnableFrames(bool value) override;

    // Opens an association file; true when it is open.
    bool OpenDatabase(const QString &fileName);
    // Shows the letters editor with the letter (told when there is no editor).
    void OpenLetter(const QString &fileName);
    // Opens the file of the first argument: ".rvf" exactly is a letter, anything else an
    // association file. "--demo" opens the demo association.
    void OpenCommandLineFile(const QStringList &arguments);
    // The arguments of a later start of the program (a file opened from the desktop): the window
    // comes to the front and opens them as OpenCommandLineFile does, asking first what "Abrir"
    // asks. The welcome form closes (the file answers it); while another modal dialog is open,
    // the dialog comes to the front and the file waits until it has closed.
    void OpenFromOtherStart(const QStringList &arguments);
    // Creates an association file from the template at fileName and opens it; then the options
    // dialog. False when nothing was created (the reason was told).
    bool NewDatabase(const QString &fileName);
    // Closes the open file; false when a screen refused to close.
    bool CloseDatabase();
    // Copies the demo association and its letter into the data folder when they are not there
    // yet and opens them: the letter in the letters editor, the member list in front of it. True
    // when the association is open.
    bool OpenDemo();
    QString DemoFile() const;
    QString DemoLetterFile() const;
    // Where the demo association and its letter ship (the program's shipped data unless set).
    QString ShippedDataFolder;
    // The empty association that a new file copies (the program's shipped data unless set).
    QString TemplateFile;

    // Reports the result of a process: an information box, then the same texts in the pane
    // group "Resumen de actividad", which is expanded.
    void ShowSummary(const QString &caption, const QString &title, const QString &text);
    QString SummaryCaption() const { return m_sumCaption; }
    QString SummaryTitle() const { return m_sumTitle; }
    QString SummaryText() const { return m_sumText; }

    // The daily maintenance of the open file (runs only when due today).
    void DailyMaintenance();
    // "<file> - <program>", with " (solo lectura)" after the file when it is damaged.
    void ShowFileTitle();
    // The date the maintenance takes as today (the clock's date unless a test sets one).
    QDate Today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }
    void SetToday(const QDate &d) { m_today = d; }

    // The page of a help topic (a context number or a page name), the contents when it has none.
    QString HelpFile(const QString &topic) const;
    void ShowHelp(const QString &topic);
    // The topic F1 opens: that of the screen in front, "" with no screen open.
    QString ActiveHelpTopic() const;
    int ActiveHelpContext() const; // the same as a number, 0 for a named page or none
    // The folder of the help pages (the program's shipped data unless set).
    QString HelpFolder;
    // Opens a help page in the web browser; false when nothing could open it (OpenWithDesktop
    // unless a test replaces it).
    std::function<bool(const QString &)> OpenHelpPage;
    // The maker's web pages ("&Visitar VRQ en Internet", "&Soporte técnico"): opened in the web
    // browser through OpenWebPage (replaceable by a test), the user told when none opens them.
    void ShowWebPage(const QString &address);
    std::function<bool(const QString &)> OpenWebPage;

    // Where actNew asks for the file name (a save dialog unless a test replaces it).
    std::function<QString()> AskNewFileName;
    std::function<QString()> AskOpenFileName;
    // Dialogs of other pieces, set by the program's start-up.
    std::function<void()> OnGenVenc;
    std::function<void()> OnCSB19;
    std::function<void()> OnExportConta;
    // "Importar devoluciones...": the bank's rejections and returns of a SEPA remittance.
    std::function<void()> OnImportDevoluciones;

    QMenu *mnuEdicion = nullptr, *mnuDatos = nullptr, *mnuAuxiliares = nullptr,
          *mnuProcesos = nullptr, *mnuInformes = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actClose = nullptr;
    QAction *actGenVenc = nullptr, *actCSB19 = nullptr, *actExportConta = nullptr,
            *actImport = nullptr, *actImportDevoluciones = nullptr;
    QAction *itmPassword = nullptr, *itmHelpContext = nullptr, *itmHelpContent = nullptr;
    QAction *itmWeb = nullptr, *itmSupport = nullptr;
    QAction *itmResumen = nullptr, *itmReservas = nullptr, *itmCartas = nullptr;
    QAction *itmAsociados = nullptr;
    QAction *itmCuotas = nullptr, *itmActividades = nullptr;
    QList<QAction *> ScreenItems; // every screen item of the menus, in registration order
    QList<QAction *> ReportItems; // "Informes" pane items
    kv::NavGroup *nbgProcesos = nullptr, *nbgFavoritos = nullptr, *nbgInformes = nullptr,
                 *nbgRecientes = nullptr, *nbgResumen = nullptr;

    // actCSB19: the association's identity and bank data must be filled in.
    void actCSB19Execute();

protected:
    void WMAfterShow() override;

private:
    void BuildMenus();
    void BuildPane();
    QAction *screenItem(QMenu *menu, const QString &caption, const QString &hint);
    void actNewExecute();
    void actOpenExecute();
    void itmPasswordClick();
    Tdtm *m_dm = nullptr;
    QString m_sumCaption, m_sumTitle, m_sumText;
    QDate m_today;
    bool m_registered = false;
    TMyFrameMgr *m_lettersMgr = nullptr; // the letters editor's manager
};

extern TfrmMain *frmMain;
