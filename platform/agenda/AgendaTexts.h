#pragma once
// The built-in texts of the agenda widget, each addressed by an identifier, with a facility to
// replace them. The widget reads a text each time it shows it, so a replacement made before
// the widget is shown is what the user sees; the last replacement of a text wins.
//
// The built-in texts are the Spanish ones the program sets at start-up. The association
// program's main window replaces the resource navigator's texts once more for an agenda whose
// resources are materials: call applyMaterialTexts() when the main window is created.

#include <QString>

namespace kv::agenda
{

enum class AgendaTextId {
    Open,               // "&Open"
    ShowTimeAs,         // "S&how Time As"
    Delete,             // "&Delete"
    Free,               // "&Free"
    Important,          // "Important"
    FirstResource,      // "First Resource"
    PreviousPage,       // "Previous Page"
    PreviousResource,   // "Previous Resource"
    NextResource,       // "Next Resource"
    NextPage,           // "Next Page"
    LastResource,       // "Last Resource"
    ShowMoreResources,  // "Show More Resources"
    ShowFewerResources, // "Show Fewer Resources"
};

namespace AgendaTexts
{

QString text(AgendaTextId id);
void setText(AgendaTextId id, const QString &text);
// Restores the built-in Spanish texts (those set at program start).
void applyStartupTexts();
// The six resource-navigator texts of an agenda of materials.
void applyMaterialTexts();

} // namespace AgendaTexts

} // namespace kv::agenda
