#pragma once
// The table-properties dialog of the letters editor: the width of a table (automatic or a share
// of the text's width), its alignment, the thickness and colour of its borders, the space between
// its cells and inside them, and its background colour. It shows the table's current values and
// "Aceptar" applies the changes to that table in one step the editor can undo.

#include <QColor>
#include <QDialog>
#include <QPointer>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTextTable;

namespace kv
{

class TablePropertiesDlg : public QDialog
{
    Q_OBJECT

public:
    // The table to edit (not owned; it belongs to its document).
    explicit TablePropertiesDlg(QTextTable *table, QWidget *parent = nullptr);

    // Writes the values of the dialog to the table.
    void apply() const;
    void accept() override;

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &colour);
    // An invalid colour: no background.
    QColor background() const { return m_background; }
    void setBackground(const QColor &colour);

    QSpinBox *widthEdit = nullptr; // per cent of the text's width; 0 reads "Automático"
    QComboBox *alignmentCombo = nullptr;
    QDoubleSpinBox *borderEdit = nullptr;
    QSpinBox *spacingEdit = nullptr;
    QSpinBox *paddingEdit = nullptr;
    QPushButton *borderColorButton = nullptr;
    QPushButton *backgroundButton = nullptr;
    QPushButton *noBackgroundButton = nullptr;

private:
    void showColours();

    QPointer<QTextTable> m_table;
    QColor m_borderColor;
    QColor m_background;
};

} // namespace kv
