#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for an approved number of units that differs from the regular approvals (for example
// after a change of insurer or club). Refuses more than 120 units and fewer than were already
// attended or billed.
class TFORM_DLG_VO_FREIE_ANZAHL : public QDialog
{
public:
    explicit TFORM_DLG_VO_FREIE_ANZAHL(QWidget* AOwner = nullptr);

    // The number of units: set by the caller (and written into the edit) before showing, set
    // by the dialog on OK.
    int VO_Menge = 0;
    // Units already attended and already billed.
    int Anz_TN = 0;
    int Anz_AR = 0;

    // Checks the typed number and closes with OK when it may be taken.
    void BitBtn_OKClick();

    QLineEdit* OstraSoftEdit_VM = nullptr;
    QPushButton* BitBtn_OK = nullptr;
    QPushButton* BitBtn_Abbruch = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
