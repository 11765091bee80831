// tessal_value_choices.h: the values the Add Tessal dialog offers for a page's link kinds, from
// the open site's manager.
#pragma once

#include "dialogs/dlg_tessals.h"

class CSiteManager;

/// For the page's address: links, frames and contained files (Link), links (Form), frames
/// (Frame), contained Java files (Java applet) and ActiveX files (ActiveX control). The
/// manager must outlive the dialog; call it while no read runs.
TessalValueChoices tessal_value_choices(const CSiteManager& manager, std::string page);
