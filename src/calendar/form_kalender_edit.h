#pragma once

#include "platform/colors.h"
#include "platform/datasource.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class TADOQuery;
class TConnection;
class TOstraDevDbGrid;

TConnection* DMConnection();

// The colours a calendar can take from the list (Windows colour values); the first one is the
// colour of a new calendar.
extern const TColor KalenderFarben[17];

// One grant of a calendar to another employee: bit 0 read, 1 edit, 2 create, 3 delete.
struct TKalenderRecht
{
    QString Berechtigter_Mitarbeiter;
    int Berechtigungen = 1;
    bool operator==(const TKalenderRecht&) const = default;
};

// What becomes of a calendar's appointments when it is deleted.
enum class TKalenderLoeschen
{
    OhneTermine,
    TermineLoeschen,
    TermineVerschieben
};
// Deletes a calendar with its grants, and its appointments (with their series and exceptions)
// or moves them to Ziel first; all or nothing. False when nothing was written: a failed
// statement, or a move that would not move a single appointment. Another workstation's lock
// raises its conflict (the caller runs the deletion as an interactive write).
bool DeleteKalender(TConnection& Connection, const QString& Kalender_ID, TKalenderLoeschen Art,
                    const QString& Ziel = QString());
// The refusal of a calendar's save or deletion that another workstation kept from its rows.
QString KalenderGesperrtText();
// Writes the grants of a calendar so that they are `grants` (deleting, adding and changing
// rows), in one transaction. A row without a grantee (none chosen yet) is left out.
void SaveKalenderRechte(TConnection& Connection, const QString& Kalender_ID,
                        const QList<TKalenderRecht>& grants);

enum TDLGKalenderMode
{
    dkmNone,
    dkmCreate
};

// Picks a calendar of an employee whose calendars the user may use.
class TFORM_KALENDER_OPEN : public QDialog
{
public:
    explicit TFORM_KALENDER_OPEN(QWidget* parent, TConnection* connection = DMConnection());
    ~TFORM_KALENDER_OPEN() override;
    int ShowModal();

    QString KalenderID;
    QString HideKalenderID;
    TDLGKalenderMode DLGKalenderMode = dkmNone;

    QComboBox* ComboBox_Mitarbeiter = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kalender = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Kalender;
    TDataSource DataSource_Kalender;

    void LoadMitarbeiter();
    void LoadKalender();
    void Button_OKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TConnection* m_conn;
    bool m_loaded = false;
};

// The question what becomes of a calendar's appointments.
class TFORM_KALENDER_LOESCHEN : public QDialog
{
public:
    explicit TFORM_KALENDER_LOESCHEN(QWidget* parent);
    QRadioButton* RadioButton_Loeschen = nullptr;
    QRadioButton* RadioButton_Verschieben = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
};

// The calendars of an employee: title, colour, description, and the grants to other employees.
class TFORM_KALENDER_EDIT : public QDialog
{
public:
    explicit TFORM_KALENDER_EDIT(QWidget* parent, TConnection* connection = DMConnection());
    ~TFORM_KALENDER_EDIT() override;
    // OK when a calendar was saved or deleted.
    int ShowModal();

    bool KalenderEdit_Change = false;
    bool Editing() const { return m_editing; }

    QComboBox* DBLookupComboBox_MA = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kalender = nullptr;
    QPushButton* Button_Neu = nullptr;
    QPushButton* Button_Bearbeiten = nullptr;
    QPushButton* Button_Loeschen = nullptr;
    QTabWidget* PageControl = nullptr;
    QLineEdit* DBEdit_Titel = nullptr;
    QComboBox* ComboBox_Farbe = nullptr;
    QPushButton* Button_Farbe = nullptr;
    QFrame* Shape_Farbe = nullptr;
    QPlainTextEdit* DBMemo_Beschreibung = nullptr;
    QLabel* Label_TextUeberschreitung = nullptr;
    QTableWidget* Grid_Berechtigungen = nullptr;
    QPushButton* Button_Hinzufuegen = nullptr;
    QPushButton* Button_Entfernen = nullptr;
    QPushButton* Button_Speichern = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Kalender;
    TDataSource DataSource_Kalender;

    // The employee chosen in the box ("#" for none).
    QString SelectedMitarbeiterID() const;
    void SelectMitarbeiter(const QString& Mitarbeiter_ID);
    QString CurrentKalenderID() const;
    void LoadKalenderListe();
    void LoadBerechtigungen();
    void SetKalenderEditMode(bool Editing, int Kind);
    bool CheckKalenderInput();
    void Button_NeuClick();
    void Button_SpeichernClick();
    void Button_AbbrechenClick();
    void Button_HinzufuegenClick();
    void Button_EntfernenClick();
    void DeleteKalender();
    // A grantee chosen in a grant row.
    void GranteeChosen(int Row, const QString& Mitarbeiter_ID);
    // A click on one of the four check columns (1 to 4).
    void GrantCellClicked(int Row, int Column);
    QList<TKalenderRecht> Rechte() const { return m_grants; }
    bool RechteChanged() const { return m_grants != m_grantsStored; }
    bool KalenderChanged() const;
    TColor Farbe() const { return m_farbe; }
    void SetFarbe(TColor value);

    // Escape and the window's close button ask about unsaved changes as "S&chließen" does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillGrantGrid();
    void showKalender();
    void updateButtons();
    bool save();
    QString granteeName(const QString& Mitarbeiter_ID) const;

    TConnection* m_conn;
    bool m_editing = false;
    int m_kind = 0;
    bool m_newKalender = false;
    TColor m_farbe = clBtnFace;
    QList<TKalenderRecht> m_grants;
    QList<TKalenderRecht> m_grantsStored;
    // Employees that may be granted rights: id and name.
    QList<QPair<QString, QString>> m_grantees;
    bool m_filling = false;
    bool m_closing = false;
};
