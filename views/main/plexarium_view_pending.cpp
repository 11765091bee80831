// plexarium_view_pending.cpp: stand-ins for the main view's operations that the main window's
// commands call and whose views are not built yet. Each answers as a view with nothing to act
// on: tests are false, actions do nothing. A view that implements an operation removes it here.
#include "views/main/plexarium_view.h"

bool CPlexariumView::is_source_loaded() const
{
    return false;
}

bool CPlexariumView::has_source_text() const
{
    return false;
}

bool CPlexariumView::can_replace() const
{
    return false;
}

bool CPlexariumView::can_save_source() const
{
    return false;
}

void CPlexariumView::save_source() {}

void CPlexariumView::show_find_dialog() {}

void CPlexariumView::find_next() {}

void CPlexariumView::show_replace_dialog() {}

void CPlexariumView::check_source_changed() {}

bool CPlexariumView::can_fetch_source() const
{
    return false;
}

void CPlexariumView::show_in_source_view(int) {}

void CPlexariumView::source_link_recheck() {}

void CPlexariumView::source_link_page_view() {}

void CPlexariumView::source_link_source_view() {}

void CPlexariumView::source_link_browser_view() {}

void CPlexariumView::source_link_quorset_view() {}

void CPlexariumView::source_link_editor() {}

void CPlexariumView::source_link_notepad() {}

void CPlexariumView::source_link_wordpad() {}

void CPlexariumView::source_link_other_editor() {}

void CPlexariumView::source_link_properties() {}

void CPlexariumView::source_link_defect() {}

void CPlexariumView::source_link_tessals() {}

void CPlexariumView::source_link_save_external() {}

void CPlexariumView::source_link_fix() {}

std::string CPlexariumView::source_link_check_text() const
{
    return {};
}

bool CPlexariumView::source_link_can_recheck() const
{
    return false;
}

bool CPlexariumView::source_link_is_text() const
{
    return false;
}

bool CPlexariumView::source_link_has_browser() const
{
    return false;
}

bool CPlexariumView::source_link_can_quorset() const
{
    return false;
}

bool CPlexariumView::source_link_is_local_file() const
{
    return false;
}

bool CPlexariumView::source_link_is_page() const
{
    return false;
}

bool CPlexariumView::source_link_is_external_edit() const
{
    return false;
}

bool CPlexariumView::source_link_is_broken() const
{
    return false;
}
