/*
 * Docks each screen into its manager's client panel and manages its commands and its child screen.
 * Actions made by AddFrameAction carry a category and a tag as dynamic properties, and those
 * decide whether an action goes to the navigation group or to the toolbar. Activate shows the
 * frame, its navigation actions and its toolbar, runs Initialize the first time and RefreshData
 * after that, then restores focus; Deactivate hides them again. A main screen can hold one child
 * that takes its place, so Activate, Deactivate, MarkStale and CanClose pass down to the child.
 * Release and Dispose remove the navigation items and the toolbar once, then delete the frame
 * later.
 */
#include "Comunes/MyFrame.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameChartFrm.h"
#include "Comunes/MyFramePrint.h"
#include "Comunes/Options.h"
#include "platform/core/Hints.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/StandardIcons.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

// Default factories for the report and chart screens; each goes through Make, so AfterCreate runs
// after the constructor.
FrameFactory TMyFrameClasses::Print = FrameClass<TMyFramePrint>();
FrameFactory TMyFrameClasses::Chart = FrameClass<TMyFrameChart>();

// The category and tag are stored as dynamic properties, so any QAction can carry them. An action
// never given one reads back as an empty category and as tag 0.
void SetActionCategory(QAction *a, const QString &category)
{
    a->setProperty("Category", category);
}
QString ActionCategory(const QAction *a)
{
    return a->property("Category").toString();
}
void SetActionTag(QAction *a, int tag)
{
    a->setProperty("Tag", tag);
}
int ActionTag(const QAction *a)
{
    return a->property("Tag").toInt();
}

QString UniqueFrameName(const QString &designName)
{
    // The design name with the time "ddhhnnsszzz"; two screens made within one millisecond get a
    // sequence number as well, so names stay distinct.
    static QString last;
    static int seq = 0;
    const QString stamp =
        designName + QDateTime::currentDateTime().toString(QStringLiteral("ddhhmmsszzz"));
    // Example: two calls for "X" in the same millisecond return the stamp, then the stamp with
    // "_1". A third call in that millisecond gets "_2", because last is unchanged; the next
    // different stamp resets seq.
    if (stamp == last)
        return stamp + QLatin1Char('_') + QString::number(++seq);
    last = stamp;
    seq = 0;
    return stamp;
}

// True when the option reads 0 (toolbar mode); any other value means button mode.
bool TMyFrame::ToolbarMode()
{
    return AppObject->Options().IntValue(QStringLiteral("TableActionsPos"), 0, 1) == 0;
}

// The frame starts hidden. When the manager has a client panel, the frame is reparented into it
// and put in cell (0,0) of the panel's grid. A grid with zero margins is created if the panel has
// no layout; a panel with a non-grid layout gets the frame as a child only, outside any layout.
TMyFrame::TMyFrame(TMyFrameMgr *mgr) : FMgr(mgr)
{
    hide();
    resize(451, 304);
    if (mgr && mgr->Parent()) {
        QWidget *panel = mgr->Parent();
        auto *grid = qobject_cast<QGridLayout *>(panel->layout());
        if (!grid && !panel->layout()) {
            grid = new QGridLayout(panel);
            grid->setContentsMargins(0, 0, 0, 0);
        }
        setParent(panel);
        // setParent leaves the widget hidden; it stays so until Activate shows it.
        hide();
        if (grid)
            grid->addWidget(this, 0, 0);
    }
    // The close action has an empty category, so FillToolbar groups it with the other
    // uncategorised actions.
    actClose = AddFrameAction(QStringLiteral("Cerrar"), QString(), kv::ImgClose);
    connect(actClose, &QAction::triggered, this, &TMyFrame::Close);
}

TMyFrame::~TMyFrame()
{
    // A main screen takes its child with it; both leave nothing behind in the pane or the bars.
    if (FChild) {
        delete FChild;
        FChild = nullptr;
    }
    // Release may already have run Dispose; the flag keeps it to one run.
    if (!FDisposed)
        TMyFrame::Dispose();
}

