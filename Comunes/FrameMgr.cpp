/*
 * Implements the screen managers and the list that owns them. Each Register call makes one
 * manager, numbers it by registration order and wires its navigation action to ShowFrame with that
 * number. ShowFrame builds the screen through the manager on first use, gives it a task-bar
 * button, deactivates the screen it covers and moves its index to the top of FStack, the
 * activation stack. Close releases a screen and ShowPrevious brings back the one beneath it.
 * CloseAll works down the stack from the top and stops at the first screen that refuses to close.
 */
#include "Comunes/FrameMgr.h"

#include "platform/widgets/NavPane.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <algorithm>

// Null until the main window sets it; the list's destructor clears it only while it still points
// to that list.
TMyFrameMgrList *FrameMgr = nullptr;

namespace
{
// FStack holds each index as quint8, so a 257th manager (index 256) would wrap to 0; RegisterMgr
// asserts below this cap.
constexpr int kMaxScreens = 256; // indexes are kept as bytes on the activation stack
}

// ---------------------------------------------------------------------------------------------
// TMyFrameMgr

TMyFrameMgr::TMyFrameMgr(TMyFrameMgrList *list, QWidget *parent, QAction *navButton,
                         FrameFactory frameClass)
    : QObject(list), FList(list), FNavButton(navButton), FParent(parent),
      FFrameClass(std::move(frameClass))
{
    // Caption and hint are copied now so that EnsureTaskButton still has text if the navigation
    // button is deleted later.
    if (navButton) {
        FCaption = navButton->text();
        FHint = navButton->toolTip();
        navButton->setCheckable(true);
    }
}

TMyFrameMgr::~TMyFrameMgr()
{
    // Both are QPointers, so data() is null when the object is already gone, and deleting null
    // does nothing.
    delete FFrame.data();
    delete FTaskButton.data();
}

void TMyFrameMgr::Show()
{
    if (!FFrame && !FFrameClass)
        return; // a report list registered before its screen class was provided
    // Only the first Show builds the screen, passing this manager to the factory and giving the
    // widget a unique object name; later calls reuse it and only activate it again.
    if (!FFrame) {
        FFrame = FFrameClass(this);
        FFrame->setObjectName(UniqueFrameName(FFrame->DesignName()));
    }
    FFrame->Activate();
    if (FNavButton)
        FNavButton->setChecked(true);
    if (FTaskButton)
        FTaskButton->setChecked(true);
}

// ShowPrevious pops whatever index is on top, so Close is meant for the top screen, as CloseAll
// uses it. FFrame is cleared before Release so that Frame() already reads null while the screen
// goes.
void TMyFrameMgr::Close()
{
    if (FFrame) {
        Deactivate();
        TMyFrame *f = FFrame;
        FFrame = nullptr;
        f->Release();
        delete FTaskButton.data();
        FList->ShowPrevious();
    }
    FLastFocused = nullptr;
}

bool TMyFrameMgr::CanClose() const
{
    // A manager whose screen is not open never blocks closing.
    return FFrame ? FFrame->CanClose() : true;
}

void TMyFrameMgr::Deactivate()
{
    if (FFrame)
        FFrame->Deactivate();
    if (FNavButton)
        FNavButton->setChecked(false);
}

void TMyFrameMgr::SetEnabled(bool value)
{
    if (FNavButton)
        FNavButton->setEnabled(value);
}

