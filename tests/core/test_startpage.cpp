/*
 * Checks the news page with its address filter and the shared progress window. The page tests
 * replace the function that opens external addresses with one that appends them to a list, so a
 * followed link is judged by that list. The progress tests share one window, reached through
 * FORM_Progress(), that lives across calls until the run reaches its maximum, is closed or is
 * ended by a TProgressRun leaving its scope. Each of them has to finish without a window, or the
 * next test would join a run already begun.
 */
#include "core/mainwindow/form_progress.h"
#include "core/mainwindow/startpage.h"

#include <QLabel>
#include <QProgressBar>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class StartPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = TFRAME_QuorvelNews::OpenExternalUrl();
        TFRAME_QuorvelNews::OpenExternalUrl() = [this](const QUrl& url) { opened << url.toString(); };
    }
    // The recorder captures this fixture and the opener is shared by all pages, so it has to be
    // put back before the fixture is destroyed.
    void TearDown() override { TFRAME_QuorvelNews::OpenExternalUrl() = previous; }

    std::function<void(const QUrl&)> previous;
    QStringList opened;
};

TEST_F(StartPageTest, NavigationNeverLeavesTheAllowedSites)
{
    TFRAME_QuorvelNews page;
    struct Case
    {
        const char* url;
        bool cancelled;
    };
    // The scheme counts as well as the host: the http row names an allowed host and is still
    // cancelled.
    const Case cases[] = {
        {"https://www.ostradevelop.example/quorvel/news/", false},
        {"https://www.ostradevelop.example/impressum.html", false},
        {"https://download.fernwartung.example/ostradevelop/quorvel/", false},
        {"https://design.fernwartung.example/ostradevelop/kunde", false},
        {"http://www.ostradevelop.example/", true},
        // The allowed address must lead, not merely appear somewhere.
        {"https://www.example.com/?ref=https://www.ostradevelop.example/", true},
        {"https://www.example.com/", true},
        {"file:///etc/passwd", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        bool cancel = false;
        page.WebBrowserBeforeNavigate2(page.WebBrowser, QUrl(QString::fromLatin1(c.url)), cancel);
        EXPECT_EQ(cancel, c.cancelled);
    }
}

TEST_F(StartPageTest, TheStartPageShowsAndLinksStayWithinTheSites)
{
    TFRAME_QuorvelNews page;
    EXPECT_EQ(page.FrameTitle(), QStringLiteral("Quorvel Informationen und News"));
    page.LoadStartpage();
    EXPECT_EQ(page.CurrentUrl(), QUrl(TFRAME_QuorvelNews::StartPageAddress()));
    EXPECT_TRUE(page.WebBrowser->toPlainText().contains(QStringLiteral("Quorvel Informationen und News")));

    // Emitting the signal stands for a click. The list is checked right afterwards, so the page
    // has to react within the emit.
    emit page.WebBrowser->anchorClicked(QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_TRUE(opened.isEmpty());
    emit page.WebBrowser->anchorClicked(
        QUrl(QStringLiteral("https://www.ostradevelop.example/quorvel/news/2026.html")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.ostradevelop.example/quorvel/news/2026.html")});

    // Emptied first, so that text found after the refresh can only come from a new load.
    page.WebBrowser->clear();
    page.ExtRefresh->trigger();
    EXPECT_FALSE(page.WebBrowser->toPlainText().isEmpty());
}

TEST(ProgressWindow, ARunEndsAtItsMaximumAndTheNextCallStartsANewOne)
{
    ShowProgress(0, 100, 15, QStringLiteral("Speicherung der aktuellen Ansicht"));
    TFORM_Progress* first = FORM_Progress();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Bitte warten..."));
    EXPECT_EQ(first->ProgressBar_Fortschritt->value(), 15);
    EXPECT_EQ(first->InfoText(), QStringLiteral("Speicherung der aktuellen Ansicht"));

    // A later maximum does not count; an empty text keeps the previous one.
    ShowProgress(0, 50, 60, QString());
    // Position 60 lies beyond the 50 just passed but below the 100 of the first call, so the run
    // goes on in the same window.
    EXPECT_EQ(FORM_Progress(), first);
    EXPECT_EQ(first->Max(), 100);
    EXPECT_EQ(first->InfoText(), QStringLiteral("Speicherung der aktuellen Ansicht"));

    ShowProgress(100, 100, 100, QString());
    // The pointer in first is not used from here on, since its run is over.
    EXPECT_EQ(FORM_Progress(), nullptr);

    ShowProgress(0, 100, 1, QStringLiteral("Initialisierung läuft."));
    ASSERT_NE(FORM_Progress(), nullptr);
    EXPECT_EQ(FORM_Progress()->Position(), 1);
    // The user cannot close it.
    EXPECT_FALSE(FORM_Progress()->close());
    EXPECT_NE(FORM_Progress(), nullptr);
    // Position 1 of 100 would otherwise leave the window open for the next test.
    CloseProgress();
}

TEST(ProgressWindow, ACallerThatFailsHalfWayLeavesNoWindow)
{
    try {
        // At 35 of 100 the run does not end by itself; the destructor closes the window while the
        // exception unwinds the block.
        TProgressRun run;
        ShowProgress(0, 100, 35, QStringLiteral("Laden der aktiven Vorgänge"));
        ASSERT_NE(FORM_Progress(), nullptr);
        throw std::runtime_error("Verbindung verloren");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FORM_Progress(), nullptr);
}

} // namespace
