/*
 * Edits one QTextTable's format in a dialog. The constructor reads the table's current width,
 * alignment, border, spacing, padding and colours into the widgets. The colour buttons keep their
 * picks in m_borderColor and m_background and redraw their swatches through showColours. Nothing
 * reaches the table until apply, which accept calls, so Cancel discards every change. The table is
 * held through a QPointer, so a table that goes away while the dialog is open is not written to.
 */
#include "platform/richtext/TablePropertiesDlg.h"

#include "platform/richtext/RichTexts.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

namespace kv
{

namespace
{

using RichTexts::Text;

QString label(Text id)
{
    return RichTexts::text(id);
}

QIcon swatch(const QColor &colour)
{
    // A 16×16 square of the colour; an invalid colour, which stands for no background, draws as a
    // transparent square.
    QPixmap pixmap(16, 16);
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    return QIcon(pixmap);
}

} // namespace

TablePropertiesDlg::TablePropertiesDlg(QTextTable *table, QWidget *parent)
    : QDialog(parent), m_table(table)
{
    setWindowTitle(label(Text::TableTitle));
    // Without a table the widgets show the defaults of an empty QTextTableFormat, and apply does
    // nothing.
    const QTextTableFormat format = table ? table->format() : QTextTableFormat();

    auto *form = new QFormLayout;
    widthEdit = new QSpinBox(this);
    widthEdit->setRange(0, 100);
    widthEdit->setSuffix(QStringLiteral(" %"));
    widthEdit->setSpecialValueText(label(Text::TableWidthAuto));
    const QTextLength width = format.width();
    // Only a percentage width is shown, rounded to whole per cent (62.5 % reads 63 %); a fixed or
    // unset width reads as 0, which the spin box shows as its automatic text.
    widthEdit->setValue(width.type() == QTextLength::PercentageLength ? qRound(width.rawValue())
                                                                      : 0);
    form->addRow(label(Text::TableWidth), widthEdit);

    alignmentCombo = new QComboBox(this);
    alignmentCombo->addItem(label(Text::TableAlignLeft), int(Qt::AlignLeft));
    alignmentCombo->addItem(label(Text::TableAlignCenter), int(Qt::AlignHCenter));
    alignmentCombo->addItem(label(Text::TableAlignRight), int(Qt::AlignRight));
    const Qt::Alignment align = format.alignment();
    // Horizontal centring is tested before right alignment; any other alignment, including none,
    // selects left.
    alignmentCombo->setCurrentIndex(align & Qt::AlignHCenter ? 1 : align & Qt::AlignRight ? 2 : 0);
    form->addRow(label(Text::TableAlignment), alignmentCombo);

    borderEdit = new QDoubleSpinBox(this);
    borderEdit->setRange(0, 10);
    borderEdit->setDecimals(1);
    borderEdit->setSingleStep(0.5);
    borderEdit->setValue(format.border());
    form->addRow(label(Text::TableBorder), borderEdit);

    spacingEdit = new QSpinBox(this);
    spacingEdit->setRange(0, 20);
    spacingEdit->setValue(qRound(format.cellSpacing()));
    form->addRow(label(Text::TableCellSpacing), spacingEdit);

    paddingEdit = new QSpinBox(this);
    paddingEdit->setRange(0, 20);
    paddingEdit->setValue(qRound(format.cellPadding()));
    form->addRow(label(Text::TableCellPadding), paddingEdit);

    // A table with no border brush starts at black, and one with no background brush at an invalid
    // colour, the dialog's mark for no background.
    m_borderColor = format.borderBrush().style() == Qt::NoBrush ? QColor(Qt::black)
                                                                : format.borderBrush().color();
    m_background =
        format.background().style() == Qt::NoBrush ? QColor() : format.background().color();
    borderColorButton = new QPushButton(label(Text::TableBorderColor), this);
    backgroundButton = new QPushButton(label(Text::TableBackground), this);
    noBackgroundButton = new QPushButton(label(Text::TableNoBackground), this);
    form->addRow(QString(), borderColorButton);
    auto *background = new QHBoxLayout;
    background->addWidget(backgroundButton);
    background->addWidget(noBackgroundButton);
    form->addRow(QString(), background);
    showColours();

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(label(Text::TableOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(label(Text::TableCancel), QDialogButtonBox::RejectRole);

    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TablePropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TablePropertiesDlg::reject);
    connect(borderColorButton, &QPushButton::clicked, this, [this] {
        const QColor c =
            QColorDialog::getColor(m_borderColor, this, label(Text::TableBorderColorTitle));
        if (c.isValid())
            setBorderColor(c);
    });
    connect(backgroundButton, &QPushButton::clicked, this, [this] {
        // With no background yet, the picker starts at white rather than at the invalid colour.
        const QColor c = QColorDialog::getColor(m_background.isValid() ? m_background : Qt::white,
                                                this, label(Text::TableBackgroundTitle));
        if (c.isValid())
            setBackground(c);
    });
    connect(noBackgroundButton, &QPushButton::clicked, this, [this] { setBackground({}); });
}

void TablePropertiesDlg::setBorderColor(const QColor &colour)
{
    m_borderColor = colour;
    showColours();
}

void TablePropertiesDlg::setBackground(const QColor &colour)
{
    m_background = colour;
    showColours();
}

void TablePropertiesDlg::showColours()
{
    borderColorButton->setIcon(swatch(m_borderColor));
    backgroundButton->setIcon(swatch(m_background));
    // The no-background button is enabled only while there is a background to remove.
    noBackgroundButton->setEnabled(m_background.isValid());
}

void TablePropertiesDlg::apply() const
{
    if (!m_table)
        return;
    // Starts from the table's own format, so properties the dialog does not show are kept.
    QTextTableFormat format = m_table->format();
    // Width 0 becomes a default QTextLength, letting the table size itself; 1 to 100 become a
    // percentage of the text width.
    format.setWidth(widthEdit->value() > 0
                        ? QTextLength(QTextLength::PercentageLength, widthEdit->value())
                        : QTextLength());
    format.setAlignment(Qt::Alignment(alignmentCombo->currentData().toInt()));
    format.setBorder(borderEdit->value());
    format.setBorderBrush(m_borderColor);
    format.setCellSpacing(spacingEdit->value());
    format.setCellPadding(paddingEdit->value());
    if (m_background.isValid())
        format.setBackground(m_background);
    else
        format.clearBackground();
    QTextCursor edit(m_table->document());
    // The edit block makes the format change a single undoable step of the document.
    edit.beginEditBlock();
    m_table->setFormat(format);
    edit.endEditBlock();
}

void TablePropertiesDlg::accept()
{
    // Applied before closing, so accepting both writes the table and ends the dialog; reject
    // leaves the table as it was.
    apply();
    QDialog::accept();
}

} // namespace kv
