#pragma once

#include "platform/adoquery.h"
#include "platform/datasource.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TDM;
class TOstraDevDbGrid;
class TOstraBenutzerClass;

// "Benutzer wechseln": another user takes over the running session at the active location.
class TFORM_USERSWITCH : public QDialog
{
    Q_OBJECT

public:
    // dm and user: nullptr for the program's data module and user object.
    explicit TFORM_USERSWITCH(QWidget* parent = nullptr, TDM* dm = nullptr,
                              TOstraBenutzerClass* user = nullptr);
    ~TFORM_USERSWITCH() override;

    TADOQuery ADOQuery_Userlist;
    TDataSource DataSource_Userlist;
    TOstraDevDbGrid* OstraDevDbGrid_Userlist = nullptr;
    QLineEdit* Edit_Username = nullptr;
    QLineEdit* Edit_Passwort = nullptr;
    QPushButton* Button_Anmelden = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    // The active location; without a source the helper object's.
    std::function<int()> ActiveStandortSource;
    // The main window renews its title after a switch.
    std::function<void()> OnSetAppTitle;

    // (Re)opens the list of users who may log in today.
    void GetUserList();
    bool SwitchUserOnSession(const QString& FUser, const QString& FPasswd);
    TModalResult ShowModal();

    void Button_AnmeldenClick();
    void ADOQuery_UserlistAfterScroll();

protected:
    // Key preview: Enter moves the focus on, whichever control has it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM* dataModule() const;
    int activeStandortID() const;

    TDM* m_dm = nullptr;
    TOstraBenutzerClass* m_user = nullptr;
};
