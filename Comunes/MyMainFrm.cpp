#include "Comunes/MyMainFrm.h"
#include "Comunes/Utilidades.h"

#include "Comunes/Config.h"
#include "Comunes/CustomizeBarsDlg.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyFrameEdit.h"
#include "Comunes/MyFrameError.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/Options.h"
#include "platform/core/Hints.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/KeyboardState.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/PageKeys.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int kPaneWidth = 150;
// The status bar's progress is drawn at most this often while work steps it.
constexpr qint64 kProgressDrawMs = 50;
const QString kToolbarsSetting = QStringLiteral("Toolbars");
const QString kButtonsSetting = QStringLiteral("ToolbarButtons");
const QString kGroupStart = QStringLiteral("|");
const char *const kBarCategory = "BarCategory";
const char *const kBarOfToggle = "Bar";

// The commands of a menu and its submenus with their keys (menu path and caption).
void collectCommands(const QMenu *menu, const QString &path, const QMenu *skip,
                     QList<QPair<QAction *, QString>> &out)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (const QMenu *sub = a->menu()) {
            if (sub != skip)
                collectCommands(sub, path + sub->title() + u'/', skip, out);
            continue;
        }
        out.append({a, path + a->text()});
    }
}

QAction *menuAction(QMenu *menu, const QString &caption, const QString &hint, const QString &icon)
{
    QAction *a = menu->addAction(caption);
    a->setToolTip(kv::shortHint(hint));
    a->setStatusTip(kv::longHint(hint));
    if (!icon.isEmpty())
        a->setIcon(kv::namedIcon(icon));
    return a;
}
} // namespace

