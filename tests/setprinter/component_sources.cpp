// The settings component is compiled into this test directly, so its tests build and run
// without the rest of the component library.
#include "../../components/vxSetPrinter/vxSetPrinterDevMode.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterPapers.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterSelect.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterStore.cpp"
