// Drabbet: one main window with one button that runs the report and shows its preview.
#include "DrabbetUnit.h"
#include "DemoMain.h"

int main(int argc, char** argv) { return demo::RunProgram<DrabbetUnit::TForm1>(argc, argv); }
