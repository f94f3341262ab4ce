/*
 * Declares the check-in settings page. Standort_ID has to be set before Load_Einstellungen, which
 * uses it to pick the row; a save goes to the location that the load opened. A value travels from
 * the document into its property and control, and on saving from the property back into the
 * document.
 */
#pragma once

#include "core/settings/frame_einstellungen_default.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class TOstraDevUpDown;
class TOstraSoftKeyEdit;

// Check-in page: the "CheckIn" settings of the active location's configuration document.
class TFrame_Einstellungen_CheckIn : public TFrame_Einstellungen_Default
{
public:
    explicit TFrame_Einstellungen_CheckIn(QWidget* parent = nullptr);

    // The location whose settings the page edits; 0: the active one.
    int Standort_ID = 0;

    QGroupBox* GroupBox_Kurszeiten = nullptr;
    QCheckBox* CheckBox_KurszeitIgno = nullptr;
    QFrame* Panel_Toleranz = nullptr;
    QLabel* Label_Toleranz = nullptr;
    // The property is bound to this edit, so its text is the value that is saved; the up-down
    // control beside it has no property of its own.
    TOstraSoftKeyEdit* OstraSoftEdit_CheckIn_VorKB = nullptr;
    TOstraDevUpDown* UpDown_CheckIn_VorKB = nullptr;
    QLabel* Label_Nach = nullptr;
    TOstraSoftKeyEdit* OstraSoftEdit_CheckIn_NachKB = nullptr;
    TOstraDevUpDown* UpDown_CheckIn_NachKB = nullptr;
    QCheckBox* CheckBox_MsgZertKurs = nullptr;
    QGroupBox* GroupBox_Meldungsliste = nullptr;
    QCheckBox* CheckBox_FastEncloseML = nullptr;
    QCheckBox* CheckBox_MLOnTop = nullptr;
    QCheckBox* CheckBox_AnzProWoche = nullptr;
    QGroupBox* GroupBox_Sonstige = nullptr;
    QCheckBox* CheckBox_PlayJingleCheckIn = nullptr;
    QCheckBox* CheckBox_MsgOofUnit = nullptr;
    QCheckBox* CheckBox_BemInfopanel = nullptr;

    // Created by the constructor as children of the page, which deletes them.
    TOstraDevProperty* Prop_Ignore_Kurszeit = nullptr;
    TOstraDevProperty* Prop_MaxMin_vor_Kurs = nullptr;
    TOstraDevProperty* Prop_MaxMin_nach_Kurs = nullptr;
    TOstraDevProperty* Prop_ZertKursMsg = nullptr;
    TOstraDevProperty* Prop_NoWarnQuery = nullptr;
    TOstraDevProperty* Prop_AlwaysToFront = nullptr;
    TOstraDevProperty* Prop_WarnVisitsInWeek = nullptr;
    TOstraDevProperty* Prop_OnlyErrorJingles = nullptr;
    TOstraDevProperty* Prop_WarnOutOfUnits = nullptr;
    TOstraDevProperty* Prop_AlwaysIntoInfopanel = nullptr;

    void SetReadOnly(bool Value) override;
    bool DoSaveQueryXMLData() override;
    bool Load_Einstellungen() override;
    bool Save_Einstellungen() override;

    // Runs on the box's toggled signal, so also when a load changes the box.
    void CheckBox_KurszeitIgnoClick();

private:
    // The tolerance controls serve only while course times count.
    void followKurszeiten();
    QList<TOstraDevProperty*> properties() const;
};
