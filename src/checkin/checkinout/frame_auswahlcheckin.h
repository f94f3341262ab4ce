#pragma once

#include "core/frames/frame_default_form_ostradevctrl.h"

#include <QHash>
#include <QPointer>

class QAction;
class QMenu;
class QTimer;
class TCheckInOut;
class TGridCell;
class TGridControl;
class TGridRow;
class TOstraDevGridCollection;

namespace CheckIn {
class TKunde;
class TRezept;
class TLeistung2;
class TKursData;
} // namespace CheckIn

// The check-in list: one tile per customer who has to choose services, with the entries, their
// services (locked ones with the reasons as hint) and today's courses. Save records the ticked
// services; a customer with a recorded visit leaves the list.
class TFRAME_AuswahlCheckIN : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    static constexpr const char* ClassNameText = "TFRAME_AuswahlCheckIN";

    explicit TFRAME_AuswahlCheckIN(QWidget* parent = nullptr);
    ~TFRAME_AuswahlCheckIN() override;

    TOstraDevGridCollection* Scrollbox = nullptr;
    QMenu* PopupMenu_Grids = nullptr;
    QAction* MenuItem_Kundenformular = nullptr;
    QAction* MenuItem_Bemerkungen = nullptr;
    QAction* MenuItem_Rezept = nullptr;
    QAction* MenuItem_Besuchshistorie = nullptr;
    QAction* MenuItem_NeuPruefen = nullptr;
    QTimer* Timer_InfoCheckIn_Loaded = nullptr;

    void SetCheckInOut(TCheckInOut* Controller) { m_controller = Controller; }
    TCheckInOut* CheckInOut() const;
    int GetCount_Meldungsliste() const;

    // Builds the customer's tile.
    void AddKunde(CheckIn::TKunde& Kunde);
    TGridControl* GridOf(const QString& Kunden_ID) const;
    // What a row of a tile stands for.
    struct TRowInfo
    {
        CheckIn::TRezept* Rezept = nullptr;
        CheckIn::TLeistung2* Leistung = nullptr;
        CheckIn::TKursData* Kurs = nullptr;
    };
    TRowInfo RowInfo(const TGridRow* Row) const { return m_rows.value(Row); }

    void CellClick(TGridControl* Grid, TGridCell* Cell);
    bool LockedCheckboxClick(TGridCell* Cell);
    void GridCloseQuery(TGridControl* Grid, bool& CanClose);
    void GridBeforeClose(TGridControl* Grid);
    void TitleButtonClick(TGridControl* Grid);
    void ToolButton_SaveClick();
    // The popup's items for a tile.
    void KundenformularOeffnen(TGridControl* Grid);
    void BemerkungenOeffnen(TGridControl* Grid);
    void BesuchshistorieOeffnen(TGridControl* Grid);
    void NeuPruefen(TGridControl* Grid);
    void TimerTick();

private:
    void selectedAusBoxen(TGridControl* Grid);
    CheckIn::TKunde* kundeOf(const TGridControl* Grid) const;

    QPointer<TCheckInOut> m_controller;
    QHash<const TGridRow*, TRowInfo> m_rows;
    QPointer<TGridControl> m_popupGrid;
    bool m_blink = false;
    bool m_neuPruefen = false;
};

void RegisterAuswahlCheckIN();
