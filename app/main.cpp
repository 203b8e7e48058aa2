// Kovaria: the executable's entry (the main block is KovariaMain).
//
// Arguments: a first argument ending exactly in ".rvf" is a letter, "--demo" opens the demo
// association (copied into the data folder when it is not there yet), anything else is an
// association file; with an argument the welcome screen is not shown.
#include "app/ProgramMain.h"

int main(int argc, char *argv[])
{
    return KovariaMain(argc, argv);
}
