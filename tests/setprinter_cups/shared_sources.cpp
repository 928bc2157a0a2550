// The settings component and the private cupsd harness of the CUPS backend's tests are
// compiled into this test directly, so it needs neither the component library nor a copy of
// the harness.
#include "../../components/vxSetPrinter/vxSetPrinterDevMode.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterPapers.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterSelect.cpp"
#include "../../components/vxSetPrinter/vxSetPrinterStore.cpp"
#include "../cups/CupsServer.cpp"
