#pragma once

#include <QFrame>
#include <QPointer>

class QAction;
class QLineEdit;
class TOstraDevTabsControl;

// A strip of the tabs "A" to "Z" and " Alle " under a list: choosing a letter empties the
// owner's search edit and runs its search, which restricts the list to that letter.
class TFrame_FilterTabSet : public QFrame
{
public:
    TFrame_FilterTabSet(QWidget* AOwner, QAction* ASearchAction, QLineEdit* ASuchfeld);

    TOstraDevTabsControl* FilterTabSet = nullptr;

    void FilterTabSetChange(QObject* Sender, int ATabIndex);
    // Selects a tab without running the search.
    void SetTabIndex(int Index);
    // The caption of the selected tab (" Alle " for all letters).
    QString SelectedCaption() const;

private:
    bool IsOnload = false;
    QPointer<QLineEdit> Suchfeld;
    QPointer<QAction> SearchAction;
};
