/*
 * Builds the "Personalizar" dialog over the main window. Its first page lists the toolbars with
 * check boxes bound to the main window's toggle actions for them. Its second page lists the
 * commands by category, and each one can be added to or removed from tbMain. The dialog keeps no
 * copy of the toolbar: each add, remove or reset goes straight to the main window, which also
 * saves it, and UpdateButtons then reads tbMain's actions again. m_commands follows lstCommands
 * row by row, so a row leads to its QAction.
 */
#include "Comunes/CustomizeBarsDlg.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyMainFrm.h"
#include "platform/widgets/PageKeys.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
// A caption as a list shows it: without its access-key marks.
QString plain(QString caption)
{
    // A doubled "&&" stands for one literal ampersand. It is parked as \x01 while the access-key
    // '&'s are removed, then put back: "&Guardar && salir" gives "Guardar & salir".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}
// The category of commands that belong to no menu of their own keeps the name "Default" in the
// program; the customisation shows it in Spanish.
QString categoryCaption(const QString &category)
{
    // Only the shown text changes. The item keeps "Default" in its data, which FillCommands
    // compares.
    return category == QLatin1String("Default") ? QStringLiteral("Predefinido") : category;
}

} // namespace

TdlgCustomizeBars::TdlgCustomizeBars(TfrmMyMain *main) : QDialog(main), m_main(main)
{
    setObjectName(QStringLiteral("dlgCustomizeBars"));
    setWindowTitle(QStringLiteral("Personalizar"));
    resize(460, 380);

    PageControl = new QTabWidget(this);
    kv::turnPagesWithKeys(this);

    // Page of the bars.
    auto *pageBars = new QWidget;
    auto *barsLay = new QGridLayout(pageBars);
    lstBars = new QListWidget(pageBars);
    lstBars->setObjectName(QStringLiteral("lstBars"));
    auto *lblBars = new QLabel(QStringLiteral("B&arras de herramientas:"), pageBars);
    lblBars->setBuddy(lstBars);
    btnReset = new QPushButton(QStringLiteral("&Restablecer..."), pageBars);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    barsLay->addWidget(lblBars, 0, 0);
    barsLay->addWidget(lstBars, 1, 0);
    auto *barButtons = new QVBoxLayout;
    barButtons->addWidget(btnReset);
    barButtons->addStretch(1);
    barsLay->addLayout(barButtons, 1, 1);
    PageControl->addTab(pageBars, QStringLiteral("Barras de herramientas"));

    // Page of the commands.
    auto *pageCommands = new QWidget;
    auto *cmdLay = new QGridLayout(pageCommands);
    lstCategories = new QListWidget(pageCommands);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    lstCommands = new QListWidget(pageCommands);
    lstCommands->setObjectName(QStringLiteral("lstCommands"));
    lstCommands->setIconSize(QSize(16, 16));
    auto *lblCategories = new QLabel(QStringLiteral("Cate&gorías:"), pageCommands);
    lblCategories->setBuddy(lstCategories);
    auto *lblCommands = new QLabel(QStringLiteral("Coman&dos:"), pageCommands);
    lblCommands->setBuddy(lstCommands);
    cmdLay->addWidget(lblCategories, 0, 0);
    cmdLay->addWidget(lblCommands, 0, 1);
    cmdLay->addWidget(lstCategories, 1, 0);
    cmdLay->addWidget(lstCommands, 1, 1);
    cmdLay->setColumnStretch(0, 2);
    cmdLay->setColumnStretch(1, 3);
    auto *lblDescCaption = new QLabel(QStringLiteral("Descripción"), pageCommands);
    lblDescription = new QLabel(pageCommands);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setFrameShape(QFrame::StyledPanel);
    lblDescription->setMinimumHeight(36);
    cmdLay->addWidget(lblDescCaption, 2, 0, 1, 2);
    cmdLay->addWidget(lblDescription, 3, 0, 1, 2);
    btnAdd = new QPushButton(QStringLiteral("&Añadir a la barra"), pageCommands);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setToolTip(QStringLiteral("Añade el comando al final de la barra «%1»")
                           .arg(m_main->tbMain->windowTitle()));
    btnRemove = new QPushButton(QStringLiteral("&Quitar de la barra"), pageCommands);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setToolTip(
        QStringLiteral("Quita el comando de la barra «%1»").arg(m_main->tbMain->windowTitle()));
    auto *cmdButtons = new QHBoxLayout;
    cmdButtons->addStretch(1);
    cmdButtons->addWidget(btnAdd);
    cmdButtons->addWidget(btnRemove);
    cmdLay->addLayout(cmdButtons, 4, 0, 1, 2);
    PageControl->addTab(pageCommands, QStringLiteral("Comandos"));

    btnClose = new QPushButton(QStringLiteral("Cerrar"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(PageControl, 1);
    lay->addLayout(bottom);

    // The bars are listed before itemChanged is connected, so setting their check states while
    // filling toggles no bar.
    FillBars();
    for (const QString &category : m_main->BarCategories)
        (new QListWidgetItem(categoryCaption(category), lstCategories))
            ->setData(Qt::UserRole, category);

    // Checking a bar's item sets the checked state of the main window's toggle action for that
    // bar. Items without an action are ignored.
    connect(lstBars, &QListWidget::itemChanged, this, [](QListWidgetItem *item) {
        auto *toggle = item->data(Qt::UserRole).value<QAction *>();
        if (toggle)
            toggle->setChecked(item->checkState() == Qt::Checked);
    });
    connect(lstBars, &QListWidget::currentRowChanged, this, &TdlgCustomizeBars::UpdateButtons);
    connect(btnReset, &QPushButton::clicked, this, &TdlgCustomizeBars::ResetBar);
    connect(lstCategories, &QListWidget::currentRowChanged, this, &TdlgCustomizeBars::FillCommands);
    connect(lstCommands, &QListWidget::currentRowChanged, this, [this] {
        const QAction *a = SelectedCommand();
        lblDescription->setText(a ? a->statusTip() : QString());
        UpdateButtons();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TdlgCustomizeBars::AddCommand);
    connect(btnRemove, &QPushButton::clicked, this, &TdlgCustomizeBars::RemoveCommand);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Selecting the first category fills the command list through FillCommands. With no categories
    // the row stays -1, and the UpdateButtons call below still sets the buttons.
    lstBars->setCurrentRow(0);
    lstCategories->setCurrentRow(0);
    UpdateButtons();
}

void TdlgCustomizeBars::FillBars()
{
    // Only the Toolbars menu entries that BarOfToggle maps to a bar are listed, in menu order.
    // Each item keeps its toggle action, which the check boxes and UpdateButtons read.
    for (QAction *toggle : m_main->mnuToolbars->actions()) {
        QToolBar *bar = TfrmMyMain::BarOfToggle(toggle);
        if (!bar)
            continue;
        auto *item = new QListWidgetItem(bar->windowTitle(), lstBars);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(toggle->isChecked() ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, QVariant::fromValue(toggle));
    }
}

void TdlgCustomizeBars::FillCommands()
{
    lstCommands->clear();
    // Cleared together with the list, so a command's index in m_commands stays its row.
    m_commands.clear();
    const QListWidgetItem *cat = lstCategories->currentItem();
    if (cat) {
        for (QAction *a : m_main->BarCommands()) {
            // Compares with the category's program name kept in the item's data, not with its
            // shown text.
            if (TfrmMyMain::BarCategory(a) != cat->data(Qt::UserRole).toString())
                continue;
            m_commands << a;
            new QListWidgetItem(a->icon(), plain(a->text()), lstCommands);
        }
    }
    // -1 when the category has no commands, so SelectedCommand gives null and Add stays off.
    lstCommands->setCurrentRow(m_commands.isEmpty() ? -1 : 0);
    UpdateButtons();
}

QAction *TdlgCustomizeBars::SelectedCommand() const
{
    // QList::value gives a null pointer for an index out of range, so row -1 means no command.
    return m_commands.value(lstCommands->currentRow());
}

void TdlgCustomizeBars::UpdateButtons()
{
    const QListWidgetItem *bar = lstBars->currentItem();
    const QAction *toggle = bar ? bar->data(Qt::UserRole).value<QAction *>() : nullptr;
    // Only "Principal" holds commands; the bar of open screens is the program's own.
    btnReset->setEnabled(toggle && TfrmMyMain::BarOfToggle(toggle) == m_main->tbMain);
    QAction *a = SelectedCommand();
    // Add is enabled only for a command not yet on tbMain, and Remove only for one that is on it.
    const bool onBar = a && m_main->tbMain->actions().contains(a);
    btnAdd->setEnabled(a && !onBar);
    btnRemove->setEnabled(onBar);
    lblDescription->setText(a ? a->statusTip() : QString());
}

void TdlgCustomizeBars::AddCommand()
{
    QAction *a = SelectedCommand();
    if (!a)
        return;
    // Appends the command's key at the end of the current list, applies it and saves it.
    // UpdateButtons then reads tbMain again to swap Add and Remove.
    m_main->SetToolbarButtons(m_main->ToolbarButtons() << m_main->CommandKey(a));
    m_main->SaveToolbarButtons();
    UpdateButtons();
}

void TdlgCustomizeBars::RemoveCommand()
{
    QAction *a = SelectedCommand();
    if (!a)
        return;
    QStringList keys = m_main->ToolbarButtons();
    // removeAll drops every copy of the key, not just the first.
    keys.removeAll(m_main->CommandKey(a));
    m_main->SetToolbarButtons(keys);
    m_main->SaveToolbarButtons();
    UpdateButtons();
}

void TdlgCustomizeBars::ResetBar()
{
    const QString question =
        QStringLiteral("¿Usted está seguro usted quiere restablecer los cambios hechos a la "
                       "barra de herramientas \"%1\"?")
            .arg(m_main->tbMain->windowTitle());
    // On refusal nothing changes.
    if (!AppObject->Confirm(windowTitle(), question, QString()))
        return;
    // The main window does the reset; the buttons are then set again from tbMain.
    m_main->ResetToolbarButtons();
    UpdateButtons();
}
