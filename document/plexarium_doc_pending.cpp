// plexarium_doc_pending.cpp: stand-ins for the document's operations whose parts are not built
// yet (the managed site's change data, the maintenance operations). Each does nothing harmful:
// a test answers false, an action does nothing. Whoever builds one removes its stand-in here.
#include "document/plexarium_doc.h"

bool CPlexariumDoc::has_managed_change_data() const
{
    return false;
}