TfrmMyMain::TfrmMyMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMyMain"));
    setMinimumSize(700, 500);
    setWindowTitle(QApplication::applicationDisplayName());
    setDockNestingEnabled(false);

    // Menus.
    mnuArchivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    actSalir = menuAction(mnuArchivo, QStringLiteral("&Salir"), QStringLiteral("Salir"),
                          QStringLiteral("exit"));
    mnuVer = menuBar()->addMenu(QStringLiteral("&Ver"));
    actWelcome = menuAction(mnuVer, QStringLiteral("&Pantalla de bienvenida"),
                            QStringLiteral("Pantalla de bienvenida"), QStringLiteral("welcome"));
    actNavBar = menuAction(mnuVer, QStringLiteral("Barra de &navegación"),
                           QStringLiteral("Muestra la barra de navegación"), QString());
    actNavBar->setCheckable(true);
    actNavBar->setChecked(true);
    mnuToolbars = mnuVer->addMenu(QStringLiteral("&Barras de herramientas"));
    mnuHerramientas = menuBar()->addMenu(QStringLiteral("&Herramientas"));
    actOptions = menuAction(mnuHerramientas, QStringLiteral("&Opciones"),
                            QStringLiteral("Opciones del programa"), QStringLiteral("options"));
    mnuAyuda = menuBar()->addMenu(QStringLiteral("&?"));
    actAbout = menuAction(mnuAyuda, QStringLiteral("&Acerca de..."), QStringLiteral("Acerca de"),
                          QStringLiteral("about"));
    connect(actSalir, &QAction::triggered, this, &QWidget::close);
    connect(actWelcome, &QAction::triggered, this, [] { AppObject->ShowWelcome(); });
    connect(actOptions, &QAction::triggered, this, [] { AppObject->ShowOptions(); });
    connect(actAbout, &QAction::triggered, this, [] { AppObject->ShowAbout(); });
    SetBarCategory(actWelcome, QStringLiteral("Ver"));
    SetBarCategory(actNavBar, QStringLiteral("Ver"));
    SetBarCategory(actOptions, QStringLiteral("Opciones"));
    connect(actNavBar, &QAction::triggered, this, [this](bool checked) {
        if (checked)
            SetNavPaneWidth(NavPaneWidth() == 0 ? DefaultNavPaneWidth() : NavPaneWidth());
        else
            SetNavPaneWidth(0);
    });

    // Bars.
    tbMain = new QToolBar(QStringLiteral("Principal"), this);
    tbMain->setObjectName(QStringLiteral("Principal"));
    tbMain->setIconSize(QSize(24, 24));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, tbMain);
    TaskBar = new QToolBar(QStringLiteral("Ventanas abiertas"), this);
    TaskBar->setObjectName(QStringLiteral("TaskBar"));
    TaskBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TaskBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::BottomToolBarArea, TaskBar);

    // Client panel, splitter and navigation pane (on the right).
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->setChildrenCollapsible(true);
    m_splitter->setOpaqueResize(true);
    pnlMain = new QWidget(m_splitter);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    // The pages of the screen shown turn with Ctrl+Tab also from its buttons.
    kv::turnPagesWithKeys(pnlMain);
    auto *mainLay = new QVBoxLayout(pnlMain);
    mainLay->setContentsMargins(0, 0, 0, 0);
    mainLay->setSpacing(0);
    m_screenHost = new QWidget(pnlMain);
    auto *grid = new QGridLayout(m_screenHost);
    grid->setContentsMargins(0, 0, 0, 0);
    imgBack = new QLabel(m_screenHost);
    imgBack->setObjectName(QStringLiteral("imgBack"));
    imgBack->setAlignment(Qt::AlignCenter);
    imgBack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    grid->addWidget(imgBack, 0, 0);
    mainLay->addWidget(m_screenHost, 1);
    dxNavBar = new kv::NavPane(m_splitter);
    dxNavBar->setObjectName(QStringLiteral("dxNavBar"));
    nbgFrameActions = dxNavBar->addGroup(QStringLiteral("Navegación"));
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({800, kPaneWidth});
    setCentralWidget(m_splitter);

    // Status bar: texts, document name, progress, keyboard state.
    pnlStatus = new QLabel(this);
    pnlStatus->setMinimumWidth(300);
    pnlInfo = new QLabel(this);
    pnlInfo->setFixedWidth(150);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setFixedWidth(120);
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    pnlKeys = new QLabel(this);
    pnlKeys->setMinimumWidth(110);
    statusBar()->addWidget(pnlStatus, 1);
    statusBar()->addPermanentWidget(pnlInfo);
    statusBar()->addPermanentWidget(ProgressBar);
    statusBar()->addPermanentWidget(pnlKeys);
    statusBar()->setSizeGripEnabled(true);

    // The screen manager over the client panel.
    m_frameMgr = new TMyFrameMgrList(m_screenHost, TaskBar, imgBack, this);
    m_frameMgr->SetActionsGroup(nbgFrameActions);
    FrameMgr = m_frameMgr;
    AppObject->SetMainForm(this);

    const QString back = ShippedDataPath(QStringLiteral("background.jpg"));
    if (!back.isEmpty()) {
        m_back = new QPixmap(back);
        imgBack->setPixmap(m_back->scaled(size(), Qt::KeepAspectRatioByExpanding));
    }

    // Messages, progress and status from the application object.
    // The error banner goes first in the client panel, above the screens.
    AppObject->SetErrorFrameParent(pnlMain);
    connect(AppObject, &TMyApp::statusInfoChanged, this, [this](const QString &t) {
        pnlInfo->setText(pnlInfo->fontMetrics().elidedText(t, Qt::ElideMiddle, pnlInfo->width()));
        pnlInfo->setToolTip(t);
    });
    // A begin without maximum keeps the one the bar has; a step to 0 advances by one.
    connect(AppObject, &TMyApp::progressBegun, this, [this](const QString &msg, int max) {
        SetStatusText(msg);
        if (max > 0)
            ProgressBar->setMaximum(max);
    });
    connect(AppObject, &TMyApp::progressStepped, this, [this](int pos) {
        ProgressBar->setValue(
            pos != 0 ? pos : std::max(ProgressBar->value(), ProgressBar->minimum()) + 1);
        // Drawn at once, but not more often than the eye follows: a step per row of a large
        // batch would spend more on drawing than on the work.
        if (m_progressDrawn.isValid() && m_progressDrawn.elapsed() < kProgressDrawMs &&
            ProgressBar->value() < ProgressBar->maximum())
            return;
        m_progressDrawn.start();
        ProgressBar->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(AppObject, &TMyApp::progressEnded, this, [this] {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        SetStatusText(QString());
    });
    qApp->installEventFilter(this);
    // Work that set the flag after its window had gone (a process that hides its dialog while
    // it runs) is applied once the program is back in its own event loop; inside a modal
    // window it waits for the end of the modal state.
    connect(AppObject, &TMyApp::refreshPendingSet, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activeModalWidget())
                ApplyPendingRefresh();
        });
    });

    LoadToolbarLayout();
    BuildToolbarsMenu();
    // The designed size. The stored placement is put back just before the window is first shown,
    // once the program's own window has its name (setVisible).
    resize(1100, 720);
    UpdateKeyPanel();
}

