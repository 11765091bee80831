// web_browser.cpp: the embedded browser on wxWebView (WebKitGTK), its page limits and the form
// capture script.
#include "views/browser/web_browser.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/hex_digits.h"
#include "reports/report_text.h"

#include <wx/webview.h>

#include <glib-object.h>

#include <dlfcn.h>

#include <cstdlib>

namespace
{

constexpr const char* kFormHandler = "vordaform";
constexpr const char* kPostFormId = "vorda-post";

// Decodes one field of an urlencoded body ("+" is a blank).
std::string decode_field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
                 hex_digit_value(text[i + 2]) >= 0)
        {
            out +=
                static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
        }
        else
            out += c;
    }
    return out;
}

bool is_file_url(const std::string& url)
{
    return url.size() >= 5 && (url.compare(0, 5, "file:") == 0 || url.compare(0, 5, "FILE:") == 0);
}

// The value of a flat JSON object's string member (the capture script's messages); empty when
// absent.
std::string json_member(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    std::size_t at = json.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    std::string out;
    for (; at < json.size() && json[at] != '"'; ++at)
    {
        if (json[at] == '\\' && at + 1 < json.size())
        {
            ++at;
            const char c = json[at];
            if (c == 'n')
                out += '\n';
            else if (c == 'r')
                out += '\r';
            else if (c == 't')
                out += '\t';
            else if (c == 'u' && at + 4 < json.size())
            {
                const long code = std::strtol(json.substr(at + 1, 4).c_str(), nullptr, 16);
                at += 4;
                // Only what the script sends: its texts are URLs and urlencoded bodies, so
                // anything outside ASCII is already percent-escaped.
                out += code < 0x80 ? static_cast<char>(code) : '?';
            }
            else
                out += c;
        }
        else
            out += json[at];
    }
    return out;
}

} // namespace

std::string url_origin(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return {};
    std::size_t end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string::npos)
        end = url.size();
    // ASCII only, whatever the locale: a host's other bytes pass through unchanged.
    return lowered(url.substr(0, end));
}

CWebBrowser::~CWebBrowser()
{
    destroy_window();
}

std::string CWebBrowser::capture_script(bool hold_forms)
{
    // The script reports a form before it is sent by POST: its action and its fields in the
    // urlencoded form. Held forms are not sent at all; the program decides what happens. A
    // form sent by script (form.submit(), which raises no submit event) is reported the same.
    std::string script = "(function(){if(window.__vordaCapture)return;window.__vordaCapture=1;"
                         "var hold=";
    script += hold_forms ? "true" : "false";
    script += ";var name='";
    script += kFormHandler;
    script += "';var own='";
    script += kPostFormId;
    script += "';"
              "function post(m){try{window.webkit.messageHandlers[name].postMessage("
              "JSON.stringify(m));}catch(e){}}"
              "function send(f,s){if(!f||f.id===own)return false;"
              "if((f.getAttribute('method')||'get').toLowerCase()!=='post')return false;"
              "var d=new FormData(f);if(s&&s.name)d.append(s.name,s.value||'');"
              "var p=new URLSearchParams();d.forEach(function(v,k){"
              "p.append(k,typeof v==='string'?v:(v.name||''));});"
              "post({kind:'form',action:f.action||document.URL,body:p.toString()});"
              "return hold;}"
              "document.addEventListener('submit',function(e){if(e.defaultPrevented)return;"
              "if(send(e.target,e.submitter))e.preventDefault();},false);"
              "var native=HTMLFormElement.prototype.submit;"
              "HTMLFormElement.prototype.submit=function(){if(!send(this,null))"
              "native.call(this);};"
              "var t=0;window.addEventListener('scroll',function(){clearTimeout(t);"
              "t=setTimeout(function(){post({kind:'scroll',top:String(Math.round("
              "window.scrollY))});},150);});"
              "})();";
    return script;
}

