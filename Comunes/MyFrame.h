#pragma once
// TMyFrame: the base of every screen. A screen lives in the main window's client panel, belongs
// to one manager (FrameMgr.h), brings its commands as actions and may open one child screen in
// its place.
//
// Contract for descendants:
// - Create actions in the constructor with AddFrameAction (category and Tag decide where they
//   show: "NavBar" in the navigation pane, Tag 10 off the toolbar, any other category on the
//   screen's toolbar, a new category starting a new group).
// - Screens are made by TMyFrame::Make<T>(mgr) (or a FrameClass<T>() factory), which runs the
//   constructor and then AfterCreate(): the place for work that calls virtual operations
//   (CreateNavItems, BuildToolbar, opening tables).
// - Override Initialize (first activation) and RefreshData (later activations), CanClose to
//   refuse closing, Activate/Deactivate calling the base.

#include <QAction>
#include <QFrame>
#include <QPointer>
#include <functional>

class QToolBar;
class QComboBox;
class QPushButton;
class QLineEdit;
class QLabel;
class TMyFrame;
class TMyFrameMgr;
namespace kv
{
class NavGroup;
class NavItem;
} // namespace kv
namespace kv::data
{
class Dataset;
}

// The name of a new screen instance: its design name and the time of creation.
QString UniqueFrameName(const QString &designName);

// A "class reference": makes a screen for a manager.
using FrameFactory = std::function<TMyFrame *(TMyFrameMgr *)>;

// Resource names of the action categories.
inline const QString kCatNavBar = QStringLiteral("NavBar");
inline const QString kCatTable = QStringLiteral("Table");
inline const QString kCatMain = QStringLiteral("Main");
// An action with this Tag gets no toolbar button.
constexpr int kTagNoToolbar = 10;

void SetActionCategory(QAction *a, const QString &category);
QString ActionCategory(const QAction *a);
void SetActionTag(QAction *a, int tag);
int ActionTag(const QAction *a);

class TMyFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TMyFrame(TMyFrameMgr *mgr);
    ~TMyFrame() override;

    template <class T> static T *Make(TMyFrameMgr *mgr)
    {
        auto *f = new T(mgr);
        f->AfterCreate();
        return f;
    }

    // Virtual operations, in this order.
    virtual void Initialize() {}
    virtual void CreateNavItems();
    virtual void FillToolbar();
    virtual void AfterCreate(); // the end of creation: CreateNavItems
    virtual void Activate();
    virtual void Deactivate();
    void Close(); // not overridden: asks CanClose
    virtual bool CanClose();
    virtual void RefreshData() {}
    // Work elsewhere (a process run from a dialog) changed the data the screen shows: it reads
    // them again when it is next shown, at once when it is shown now (FrameMgr's RefreshAll).
    // RefreshData may ask IsStale to tell such a change from a plain return to the screen; the
    // mark is cleared once RefreshData has run.
    void MarkStale();
    bool IsStale() const { return FStale; }

    TMyFrame *OpenChild(const FrameFactory &frameClass);
    TMyFrame *CreateChild(const FrameFactory &frameClass);
    TMyFrame *Child() const { return FChild; }
    TMyFrame *MainFrame() const { return FMainFrame ? FMainFrame : const_cast<TMyFrame *>(this); }
    bool IsMainFrame() const;
    void BuildToolbar();
    void ShowNavActions(bool visible);
    QComboBox *AddToolbarCombo(const QString &caption);
    QLineEdit *AddToolbarEdit(const QString &caption);
    QLabel *AddToolbarStatic(const QString &caption);
    // A choice among the rows of listSource: shows listField, keyed by keyField (item data).
    QComboBox *AddToolbarLookupCombo(const QString &caption, kv::data::Dataset *listSource,
                                     const QString &keyField, const QString &listField);
    kv::NavGroup *NavGroup() const;
    QWidget *FirstFocusable() const;
    TMyFrameMgr *Mgr() const { return FMgr; }
    QToolBar *Toolbar() const { return FToolbar; }
    bool IsInitialized() const { return FInitialized; }
    QList<QAction *> ActionList() const { return actions(); }
    // The name of the screen as designed ("MyFrameTable"); objectName adds a time stamp.
    QString DesignName() const;

    QAction *actClose = nullptr;

    // The option "TableActionsPos": 0 toolbar mode, 1 button mode.
    static bool ToolbarMode();

protected:
    QAction *AddFrameAction(const QString &caption, const QString &category, int image = -1,
                            const QString &hint = QString());
    // A button of the screen for the action (the button layout): it shows the action's text
    // (when withText), icon and hint, and is enabled and shown as the action is, from its making
    // on; a click triggers the action.
    QPushButton *ActionButton(QAction *a, QWidget *parent, bool withText = true);
    void SetDesignName(const QString &name);
    void CreateToolbar();
    // Escape closes a screen opened over another (a list's report or chart): the innermost open
    // thing. A record screen answers it itself.
    void keyPressEvent(QKeyEvent *e) override;
    // Called once, just before the screen goes away (closing or destruction); descendants save
    // their settings here and call the base.
    virtual void Dispose();
    bool IsDisposed() const { return FDisposed; }

private:
    void Release();
    TMyFrameMgr *FMgr;
    TMyFrame *FChild = nullptr;
    TMyFrame *FMainFrame = nullptr; // set on children
    bool FInitialized = false;
    bool FDisposed = false;
    bool FStale = false;
    QToolBar *FToolbar = nullptr;
    QString FDesignName;
    friend class TMyFrameMgr;
    friend class TMyFrameMgrList;
};

template <class T> FrameFactory FrameClass()
{
    return [](TMyFrameMgr *mgr) -> TMyFrame * { return TMyFrame::Make<T>(mgr); };
}

// The report and chart screens, set by the units that provide them; the list screen's Print and
// Charts and the registration of report lists use them.
struct TMyFrameClasses {
    static FrameFactory Print;
    static FrameFactory Chart;
};