TfrmMyMain::~TfrmMyMain()
{
    qApp->removeEventFilter(this);
    AppObject->SaveOptions();
    delete m_frameMgr;
    m_frameMgr = nullptr;
    if (AppObject->MainForm() == this)
        AppObject->SetMainForm(nullptr);
    AppObject->SetErrorFrameParent(nullptr);
    delete m_back;
}

void TfrmMyMain::DefineOptions()
{
    TOptions &o = AppObject->Options();
    if (!o.IsDefined(QStringLiteral("ItmRec")))
        o.Define(QStringLiteral("ItmRec"), ByteOption(8));
    if (!o.IsDefined(QStringLiteral("TableActionsPos")))
        o.Define(QStringLiteral("TableActionsPos"), ByteOption(0));
    if (!o.IsDefined(QStringLiteral("DimMainForm")))
        o.Define(QStringLiteral("DimMainForm"), false);
}

void TfrmMyMain::EnableFrames(bool value)
{
    for (int i = 0; i < m_frameMgr->Count(); ++i)
        m_frameMgr->Items(i)->SetEnabled(value);
}

void TfrmMyMain::SetStatusText(const QString &text)
{
    pnlStatus->setText(text);
    pnlStatus->repaint();
}

QString TfrmMyMain::StatusText() const
{
    return pnlStatus->text();
}

int TfrmMyMain::NavPaneWidth() const
{
    return dxNavBar->isHidden() ? 0 : m_splitter->sizes().value(1);
}

int TfrmMyMain::DefaultNavPaneWidth() const
{
    // Wide enough for the longest caption of its groups and links.
    return std::max(kPaneWidth, dxNavBar->fittingWidth());
}

void TfrmMyMain::SetNavPaneWidth(int width)
{
    // Width 0 is the hidden state: the pane and its splitter handle go.
    dxNavBar->setVisible(width > 0);
    m_splitter->handle(1)->setVisible(width > 0);
    if (width > 0) {
        const int total = std::max(m_splitter->width(), width + 200);
        m_splitter->setSizes({total - width, width});
    }
    actNavBar->setChecked(width > 0);
}

QString TfrmMyMain::ErrorText() const
{
    TMyFrameError *banner = AppObject->ErrorFrame();
    return banner && !banner->isHidden() ? banner->Text() : QString();
}

