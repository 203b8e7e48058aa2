/*
 * Holds the report designer's interface texts in one table keyed by ReportTextId, seeded from
 * kStartup, a compile-time array of identifier and text pairs kept in the order of the
 * identifiers. text() reads an entry, setText replaces one entry, and applyStartupTexts hands the
 * startup rows to the table again. All three reach the table through table(), whose function-local
 * static is built on the first call, so the texts are in place whichever function runs first.
 * Adding an identifier means adding its row to kStartup in the same place; the static_assert stops
 * the build otherwise.
 */
#include "platform/report/ReportTexts.h"

#include "platform/core/TextTable.h"

namespace kv::report::ReportTexts
{

namespace
{

using Pair = TextPair<ReportTextId>;

// Each text in the order of its identifier.
constexpr Pair kStartup[] = {
    // The designer window.
    {ReportTextId::DesignerTitle, "Diseñador de informes"},
    {ReportTextId::MenuFile, "&Archivo"},
    {ReportTextId::MenuEdit, "&Edición"},
    {ReportTextId::MenuInsert, "&Insertar"},
    {ReportTextId::MenuReport, "I&nforme"},
    {ReportTextId::FieldsBox, "Campos"},
    {ReportTextId::FieldsTip,
     "Doble clic: añade el campo al detalle y su título a la cabecera de página"},
    {ReportTextId::FieldsHelp,
     "Doble clic para añadir un campo al detalle, o elíjalo y pulse «Campo» o «Suma»."},
    {ReportTextId::ZoomTip, "Tamaño del diseño en la pantalla"},
    {ReportTextId::ZoomLabel, " Zoom: "},
    {ReportTextId::Close, "Cerrar"},
    {ReportTextId::Modified, "Diseño modificado"},
    {ReportTextId::StartHint,
     "Elija un elemento en la barra y haga clic en una banda para colocarlo. Arrastre para mover; "
     "flechas: mover, Mayús+flechas: tamaño, Supr: eliminar."},
    {ReportTextId::ChooseFieldFirst, "Elija antes un campo en la lista de campos."},
    {ReportTextId::PlaceHint, "Haga clic en una banda para colocar el elemento (Esc: cancelar)."},
    // The file menu.
    {ReportTextId::OpenTemplateAction, "&Abrir plantilla..."},
    {ReportTextId::OpenTemplate, "Abrir plantilla"},
    {ReportTextId::SaveTemplateAction, "&Guardar plantilla como..."},
    {ReportTextId::SaveTemplate, "Guardar plantilla"},
    {ReportTextId::TemplateFilter, "Plantillas de informe (*.rtm)"},
    {ReportTextId::CloseAction, "&Cerrar"},
    // The edit menu.
    {ReportTextId::Undo, "Deshacer"},
    {ReportTextId::UndoTip, "Deshacer: %1"},
    {ReportTextId::Redo, "Rehacer"},
    {ReportTextId::RedoTip, "Rehacer: %1"},
    {ReportTextId::Delete, "Eliminar"},
    {ReportTextId::DeleteTip, "Elimina los elementos elegidos (tecla Supr)"},
    {ReportTextId::AlignLeft, "Alinear a la izquierda"},
    {ReportTextId::AlignRight, "Alinear a la derecha"},
    {ReportTextId::AlignTop, "Alinear arriba"},
    {ReportTextId::AlignBottom, "Alinear abajo"},
    {ReportTextId::AlignCenter, "Centrar"},
    {ReportTextId::SameWidth, "Igual ancho"},
    {ReportTextId::SameHeight, "Igual alto"},
    {ReportTextId::AlignTip, "Con varios elementos elegidos (Mayús+clic), los ajusta al primero"},
    // The insert menu: each element and its tooltip.
    {ReportTextId::ToolText, "Texto"},
    {ReportTextId::ToolTextTip, "Un texto fijo, como un título o el nombre de una columna"},
    {ReportTextId::ToolField, "Campo"},
    {ReportTextId::ToolFieldTip,
     "El valor de un campo en cada fila (elija antes el campo en la lista)"},
    {ReportTextId::ToolSum, "Suma"},
    {ReportTextId::ToolSumTip, "La suma de un campo en el grupo, la página o todo el informe"},
    {ReportTextId::ToolCount, "Cuenta"},
    {ReportTextId::ToolCountTip, "El número de filas del grupo, la página o todo el informe"},
    {ReportTextId::ToolDate, "Fecha"},
    {ReportTextId::ToolDateTip, "La fecha en que se imprime"},
    {ReportTextId::ToolPageNumber, "Nº de página"},
    {ReportTextId::ToolPageNumberTip, "El número de la página"},
    {ReportTextId::ToolPageOfPages, "Página N de M"},
    {ReportTextId::ToolPageOfPagesTip, "«Página 1 de 5»"},
    {ReportTextId::ToolLine, "Línea"},
    {ReportTextId::ToolLineTip, "Una línea horizontal"},
    {ReportTextId::ToolRectangle, "Recuadro"},
    {ReportTextId::ToolRectangleTip, "Un rectángulo, por ejemplo el borde de una etiqueta"},
    {ReportTextId::ToolPicture, "Imagen..."},
    {ReportTextId::ToolPictureTip, "Una imagen, como el logotipo de la asociación"},
    {ReportTextId::PageCountName, "Total de páginas"},
    {ReportTextId::PictureTitle, "Imagen"},
    {ReportTextId::PictureFilter, "Imágenes (*.png *.jpg *.jpeg *.bmp)"},
    {ReportTextId::PictureUnreadable, "No se puede leer la imagen."},
    // The report menu.
    {ReportTextId::TitleBandAction, "Banda de &título"},
    {ReportTextId::PageHeaderAction, "&Cabecera de página"},
    {ReportTextId::PageFooterAction, "&Pie de página"},
    {ReportTextId::SummaryBandAction, "Banda de &resumen"},
    {ReportTextId::GroupByAction, "&Agrupar por un campo..."},
    {ReportTextId::GroupByTitle, "Agrupar"},
    {ReportTextId::GroupByLabel, "Campo por el que agrupar:"},
    {ReportTextId::GroupNewPageAction, "Cada grupo en una página &nueva"},
    {ReportTextId::RemoveGroupAction, "&Quitar el grupo"},
    {ReportTextId::ColumnsAction, "C&olumnas del detalle (etiquetas)..."},
    {ReportTextId::Columns, "Columnas"},
    {ReportTextId::ColumnsLabel, "Número de columnas del detalle:"},
    {ReportTextId::AutoListAction, "&Lista automática con todos los campos"},
    {ReportTextId::AutoList, "Lista automática"},
    // The properties.
    {ReportTextId::BandBox, "Banda"},
    {ReportTextId::HeightLabel, "Alto:"},
    {ReportTextId::ElementBox, "Elemento"},
    {ReportTextId::ElementBoxOf, "Elemento: %1"},
    {ReportTextId::TextTip, "El texto fijo, o lo que se escribe delante del valor"},
    {ReportTextId::Bold, "Negrita"},
    {ReportTextId::Italic, "Cursiva"},
    {ReportTextId::Underline, "Subrayado"},
    {ReportTextId::Left, "Izquierda"},
    {ReportTextId::Center, "Centro"},
    {ReportTextId::Right, "Derecha"},
    {ReportTextId::WordWrap, "Varias líneas"},
    {ReportTextId::AutoHeight, "Alto según el texto (notas)"},
    {ReportTextId::TextLabel, "Texto:"},
    {ReportTextId::FieldLabel, "Campo:"},
    {ReportTextId::FormatLabel, "Formato:"},
    {ReportTextId::FontLabel, "Letra:"},
    {ReportTextId::SizeLabel, "Tamaño:"},
    {ReportTextId::AlignmentLabel, "Alineación:"},
    {ReportTextId::LeftLabel, "Izquierda:"},
    {ReportTextId::TopLabel, "Arriba:"},
    {ReportTextId::WidthLabel, "Ancho:"},
    {ReportTextId::PenLabel, "Grosor:"},
    {ReportTextId::FormatAuto, "Automático"},
    {ReportTextId::FormatPlain, "Texto"},
    {ReportTextId::FormatMoney, "Moneda (1.234,50 €)"},
    {ReportTextId::FormatMoneyNoSymbol, "Importe (1.234,50)"},
    {ReportTextId::FormatInteger, "Entero (1.234)"},
    {ReportTextId::FormatDate, "Fecha (dd/mm/aaaa)"},
    {ReportTextId::FormatDateTime, "Fecha y hora"},
    {ReportTextId::FormatTime, "Hora (hh:mm)"},
    // What can be undone.
    {ReportTextId::ChangeText, "Cambiar texto"},
    {ReportTextId::ChangeField, "Cambiar campo"},
    {ReportTextId::ChangeFormat, "Cambiar formato"},
    {ReportTextId::ChangeFont, "Cambiar letra"},
    {ReportTextId::ChangeFontSize, "Cambiar tamaño de letra"},
    {ReportTextId::ChangeAutoHeight, "Alto según el texto"},
    {ReportTextId::ChangeAlignment, "Alineación"},
    {ReportTextId::ChangePosition, "Cambiar posición"},
    {ReportTextId::ChangePen, "Grosor"},
    {ReportTextId::AddElement, "Añadir elemento"},
    {ReportTextId::AddField, "Añadir campo"},
    {ReportTextId::Move, "Mover"},
    {ReportTextId::Resize, "Cambiar tamaño"},
    {ReportTextId::Align, "Alinear"},
    {ReportTextId::BandHeight, "Alto de banda"},
    {ReportTextId::AddBand, "Añadir banda"},
    {ReportTextId::RemoveBand, "Quitar banda"},
    {ReportTextId::AddGroup, "Añadir grupo"},
    {ReportTextId::RemoveGroup, "Quitar grupo"},
    {ReportTextId::GroupNewPage, "Salto de página por grupo"},
    {ReportTextId::Margins, "Márgenes"},
    // The canvas: what stands for a value in the design.
    {ReportTextId::SumOf, "Suma(%1)"},
    {ReportTextId::CountMark, "Cuenta"},
    {ReportTextId::PageNumberMark, "Nº"},
    {ReportTextId::PageCountMark, "Total págs."},
    {ReportTextId::PageOfPagesMark, "Página N de M"},
    // The bands.
    {ReportTextId::TitleBand, "Título"},
    {ReportTextId::PageHeaderBand, "Cabecera de página"},
    {ReportTextId::GroupHeaderBand, "Cabecera de grupo: %1"},
    {ReportTextId::DetailBand, "Detalle"},
    {ReportTextId::GroupFooterBand, "Pie de grupo: %1"},
    {ReportTextId::PageFooterBand, "Pie de página"},
    {ReportTextId::SummaryBand, "Resumen"},
    {ReportTextId::RecordCount, "Registros: "},
};

// Checked at compile time against the last identifier, RecordCount; a missing, extra or
// out-of-order row fails the build instead of showing the wrong text at run time. A new identifier
// placed after RecordCount needs this check changed to name it as the last one.
static_assert(coversEveryId(kStartup, ReportTextId::RecordCount),
              "every report text has its row, in the order of the identifiers");

// The table's size comes from std::size(kStartup), so a row added to the array enlarges the table
// with no other change.
TextTable<ReportTextId, std::size(kStartup)> &table()
{
    // Built on the first call only; the language makes that first construction thread-safe, and
    // every later call returns the same object, so texts changed with setText last for the life of
    // the program.
    static TextTable<ReportTextId, std::size(kStartup)> texts(kStartup);
    return texts;
}

} // namespace

// Gives the table's current text for id: the startup row unless setText has replaced it.
QString text(ReportTextId id)
{
    return table().text(id);
}

// Replaces the text for one identifier in the shared table; every later text() call for that id
// returns the new text.
void setText(ReportTextId id, const QString &text)
{
    table().setText(id, text);
}

// Passes the same startup rows the table was built from to its apply step.
void applyStartupTexts()
{
    table().apply(kStartup);
}

} // namespace kv::report::ReportTexts
