#pragma once
// TfrmMyMain: the framework's main window. It holds the menus, the toolbar "Principal", the
// open-screens bar "Ventanas abiertas", the navigation pane (group "Navegación" filled by the
// active screen), the client panel pnlMain where screens, the background picture and the error
// banner live, and the four-panel status bar with its progress bar. It creates FrameMgr.
//
// Contract for the application's main window:
// - RegisterFrames (pure): register every screen with FrameMgr (the action's data becomes the
//   screen's index).
// - DefineOptions: call the base first, then define the program's own options.
// - EnableFrames: call the base (it enables the screens' buttons), then the data commands.
// - WMAfterShow: runs once the window is on screen; call the base.
// DefineOptions, option loading and RegisterFrames run when the window is first shown.
//
// Toolbar customisation: every command of the menus belongs to one of BarCategories
// (SetBarCategory; none means "Default"). "&Personalizar..." under "&Barras de herramientas"
// shows the bars and the commands by category; the user adds commands to "Principal" or takes
// them off, and the buttons are kept with the bar layout.

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class TMyFrameMgrList;
namespace kv
{
class NavPane;
class NavGroup;
} // namespace kv
namespace kv::data
{
class Dataset;
}

class TfrmMyMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMyMain(QWidget *parent = nullptr);
    ~TfrmMyMain() override;

    virtual void RegisterFrames() = 0;
    virtual void DefineOptions();
    virtual void EnableFrames(bool value);

    void SetStatusText(const QString &text);
    QString StatusText() const;
    TMyFrameMgrList *Frames() const { return m_frameMgr; }
    int NavPaneWidth() const;
    void SetNavPaneWidth(int width);
    // The pane's width before the user sets one: its longest caption shows whole.
    int DefaultNavPaneWidth() const;
    QString ErrorText() const;
    bool IsDimmed() const { return m_dim != nullptr; }

    // The caption of an open screen that holds a row being edited; empty when none does.
    QString ScreenWithUnsavedEdits() const;
    // The datasets the open screens work on that are open now, to be read again with
    // ReopenScreenData after the file was closed and opened under them.
    QList<QPointer<kv::data::Dataset>> OpenScreenData() const;
    void ReopenScreenData(const QList<QPointer<kv::data::Dataset>> &screenData);

    // The categories of the customisation form, in their order; a program sets its own.
    QStringList BarCategories{QStringLiteral("Default"), QStringLiteral("Tablas"),
                              QStringLiteral("Ver"), QStringLiteral("Opciones")};
    static void SetBarCategory(QAction *a, const QString &category);
    static QString BarCategory(const QAction *a); // "Default" when none was set
    // Gives every command of the menu and its submenus that has no category yet the category.
    static void SetMenuCategory(const QMenu *menu, const QString &category);
    // Every command of the menus, in menu order (submenus included; the toolbar toggles and
    // separators are not commands).
    QList<QAction *> BarCommands() const;
    // A command's key: its menu path and caption ("&Datos/&Auxiliares/&Tratamientos").
    QString CommandKey(const QAction *a) const;
    // The buttons of "Principal" as command keys, "|" for a group start.
    QStringList ToolbarButtons() const;
    // Fills "Principal" with the commands of the keys (unknown keys are skipped).
    void SetToolbarButtons(const QStringList &keys);
    // Back to the buttons the program designed.
    void ResetToolbarButtons();
    // The buttons kept at the last close, unless the program's version changed since.
    void LoadToolbarButtons();
    void SaveToolbarButtons();
    // Opens the customisation form.
    void CustomizeBars();
    // The bar an item of "&Barras de herramientas" shows or hides (none for other items).
    static QToolBar *BarOfToggle(const QAction *toggle);

    // Components, named as the application's main window expects them.
    QMenu *mnuArchivo = nullptr;
    QMenu *mnuVer = nullptr;
    QMenu *mnuHerramientas = nullptr;
    QMenu *mnuAyuda = nullptr;
    QMenu *mnuToolbars = nullptr;
    QAction *actSalir = nullptr;
    QAction *actWelcome = nullptr;
    QAction *actNavBar = nullptr;
    QAction *actOptions = nullptr;
    QAction *actAbout = nullptr;
    QAction *actCustomize = nullptr; // "&Personalizar..."
    QToolBar *tbMain = nullptr;      // "Principal"
    QToolBar *TaskBar = nullptr;     // "Ventanas abiertas"
    kv::NavPane *dxNavBar = nullptr;
    kv::NavGroup *nbgFrameActions = nullptr;
    QWidget *pnlMain = nullptr;
    QLabel *imgBack = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *pnlStatus = nullptr;
    QLabel *pnlInfo = nullptr;
    QLabel *pnlKeys = nullptr;

    void setVisible(bool visible) override;

protected:
    virtual void WMAfterShow();
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    QMenu *createPopupMenu() override;

private:
    void LoadToolbarLayout();
    void SaveToolbarLayout();
    void BuildToolbarsMenu();
    void ModalBegin();
    void ModalEnd();
    void ApplyPendingRefresh();
    void UpdateKeyPanel();
    TMyFrameMgrList *m_frameMgr = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_screenHost = nullptr;
    QWidget *m_dim = nullptr;
    QPixmap *m_back = nullptr;
    void RememberDesignedToolbar();
    bool m_shown = false;
    bool m_placed = false; // the stored placement was put back (first show)
    bool m_overwrite = false;
    bool m_layoutCurrent = false; // the stored layout belongs to this version
    QStringList m_designedButtons;
    // When the status bar's progress was last drawn: work that steps it at every item draws it
    // a few times a second, not at every step.
    QElapsedTimer m_progressDrawn;
};
