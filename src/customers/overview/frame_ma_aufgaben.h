#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default_form_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QStringList>
#include <QVariantList>

class QAction;
class QComboBox;
class QLineEdit;
class QToolButton;

// What the staff task list is filtered by: the workplace page's controls and the user.
struct TAufgabenFilter
{
    // The user's location ids; empty or the single "-1": the user has none, so no task.
    QStringList AllowedStandortIDs;
    int BenutzerID = 0;
    bool Erledigte = false;
    bool Ueberfaellige = false;
    bool NurEigene = false;
    // 0 "am ausgewählten Tag", 1 "am heutigen Tag", 2, 3, 4 the next 7, 14, 31 days, 5 "ohne
    // zeitliche Beschränkung".
    int Zeitraum = 1;
    TDateTime Kalendertag = 0;
    TDateTime Heute = 0;
    QString Suchtext;
    // "Kunde", "Bemerkung" or "in allen Feldern".
    QString Suchfeld = QStringLiteral("Bemerkung");
};

// The statement of the task list for the filter.
QString AufgabenSQL(const TAufgabenFilter& Filter);

// Customer remarks with a due date as the staff's tasks: listed by the filters of the main
// window's workplace page "Aufgaben"; opens a task's remarks or its customer.
class TFRAME_MA_Aufgaben : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    explicit TFRAME_MA_Aufgaben(QWidget* parent = nullptr);
    ~TFRAME_MA_Aufgaben() override;

    TADOQuery ADOQuery_Aufgaben_MA;
    TDataSource DataSource_Aufgaben_MA;
    QLineEdit* Edit_Suchen = nullptr;
    QToolButton* SpeedButton_Suchen = nullptr;
    QComboBox* ComboBox_Aufgaben_MA_Suchen_in_Feld = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Masterdata = nullptr;
    QAction* Action_Load_KundeBemerkung = nullptr;
    QAction* Action_Load_SelectedKunde = nullptr;

    void AfterConstruction() override;
    void OnShow() override;
    void ExtRefreshExecute() override;

    void FillComboBoxSuchfelder();
    void FillComboBoxZeitraeume();
    // Builds and opens the list; true when it is open.
    bool LoadAufgaben();
    // The filter as the workplace page and this frame's controls give it now.
    TAufgabenFilter CurrentFilter() const;
    void Action_Load_KundeBemerkungExecute();
    void Action_Load_SelectedKundeExecute();
    void PopupMenu_Frame_ContextPopup();
    void OstraDevDbGrid_MasterdataCellsDblClick();
    void OstraDevDbGrid_MasterdataGridSortChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    bool hasTask() const;
    // The four values that name a task: Erfasser_ID, Erfass_Datum, Kunden_ID, Standort_ID.
    QVariantList taskKey() const;
    bool m_showing = false;
};
