// Tessivar: one main window with one button that runs the report and shows its preview.
#include "TessivarUnit.h"
#include "DemoMain.h"

int main(int argc, char** argv) { return demo::RunProgram<TessivarUnit::TForm1>(argc, argv); }
