/*
 * Fills a tab strip with the letters and " Alle " and turns a change of tab into a search by the
 * owner. The strip does no filtering itself: it triggers SearchAction, and SelectedCaption() tells
 * which tab is chosen. The edit and the action belong to others and are held as QPointer, which
 * becomes null when they are destroyed, so both are tested at each change.
 */
#include "core/frames/frame_filtertabset.h"

#include "components/ostradevtabscontrol.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The blanks are part of the caption, and comparisons use the whole string, so code that tests for
// this tab needs them too.
const QString AllTab = QStringLiteral(" Alle ");
}

TFrame_FilterTabSet::TFrame_FilterTabSet(QWidget* AOwner, QAction* ASearchAction, QLineEdit* ASuchfeld)
    : QFrame(AOwner), Suchfeld(ASuchfeld), SearchAction(ASearchAction)
{
    setObjectName(QStringLiteral("Frame_FilterTabSet"));
    setFixedHeight(26);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FilterTabSet = new TOstraDevTabsControl(this);
    FilterTabSet->setObjectName(QStringLiteral("FilterTabSet"));
    FilterTabSet->SetTabsOrientation(foBottom);
    FilterTabSet->SetTabHeight(22);
    FilterTabSet->SetTabSpace(1);
    FilterTabSet->SetLeftSpace(170);
    FilterTabSet->SetTopLine(true);
    FilterTabSet->SetBottomLine(true);
    FilterTabSet->SetLineColor(TColor(8150603));
    FilterTabSet->SetColor(TColor(16702399));
    layout->addWidget(FilterTabSet);
    FilterTabSet->DoLoaded();

    // Blocks FilterTabSetChange while the tabs are built. The flag is also reset on an exception,
    // and OnChange is attached after the tabs exist, so filling the strip starts no search.
    IsOnload = true;
    try {
        FilterTabSet->ClearTabs();
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            FilterTabSet->AddTab(QString(QLatin1Char(letter)), false);
        FilterTabSet->AddTab(AllTab, true);
    } catch (...) {
        IsOnload = false;
        throw;
    }
    IsOnload = false;
    FilterTabSet->OnChange = [this](QObject* sender, int index) { FilterTabSetChange(sender, index); };
}

// Returns an empty string when no tab is selected or the index is out of range.
QString TFrame_FilterTabSet::SelectedCaption() const
{
    const QStringList tabs = FilterTabSet->TabItems();
    const int index = FilterTabSet->TabIndex();
    return index >= 0 && index < tabs.size() ? tabs[index] : QString();
}

// Collects both possible problems before reporting, so one message names everything that is
// absent. The arguments are ignored; the selection is read from the control.
void TFrame_FilterTabSet::FilterTabSetChange(QObject*, int)
{
    if (IsOnload)
        return;
    QStringList missing;
    if (!Suchfeld)
        missing << QStringLiteral("Suchfeld nicht vorhanden");
    if (!SearchAction)
        missing << QStringLiteral("SearchAction nicht vorhanden");
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Fehler in Subframe:\n") + missing.join(QLatin1Char('\n')), mtError, mbOK);
        return;
    }
    // The edit is emptied before the search starts, so that the search reads it empty. " Alle "
    // keeps the typed text.
    if (SelectedCaption() != AllTab)
        Suchfeld->clear();
    SearchAction->trigger();
}

void TFrame_FilterTabSet::SetTabIndex(int Index)
{
    // Takes the handler out for the duration of the change and puts it back afterwards. The
    // explicit nullptr is needed because a moved-from std::function may still hold something.
    auto handler = std::move(FilterTabSet->OnChange);
    FilterTabSet->OnChange = nullptr;
    FilterTabSet->SetTabIndex(Index);
    FilterTabSet->OnChange = std::move(handler);
}
