#pragma once
// The Spanish texts of the letters editor's own controls, in one place: the captions and hints
// of the word-processor commands, the prompts of its small dialogs, the spelling dialog and the
// spelling menu, the ruler's hints and the table-properties dialog. A hint is "short|long": the
// short part is the tool tip, the long one the status-bar text.

#include <QString>

namespace kv::RichTexts
{

// The word-processor commands, in the order of the editor's action list.
enum class Action {
    New,
    Open,
    Save,
    SaveAs,
    PageSetup,
    Print,
    Preview,
    Spelling,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Find,
    FindNext,
    Replace,
    Font,
    Bold,
    Italic,
    Underline,
    TextColor,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Numbering,
    Bullets,
    IndentDec,
    IndentInc,
    InsertPicture,
    InsertTable,
    TableProperties,
    InsertPageBreak,
};

QString caption(Action action);
QString hint(Action action);

enum class Text {
    // The editor's toolbar and its combos.
    EditorBar,    // "Procesador de textos"
    FontNameHint, // "Fuente"
    FontSizeHint, // "Tamaño de fuente"
    // Saving and opening.
    SaveQueryTitle, // "Guardar"
    SaveQuery,      // "¿Desea guardar los cambios en «%1»?"
    SaveAsTitle,    // "Guardar como"
    OpenTitle,      // "Abrir"
    // Font and colour dialogs.
    FontTitle,      // "Fuente"
    TextColorTitle, // "Color del texto"
    // Find and replace.
    FindTitle,    // "Buscar"
    FindPrompt,   // "Texto a buscar:"
    NotFound,     // "No se encuentra «%1»."
    ReplaceTitle, // "Reemplazar"
    ReplaceWith,  // "Reemplazar por:"
    // Pictures and tables.
    InsertPictureTitle, // "Insertar imagen"
    PictureFilter,      // "Imágenes (*.bmp *.png *.jpg *.jpeg *.gif)"
    InsertTableTitle,   // "Insertar tabla"
    TableRows,          // "Filas:"
    TableColumns,       // "Columnas:"
    // The spelling menu of the editor.
    NoSuggestions,   // "(sin sugerencias)"
    IgnoreAll,       // "Ignorar todas"
    AddToDictionary, // "Añadir al diccionario"
    // The spelling dialog.
    SpellingTitle,        // "Ortografía"
    SpellNotInDictionary, // "No está en el diccionario:"
    SpellChangeTo,        // "Cambiar &a:"
    SpellSuggestions,     // "&Sugerencias:"
    SpellIgnore,          // "&Ignorar"
    SpellIgnoreAll,       // "Ignorar &todas"
    SpellAdd,             // "A&ñadir al diccionario"
    SpellChange,          // "&Cambiar"
    SpellChangeAll,       // "Cambiar t&odas"
    SpellClose,           // "Cerrar"
    SpellFinished,        // "La revisión ortográfica ha terminado."
    // The ruler.
    RulerLeftMargin,  // "Margen izquierdo|Arrastre para cambiar el margen izquierdo"
    RulerRightMargin, // "Margen derecho|Arrastre para cambiar el margen derecho"
    // The table-properties dialog.
    TableTitle,            // "Propiedades de la tabla"
    TableWidth,            // "&Ancho:"
    TableWidthAuto,        // "Automático"
    TableAlignment,        // "A&lineación:"
    TableAlignLeft,        // "Izquierda"
    TableAlignCenter,      // "Centro"
    TableAlignRight,       // "Derecha"
    TableBorder,           // "&Grosor del borde:"
    TableBorderColor,      // "&Color del borde..."
    TableCellSpacing,      // "&Espacio entre celdas:"
    TableCellPadding,      // "&Relleno de las celdas:"
    TableBackground,       // "Color de &fondo..."
    TableNoBackground,     // "Sin color de fondo"
    TableBorderColorTitle, // "Color del borde"
    TableBackgroundTitle,  // "Color de fondo"
    TableOk,               // "Aceptar"
    TableCancel,           // "Cancelar"
};

QString text(Text id);

} // namespace kv::RichTexts
