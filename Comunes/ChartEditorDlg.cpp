/*
 * Edits a chart layout in a form dialog. The constructor copies each field of the given layout
 * into a widget and gives every series a colour button. Layout() reads the widgets back into a new
 * layout. Colours live in m_colours, one per series name, and change only through AskColour, so a
 * replaced chooser drives the same path as the standard one. The horizontal-bars box is enabled
 * only for bar charts, and Layout() drops its value for any other kind.
 */
#include "Comunes/ChartEditorDlg.h"

#include "Comunes/ChartBuilder.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

using kv::charts::ChartKind;

TdlgChartEditor::TdlgChartEditor(const kv::charts::ChartLayout &layout, const QStringList &seriesNames,
                                 QWidget *parent)
    : TfrmDialog(parent)
{
    setWindowTitle(QStringLiteral("Configuración del gráfico"));
    // Each button's handler looks AskColour up when it is clicked, so a chooser assigned after
    // construction is the one used.
    AskColour = [this](const QColor &current) {
        // A colour's transparency can be seen and kept.
        return QColorDialog::getColor(current, this, QStringLiteral("Color de la serie"),
                                      QColorDialog::ShowAlphaChannel);
    };
    auto *form = new QFormLayout(GroupBox1);
    edtTitulo = new QLineEdit(layout.title, GroupBox1);
    form->addRow(QStringLiteral("&Título:"), edtTitulo);
    cmbTipo = new QComboBox(GroupBox1);
    cmbTipo->addItem(QStringLiteral("Barras"), int(ChartKind::Bar));
    cmbTipo->addItem(QStringLiteral("Líneas"), int(ChartKind::Line));
    cmbTipo->addItem(QStringLiteral("Área"), int(ChartKind::Area));
    cmbTipo->addItem(QStringLiteral("Circular"), int(ChartKind::Pie));
    // A kind not among the four items makes findData return -1, and the combo box then shows no
    // selection.
    cmbTipo->setCurrentIndex(cmbTipo->findData(int(layout.kind)));
    form->addRow(QStringLiteral("T&ipo:"), cmbTipo);
    chkHorizontal = new QCheckBox(QStringLiteral("Barras &horizontales"), GroupBox1);
    chkHorizontal->setChecked(layout.horizontal);
    form->addRow(QString(), chkHorizontal);
    chkLeyenda = new QCheckBox(QStringLiteral("Mostrar la &leyenda"), GroupBox1);
    chkLeyenda->setChecked(layout.legend);
    form->addRow(QString(), chkLeyenda);
    chkMarcas = new QCheckBox(QStringLiteral("Mostrar los &valores"), GroupBox1);
    chkMarcas->setChecked(layout.labels);
    form->addRow(QString(), chkMarcas);

    // One colour per series name, taken by position from the stored colours. Series past the end
    // of the stored list get DefaultSeriesColour(i), and extra stored colours are dropped. For
    // example, three names with one stored colour give that colour, then defaults 1 and 2.
    for (int i = 0; i < seriesNames.size(); ++i) {
        m_colours << (i < layout.colours.size() ? layout.colours[i]
                                                : kv::charts::DefaultSeriesColour(i));
        auto *b = new QPushButton(GroupBox1);
        b->setFixedWidth(90);
        SetButtonColour(b, m_colours[i]);
        // i is captured by value, so each button edits only its own slot. An invalid colour (the
        // chooser cancelled) leaves both the slot and the button as they were.
        connect(b, &QPushButton::clicked, this, [this, b, i] {
            const QColor c = AskColour(m_colours[i]);
            if (c.isValid()) {
                m_colours[i] = c;
                SetButtonColour(b, c);
            }
        });
        btnColores << b;
        form->addRow(QStringLiteral("Color de «%1»:").arg(seriesNames[i]), b);
    }
    auto updateHorizontal = [this] {
        chkHorizontal->setEnabled(cmbTipo->currentData().toInt() == int(ChartKind::Bar));
    };
    connect(cmbTipo, &QComboBox::currentIndexChanged, this, updateHorizontal);
    // Run once now so the box's initial state matches the loaded kind, and again on every change
    // of type.
    updateHorizontal();
}

void TdlgChartEditor::SetButtonColour(QPushButton *b, const QColor &c)
{
    // Alpha goes into the style sheet so a translucent colour looks translucent. The tooltip uses
    // #AARRGGBB only below full opacity: opaque red gives "#ff0000", and red with alpha 128 gives
    // "#80ff0000".
    b->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4)")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
    b->setToolTip(c.name(c.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb));
}

kv::charts::ChartLayout TdlgChartEditor::Layout() const
{
    kv::charts::ChartLayout l;
    l.title = edtTitulo->text();
    l.kind = ChartKind(cmbTipo->currentData().toInt());
    l.legend = chkLeyenda->isChecked();
    l.labels = chkMarcas->isChecked();
    // A box left checked from a bar type does not carry into the other kinds.
    l.horizontal = l.kind == ChartKind::Bar && chkHorizontal->isChecked();
    l.colours = m_colours;
    return l;
}
