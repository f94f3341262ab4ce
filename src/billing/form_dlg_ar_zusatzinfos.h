#pragma once

#include "platform/datasource.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QPushButton;
class TADOQuery;
class TConnection;
class TDBCheckBox;
class TDBMemo;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// The additional texts for the insurer that the billing of a prescription prints: the
// prescription's own, its customer's and the location's global ones.
class TForm_DLG_AR_Zusatzinfos : public QDialog
{
public:
    TForm_DLG_AR_Zusatzinfos(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID,
                             const QString& AKunden_ID, const QString& AKunde);
    ~TForm_DLG_AR_Zusatzinfos() override;

    // Loads the texts of the prescription; false when the list did not open.
    bool LoadInfoTexteByVo();
    // "Neue Zusatzinfo ".
    void NeueZusatzinfo();
    // "Übernehmen": true when nothing was pending or the row was written. An interactive write:
    // another workstation holding the row refuses it within seconds (ZusatzinfoGesperrtText), the
    // text kept in the editor.
    bool SaveZusatzinfo();
    // Ctrl+Delete in the list; an interactive write as the save.
    void DeleteZusatzinfo();
    // The editor holds unsaved changes.
    bool Editing() const;
    int ShowModal() { return exec(); }

    QString Rezept_ID() const { return FRezept_ID; }
    int Standort_ID() const { return FStandort_ID; }
    QString Kunden_ID() const { return FKunden_ID; }
    QString Kunde() const { return FKunde; }

    std::unique_ptr<TADOQuery> ADOQuery_Liste;
    std::unique_ptr<TADOQuery> ADOQuery_Info;
    TDataSource DataSource_Liste;
    TDataSource DataSource_Info;
    QCheckBox* CheckBox_NurAktuelle = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Infotexte = nullptr;
    TDBMemo* DBMemo_Zusatzinfo = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigBis = nullptr;
    QCheckBox* CheckBox_Kunde = nullptr;
    TDBCheckBox* DBCheckBox_Global = nullptr;
    QPushButton* Button_Neu = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void loadInfo();
    void beforePost();
    void releaseNewInfoID();
    void showKundeBox();
    void updateControls();
    void kundeClicked(bool Checked);
    void globalReleased();
    void schliessen();
    // The session of the dialog's rows.
    TConnection& connection() const;

    QString FRezept_ID;
    int FStandort_ID = 0;
    QString FKunden_ID;
    QString FKunde;
    // The id reserved for the row being inserted, until it is released.
    QString FNewInfoID;
};

// The refusal of a save or deletion of an additional text that another workstation holds.
QString ZusatzinfoGesperrtText();

// Creates the dialog for the prescription, loads its texts, shows it modally and frees it.
void ShowARZusatzinfosDialog(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID,
                             const QString& AKunden_ID, const QString& AKunde);
