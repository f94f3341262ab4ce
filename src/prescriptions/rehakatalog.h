#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;
class TADOQuery;
class TConnection;
class TDBEdit;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;

// One position row of the Rehasport and Funktionstraining catalogue as the editor writes it.
struct TRehaKatalogEintrag
{
    int RehaKatNr = 0;
    int RehaPosNr = 0;
    QString Bezeichnung;
    QString Kategorie;
    double Wert = 0;
    TDateTime GueltigAb = NullDate;
    // Only a new row takes a tariff code (a successor row that of the row it follows); an
    // existing row keeps its own.
    QVariant TK;
};

// Writes the row: a new key is inserted, an existing one has its edited columns updated and
// keeps its tariff code. The value is stored rounded to the cent, in euros and in cents.
void WriteRehaKatalogEintrag(TConnection& Connection, const TRehaKatalogEintrag& Eintrag);
// The highest catalogue number plus 1 (1 for an empty catalogue).
int NextRehaKatNr(TConnection& Connection);

// The positions of the Rehasport and Funktionstraining catalogues: by default the current value
// of each position and every value still to come.
class TFRAME_HMK_REHA_FKT_UDF : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_HMK_REHA_FKT_UDF(QWidget* parent = nullptr);
    ~TFRAME_HMK_REHA_FKT_UDF() override;

    void AfterConstruction() override;
    void HMK_Reha_FKT_Suche(const QString& Suchbegriff);
    void Action_SearchExecute() override;
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    // Opens the editor on the current row: the row itself, a successor row or a new row.
    void OpenEditor(bool isFolgeEintrag, bool isNewKatEintrag);

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Reha_Fkt;
    std::unique_ptr<TADOQuery> ADOQuery_PositionsNr;
    std::unique_ptr<TADOQuery> ADOQuery_Kategorien;
    TDataSource DataSource_HMK_Reha_Fkt;
    QCheckBox* CheckBox_NurAktuelle = nullptr;
    QComboBox* ComboBox_PositionsNr = nullptr;
    QComboBox* ComboBox_Kategorie = nullptr;
    QAction* Action_HMK_Edit = nullptr;
    QAction* Action_HMK_Folge = nullptr;
    QAction* Action_HMK_New = nullptr;
    QToolButton* ToolButton_Edit = nullptr;
    QMenu* PopupMenu_Edit = nullptr;
    QMenu* PopupMenu_Grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadDropDowns();
};

// The editor of one catalogue position row.
class TForm_DLG_HMK_Reha_Fkt : public QDialog
{
public:
    explicit TForm_DLG_HMK_Reha_Fkt(QWidget* parent = nullptr);
    ~TForm_DLG_HMK_Reha_Fkt() override;

    // True when the editor's data set is open; the caller shows the dialog only then.
    bool Load_HMKatalog(int AHMKatID, int AHMPosNr, bool isFolgeEintrag, bool isNewKatEintrag,
                        TDateTime AGueltigAb);
    // "Übernehmen": true when the row was written.
    bool SaveEintrag();
    void BitBtn_SchliessenClick();
    int ShowModal() { return exec(); }
    bool IsFolgeEintrag() const { return FisFolgeEintrag; }

    std::unique_ptr<TADOQuery> ADOQuery_Kataloge;
    std::unique_ptr<TADOQuery> ADOQuery_HMK;
    TDataSource DataSource_Kataloge;
    TDataSource DataSource_HMK;
    TDBLookupComboBox* DBLookupComboBox_Katalog = nullptr;
    TDBEdit* DBEdit_Bezeichnung = nullptr;
    TDBEdit* DBEdit_RehaPosNr = nullptr;
    TDBEdit* DBEdit_Wert = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    QPushButton* BitBtn_Uebernehmen = nullptr;
    QPushButton* BitBtn_Schliessen = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

private:
    bool loadKataloge();
    void setCaption();

    bool FisFolgeEintrag = false;
    QVariant m_folgeTK; // the tariff code a successor row takes over
};

void RegisterRehaKatalogModule();
