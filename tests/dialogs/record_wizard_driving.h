// record_wizard_driving.h: what a user does in the Record Test Case wizard, for the GUI tests:
// buttons and radio buttons clicked, a local site's start page typed.
#pragma once

#include "dialogs/dlg_site_pages.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

#include <string>

inline void click_button(wxWindow& top, int id)
{
    auto* button = dynamic_cast<wxButton*>(top.FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void click_radio(wxWindow& page, int id)
{
    auto* radio = dynamic_cast<wxRadioButton*>(page.FindWindow(id));
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, id);
    click.SetEventObject(radio);
    click.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(click);
}

// The local site's start page typed on a Site Type tab.
inline void choose_local_site(CDlgSiteType& page, const std::string& start_page)
{
    click_radio(page, 1002);
    page.combo(1)->SetValue(start_page);
}
