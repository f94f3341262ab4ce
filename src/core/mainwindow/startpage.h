#pragma once

#include "core/frames/frame_default.h"

#include <QStringList>
#include <QUrl>

#include <functional>

class QTextBrowser;

// The start page: the maker's information and news, shown in a text browser. Navigation never
// leaves the allowed sites; their pages open in the desktop's web browser, except the start
// address, whose page the program carries itself.
class TFRAME_QuorvelNews : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_QuorvelNews(QWidget* parent = nullptr);

    static QString StartPageAddress();
    static const QStringList& AllowedAddressPrefixes();
    // Opens an allowed address outside the program; tests replace it.
    static std::function<void(const QUrl&)>& OpenExternalUrl();

    QTextBrowser* WebBrowser = nullptr;

    void LoadStartpage();
    void ExtRefreshExecute() override;
    // Cancels every address outside the allowed sites.
    void WebBrowserBeforeNavigate2(QObject* Sender, const QUrl& URL, bool& Cancel);
    // Navigates the browser; false when the navigation was cancelled.
    bool Navigate(const QUrl& url);
    QUrl CurrentUrl() const { return m_current; }

private:
    QUrl m_current;
};
