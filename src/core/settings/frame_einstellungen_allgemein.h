#pragma once

#include "core/settings/frame_einstellungen_default.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// General page: update check at start and the question before closing the program.
class TFrame_Einstellungen_Allgemein : public TFrame_Einstellungen_Default
{
public:
    explicit TFrame_Einstellungen_Allgemein(QWidget* parent = nullptr);

    QGroupBox* GroupBox_Programmupdate = nullptr;
    QCheckBox* CheckBox_UpdateCheck = nullptr;
    QGroupBox* GroupBox_Optionen = nullptr;
    QCheckBox* CheckBox_Fragen_Programmende = nullptr;
    QGroupBox* GroupBox_Layouteinstellungen = nullptr;
    QCheckBox* CheckBox_Hintergrundgrafik = nullptr;
    QLineEdit* Edit_Hintergrundgrafik = nullptr;
    QPushButton* Button_Hintergrundgrafik = nullptr;

    TOstraDevProperty* Prop_UpdateCheck = nullptr;
    TOstraDevProperty* Prop_Fragen_Programmende = nullptr;
    // The background picture is offered but not stored: these two carry no key and no control.
    TOstraDevProperty* Prop_Hintergrundgrafik = nullptr;
    TOstraDevProperty* Prop_HintergrundgrafikPfad = nullptr;

    bool Load_Einstellungen() override;
    bool Save_Einstellungen() override;

    void Button_HintergrundgrafikClick();

private:
    QList<TOstraDevProperty*> properties() const;
};