void TMyFrame::SetDesignName(const QString &name)
{
    FDesignName = name;
}

QString TMyFrame::DesignName() const
{
    // The class name without its "T", unless the screen names itself.
    if (!FDesignName.isEmpty())
        return FDesignName;
    QString name = QString::fromLatin1(metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

// An image below 0 means no icon. The hint is split into a short tooltip and a long status tip.
// Insertion order is kept in actions() and later sets the toolbar order and grouping.
QAction *TMyFrame::AddFrameAction(const QString &caption, const QString &category, int image,
                                  const QString &hint)
{
    auto *a = new QAction(caption, this);
    SetActionCategory(a, category);
    if (image >= 0)
        a->setIcon(kv::standardIcon(image));
    if (!hint.isEmpty()) {
        a->setToolTip(kv::shortHint(hint));
        a->setStatusTip(kv::longHint(hint)); // shown in the status bar while the pointer is on it
    }
    // Shortcuts fire only while focus is inside this screen, so screens hidden behind others do
    // not react to them.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
}

// Run by Make after the constructor, so overrides of CreateNavItems apply. The first focusable
// control is remembered so that the first Activate focuses it.
void TMyFrame::AfterCreate()
{
    if (FMgr)
        FMgr->SetLastFocused(FirstFocusable());
    CreateNavItems();
}

// Navigation actions are hidden when they are added; ShowNavActions makes them visible while the
// screen is active. With no group, nothing is added.
void TMyFrame::CreateNavItems()
{
    kv::NavGroup *g = NavGroup();
    if (!g)
        return;
    for (QAction *a : actions())
        if (ActionCategory(a) == kCatNavBar) {
            a->setVisible(false);
            g->addActionItem(a);
        }
}

kv::NavGroup *TMyFrame::NavGroup() const
{
    return FMgr ? FMgr->Group() : nullptr;
}

// The group takes the manager's caption without '&' mnemonics. On showing, the group is visible
// only if this screen has at least one navigation action; hiding leaves the group's own visibility
// as it was.
void TMyFrame::ShowNavActions(bool visible)
{
    kv::NavGroup *g = NavGroup();
    if (visible && g && FMgr) {
        g->setCaption(FMgr->Caption().remove(QLatin1Char('&')));
        g->setIcon(FMgr->NavIcon());
    }
    bool any = false;
    for (QAction *a : actions())
        if (ActionCategory(a) == kCatNavBar) {
            a->setVisible(visible);
            any = true;
        }
    if (visible && g)
        g->setVisible(any);
}

// Built only once. With a main window, the toolbar gets its own top row (the break) and its toggle
// action is hidden; without one, it is a child of the frame. It stays hidden until Activate.
void TMyFrame::CreateToolbar()
{
    if (FToolbar)
        return;
    const QString caption = FMgr ? FMgr->Caption().remove(QLatin1Char('&')) : DesignName();
    QMainWindow *mw = FMgr ? FMgr->List()->MainWindow() : nullptr;
    if (mw) {
        FToolbar = new QToolBar(caption, mw);
        FToolbar->setObjectName(objectName() + QStringLiteral("Bar"));
        FToolbar->toggleViewAction()->setVisible(false); // not listed among the user's toolbars
        mw->addToolBarBreak(Qt::TopToolBarArea);
        mw->addToolBar(Qt::TopToolBarArea, FToolbar);
    } else {
        FToolbar = new QToolBar(caption, this);
    }
    FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FToolbar->setIconSize(QSize(16, 16));
    FToolbar->setMovable(false);
    FToolbar->hide();
}

void TMyFrame::BuildToolbar()
{
    CreateToolbar();
    FillToolbar();
}

// Navigation actions and tag-10 actions are skipped. A separator goes in at each change of
// category, starting from the first action's category. Example: categories "", "", "Table", "Main"
// give two buttons, separator, one button, separator, one button.
void TMyFrame::FillToolbar()
{
    if (!FToolbar)
        return;
    const QList<QAction *> list = actions();
    QString current = list.isEmpty() ? QString() : ActionCategory(list.first());
    for (QAction *a : list) {
        const QString cat = ActionCategory(a);
        if (cat == kCatNavBar || ActionTag(a) == kTagNoToolbar)
            continue;
        if (cat != current) {
            FToolbar->addSeparator();
            current = cat;
        }
        FToolbar->addAction(a);
    }
}

// The toolbar must already exist (CreateToolbar or BuildToolbar). A caption label comes first,
// then the combo.
QComboBox *TMyFrame::AddToolbarCombo(const QString &caption)
{
    Q_ASSERT(FToolbar);
    FToolbar->addWidget(new QLabel(caption + QLatin1Char(' '), FToolbar));
    auto *c = new QComboBox(FToolbar);
    c->setEditable(false);
    c->setToolTip(caption);
    c->setMinimumWidth(110);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents); // its longest item whole, also refilled
    FToolbar->addWidget(c);
    return c;
}

QLineEdit *TMyFrame::AddToolbarEdit(const QString &caption)
{
    Q_ASSERT(FToolbar);
    auto *e = new QLineEdit(FToolbar);
    e->setPlaceholderText(caption);
    e->setToolTip(caption);
    e->setMaximumWidth(160);
    FToolbar->addWidget(e);
    return e;
}

QLabel *TMyFrame::AddToolbarStatic(const QString &caption)
{
    Q_ASSERT(FToolbar);
    auto *l = new QLabel(caption, FToolbar);
    FToolbar->addWidget(l);
    return l;
}

QComboBox *TMyFrame::AddToolbarLookupCombo(const QString &caption, kv::data::Dataset *listSource,
                                           const QString &keyField, const QString &listField)
{
    QComboBox *c = AddToolbarCombo(caption);
    // The current key is kept across a refill and selected again by its data. If that key is gone,
    // findData gives -1 and nothing is selected. An inactive or null source leaves the combo
    // empty.
    auto fill = [c, listSource, keyField, listField] {
        const QVariant keep = c->currentData();
        c->clear();
        if (!listSource || !listSource->isActive())
            return;
        for (int r = 0; r < listSource->recordCount(); ++r) {
            const kv::data::RecordView row = listSource->record(r);
            c->addItem(kv::shownText(row.text(listField)), row.value(keyField));
        }
        c->setCurrentIndex(keep.isValid() ? c->findData(keep) : -1);
    };
    fill();
    // The combo refills each time the dataset signals reset; the connection ends with the combo.
    if (listSource)
        connect(listSource, &kv::data::Dataset::reset, c, fill);
    return c;
}

// A widget with a tab-focusable direct child is treated as a container, so FirstFocusable passes
// over it to reach its children.
static bool hasFocusableChildren(const QWidget *w)
{
    for (const QObject *o : w->children()) {
        const auto *c = qobject_cast<const QWidget *>(o);
        if (c && !c->isWindow() && (c->focusPolicy() & Qt::TabFocus))
            return true;
    }
    return false;
}

// Walks the focus chain from the frame until it comes back to it. It takes the first descendant
// that accepts tab focus, is enabled, visible and not a container, and whose nearest TMyFrame
// ancestor is this screen. Returns nullptr if there is none.
QWidget *TMyFrame::FirstFocusable() const
{
    // Tab order within the screen: the focus chain from the screen itself.
    QWidget *w = nextInFocusChain();
    while (w && w != this) {
        if (isAncestorOf(w) && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) &&
            w->isEnabled() && w->isVisibleTo(const_cast<TMyFrame *>(this)) &&
            !hasFocusableChildren(w)) {
            // Controls of a child screen belong to it.
            const TMyFrame *owner = nullptr;
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if ((owner = qobject_cast<const TMyFrame *>(p)))
                    break;
            if (owner == this)
                return w;
        }
        w = w->nextInFocusChain();
    }
    return nullptr;
}