std::string CWebBrowser::post_form_page(const std::string& url, const std::string& post_data)
{
    std::string page = "<html><body><form id=\"";
    page += kPostFormId;
    page += "\" method=\"post\" enctype=\"application/x-www-form-urlencoded\" action=\"";
    page += escape_html(url);
    page += "\">";
    std::string_view rest = post_data;
    while (!rest.empty())
    {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const std::string name = decode_field(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : decode_field(pair.substr(eq + 1));
        page += "<input type=\"hidden\" name=\"" + escape_html(name) + "\" value=\"" +
                escape_html(value) + "\">";
    }
    page += "</form></body></html>";
    return page;
}

bool CWebBrowser::Create(wxWindow* parent, int id, const wxRect& rect, bool hold_forms)
{
    destroy_window();
    m_hold_forms = hold_forms;
    m_post_stage = 0;
    wxWebView* view = nullptr;
    try
    {
        if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
            return false;
        view = wxWebView::New(parent, id, wxString(), rect.GetPosition(), rect.GetSize());
    }
    catch (...)
    {
        view = nullptr;
    }
    if (view == nullptr)
        return false;
    m_view = view;
    view->EnableContextMenu(false);
    view->AddScriptMessageHandler(kFormHandler);
    view->AddUserScript(capture_script(hold_forms), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    // A browser whose local pages could read other files is not shown at all.
    if (!apply_page_limits({}))
    {
        destroy_window();
        return false;
    }
    bind_events(true);
    view->Show();
    return true;
}

void CWebBrowser::bind_events(bool on)
{
    using Handler = void (CWebBrowser::*)(wxWebViewEvent&);
    const std::pair<const wxEventTypeTag<wxWebViewEvent>*, Handler> handlers[] = {
        {&wxEVT_WEBVIEW_NAVIGATING, &CWebBrowser::on_navigating},
        {&wxEVT_WEBVIEW_NAVIGATED, &CWebBrowser::on_navigated},
        {&wxEVT_WEBVIEW_LOADED, &CWebBrowser::on_loaded},
        {&wxEVT_WEBVIEW_ERROR, &CWebBrowser::on_error},
        {&wxEVT_WEBVIEW_NEWWINDOW, &CWebBrowser::on_new_window},
        {&wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CWebBrowser::on_script_message},
    };
    for (const auto& [type, handler] : handlers)
        if (on)
            m_view->Bind(*type, handler, this);
        else
            m_view->Unbind(*type, handler, this);
}

bool CWebBrowser::destroy_window()
{
    if (m_view == nullptr)
        return false;
    bind_events(false);
    wxWebView* view = m_view;
    m_view = nullptr;
    try
    {
        view->Stop();
        view->Destroy();
    }
    catch (...)
    {
    }
    return true;
}

bool CWebBrowser::apply_page_limits(const std::string& url)
{
    if (m_view == nullptr)
        return false;
    auto* widget = static_cast<GObject*>(m_view->GetNativeBackend());
    if (widget == nullptr)
        return false;
    // WebKit's settings object is only reachable through its getter; the library is the one wx
    // loaded, so it is looked up there rather than linked (its headers are not installed).
    using SettingsGetter = GObject* (*)(GObject*);
    static const auto get_settings =
        reinterpret_cast<SettingsGetter>(::dlsym(RTLD_DEFAULT, "webkit_web_view_get_settings"));
    GObject* settings = get_settings != nullptr ? get_settings(widget) : nullptr;
    if (settings == nullptr)
        return false;
    // A local page must never read other local files; its own scripts run only where the
    // Quorset View needs them to drive the page. The capture script is ours and always runs.
    const gboolean markup = is_file_url(url) && !m_hold_forms ? FALSE : TRUE;
    g_object_set(settings, "allow-file-access-from-file-urls", FALSE,
                 "allow-universal-access-from-file-urls", FALSE, "enable-javascript-markup", markup,
                 nullptr);
    return true;
}

void CWebBrowser::GoBack()
{
    if (m_view != nullptr && m_view->CanGoBack())
        m_view->GoBack();
}

void CWebBrowser::GoForward()
{
    if (m_view != nullptr && m_view->CanGoForward())
        m_view->GoForward();
}

bool CWebBrowser::CanGoBack() const
{
    return m_view != nullptr && m_view->CanGoBack();
}

bool CWebBrowser::CanGoForward() const
{
    return m_view != nullptr && m_view->CanGoForward();
}

void CWebBrowser::Navigate(const std::string& url, const std::string& post_data,
                           const std::string& user_agent)
{
    if (m_view == nullptr)
        return;
    try
    {
        if (!user_agent.empty())
            m_view->SetUserAgent(wxString::FromUTF8(user_agent));
        apply_page_limits(url);
        m_loaded_url.clear();
        if (post_data.empty())
        {
            m_post_stage = 0;
            m_view->LoadURL(wxString::FromUTF8(url));
            return;
        }
        // WebKit loads no request with a body: a form page of the fields goes first and is
        // sent once it has loaded.
        m_post_stage = 1;
        m_post_url = url;
        m_post_data = post_data;
        m_view->SetPage(wxString::FromUTF8(post_form_page(url, post_data)),
                        wxString::FromUTF8(url));
    }
    catch (...)
    {
    }
}

void CWebBrowser::Refresh()
{
    if (m_view != nullptr)
        m_view->Reload();
}

void CWebBrowser::Stop()
{
    if (m_view != nullptr)
        m_view->Stop();
}

std::string CWebBrowser::GetLocationURL() const
{
    return m_view != nullptr ? m_view->GetCurrentURL().utf8_string() : std::string();
}

bool CWebBrowser::GetBusy() const
{
    return m_view != nullptr && m_view->IsBusy();
}

void CWebBrowser::on_navigating(wxWebViewEvent& event)
{
    CBrowserRequest request;
    request.url = event.GetURL().utf8_string();
    request.frame = !event.GetTarget().empty();
    if (m_post_stage == 1)
        return; // the form page of a POST
    if (m_post_stage == 2)
    {
        m_post_stage = 0;
        request.post_data = m_post_data;
    }
    else if (!m_form_action.empty() && request.url == m_form_action)
        request.post_data = m_form_data;
    m_form_action.clear();
    m_form_data.clear();
    if (m_events.before_navigate && m_events.before_navigate(request))
    {
        event.Veto();
        return;
    }
    if (!request.frame)
    {
        apply_page_limits(request.url);
        m_loaded_url.clear();
    }
    if (m_events.progress)
        m_events.progress(true);
}

void CWebBrowser::on_navigated(wxWebViewEvent& event)
{
    if (m_events.navigate_complete)
        m_events.navigate_complete(event.GetURL().utf8_string(), !event.GetTarget().empty());
    if (m_events.command_state)
        m_events.command_state();
}

void CWebBrowser::on_loaded(wxWebViewEvent& event)
{
    if (m_post_stage == 1 && m_view != nullptr)
    {
        m_post_stage = 2;
        m_view->RunScriptAsync(wxString::FromUTF8(std::string("document.getElementById('") +
                                                  kPostFormId + "').submit();"));
        return;
    }
    m_loaded_url = event.GetURL().utf8_string();
    if (m_events.command_state)
        m_events.command_state();
    if (m_events.progress)
        m_events.progress(false);
    if (m_events.status_text)
        m_events.status_text("Done");
    if (m_events.download_complete)
        m_events.download_complete(event.GetURL().utf8_string());
}

void CWebBrowser::on_error(wxWebViewEvent&)
{
    if (m_events.progress)
        m_events.progress(false);
}

void CWebBrowser::on_new_window(wxWebViewEvent& event)
{
    CBrowserRequest request;
    request.url = event.GetURL().utf8_string();
    request.new_window = true;
    if (m_events.before_navigate && m_events.before_navigate(request))
        return;
    // No second window: the page opens here.
    if (m_view != nullptr && !request.url.empty())
        m_view->LoadURL(event.GetURL());
}

void CWebBrowser::on_script_message(wxWebViewEvent& event)
{
    const std::string message = event.GetString().utf8_string();
    const std::string kind = json_member(message, "kind");
    if (kind == "scroll")
    {
        m_scroll_top = std::atoi(json_member(message, "top").c_str());
        return;
    }
    if (kind != "form")
        return;
    const std::string action = json_member(message, "action");
    const std::string body = json_member(message, "body");
    if (!m_hold_forms)
    {
        // The navigation follows; it carries the body.
        m_form_action = action;
        m_form_data = body;
        return;
    }
    // The form was held in the page: its request is reported as a navigation that does not
    // happen.
    CBrowserRequest request;
    request.url = action;
    request.post_data = body;
    if (m_events.before_navigate)
        m_events.before_navigate(request);
}
