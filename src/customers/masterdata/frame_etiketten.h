#pragma once

#include "core/frames/frame_default_admin.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;
class TConnection;
class TOstraDevDbGrid;
class TOstraHelperClass;

// "Etiketten verwalten": administrators create tags and tag categories of an area and link
// each tag to any number of categories.
class TFRAME_Etiketten : public TFRAME_DEFAULT_ADMIN_OstraDevCtrl
{
public:
    // connection and helper: nullptr for the program's.
    explicit TFRAME_Etiketten(QWidget* parent = nullptr, TConnection* connection = nullptr,
                              TOstraHelperClass* helper = nullptr);
    ~TFRAME_Etiketten() override;

    QString ClassName() const override { return QStringLiteral("TFRAME_Etiketten"); }

    QToolButton* ToolButton_New = nullptr;
    QToolButton* ToolButton_Save = nullptr;
    QMenu* PopupMenu_ToolButton_Neu = nullptr;
    QAction* Action_New_Etikette = nullptr;
    QAction* Action_New_Etk_Kategorie = nullptr;
    QAction* Action_Save_Kategorie_Etk = nullptr;
    QLineEdit* Edit_Suchen = nullptr;
    QToolButton* SpeedButton_Suchen = nullptr;
    QComboBox* DBLookupComboBox_Bereich = nullptr;
    TADOQuery ADOQuery_Etiketten_Bereich;
    TDataSource DataSource_Etiketten_Bereich;
    TOstraDevDbGrid* OstraDevDbGrid_Etiketten = nullptr;
    TADOQuery ADOQuery_Etk_Kategorien;
    TDataSetProvider DataSetProvider_Etk_Kategorien;
    TClientDataSet ClientDataSet_Etk_Kategorien;
    TDataSource DataSource_Etk_Kategorien;
    TOstraDevDbGrid* OstraDevDbGrid_Kategorien = nullptr;

    void ExtRefreshExecute() override;
    // Resets the area choice to "--- Bereich auswählen ---".
    bool InitBereiche(bool ResetChoice);
    // The area chosen in the combo (0: none).
    int CurrentBereichID() const;
    void SetBereich(int Bereich_ID);
    bool LoadEtiketten(int Bereich_ID);
    bool LoadKategorien(const QString& Etk_ID);
    void ReloadKategorien();
    bool CanNewEtikette();
    bool CanNewKategorie();
    // Ticks or unticks the current category for the current tag (not written yet).
    void ToggleKategorie();
    // Writes every changed link; rows whose write failed stay pending and are reported.
    void SaveKategorien();
    void Action_New_EtiketteExecute();
    void Action_New_Etk_KategorieExecute();
    void PopupMenu_ToolButton_NeuPopup();

private:
    TConnection& conn() const;
    TOstraHelperClass& helper() const;
    int userID() const;
    bool isAdmin() const;
    QString currentEtkID() const;
    void writeLink(TDataSet& delta);

    TConnection* m_connection = nullptr;
    TOstraHelperClass* m_helper = nullptr;
};

// The refusal of a tag's or its categories' save that another workstation held off.
QString EtikettenGesperrtText();

void RegisterEtikettenModule();
