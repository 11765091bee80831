// web_browser.h: the embedded web browser of the main view (a wxWebView on WebKitGTK) with the
// few operations the view uses, its navigation events turned into plain calls, and the form
// capture: a script put into every page reports each form sent by POST, with its fields, before
// the page goes there.
#pragma once

#include <functional>
#include <string>

class wxWebView;
class wxWebViewEvent;
class wxWindow;
class wxRect;

/// A navigation the page is about to make.
struct CBrowserRequest
{
    std::string url;       // where it goes (for a form sent by POST, its action without body)
    std::string post_data; // the form's fields as sent by POST ("a=1&b=2"); empty otherwise
    bool frame = false;    // the navigation happens in a frame of the page
    bool new_window = false;
};

class CWebBrowser
{
public:
    /// The handlers of the browser's events, all called on the user-interface thread.
    struct CEvents
    {
        /// Before a navigation: true cancels it.
        std::function<bool(const CBrowserRequest&)> before_navigate;
        /// A navigation has completed (top level or frame).
        std::function<void(const std::string& url, bool frame)> navigate_complete;
        /// The page has loaded completely.
        std::function<void(const std::string& url)> download_complete;
        /// The Back and Forward states may have changed.
        std::function<void()> command_state;
        /// The page loads (true) or has ended loading (false).
        std::function<void(bool busy)> progress;
        /// A text for the status bar.
        std::function<void(const std::string& text)> status_text;
    };

    CWebBrowser() = default;
    ~CWebBrowser();
    CWebBrowser(const CWebBrowser&) = delete;
    CWebBrowser& operator=(const CWebBrowser&) = delete;

    /// Creates the browser window as a visible child. With hold_forms, a form sent by POST is
    /// held in the page and only reported (the Quorset View); otherwise it is reported and sent.
    /// False when the browser cannot be created.
    bool Create(wxWindow* parent, int id, const wxRect& rect, bool hold_forms);
    bool exists() const { return m_view != nullptr; }
    /// Destroys the window; false when there was none.
    bool destroy_window();
    wxWebView* window() const { return m_view; }
    void set_events(CEvents events) { m_events = std::move(events); }

    void GoBack();
    void GoForward();
    bool CanGoBack() const;
    bool CanGoForward() const;
    /// Goes to url. With post data, the data is sent by POST with the form content type;
    /// user_agent, when not empty, is the identity the browser sends from now on.
    void Navigate(const std::string& url, const std::string& post_data,
                  const std::string& user_agent);
    void Refresh();
    void Stop();
    std::string GetLocationURL() const;
    bool GetBusy() const;
    /// The address of the page that last finished loading.
    const std::string& loaded_url() const { return m_loaded_url; }
    /// The page's vertical scroll position (kept from the last load).
    int vertical_scroll() const { return m_scroll_top; }

    /// The page shown by the last Navigate: a form page that sends post data to url.
    static std::string post_form_page(const std::string& url, const std::string& post_data);
    /// The script put into every page (the form capture).
    static std::string capture_script(bool hold_forms);

private:
    void bind_events(bool on);
    void on_navigating(wxWebViewEvent& event);
    void on_navigated(wxWebViewEvent& event);
    void on_loaded(wxWebViewEvent& event);
    void on_error(wxWebViewEvent& event);
    void on_new_window(wxWebViewEvent& event);
    void on_script_message(wxWebViewEvent& event);
    /// WebKit's settings for the address about to load: no file page reads other files, and a
    /// local file runs no script of its own outside the Quorset View.
    /// False when the settings cannot be reached.
    bool apply_page_limits(const std::string& url);

    wxWebView* m_view = nullptr;
    CEvents m_events;
    bool m_hold_forms = false;
    // A POST sent by Navigate: first the form page loads (let through unreported), then its
    // submission goes to m_post_url (reported with its data).
    int m_post_stage = 0;
    std::string m_post_url;
    std::string m_post_data;
    // The last form the script reported as being sent by POST, matched with the navigation
    // that follows it.
    std::string m_form_action;
    std::string m_form_data;
    int m_scroll_top = 0;
    std::string m_loaded_url;
};

/// The part of a URL up to its path: scheme, host and port ("http://127.0.0.1:8080"), lower-
/// cased; empty for an address without "//" after its scheme.
std::string url_origin(const std::string& url);
