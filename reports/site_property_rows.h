// site_property_rows.h: the labelled rows that describe an open site: its statistics (the site
// statistics report page and the Site Properties View) or its settings (the view alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSiteInfo;
struct CProxySettings;

/// Where the rows take their values: the main program's document, the agent's site document or a
/// test. Values are read anew on every call, so the rows follow a reading while it goes on.
class CSitePropertySource
{
public:
    virtual ~CSitePropertySource() = default;
    /// The open site's settings, statistics and site manager; null while no site is open.
    virtual const CSiteInfo* property_site() const = 0;
    /// True while the site is being read or its external links are being tested.
    virtual bool is_scan_in_progress() const = 0;
    /// One counter of the site's statistics (site_statistic::*), read under the owner's lock.
    virtual std::int64_t statistic(std::size_t index) const;
    /// The program's proxy settings, for the proxy row; null when there are none.
    virtual const CProxySettings* proxy_settings() const { return nullptr; }
    /// Now, in seconds since 1970: the end of a scan time that has no end yet.
    virtual std::int64_t now() const;
    /// The value of a row kind where this program's rows differ from the main program's
    /// (the agent's report labels and forms its values its own way); nullopt for the common one.
    virtual std::optional<std::string> own_value_text(int kind) const
    {
        (void)kind;
        return std::nullopt;
    }
};

/// A row's layout: a heading (caption only), a value row, a title row (value only, no
/// caption) or a list row (a value of several lines).
enum class PropertyRowStyle : int
{
    Value = 0,
    Heading = 1,
    Title = 2,
    List = 3,
};

/// One row: its kind (0 to 39), picture number (0 none, else sitepropimage<N>.gif), caption
/// from the string table and style. The value is made on each call from the source.
class CSitePropertyRow
{
public:
    CSitePropertyRow(int kind, const CSitePropertySource* source);

    int kind() const { return m_kind; }
    int icon() const { return m_icon; }
    const std::string& caption() const { return m_caption; }
    PropertyRowStyle style() const { return m_style; }
    /// 0 a value row, 1 a heading, 2 a title row, 3 a list row.
    int special() const { return static_cast<int>(m_style); }
    /// How a time shows: in the user's locale (the view) or in the one fixed form of the report
    /// pages, so that reports compare byte for byte whatever the locale.
    enum class TimeForm
    {
        Locale,
        Fixed
    };
    /// The row's value, made now from the source; empty for headings, kind 39 and kinds
    /// outside 1 to 38. Passwords never show: a set one reads as six asterisks.
    std::string value_text(TimeForm form = TimeForm::Locale) const;

private:
    int m_kind;
    int m_icon = 0;
    std::string m_caption;
    PropertyRowStyle m_style = PropertyRowStyle::Value;
    const CSitePropertySource* m_source;
};

/// An ordered list of rows; it owns them.
class CSitePropertyRows
{
public:
    virtual ~CSitePropertyRows() = default;
    std::size_t size() const { return m_rows.size(); }
    const CSitePropertyRow& operator[](std::size_t index) const { return *m_rows[index]; }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

protected:
    CSitePropertyRows(const int* kinds, std::size_t count, const CSitePropertySource* source);

private:
    std::vector<std::unique_ptr<CSitePropertyRow>> m_rows;
};

/// The 25 statistics rows, in the order of the report's site page and of the view's first
/// order.
class CSiteStatisticsRows final : public CSitePropertyRows
{
public:
    explicit CSiteStatisticsRows(const CSitePropertySource* source);
};

/// The 17 settings rows of the view's second order.
class CSiteSettingsRows final : public CSitePropertyRows
{
public:
    explicit CSiteSettingsRows(const CSitePropertySource* source);
};

/// The list texts behind the settings rows, lines separated by CR LF. Each also gives its
/// number of lines. site may be null (no site open).
struct CPropertyListText
{
    std::string text;
    int lines = 1;
};
CPropertyListText exclusions_text(const CSiteInfo* site);
CPropertyListText robots_exclusions_text(const CSiteInfo* site);
CPropertyListText realms_text(const CSiteInfo* site);
CPropertyListText aliases_text(const CSiteInfo* site);
CPropertyListText ftp_text(const CSiteInfo* site);
CPropertyListText servers_text(const CSiteInfo* site);
CPropertyListText proxy_text(const CProxySettings* proxy);
CPropertyListText domino_actions_text(const CSiteInfo* site);
/// The lines the settings rows' lists need beyond one line each, for sizing a page of them.
int extra_text_lines(const CSiteInfo* site);
