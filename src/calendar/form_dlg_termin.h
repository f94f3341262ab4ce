#pragma once

#include "components/scheduler/ostradevschedulerdata.h"
#include "platform/datasource.h"

#include <QDialog>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TADOQuery;
class TOstraDevDateTimeEdit;
class TConnection;
class TOstraDevDbGrid;
class TOstraDevMonthCalendar;

enum TDLGTerminMode
{
    dtmNew,
    dtmEdit
};

// The edit buffer of one appointment, as the staff calendar hands it to the dialog and finds
// it again after OK. Times are minutes after midnight.
struct TTerminPuffer
{
    QString Termin_ID;
    QString Source_ID = QStringLiteral("KA");
    TDateTime Datum = 0;
    int Zeit_Start = 0;
    int Zeit_Ende = 0;
    TDateTime NextRemember = NullDate;
    QString Serien_ID;
    int SeriePos = 0;
    QString SerieTermin_ID;
    TDateTime GueltigAb = 0;
    TDateTime GueltigBis = NullDate;
    int SerieIntervall = 1;
    QString Kalender_ID;
    QString Bezeichnung;
    QString Beschreibung;
    QString Ort;
    QString Mitarbeiter_ID;
};

// The modal dialog of one appointment: employee and calendar within the user's rights, title,
// description, day, times and the series. It never writes to the database; after OK the caller
// writes the buffer.
class TFORM_DLG_Termin : public QDialog
{
public:
    TFORM_DLG_Termin(QWidget* AOwner, TConnection* AConnection, const TOstraDevTerminData& ATerminData,
                     TDLGTerminMode ADLGTerminMode);
    // A new appointment on the data module's connection.
    explicit TFORM_DLG_Termin(QWidget* AOwner);
    ~TFORM_DLG_Termin() override;

    int ShowModal();
    TDLGTerminMode DLGTerminMode() const { return FDLGTerminMode; }
    // The buffer: loaded when the dialog is created, complete after OK.
    TTerminPuffer TerminQuery;
    bool SerienTerminChecked = false;
    QString FTerminKalenderID;

    QComboBox* DBLookupComboBox_Mitarbeiter = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kalender = nullptr;
    QLineEdit* DBEdit_Bezeichnung = nullptr;
    QPlainTextEdit* DBMemo_Beschreibung = nullptr;
    QLabel* Label_TextUeberschreitung = nullptr;
    QLabel* Label_GewaehltesDatum = nullptr;
    TOstraDevMonthCalendar* OstraDevMonthCalendar_Datum = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Von = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Bis = nullptr;
    QCheckBox* CheckBox_Wiederholung = nullptr;
    QLabel* Label_Intervall = nullptr;
    QComboBox* ComboBox_Intervall = nullptr;
    QLabel* Label_SerieBis = nullptr;
    // Empty ("offen") for a series without end.
    TOstraDevDateTimeEdit* DateTimePicker_SerieBis = nullptr;
    QLabel* Label_Erinnerung = nullptr;
    QComboBox* ComboBox_Erinnerung = nullptr;
    // Shown while no employee's calendar can be chosen: says where calendars are made.
    QLabel* Label_KeinKalender = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_Speichern = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Kalender;
    TDataSource DataSource_Kalender;

    void LoadMitarbeiterListe();
    void LoadKalenderAuswahl();
    // The chosen employee; "-1" for "- Auswahl -".
    QString SelectedMitarbeiterID() const;
    void SelectMitarbeiter(const QString& Mitarbeiter_ID);
    // The calendar of the grid's current row, empty without one.
    QString SelectedKalenderID() const;
    // The reminder's distance to the start in minutes, nothing without a reminder.
    std::optional<int> ReminderLead() const { return m_reminderLead; }
    void ApplyReminder();
    // "&Speichern": checks the input; OK when all checks pass.
    void Button_SpeichernClick();
    void CheckBox_WiederholungClick();
    void UpdateTextCounter();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadTerminData(const TOstraDevTerminData& d);
    void setSeriesControls(bool on);
    void setSerieBis(TDateTime value);
    TDateTime serieBis() const;
    void showDate();
    QString caption() const;

    TConnection* m_conn;
    TDLGTerminMode FDLGTerminMode;
    std::optional<int> m_reminderLead;
    bool m_loading = false;
};

// No calendar to write an appointment into, and where calendars are made.
QString KeinKalenderText();
// The description counter of the appointment and calendar dialogs: visible from 205 characters,
// the text cut to 255.
void UpdateDescriptionCounter(QPlainTextEdit* memo, QLabel* label);
// Draws a grid's "Farbe" column as squares of the calendars' colours.
void DrawKalenderFarben(TOstraDevDbGrid* grid);
