// Quorvik: one main window with one button that runs the report and shows its preview.
#include "QuorvikUnit.h"
#include "DemoMain.h"

int main(int argc, char** argv) { return demo::RunProgram<QuorvikUnit::TForm1>(argc, argv); }
