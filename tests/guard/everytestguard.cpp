// Every test runs under a guard of the widgets its dialogs show, so that a dialog a test drives
// (and what it makes on a button) is looked at as the walks look at the screens they open: a
// date editor past the entry rule, a message box without a text, a field, label or list that
// cuts its text.
#include "app/shownwidgetguard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuardEveryTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (qApp)
            m_guard = std::make_unique<TShownWidgetGuard>(TShownWidgetGuard::Dialogs);
    }
    // Before the test's result is told: what the guard still has pending fails this test.
    void OnTestEnd(const ::testing::TestInfo&) override { m_guard.reset(); }

private:
    std::unique_ptr<TShownWidgetGuard> m_guard;
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardEveryTest);
    return true;
}();

} // namespace
