#pragma once

#include "core/frames/frame_default_admin_list.h"
#include "platform/datasource.h"

#include <memory>

class TADOQuery;

// The list of the program's users (administrators only).
class TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users : public TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users() override;

    QString ClassName() const override
    {
        return QStringLiteral("TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users");
    }
    void AfterConstruction() override;
    void MsgForbidden() override;
    void Action_MasterData_SearchExecute() override;
    void ExtRefreshExecute() override;
    // Opens the user list for the search line's text, in the grid's sort.
    void LoadUsers();

    std::unique_ptr<TADOQuery> ADOQuery_Users;
    TDataSource DataSource_Users;
};

// The refusal both user administration frames show to a non-administrator.
void MsgBenutzerverwaltungForbidden();
void RegisterBenutzerModule();