void TfrmMyMain::LoadToolbarLayout()
{
    TConfig &cfg = AppObject->cfgMain();
    const QString stored = cfg.ReadLocalStr(QStringLiteral("Version"), QString());
    m_layoutCurrent = stored == AppObject->ExeVersion();
    if (!m_layoutCurrent) {
        // After an update the designed layout is used and the stored one is left behind.
        cfg.WriteLocal(QStringLiteral("Version"), AppObject->ExeVersion());
        return;
    }
    const QString state = cfg.ReadLocalStr(kToolbarsSetting, QString());
    if (!state.isEmpty())
        restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void TfrmMyMain::SaveToolbarLayout()
{
    AppObject->cfgMain().WriteLocal(kToolbarsSetting, QString::fromLatin1(saveState().toBase64()));
    SaveToolbarButtons();
}

void TfrmMyMain::SetBarCategory(QAction *a, const QString &category)
{
    a->setProperty(kBarCategory, category);
}

QString TfrmMyMain::BarCategory(const QAction *a)
{
    const QString c = a->property(kBarCategory).toString();
    return c.isEmpty() ? QStringLiteral("Default") : c;
}

void TfrmMyMain::SetMenuCategory(const QMenu *menu, const QString &category)
{
    QList<QPair<QAction *, QString>> all;
    collectCommands(menu, QString(), nullptr, all);
    for (const auto &[a, key] : all)
        if (!a->property(kBarCategory).isValid())
            SetBarCategory(a, category);
}

QList<QAction *> TfrmMyMain::BarCommands() const
{
    QList<QPair<QAction *, QString>> all;
    for (QAction *m : menuBar()->actions())
        if (const QMenu *menu = m->menu())
            collectCommands(menu, menu->title() + u'/', mnuToolbars, all);
    QList<QAction *> out;
    for (const auto &[a, key] : all)
        out << a;
    return out;
}

QString TfrmMyMain::CommandKey(const QAction *a) const
{
    QList<QPair<QAction *, QString>> all;
    for (QAction *m : menuBar()->actions())
        if (const QMenu *menu = m->menu())
            collectCommands(menu, menu->title() + u'/', mnuToolbars, all);
    for (const auto &[command, key] : all)
        if (command == a)
            return key;
    return {};
}

QStringList TfrmMyMain::ToolbarButtons() const
{
    QStringList keys;
    for (QAction *a : tbMain->actions()) {
        if (a->isSeparator()) {
            keys << kGroupStart;
            continue;
        }
        const QString key = CommandKey(a);
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

void TfrmMyMain::SetToolbarButtons(const QStringList &keys)
{
    RememberDesignedToolbar();
    QList<QPair<QAction *, QString>> all;
    for (QAction *m : menuBar()->actions())
        if (const QMenu *menu = m->menu())
            collectCommands(menu, menu->title() + u'/', mnuToolbars, all);
    QList<QAction *> wanted; // nullptr: a group start
    for (const QString &key : keys) {
        if (key == kGroupStart) {
            if (!wanted.isEmpty() && wanted.last())
                wanted << nullptr;
            continue;
        }
        for (const auto &[a, k] : all)
            if (k == key && !wanted.contains(a)) {
                wanted << a;
                break;
            }
    }
    while (!wanted.isEmpty() && !wanted.last())
        wanted.removeLast();
    for (QAction *a : tbMain->actions()) {
        tbMain->removeAction(a);
        if (a->parent() == tbMain) // a separator of the bar's own
            delete a;
    }
    for (QAction *a : wanted) {
        if (a)
            tbMain->addAction(a);
        else
            tbMain->addSeparator();
    }
}

void TfrmMyMain::RememberDesignedToolbar()
{
    if (m_designedButtons.isEmpty())
        m_designedButtons = ToolbarButtons();
}

void TfrmMyMain::ResetToolbarButtons()
{
    RememberDesignedToolbar();
    SetToolbarButtons(m_designedButtons);
    SaveToolbarButtons();
}

void TfrmMyMain::LoadToolbarButtons()
{
    RememberDesignedToolbar();
    if (!m_layoutCurrent)
        return;
    const QVariant stored = AppObject->cfgMain().ReadLocal(kButtonsSetting, QVariant());
    if (stored.isValid())
        SetToolbarButtons(stored.toString().split(u'\n', Qt::SkipEmptyParts));
}

void TfrmMyMain::SaveToolbarButtons()
{
    AppObject->cfgMain().WriteLocal(kButtonsSetting, ToolbarButtons().join(u'\n'));
}

void TfrmMyMain::CustomizeBars()
{
    TdlgCustomizeBars dlg(this);
    dlg.exec();
}

QToolBar *TfrmMyMain::BarOfToggle(const QAction *toggle)
{
    return qobject_cast<QToolBar *>(toggle->property(kBarOfToggle).value<QObject *>());
}

QMenu *TfrmMyMain::createPopupMenu()
{
    // The user's bars and the customisation form; the screens' own bars are not listed.
    auto *menu = new QMenu(this);
    menu->addActions(mnuToolbars->actions());
    return menu;
}

void TfrmMyMain::BuildToolbarsMenu()
{
    // The bars that exist now (the designed ones); screens' own bars come later and get none.
    for (QToolBar *bar : findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        QAction *a = mnuToolbars->addAction(bar->windowTitle());
        a->setCheckable(true);
        a->setChecked(!bar->isHidden());
        a->setProperty(kBarOfToggle, QVariant::fromValue<QObject *>(bar));
        connect(a, &QAction::toggled, bar, &QWidget::setVisible);
        // A program that renames the bar later renames its item too.
        connect(bar, &QWidget::windowTitleChanged, a, &QAction::setText);
    }
    mnuToolbars->addSeparator();
    actCustomize = menuAction(mnuToolbars, QStringLiteral("&Personalizar..."),
                              QStringLiteral("Personaliza las barras de herramientas"), QString());
    connect(actCustomize, &QAction::triggered, this, &TfrmMyMain::CustomizeBars);
}

void TfrmMyMain::setVisible(bool visible)
{
    // The placement is read under the window's own name, the one it is saved under at close;
    // the first run (nothing stored) fills the screen's work area.
    if (visible && !m_placed) {
        m_placed = true;
        AppObject->cfgMain().RestoreFormPos(this);
    }
    QMainWindow::setVisible(visible);
}

void TfrmMyMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    DefineOptions();
    AppObject->LoadOptions();
    RegisterFrames();
    LoadToolbarButtons();
    SetNavPaneWidth(
        AppObject->cfgMain().ReadLocalInt(QStringLiteral("MainSplitter"), DefaultNavPaneWidth()));
    AppObject->CloseSplash();
    QTimer::singleShot(0, this, &TfrmMyMain::WMAfterShow);
}

void TfrmMyMain::WMAfterShow()
{
    if (AppObject->cfgMain().ReadLocalBool(QStringLiteral("ShowWelcome"), true) &&
        QCoreApplication::arguments().size() <= 1)
        AppObject->ShowWelcome();
}

void TfrmMyMain::closeEvent(QCloseEvent *e)
{
    SetStatusText(QStringLiteral("Cerrando aplicación..."));
    if (!m_frameMgr->CloseAll(ProgressBar)) {
        SetStatusText(QString());
        e->ignore();
        return;
    }
    // A window never shown has no placement of the user's to keep.
    if (m_placed)
        AppObject->cfgMain().SaveFormPos(this);
    AppObject->cfgMain().WriteLocal(QStringLiteral("MainSplitter"), NavPaneWidth());
    SaveToolbarLayout();
    e->accept();
}

bool TfrmMyMain::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        pnlStatus->setText(kv::longHint(static_cast<QStatusTipEvent *>(e)->tip()));
        return true;
    case QEvent::WindowActivate:
        UpdateKeyPanel();
        break;
    case QEvent::WindowBlocked:
        ModalBegin();
        break;
    case QEvent::WindowUnblocked:
        ModalEnd();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void TfrmMyMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    if (m_back)
        imgBack->setPixmap(m_back->scaled(m_screenHost->size(), Qt::KeepAspectRatioByExpanding));
    if (m_dim)
        m_dim->setGeometry(rect());
}

void TfrmMyMain::ModalBegin()
{
    AppObject->HideStaleError();
    if (!m_dim && AppObject->Options().Value(QStringLiteral("DimMainForm")).toBool()) {
        m_dim = new QWidget(this);
        m_dim->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dim->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 80);"));
        m_dim->setAttribute(Qt::WA_StyledBackground);
        m_dim->setGeometry(rect());
        m_dim->show();
        m_dim->raise();
    }
}

