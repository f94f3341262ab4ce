#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevadocommand.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

class QAction;
class QCheckBox;
class QMenu;
class QToolButton;

// The documents of every customer of the active location: search, marks, archiving and
// deleting of the marked documents, their information, opening, and the customer's record.
class TFRAME_Dokumentenuebersicht : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Dokumentenuebersicht(QWidget* parent = nullptr);
    ~TFRAME_Dokumentenuebersicht() override;

    TADOQuery ADOQuery_Dokumentenuebersicht;
    TDataSource DataSource_Dokumentenuebersicht;
    QCheckBox* CheckBox_Archivierte_Dokumente = nullptr;
    QToolButton* ToolButton_Archivieren = nullptr;
    QAction* Action_DokumenteArchivieren = nullptr;
    QAction* Action_DokumenteLoeschen = nullptr;
    QAction* Action_DokumentEdit = nullptr;
    QMenu* PopupMenu_Dokumente = nullptr;
    TOstraDevADOCommand OstraDevADOCommand_Update;

    void OnShow() override;
    void ExtRefreshExecute() override;
    void Action_SearchExecute() override;
    void ExtSelectAllExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void SearchDokumente();
    void OstraDevDbGrid_MasterdataCellClick();
    void OstraDevDbGrid_MasterdataCellsDblClick();
    void Action_DokumenteArchivierenExecute();
    void Action_DokumenteLoeschenExecute();
    void Action_DokumentEditExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawCell(const QRect& rect, int dataCol, TOstraDevColumn* column, TGridDrawState state);
    // Runs Body over the marked rows, then searches again and returns to the document that was
    // current, also after an error.
    void walkMarked(const std::function<bool()>& Body);
    QString currentID() const;
    void locate(const QString& Dokument_ID);
    bool hasRows() const;
};

// The document list and the document dialog, by class name.
void RegisterCustomerDocumentModules();
