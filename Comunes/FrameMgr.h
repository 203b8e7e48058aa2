#pragma once
// The screen manager: TMyFrameMgrList (one instance, FrameMgr) holds a manager per registered
// screen, keyed by its index (the Tag of its navigation button, kept in the action's data).
// The manager creates a screen on first use, keeps it on the activation stack while the user
// moves elsewhere, gives each open screen a button in the open-screens bar and closes screens one
// by one or all at once. It never names a concrete screen: the application registers them.

#include "Comunes/MyFrame.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QProgressBar;
#include <QToolBar>
class TMyFrameMgrList;
namespace kv::data
{
class Dataset;
}

// Rights byte of a data screen.
enum : quint8 {
    RightNew = 1,
    RightEdit = 2,
    RightDelete = 4,
    RightPrint = 8,
    RightCharts = 16,
    RightAll = 31,
};

class TMyFrameMgr : public QObject
{
    Q_OBJECT
public:
    TMyFrameMgr(TMyFrameMgrList *list, QWidget *parent, QAction *navButton,
                FrameFactory frameClass);
    ~TMyFrameMgr() override;

    virtual void Show();
    void Close();
    bool CanClose() const;
    void Deactivate();
    void SetEnabled(bool value);
    int NavImageIndex() const;
    QIcon NavIcon() const;

    TMyFrameMgrList *List() const { return FList; }
    TMyFrame *Frame() const { return FFrame; }
    QWidget *Parent() const { return FParent; }
    QAction *NavButton() const { return FNavButton; }
    QAction *TaskButton() const { return FTaskButton; }
    kv::NavGroup *Group() const { return FGroup; }
    int Index() const { return FIndex; }
    QString Caption() const { return FCaption; }
    QString Hint() const { return FHint; }
    QWidget *LastFocused() const { return FLastFocused; }
    void SetLastFocused(QWidget *w) { FLastFocused = w; }
    virtual bool HasRights() const { return false; }
    virtual quint8 Rights() const { return 0; }

protected:
    TMyFrameMgrList *FList;
    QPointer<QAction> FTaskButton;
    QPointer<QAction> FNavButton;
    QWidget *FParent;
    QPointer<TMyFrame> FFrame;
    FrameFactory FFrameClass;
    kv::NavGroup *FGroup = nullptr;
    int FIndex = -1;
    QString FCaption;
    QString FHint;
    QPointer<QWidget> FLastFocused;
    friend class TMyFrameMgrList;
};

class TMyTableMgr : public TMyFrameMgr
{
    Q_OBJECT
public:
    TMyTableMgr(TMyFrameMgrList *list, QWidget *parent, kv::NavGroup *recentGroup,
                QAction *navButton, FrameFactory frameClass, quint8 rights);

    kv::data::Dataset *GetTable() const;
    kv::data::Dataset *Table() const { return FTable; }
    kv::data::Dataset *ReportQuery() const { return FReportQuery; }
    kv::NavGroup *RecentGroup() const { return FRecentGroup; }
    bool HasRights() const override { return true; }
    quint8 Rights() const override { return FRights; }
    // The click of a recent item: shows the list and opens the record whose key is the tag.
    void OpenRecord(qint64 key, const QString &caption);

private:
    kv::data::Dataset *FTable = nullptr;
    kv::NavGroup *FRecentGroup = nullptr;
    kv::data::Dataset *FReportQuery = nullptr;
    quint8 FRights = 0;
    friend class TMyFrameMgrList;
};

class TMyFrameMgrList : public QObject
{
    Q_OBJECT
public:
    // mainWindow may be null (then screens' toolbars stay inside the screen, hidden).
    TMyFrameMgrList(QWidget *panel, QToolBar *taskBar, QWidget *backImage,
                    QMainWindow *mainWindow = nullptr);
    ~TMyFrameMgrList() override;

    void SetActionsGroup(kv::NavGroup *g) { FActionsGroup = g; }
    void SetRecentGroup(kv::NavGroup *g) { FRecentGroup = g; }
    kv::NavGroup *ActionsGroup() const { return FActionsGroup; }
    kv::NavGroup *RecentGroup() const { return FRecentGroup; }
    QMainWindow *MainWindow() const { return FMainWindow; }
    QWidget *Panel() const { return FPanel; }
    QToolBar *TaskBar() const { return FTaskBar; }

    TMyFrameMgr *RegisterFrame(QAction *button, FrameFactory frameClass);
    TMyTableMgr *RegisterTableFrame(QAction *button, FrameFactory frameClass, quint8 rights);
    // A lookup table edited in the generic list screen; chartsFile is the chart-definition file
    // whose absence takes the charts right away.
    TMyTableMgr *RegisterTable(QAction *button, kv::data::Dataset *table);
    TMyTableMgr *RegisterReport(QAction *button, kv::data::Dataset *query);

    void ShowFrame(int index);
    bool CloseAll(QProgressBar *progress);
    void ShowPrevious();
    TMyFrame *ActiveFrame() const;
    // After work that changed data (the refresh-pending flag): every open screen is marked
    // stale and reads its data again when it is next shown; the active one does so now.
    void RefreshAll();
    TMyFrameMgr *Items(int index) const;
    int Count() const { return int(FItems.size()); }
    int StackCount() const { return int(FStack.size()); }
    QList<int> Stack() const;
    void ClearRecentItems();
    // "Items recientes": the record of key in mgr's table, under caption, at the top. One item
    // per record: an item already there moves to the top and takes the caption given (the
    // record may have been renamed).
    void AddRecentItem(TMyTableMgr *mgr, qint64 key, const QString &caption);
    // Takes away every recent item whose record is no longer in the file (deleted in its list,
    // by another screen or by a money operation). Runs by itself whenever the program is idle
    // after the file changed.
    void PruneRecentItems();
    // The recent item of a record, or null.
    kv::NavItem *RecentItem(const TMyTableMgr *mgr, qint64 key) const;

signals:
    void activeFrameChanged();

private:
    void RegisterMgr(QAction *button, TMyFrameMgr *mgr);
    void EnsureTaskButton(TMyFrameMgr *mgr);
    void RemoveFromStack(int index);
    void PruneWhenChanged();
    qint64 FPrunedAt = -1; // the file's change count when the recent items were last checked
    QWidget *FPanel;
    QPointer<QWidget> FBackImage;
    QPointer<QToolBar> FTaskBar;
    QMainWindow *FMainWindow;
    QActionGroup *FTaskGroup;
    std::vector<quint8> FStack;
    kv::NavGroup *FActionsGroup = nullptr;
    kv::NavGroup *FRecentGroup = nullptr;
    std::vector<TMyFrameMgr *> FItems;
    friend class TMyFrameMgr;
};

// The application's one screen manager, set by the main window while it exists.
extern TMyFrameMgrList *FrameMgr;
