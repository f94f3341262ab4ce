#pragma once

#include "platform/dialogs.h"

#include <QDialog>

class QPushButton;
class QTabBar;
class TFrame_Einstellungen_Allgemein;
class TFrame_Einstellungen_Cardreader;
class TFrame_Einstellungen_CheckIn;
class TOstraDevPanelControl;
class TOstraDevPCPanel;

// The settings dialog: the workstation's settings and the active location's check-in settings
// on three pages. The pages load when the dialog is created.
class TFORM_DLG_Einstellungen : public QDialog
{
public:
    explicit TFORM_DLG_Einstellungen(QWidget* parent = nullptr);
    ~TFORM_DLG_Einstellungen() override;

    TOstraDevPanelControl* OstraDevPanelControl_Einstellungen = nullptr;
    TOstraDevPCPanel* PCPanel_Allgemeines = nullptr;
    TOstraDevPCPanel* PCPanel_Kartenleser = nullptr;
    TOstraDevPCPanel* PCPanel_Checkin = nullptr;
    TOstraDevPCPanel* PCPanel_Tagesliste = nullptr;
    QTabBar* TabSet_Einstellungen = nullptr;
    QPushButton* BitBtn_Schliessen = nullptr;
    QPushButton* BitBtn_Uebernehmen = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

    TFrame_Einstellungen_Allgemein* Frame_Allgemein = nullptr;
    TFrame_Einstellungen_Cardreader* Frame_Cardreader = nullptr;
    TFrame_Einstellungen_CheckIn* Frame_CheckIn = nullptr;

    TModalResult ShowModal();
    // Saves the pages in order and stops at the first that fails; true when all succeeded.
    bool SaveEinstellungen();

    void BitBtn_SchliessenClick();
    void BitBtn_UebernehmenClick();
    void BitBtn_AbbrechenClick();
    void TabSet_EinstellungenChange(int NewTab);

    // Escape cancels like the cancel button.
    void reject() override;
};

// Shows the settings dialog modally over Parent and frees it; returns its modal result.
TModalResult ShowFormSettings(QWidget* Parent);

// Makes the dialog creatable by its class name.
void RegisterSettingsModule();
