#pragma once

#include "checkin/courses/kursdb.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <QComboBox>
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TADOQuery;
class TConnection;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// A drop-down that tells before its list opens.
class TKursComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// The modal dialog that assigns customers to one course date through one of their open
// prescriptions or contracts, removes participants and changes their periods. Changes stay in
// the dialog until they are saved; a save writes them together.
class TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN : public QDialog
{
public:
    // A null connection is the data module's.
    explicit TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN(QWidget* AOwner = nullptr,
                                                   TConnection* AConnection = nullptr);
    ~TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN() override;

    bool Load_KursAndIntervall(int AStandort_ID, bool LoadOnlyOneKurs, const QString& AKurs_ID,
                               const QString& AIntervall_ID, int ASeriePos, bool RefKdLei,
                               bool LoadOnlyIntervalle, bool LoadOnlyKurse, bool LocateIntervall);
    int ShowModal();

    // The week the course dates are listed for (Monday to Sunday of the day).
    void SetWoche(TDateTime Day);
    TDateTime Woche() const;
    void LoadKundenKategorien();
    // The customers of a category (none for 0) and the hint while none is chosen.
    void LoadKategorieKunden(int Kategorie);
    void LoadKundeLeistungen();
    void LoadKurse(bool OnlyOne);
    void LoadKursintervalle();
    void LoadKursteilnehmer();
    // "Hinzufügen >>", "<< Entfernen" (after its question), "Übernehmen", "Verwerfen". A save
    // with nothing to write says why.
    void AddTeilnehmer();
    void RemoveTeilnehmer();
    bool SaveTeilnehmer();
    void DiscardTeilnehmer();
    bool HasChanges() const;
    void UpdateControls();

    // The course-date fields' look-up lists; the planner hands in its own.
    void SetLookupDataSets(TDataSet* Kursorte, TDataSet* Kursleiter);

    std::unique_ptr<TADOQuery> ADOQuery_Kurse;
    TMemTable ADOQuery_Kursintervalle;
    std::unique_ptr<TADOQuery> ADOQuery_Kursteilnehmer;
    TDataSetProvider DataSetProvider_Kursteilnehmer;
    TClientDataSet ClientDataSet_Kursteilnehmer;
    std::unique_ptr<TADOQuery> ADOQuery_Kurs_Kunden;
    std::unique_ptr<TADOQuery> ADOQuery_Kunde_Leistungen;
    std::unique_ptr<TADOQuery> ADOQuery_Kursorte;
    std::unique_ptr<TADOQuery> ADOQuery_Kursleiter;
    TDataSource DataSource_Kursintervalle;
    TDataSource DataSource_Kursteilnehmer;
    TDataSource DataSource_Kurs_Kunden;
    TDataSource DataSource_Kunde_Leistungen;

    TOstraDevDbDateTimePicker* DateTimePicker_Woche = nullptr;
    QToolButton* UpDown_WocheVor = nullptr;
    QToolButton* UpDown_WocheZurueck = nullptr;
    TKursComboBox* ComboBox_Kurs = nullptr;
    QLabel* Label_Woche = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kursintervalle = nullptr;
    QComboBox* ComboBox_Kategorie = nullptr;
    QLineEdit* Edit_Suche = nullptr;
    // Says why "Suchen:" lists nobody while no customer category is chosen.
    QLabel* Label_KategorieHinweis = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kunden = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Leistungen = nullptr;
    QPushButton* Button_Hinzufuegen = nullptr;
    QPushButton* Button_Entfernen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kursteilnehmer = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_TeilnahmeAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_TeilnahmeBis = nullptr;
    QLabel* Label_Leistung = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Verwerfen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

    bool DataChanged = false;
    bool RefreshOnClose = false;
    bool IsOnload = true;
    bool IsOnLocateKursIntervall = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void buildKurse(QWidget* parent);
    void buildKunden(QWidget* parent);
    void buildTeilnehmer(QWidget* parent);
    TConnection& conn() const;
    void setDataChanged(bool Value);
    void recomputeFreiePlaetze();
    // Asks about unsaved changes; false keeps the dialog open.
    bool closeQuery();
    QString selectedKurs() const;
    void selectKurs(const QString& Kurs_ID);
    TDateTime selectedDatum() const;

    TConnection* m_conn = nullptr;
    int m_standortID = 0;
    QString m_kursID;
    bool m_closing = false;
    // Loaded assignments removed since the last save: prescription or contract and start.
    QList<TKursTeilnehmerEntfernt> m_entfernt;
};
