#pragma once
// TdlgChartEditor ("Configuración del gráfico"): changes what a chart layout holds: the title,
// the type, the colour of each series, the legend, the values beside the points and horizontal
// bars. The layout comes in the constructor and goes out through Layout() after "Aceptar".

#include "Comunes/ChartDefs.h"
#include "Comunes/Dialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TdlgChartEditor : public TfrmDialog
{
    Q_OBJECT
public:
    TdlgChartEditor(const kv::charts::ChartLayout &layout, const QStringList &seriesNames,
                    QWidget *parent = nullptr);

    kv::charts::ChartLayout Layout() const;

    QLineEdit *edtTitulo = nullptr;
    QComboBox *cmbTipo = nullptr;
    QCheckBox *chkLeyenda = nullptr;
    QCheckBox *chkMarcas = nullptr;
    QCheckBox *chkHorizontal = nullptr;
    QList<QPushButton *> btnColores;
    // The colour chooser (a standard colour dialog unless a test replaces it).
    std::function<QColor(const QColor &current)> AskColour;

private:
    void SetButtonColour(QPushButton *b, const QColor &c);
    QList<QColor> m_colours;
};
