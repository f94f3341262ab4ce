#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"

#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QPushButton;
class TADOQuery;
class TDBEdit;
class TDBMemo;
class TDBRadioGroup;
class TDBText;
class TOstraDevTabsControl;

// The price list of one billing category: its priced positions and the base positions of the
// chosen provider groups not priced yet (at 0.00 EUR).
class TFRAME_Heilmittelkatalog_KategorieListe : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Heilmittelkatalog_KategorieListe(QWidget* parent = nullptr);
    ~TFRAME_Heilmittelkatalog_KategorieListe() override;

    // (Re)fills the list; the first call fixes the category and starts on the letter "A".
    bool OpenKategorieKatalog(const QString& AK_ID, const QString& KatalogTitle, const QString& TabSetFilter);
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    void Action_Edit_Kategorie_LeistungExecute();
    // The letter of the selected tab.
    QString SelectedLetter() const;

    QString FAK_ID;
    QString FKatalogTitle;

    std::unique_ptr<TADOQuery> ADOQuery_HMK_Katalog;
    TDataSource DataSource_HMK_Katalog;
    QComboBox* ComboBox_Leistungsbereiche = nullptr;
    TOstraDevTabsControl* TabSet_Filter_Katalog = nullptr;
    QAction* Action_Edit_Kategorie_Leistung = nullptr;

private:
    bool m_settingLetter = false;
};

// The price of one position in one category.
class TForm_Heilmittelkatalog_Edit_Kategorie_Leistung : public QDialog
{
public:
    explicit TForm_Heilmittelkatalog_Edit_Kategorie_Leistung(QWidget* parent = nullptr);
    ~TForm_Heilmittelkatalog_Edit_Kategorie_Leistung() override;

    bool LoadKategorieLeistung(const QString& PosNr, const QString& Abrechnungskategorie_ID,
                               const QString& PosBezeichnung);
    // True when nothing is left unsaved.
    bool Save();
    void BitBtn_OKClick();
    // Ctrl+Delete: removes the price after asking.
    void DeleteLeistung();
    int ShowModal() { return exec(); }

    std::unique_ptr<TADOQuery> ADOQuery_HMKatL_Edit;
    TDataSource DataSource_HMKatL_Edit;
    TDBText* DBText_Positionsnummer = nullptr;
    TDBMemo* DBMemo_Bezeichnung_bei_KK = nullptr;
    TDBEdit* DBEdit_Einzelpreis = nullptr;
    TDBEdit* DBEdit_Einzelzuzahlung = nullptr;
    TDBRadioGroup* DBRadioGroup_MAV = nullptr;
    QPushButton* BitBtn_Speichern = nullptr;
    QPushButton* BitBtn_OK = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The frame's operation that the main window calls after showing a price list.
void RegisterHeilmittelkatalogPreise();
