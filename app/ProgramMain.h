#pragma once
// The program's main block as a function: the application object first, then the main window,
// the association data module, and the message loop. The executable's main() only calls it; a
// benchmark runs it in a process of its own to time the program's start-up as the user meets it.

class TfrmMain;
class Tdtm;

int KovariaMain(int argc, char *argv[]);
// Gives the main window's process commands ("Generar vencimientos", "Generar recibos", "Enlace
// contable") their dialogs over the data module, as the program's start does.
void WireProcessDialogs(TfrmMain *main, Tdtm &data);
