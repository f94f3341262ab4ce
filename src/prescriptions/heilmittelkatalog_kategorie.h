#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"

#include <QDialog>
#include <QSet>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TADOQuery;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TDBText;
class TOstraDevDbDateTimePicker;

// The billing categories with the insurers assigned to the current one.
class TFRAME_Heilmittelkatalog_KKListe : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Heilmittelkatalog_KKListe(QWidget* parent = nullptr);
    ~TFRAME_Heilmittelkatalog_KKListe() override;

    void AfterConstruction() override;
    void HMK_Kategorien_Suche(bool ShowArchived);
    void Action_SearchExecute() override;
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    // Loads the side grid of the current category.
    void LoadKassenZuordnung();
    // The category dialog: new (empty id) or the current row (read-only).
    void OpenKategorie(bool Neu);
    void ToolButton_Open_KatalogClick();
    void Action_Edit_KK_AssignmentExecute();

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Kataloge;
    std::unique_ptr<TADOQuery> ADOQuery_KK_Zuordnung;
    TDataSource DataSource_HMK_Kataloge;
    TDataSource DataSource_KK_Zuordnung;
    QCheckBox* CheckBox_NurAktive = nullptr;
    QToolButton* ToolButton_Neu_Katalog = nullptr;
    QToolButton* ToolButton_Edit_Katalog = nullptr;
    QToolButton* ToolButton_Open_Katalog = nullptr;
    QToolButton* ToolButton_KK_Assignment = nullptr;
    QAction* Action_Edit_KK_Assignment = nullptr;
    QFrame* Panel_Kassen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kassen = nullptr;
    QFrame* Panel_Kassen_Details = nullptr;
    TDBText* DBText_KassenNr = nullptr;
    TDBText* DBText_KK_Name = nullptr;

private:
    bool onRow() const;
};

// A billing category. Only a new one is saved; an existing one is shown read-only.
class TForm_Heilmittelkatalog_Edit_Katalog_Kategorie : public QDialog
{
public:
    explicit TForm_Heilmittelkatalog_Edit_Katalog_Kategorie(QWidget* parent = nullptr);
    ~TForm_Heilmittelkatalog_Edit_Katalog_Kategorie() override;

    void Load_HMK_Katalog_Kategorie(const QString& FKatalog_ID);
    void Load_HMK_Katalog_Exists_Kategorien(const QString& FNotLoadKatalog_ID);
    bool Check_Save_Katalog_Kategorie();
    int ShowModal() { return exec(); }
    bool IsReadOnly() const { return m_readOnly; }

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Katalog_Kategorie;
    std::unique_ptr<TADOQuery> ADOQuery_HMK_Katalog_KategorieOld;
    TDataSource DataSource_HMK_Katalog_Kategorie;
    TDataSource DataSource_HMK_Katalog_KategorieOld;
    TDBEdit* DBEdit_Bezeichnung = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    TDBEdit* DBEdit_TK = nullptr;
    TDBCheckBox* DBCheckBox_HasParent = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Parent = nullptr;
    QLabel* Label_ParentKatalogText = nullptr;
    QPushButton* BitBtn_Speichern = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

private:
    void showParentText();
    bool m_readOnly = false;
};

// The insurers of one category: assigned on the left, the pool of all insurers on the right.
// Changes are kept until "Übernehmen" writes them together.
class TFORM_DLG_KRANKENKASSEN_KATEGORIE : public QDialog
{
public:
    explicit TFORM_DLG_KRANKENKASSEN_KATEGORIE(QWidget* parent = nullptr);
    ~TFORM_DLG_KRANKENKASSEN_KATEGORIE() override;

    // Locks the category's assignments for the user and shows the dialog; mrCancel without
    // showing anything when another user holds the lock.
    int ShowModal(const QString& KatalogID, const QString& KatalogName);

    void LoadPool();
    void LoadKatalogKassen();
    void SetButtons();
    void ToggleSelected();
    void ClearSelection();
    void BitBtn_AddClick();
    void BitBtn_AddAllClick();
    void BitBtn_RemoveClick();
    void SucheKasse();
    // Writes the cached changes; false when the write failed.
    bool BitBtn_UebernehmenClick();

    QString FKatalogID;
    bool AssignChanged = false;
    int SelectedCount = 0;

    std::unique_ptr<TADOQuery> ADOQuery_KassenPool;
    std::unique_ptr<TADOQuery> ADOQuery_KatalogKassen;
    TDataSource DataSource_KassenPool;
    TDataSource DataSource_KatalogKassen;
    QLabel* Label_KatalogName = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_KatalogKassen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_KassenPool = nullptr;
    QLineEdit* Edit_Suche = nullptr;
    QPushButton* SpeedButton_Suche = nullptr;
    QPushButton* BitBtn_Add = nullptr;
    QPushButton* BitBtn_AddAll = nullptr;
    QPushButton* BitBtn_Remove = nullptr;
    QPushButton* BitBtn_Uebernehmen = nullptr;
    QPushButton* BitBtn_Schliessen = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds the pool's current insurer unless it is assigned; its tick goes.
    void assignCurrent();
    // Yes/No/Cancel on pending changes; false keeps the dialog open.
    bool canClose();

    QSet<QString> m_loaded; // the insurers assigned when last read
    bool m_closing = false;
};

void RegisterHeilmittelkatalogKategorien();
