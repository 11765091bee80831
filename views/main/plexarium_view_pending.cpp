// plexarium_view_pending.cpp: stand-ins for the main view's operations that the main window's
// commands call and whose views are not built yet. Each answers as a view with nothing to act
// on: tests are false, actions do nothing. A view that implements an operation removes it here.
#include "views/main/plexarium_view.h"

// The upload of externally edited files comes with the document's file transfers.
void CPlexariumView::save_external_changes() {}