// Reads the dynamic property "ImageIndex" of the button; gives -1 when there is no button or the
// property is unset.
int TMyFrameMgr::NavImageIndex() const
{
    const QVariant v = FNavButton ? FNavButton->property("ImageIndex") : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

QIcon TMyFrameMgr::NavIcon() const
{
    return FNavButton ? FNavButton->icon() : QIcon();
}

// ---------------------------------------------------------------------------------------------
// TMyTableMgr

TMyTableMgr::TMyTableMgr(TMyFrameMgrList *list, QWidget *parent, kv::NavGroup *recentGroup,
                         QAction *navButton, FrameFactory frameClass, quint8 rights)
    : TMyFrameMgr(list, parent, navButton, std::move(frameClass)), FRecentGroup(recentGroup),
      FRights(rights)
{
}

// ---------------------------------------------------------------------------------------------
// TMyFrameMgrList

TMyFrameMgrList::TMyFrameMgrList(QWidget *panel, QToolBar *taskBar, QWidget *backImage,
                                 QMainWindow *mainWindow)
    : QObject(panel), FPanel(panel), FBackImage(backImage), FTaskBar(taskBar),
      FMainWindow(mainWindow), FTaskGroup(new QActionGroup(this))
{
    // Checking one task button unchecks the rest, so only the active screen's button shows as
    // checked.
    FTaskGroup->setExclusive(true);
    // Recent items follow the file: checked when the program goes idle after a change.
    if (auto *events = QAbstractEventDispatcher::instance())
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this,
                &TMyFrameMgrList::PruneWhenChanged);
}

TMyFrameMgrList::~TMyFrameMgrList()
{
    // Screens go first, most recent first, so that no screen outlives its manager.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        delete *it;
    FItems.clear();
    if (FrameMgr == this)
        FrameMgr = nullptr;
}

void TMyFrameMgrList::RegisterMgr(QAction *button, TMyFrameMgr *mgr)
{
    // FGroup takes the actions group set at this moment, so SetActionsGroup must come before the
    // registrations. The index is the position in FItems: the third manager registered gets 2. Its
    // button stays disabled until SetEnabled.
    Q_ASSERT(FItems.size() < size_t(kMaxScreens));
    mgr->FGroup = FActionsGroup;
    const int index = int(FItems.size());
    if (button) {
        button->setData(index);
        button->setEnabled(false);
        connect(button, &QAction::triggered, this, [this, index] { ShowFrame(index); });
    }
    FItems.push_back(mgr);
    mgr->FIndex = index;
}

TMyFrameMgr *TMyFrameMgrList::RegisterFrame(QAction *button, FrameFactory frameClass)
{
    auto *mgr = new TMyFrameMgr(this, FPanel, button, std::move(frameClass));
    RegisterMgr(button, mgr);
    return mgr;
}

TMyTableMgr *TMyFrameMgrList::RegisterTableFrame(QAction *button, FrameFactory frameClass,
                                                 quint8 rights)
{
    auto *mgr = new TMyTableMgr(this, FPanel, FRecentGroup, button, std::move(frameClass), rights);
    RegisterMgr(button, mgr);
    return mgr;
}

TMyTableMgr *TMyFrameMgrList::RegisterReport(QAction *button, kv::data::Dataset *query)
{
    auto *mgr = new TMyTableMgr(this, FPanel, FRecentGroup, button, TMyFrameClasses::Print, 0);
    mgr->FReportQuery = query;
    RegisterMgr(button, mgr);
    return mgr;
}

TMyFrameMgr *TMyFrameMgrList::Items(int index) const
{
    // Gives null for any index out of range; callers that read FStack rely on every stacked index
    // being valid.
    return index >= 0 && index < Count() ? FItems[size_t(index)] : nullptr;
}

QList<int> TMyFrameMgrList::Stack() const
{
    // Bottom first; the last entry is the active screen.
    QList<int> s;
    for (quint8 i : FStack)
        s.append(i);
    return s;
}

TMyFrame *TMyFrameMgrList::ActiveFrame() const
{
    return FStack.empty() ? nullptr : Items(FStack.back())->Frame();
}

void TMyFrameMgrList::RefreshAll()
{
    // Every stacked screen is marked stale first; the active one then reads its data at once and
    // drops its flag, so it does not read again on its next activation.
    for (const quint8 index : FStack)
        if (TMyFrame *f = Items(index)->Frame())
            f->MarkStale();
    if (TMyFrame *f = ActiveFrame()) {
        f->RefreshData();
        // The one shown has read its data; a child shown in its place reads when it is next
        // activated, as every other screen does.
        f->FStale = false;
    }
}

