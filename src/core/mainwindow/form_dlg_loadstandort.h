#pragma once

#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TADOQuery;
class TDataSource;
class TOstraDevDbGrid;

// Opens a further location that the user may use.
class TForm_DLG_LoadStandort : public QDialog
{
public:
    explicit TForm_DLG_LoadStandort(QWidget* parent = nullptr);
    ~TForm_DLG_LoadStandort() override;

    TOstraDevDbGrid* OstraDevDbGrid_Standorte = nullptr;
    QLineEdit* Edit_Filter = nullptr;
    QPushButton* BitBtn_Suchen = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;
    QPushButton* BitBtn_LoadStandort = nullptr;
    QGroupBox* GroupBox_Anmeldeinformationen = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Standorte;

    // The user's locations (every location for a supervisor without own rows); true when the
    // list could be opened.
    bool Load_StandorteByUser(int AUser_ID);
    // Opens the selected location; the dialog closes with OK once it is open.
    void BitBtn_LoadStandortClick();
    void Edit_FilterChange();
    TModalResult ShowModal();

private:
    std::unique_ptr<TDataSource> m_source;
};
