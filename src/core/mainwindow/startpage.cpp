/*
 * Shows a built-in start page and checks addresses before they are opened. A clicked link goes to
 * Navigate, which lets WebBrowserBeforeNavigate2 decide: a refused address is dropped, the start
 * page's own address shows the built-in HTML, and other allowed ones go to the function behind
 * OpenExternalUrl. Only the start page is remembered in m_current, which is what a refresh shows
 * again.
 */
#include "core/mainwindow/startpage.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char* const StartPageHtml = R"(<html><body style="font-family: sans-serif;">
<h2>Quorvel Informationen und News</h2>
<p>Willkommen bei Quorvel, der Software für Rehasport, Funktionstraining und Physiotherapie.</p>
<h3>Aktuelles</h3>
<ul>
<li>Neuigkeiten und Programmversionen finden Sie auf unserer
<a href="https://www.ostradevelop.example/quorvel/news/">Internetseite</a>.</li>
<li>Für die Fernwartung durch unseren Support laden Sie das
<a href="https://download.fernwartung.example/ostradevelop/quorvel/">Fernwartungsprogramm</a> herunter.</li>
</ul>
<h3>Tastenkürzel</h3>
<table cellpadding="2">
<tr><td><b>F3</b></td><td>Kundenübersicht</td></tr>
<tr><td><b>F4</b></td><td>Infopanel anzeigen</td></tr>
<tr><td><b>F5</b></td><td>Aktualisieren</td></tr>
<tr><td><b>Strg+S</b></td><td>Speichern</td></tr>
<tr><td><b>Alt+Links / Alt+Rechts</b></td><td>zum vorigen / nächsten Vorgang</td></tr>
</table>
</body></html>)";

} // namespace

TFRAME_QuorvelNews::TFRAME_QuorvelNews(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    SetFrameTitle(QStringLiteral("Quorvel Informationen und News"));
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // With link opening off the browser merely emits anchorClicked, so a click has to pass the
    // check in Navigate.
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    FrameLayout()->addWidget(WebBrowser, 1);
    QObject::connect(WebBrowser, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& url) { Navigate(url); });
}

QString TFRAME_QuorvelNews::StartPageAddress()
{
    return QStringLiteral("https://www.ostradevelop.example/quorvel/news/");
}

const QStringList& TFRAME_QuorvelNews::AllowedAddressPrefixes()
{
    // The slash after the host name is part of the test; without it a longer host name with the
    // same beginning would match.
    static const QStringList prefixes{
        QStringLiteral("https://www.ostradevelop.example/"),
        QStringLiteral("https://download.fernwartung.example/ostradevelop/"),
        QStringLiteral("https://design.fernwartung.example/ostradevelop/"),
    };
    return prefixes;
}

std::function<void(const QUrl&)>& TFRAME_QuorvelNews::OpenExternalUrl()
{
    // Handed out by reference, so callers can put in another function. With an empty one Navigate
    // opens nothing but still returns true.
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

void TFRAME_QuorvelNews::WebBrowserBeforeNavigate2(QObject* Sender, const QUrl& URL, bool& Cancel)
{
    Q_UNUSED(Sender);
    // The address must start with an allowed prefix: one that only appears in the query of
    // another site's address would lead away.
    const QString text = URL.toString();
    // Cancel is set to true or left alone, never reset, so the caller must pass it in as false.
    bool allowed = false;
    for (const QString& prefix : AllowedAddressPrefixes())
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            allowed = true;
    if (!allowed)
        Cancel = true;
}

bool TFRAME_QuorvelNews::Navigate(const QUrl& url)
{
    bool cancel = false;
    WebBrowserBeforeNavigate2(WebBrowser, url, cancel);
    if (cancel)
        return false;
    if (url == QUrl(StartPageAddress())) {
        WebBrowser->setHtml(QString::fromUtf8(StartPageHtml));
        // Addresses opened externally do not get here, so a refresh does not open them again.
        m_current = url;
    } else if (OpenExternalUrl()) {
        OpenExternalUrl()(url);
    }
    return true;
}

void TFRAME_QuorvelNews::LoadStartpage()
{
    // A std::exception while loading closes the frame instead of reaching the caller.
    try {
        Navigate(QUrl(StartPageAddress()));
    } catch (const std::exception&) {
        Close();
    }
}

void TFRAME_QuorvelNews::ExtRefreshExecute()
{
    TFRAME_DEFAULT::ExtRefreshExecute();
    // Not valid until the start page has been shown; before that a refresh does just the base
    // class's part.
    if (m_current.isValid())
        Navigate(m_current);
}
