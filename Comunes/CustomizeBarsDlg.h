#pragma once
// TdlgCustomizeBars: the main window's toolbar customisation form ("Personalizar").
// - Page "Barras de herramientas": the user's bars, each shown or hidden by its check box, and
//   "&Restablecer..." which gives "Principal" back the buttons the program designed.
// - Page "Comandos": the bar categories, the commands of the chosen category with the description
//   of the chosen command, and the buttons that add that command at the end of "Principal" or
//   take it off.
// Every change is kept at once with the bar layout.

#include <QDialog>
#include <QList>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TfrmMyMain;

class TdlgCustomizeBars : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgCustomizeBars(TfrmMyMain *main);

    // The command chosen in "Coman&dos:", if any.
    QAction *SelectedCommand() const;

    QTabWidget *PageControl = nullptr;
    QListWidget *lstBars = nullptr;
    QPushButton *btnReset = nullptr;
    QListWidget *lstCategories = nullptr;
    QListWidget *lstCommands = nullptr;
    QLabel *lblDescription = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void FillBars();
    void FillCommands();
    void UpdateButtons();
    void AddCommand();
    void RemoveCommand();
    void ResetBar();
    TfrmMyMain *m_main;
    QList<QAction *> m_commands; // those of the chosen category, in list order
};
