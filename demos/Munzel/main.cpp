// Munzel: one main window with one button that runs the report and shows its preview.
#include "MunzelUnit.h"
#include "DemoMain.h"

int main(int argc, char** argv) { return demo::RunProgram<MunzelUnit::TForm1>(argc, argv); }
