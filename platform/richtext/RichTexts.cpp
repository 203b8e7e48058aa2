/*
 * Keeps the editor's Spanish strings in two constant tables, one pairing each command with a
 * caption and a hint and one pairing each text id with its text, and answers each lookup with a
 * linear scan. The strings are UTF-8 literals, converted with QString::fromUtf8 on every call. An
 * id missing from its table gives an empty QString.
 */
#include "platform/richtext/RichTexts.h"

namespace kv::RichTexts
{

namespace
{

// The & in a caption marks the next letter as the menu mnemonic. The hint is returned whole, with
// the split at '|' left to callers, and a hint with no '|' has only its short part.
struct ActionTexts {
    Action action;
    const char *caption;
    const char *hint;
};

// Lookups search for the enum value, so the row order doesn't matter; if a value were listed
// twice, the first row would win.
constexpr ActionTexts kActions[] = {
    {Action::New, "&Nuevo", "Nuevo|Crea un documento nuevo"},
    {Action::Open, "&Abrir...", "Abrir|Abre un documento"},
    {Action::Save, "&Guardar", "Guardar|Guarda el documento"},
    {Action::SaveAs, "Guardar &como...", "Guardar como|Guarda el documento con otro nombre"},
    {Action::PageSetup, "&Configurar página...",
     "Configurar página|Cambia el tamaño del papel y los márgenes"},
    {Action::Print, "&Imprimir...", "Imprimir|Imprime el documento"},
    {Action::Preview, "&Vista preliminar",
     "Vista preliminar|Muestra el documento tal como será impreso"},
    {Action::Spelling, "&Ortografía...", "Ortografía|Revisa la ortografía"},
    {Action::Cut, "Cor&tar", "Cortar|Corta la selección"},
    {Action::Copy, "&Copiar", "Copiar|Copia la selección"},
    {Action::Paste, "&Pegar", "Pegar|Pega el portapapeles"},
    {Action::Undo, "&Deshacer", "Deshacer|Deshace el último cambio"},
    {Action::Redo, "&Rehacer", "Rehacer|Rehace el último cambio deshecho"},
    {Action::Find, "&Buscar...", "Buscar|Busca un texto"},
    {Action::FindNext, "Buscar &siguiente", "Buscar siguiente|Repite la búsqueda"},
    {Action::Replace, "&Reemplazar...", "Reemplazar|Reemplaza un texto por otro"},
    {Action::Font, "&Fuente...", "Fuente|Cambia la fuente de la selección"},
    {Action::Bold, "&Negrita", "Negrita"},
    {Action::Italic, "&Cursiva", "Cursiva"},
    {Action::Underline, "&Subrayado", "Subrayado"},
    {Action::TextColor, "C&olor del texto...", "Color del texto"},
    {Action::AlignLeft, "Alinear a la &izquierda", "Alinear a la izquierda"},
    {Action::AlignCenter, "&Centrar", "Centrar"},
    {Action::AlignRight, "Alinear a la &derecha", "Alinear a la derecha"},
    {Action::AlignJustify, "&Justificar", "Justificar"},
    {Action::Numbering, "&Numeración", "Numeración"},
    {Action::Bullets, "&Viñetas", "Viñetas"},
    {Action::IndentDec, "&Reducir sangría", "Reducir sangría"},
    {Action::IndentInc, "&Aumentar sangría", "Aumentar sangría"},
    {Action::InsertPicture, "Insertar &imagen...", "Insertar imagen"},
    {Action::InsertTable, "Insertar &tabla...", "Insertar tabla"},
    {Action::TableProperties, "&Propiedades de la tabla...",
     "Propiedades de la tabla|Cambia el ancho, la alineación, el borde y el fondo de la tabla"},
    {Action::InsertPageBreak, "Insertar &salto de página", "Insertar salto de página"},
};

// One row per text id; the id is matched by value.
struct Texts {
    Text id;
    const char *text;
};

// The two entries with %1 are returned with the placeholder untouched, since this code does no
// substitution.
constexpr Texts kTexts[] = {
    {Text::EditorBar, "Procesador de textos"},
    {Text::FontNameHint, "Fuente"},
    {Text::FontSizeHint, "Tamaño de fuente"},
    {Text::SaveQueryTitle, "Guardar"},
    {Text::SaveQuery, "¿Desea guardar los cambios en «%1»?"},
    {Text::SaveAsTitle, "Guardar como"},
    {Text::OpenTitle, "Abrir"},
    {Text::FontTitle, "Fuente"},
    {Text::TextColorTitle, "Color del texto"},
    {Text::FindTitle, "Buscar"},
    {Text::FindPrompt, "Texto a buscar:"},
    {Text::NotFound, "No se encuentra «%1»."},
    {Text::ReplaceTitle, "Reemplazar"},
    {Text::ReplaceWith, "Reemplazar por:"},
    {Text::InsertPictureTitle, "Insertar imagen"},
    {Text::PictureFilter, "Imágenes (*.bmp *.png *.jpg *.jpeg *.gif)"},
    {Text::InsertTableTitle, "Insertar tabla"},
    {Text::TableRows, "Filas:"},
    {Text::TableColumns, "Columnas:"},
    {Text::NoSuggestions, "(sin sugerencias)"},
    {Text::IgnoreAll, "Ignorar todas"},
    {Text::AddToDictionary, "Añadir al diccionario"},
    {Text::SpellingTitle, "Ortografía"},
    {Text::SpellNotInDictionary, "No está en el diccionario:"},
    {Text::SpellChangeTo, "Cambiar &a:"},
    {Text::SpellSuggestions, "&Sugerencias:"},
    {Text::SpellIgnore, "&Ignorar"},
    {Text::SpellIgnoreAll, "Ignorar &todas"},
    {Text::SpellAdd, "A&ñadir al diccionario"},
    {Text::SpellChange, "&Cambiar"},
    {Text::SpellChangeAll, "Cambiar t&odas"},
    {Text::SpellClose, "Cerrar"},
    {Text::SpellFinished, "La revisión ortográfica ha terminado."},
    {Text::RulerLeftMargin, "Margen izquierdo|Arrastre para cambiar el margen izquierdo"},
    {Text::RulerRightMargin, "Margen derecho|Arrastre para cambiar el margen derecho"},
    {Text::TableTitle, "Propiedades de la tabla"},
    {Text::TableWidth, "&Ancho:"},
    {Text::TableWidthAuto, "Automático"},
    {Text::TableAlignment, "A&lineación:"},
    {Text::TableAlignLeft, "Izquierda"},
    {Text::TableAlignCenter, "Centro"},
    {Text::TableAlignRight, "Derecha"},
    {Text::TableBorder, "&Grosor del borde:"},
    {Text::TableBorderColor, "&Color del borde..."},
    {Text::TableCellSpacing, "&Espacio entre celdas:"},
    {Text::TableCellPadding, "&Relleno de las celdas:"},
    {Text::TableBackground, "Color de &fondo..."},
    {Text::TableNoBackground, "Sin color de fondo"},
    {Text::TableBorderColorTitle, "Color del borde"},
    {Text::TableBackgroundTitle, "Color de fondo"},
    {Text::TableOk, "Aceptar"},
    {Text::TableCancel, "Cancelar"},
};

} // namespace

// Scans the rows until one matches: caption(Action::Save) passes New and Open and returns
// "&Guardar". A command without a row gives an empty string.
QString caption(Action action)
{
    for (const ActionTexts &a : kActions)
        if (a.action == action)
            return QString::fromUtf8(a.caption);
    return {};
}

// Same scan as caption, but it answers the full "short|long" hint.
QString hint(Action action)
{
    for (const ActionTexts &a : kActions)
        if (a.action == action)
            return QString::fromUtf8(a.hint);
    return {};
}

// Same scan over the text rows, so an unlisted id answers an empty string.
QString text(Text id)
{
    for (const Texts &t : kTexts)
        if (t.id == id)
            return QString::fromUtf8(t.text);
    return {};
}

} // namespace kv::RichTexts
