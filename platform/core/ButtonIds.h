// Button identifiers as the platform numbers them (IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7).
// They live in the lowest layer because more than the dialogs answer with them: the print
// system's DocumentProperties returns idOK or idCancel, and the dialogs of the ui layer return
// the button pressed.
#pragma once

enum : int { idOK = 1, idCancel = 2, idAbort = 3, idRetry = 4, idIgnore = 5, idYes = 6, idNo = 7 };