void TfrmMyMain::ModalEnd()
{
    AppObject->HideStaleError();
    ApplyPendingRefresh();
    delete m_dim;
    m_dim = nullptr;
}

void TfrmMyMain::ApplyPendingRefresh()
{
    if (!AppObject->RefreshPending)
        return;
    // A refresh saves what the screens are editing: it waits for an operation's transaction.
    TMyDatamodule *dm = AppObject->Datamodule();
    if (dm && dm->Connected() && dm->Connection().transactionDepth() > 0) {
        dm->WhenNoTransaction(this, [this] { ApplyPendingRefresh(); });
        return;
    }
    AppObject->RefreshPending = false;
    m_frameMgr->RefreshAll();
}

void TfrmMyMain::UpdateKeyPanel()
{
    // The lock keys as far as the platform tells them (blank where it does not); the insert
    // state is the one the program follows itself.
    const kv::KeyboardLocks locks = kv::readKeyboardLocks();
    QStringList parts;
    if (locks.caps)
        parts << QStringLiteral("MAY");
    if (locks.num)
        parts << QStringLiteral("NUM");
    if (locks.scroll)
        parts << QStringLiteral("SCRL");
    parts << (m_overwrite ? QStringLiteral("SOB") : QStringLiteral("INS"));
    pnlKeys->setText(parts.join(QStringLiteral("  ")));
}

