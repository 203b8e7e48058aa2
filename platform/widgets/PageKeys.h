#pragma once
// Ctrl+Tab and Ctrl+PageDown show the next page of a window's pages, Ctrl+Shift+Tab and
// Ctrl+PageUp the one before, wherever the focus is in the window: on a field of a page, which
// the pages already follow, but also on a button below them ("Aceptar") or on a field beside
// them, where the keys would otherwise do nothing.
//
//   kv::turnPagesWithKeys(dialog);   // the dialog's pages
//   kv::turnPagesWithKeys(pnlMain);  // the pages of the screen shown in the area

class QWidget;

namespace kv
{

// The keys turn the pages the focus is on, or else the visible page control of area that sits in
// no other; disabled pages are skipped. A field that claims the key for itself keeps it (a form's
// multi-line field never does). A click on the tabs gives them the focus, so that Left and Right
// then turn the pages.
void turnPagesWithKeys(QWidget *area);

} // namespace kv