void TMyFrameMgrList::EnsureTaskButton(TMyFrameMgr *mgr)
{
    // Runs on every ShowFrame but builds the button only once per open screen; Close deletes it,
    // so a reopened screen gets a new one.
    if (!FTaskBar || mgr->FTaskButton)
        return;
    QAction *nav = mgr->FNavButton;
    auto *a = new QAction(nav ? nav->text() : mgr->FCaption, FTaskBar);
    a->setToolTip(nav ? nav->toolTip() : mgr->FHint);
    a->setData(mgr->FIndex);
    a->setCheckable(true);
    if (nav && !nav->icon().isNull())
        a->setIcon(nav->icon());
    FTaskGroup->addAction(a);
    const int index = mgr->FIndex;
    connect(a, &QAction::triggered, this, [this, index] { ShowFrame(index); });
    FTaskBar->addAction(a);
    mgr->FTaskButton = a;
}

void TMyFrameMgrList::RemoveFromStack(int index)
{
    // Removes every occurrence of the index, so an index never appears on the stack twice.
    FStack.erase(std::remove(FStack.begin(), FStack.end(), quint8(index)), FStack.end());
}

void TMyFrameMgrList::ShowFrame(int index)
{
    TMyFrameMgr *mgr = Items(index);
    if (!mgr)
        return;
    // The window paints again however the showing ends (no screen class, a screen that fails).
    QPointer<QMainWindow> window = FMainWindow;
    if (window)
        window->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([window] {
        if (window)
            window->setUpdatesEnabled(true);
    });
    TMyFrameMgr *previous = nullptr;
    // There is no previous screen when the requested one is already on top. Otherwise the widget
    // with focus inside the covered screen is remembered for its return.
    if (!FStack.empty() && FStack.back() != quint8(index)) {
        previous = Items(FStack.back());
        QWidget *focus = QApplication::focusWidget();
        if (focus && previous->FFrame && previous->FFrame->isAncestorOf(focus))
            previous->FLastFocused = focus;
    }
    // A manager without a screen class leaves the stack untouched.
    if (!mgr->FFrame && !mgr->FFrameClass)
        return;
    EnsureTaskButton(mgr);
    // The new screen is activated before the covered one is deactivated; then its index moves to
    // the top: stack [1, 4, 2] with ShowFrame(4) becomes [1, 2, 4].
    mgr->Show();
    if (previous)
        previous->Deactivate();
    RemoveFromStack(index);
    FStack.push_back(quint8(index));
    // The background image is hidden by the first screen shown and comes back in ShowPrevious when
    // the stack empties.
    if (FBackImage && !FBackImage->isHidden()) {
        FBackImage->hide();
        FPanel->update();
    }
    emit activeFrameChanged();
}

void TMyFrameMgrList::ShowPrevious()
{
    if (!FStack.empty())
        FStack.pop_back();
    // Show activates the screen now on top (building it if needed); the popped screen was already
    // deactivated by Close.
    if (!FStack.empty())
        Items(FStack.back())->Show();
    else if (FBackImage)
        FBackImage->show();
    emit activeFrameChanged();
}

bool TMyFrameMgrList::CloseAll(QProgressBar *progress)
{
    if (progress) {
        progress->setValue(0);
        // The maximum is the stack size at the start, at least 1, since a QProgressBar whose
        // maximum is 0 shows a busy indicator instead of progress.
        progress->setMaximum(std::max(1, StackCount()));
    }
    int done = 0;
    while (!FStack.empty()) {
        // Closing the top screen pops it through ShowPrevious, which activates the one below
        // before it is checked and closed in its turn. A refusal leaves that screen and all
        // screens under it open.
        TMyFrameMgr *mgr = Items(FStack.back());
        if (!mgr->CanClose()) {
            if (progress)
                progress->setValue(0);
            return false;
        }
        mgr->Close();
        if (progress)
            progress->setValue(++done);
    }
    if (progress)
        progress->setValue(0);
    return true;
}

void TMyFrameMgrList::ClearRecentItems()
{
    if (FRecentGroup)
        FRecentGroup->clear();
}