bool TfrmMyMain::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Where the decimal separator is a comma, the keypad's decimal key types it in every
        // edit field (the key only reports a period while Num Lock is on). Elsewhere it is left
        // alone.
        if (ke->key() == Qt::Key_Period && (ke->modifiers() & Qt::KeypadModifier) &&
            watched->isWidgetType() && QLocale().decimalPoint() == QLatin1String(",")) {
            QKeyEvent comma(e->type(), Qt::Key_Comma, ke->modifiers() & ~Qt::KeypadModifier,
                            QStringLiteral(","), ke->isAutoRepeat(), ushort(ke->count()));
            QCoreApplication::sendEvent(watched, &comma);
            return true;
        }
        // Any key but Tab and Shift, pressed or released, hides an error shown long enough.
        if (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Shift) {
            AppObject->HideStaleError();
            if (e->type() == QEvent::KeyPress && ke->key() == Qt::Key_Insert &&
                !ke->isAutoRepeat() && watched == QApplication::focusWidget()) {
                m_overwrite = !m_overwrite;
                UpdateKeyPanel();
            }
        }
        if (e->type() == QEvent::KeyRelease && watched == QApplication::focusWidget() &&
            (ke->key() == Qt::Key_CapsLock || ke->key() == Qt::Key_NumLock ||
             ke->key() == Qt::Key_ScrollLock))
            UpdateKeyPanel();
    }
    return QMainWindow::eventFilter(watched, e);
}

// --- The data of the open screens ------------------------------------------------------------

namespace
{

// The datasets a screen works on: those it owns and the one it shows or edits.
QList<kv::data::Dataset *> screenDatasets(TMyFrame *f)
{
    QList<kv::data::Dataset *> out = f->findChildren<kv::data::Dataset *>();
    if (auto *t = qobject_cast<TMyFrameTable *>(f); t && t->Table && !out.contains(t->Table))
        out << t->Table;
    if (auto *e = qobject_cast<TMyFrameEdit *>(f); e && e->DataSource)
        if (kv::data::Dataset *ds = e->DataSource->dataset(); ds && !out.contains(ds))
            out << ds;
    return out;
}

} // namespace

QString TfrmMyMain::ScreenWithUnsavedEdits() const
{
    for (TMyFrame *f : findChildren<TMyFrame *>()) {
        for (kv::data::Dataset *ds : screenDatasets(f)) {
            if (!ds->isEditing())
                continue;
            QString caption = f->Mgr() ? f->Mgr()->Caption() : f->windowTitle();
            caption.remove(QLatin1Char('&'));
            return caption.isEmpty() ? f->DesignName() : caption;
        }
    }
    return {};
}

QList<QPointer<kv::data::Dataset>> TfrmMyMain::OpenScreenData() const
{
    QList<QPointer<kv::data::Dataset>> out;
    for (TMyFrame *f : findChildren<TMyFrame *>())
        for (kv::data::Dataset *ds : screenDatasets(f))
            if (ds->isActive() && !out.contains(ds))
                out << ds;
    return out;
}

void TfrmMyMain::ReopenScreenData(const QList<QPointer<kv::data::Dataset>> &screenData)
{
    for (const QPointer<kv::data::Dataset> &ds : screenData) {
        if (!ds || ds->isActive())
            continue;
        try {
            ds->open();
        } catch (const std::exception &) {
            // The screen stays empty; the data module has told what went wrong with the file.
        }
    }
    if (TMyFrame *f = m_frameMgr ? m_frameMgr->ActiveFrame() : nullptr)
        f->RefreshData();
}