void TMyFrame::Activate()
{
    // A child stands in for its main screen, so only the child is shown.
    if (FChild) {
        FChild->Activate();
        return;
    }
    show();
    raise();
    ShowNavActions(true);
    if (FToolbar)
        FToolbar->show();
    if (FInitialized) {
        RefreshData();
    } else {
        Initialize();
        FInitialized = true;
    }
    // Cleared only after RefreshData, so RefreshData can still read IsStale.
    FStale = false;
    // The last focused control is reused only while it is still enabled, visible and inside this
    // screen; otherwise the first focusable one gets focus.
    QWidget *target = FMgr ? FMgr->LastFocused() : nullptr;
    if (!target || !target->isEnabled() || !target->isVisibleTo(this) || !isAncestorOf(target))
        target = FirstFocusable();
    if (target && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

void TMyFrame::MarkStale()
{
    FStale = true;
    // The child may be the one being shown, so it is marked as well.
    if (FChild)
        FChild->MarkStale();
}

void TMyFrame::Deactivate()
{
    AppObject->HideStaleError();
    // With a visible child, only the child is hidden; the main frame was already deactivated by
    // OpenChild.
    if (FChild && FChild->isVisible()) {
        FChild->Deactivate();
        return;
    }
    if (FToolbar)
        FToolbar->hide();
    ShowNavActions(false);
    hide();
}

QPushButton *TMyFrame::ActionButton(QAction *a, QWidget *parent, bool withText)
{
    auto *b = new QPushButton(parent);
    // Runs once now and again on every changed signal of the action, so the button keeps following
    // it.
    const auto follow = [a, b, withText] {
        b->setEnabled(a->isEnabled());
        b->setVisible(a->isVisible());
        if (withText)
            b->setText(a->text());
        b->setIcon(a->icon());
        b->setToolTip(a->toolTip());
    };
    follow();
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::changed, b, follow);
    return b;
}

void TMyFrame::keyPressEvent(QKeyEvent *e)
{
    // Only child screens close on Escape, and only with no modifiers and an enabled close action;
    // a main screen passes the key on.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !IsMainFrame() &&
        actClose && actClose->isEnabled()) {
        e->accept();
        actClose->trigger();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool TMyFrame::IsMainFrame() const
{
    return !FMainFrame;
}

TMyFrame *TMyFrame::CreateChild(const FrameFactory &frameClass)
{
    // At most one child: a later call returns the existing child, whatever frameClass it is given.
    if (!FChild) {
        FChild = frameClass(FMgr);
        FChild->FMainFrame = this;
        FChild->setObjectName(UniqueFrameName(FChild->DesignName()));
    }
    return FChild;
}

TMyFrame *TMyFrame::OpenChild(const FrameFactory &frameClass)
{
    CreateChild(frameClass);
    // The main screen is deactivated first, so its toolbar and navigation actions are hidden
    // before the child's are shown.
    Deactivate();
    FChild->Activate();
    return FChild;
}

bool TMyFrame::CanClose()
{
    return FChild ? FChild->CanClose() : true;
}

void TMyFrame::Close()
{
    if (!CanClose())
        return;
    // A main screen closes through its manager, or releases itself when it has none.
    if (IsMainFrame()) {
        if (FMgr)
            FMgr->Close();
        else
            Release();
        return;
    }
    Deactivate();
    TMyFrame *main = FMainFrame;
    // The link is cleared before main->Activate, so the main screen shows itself rather than
    // passing to the child. Clearing the last focused control lets it fall back to FirstFocusable.
    main->FChild = nullptr;
    if (FMgr)
        FMgr->SetLastFocused(nullptr);
    main->Activate();
    Release();
}

void TMyFrame::Dispose()
{
    // Set first, so the destructor and Release do not dispose again.
    FDisposed = true;
    if (kv::NavGroup *g = NavGroup())
        g->removeItemsOf(actions());
    delete FToolbar;
    FToolbar = nullptr;
}

void TMyFrame::Release()
{
    // The screen may be closing from one of its own commands: it goes away once that is done.
    if (FChild) {
        // The child is unlinked before its release, so nothing passes to it any more.
        TMyFrame *c = FChild;
        FChild = nullptr;
        c->Release();
    }
    hide();
    if (!FDisposed)
        Dispose();
    deleteLater();
}
