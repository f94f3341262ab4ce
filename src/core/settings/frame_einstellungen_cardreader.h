/*
 * Declares a settings page with two parallel halves, one for the KVK terminal and one for the CIK
 * terminal. Each half pairs input controls with TOstraDevProperty objects, which keep a value as
 * loaded beside the current one. Loading and saving go through the overridden base methods, and
 * the base's save writes just the properties that differ from their loaded state.
 */
#pragma once

#include "core/settings/frame_einstellungen_default.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// Card-reader page: the insurance-card terminal (KVK) and the check-in terminal (KUNDEN).
class TFrame_Einstellungen_Cardreader : public TFrame_Einstellungen_Default
{
public:
    explicit TFrame_Einstellungen_Cardreader(QWidget* parent = nullptr);

    QCheckBox* CheckBox_KVK_Aktiv = nullptr;
    QGroupBox* GroupBox_KVK = nullptr;
    QLabel* Label_KVK_dllName = nullptr;
    QLabel* Label_KVK_PortNr = nullptr;
    QLabel* Label_KVK_TerminalNr = nullptr;
    QLineEdit* Edit_KVK_dllName = nullptr;
    QLineEdit* Edit_KVK_PortNr = nullptr;
    QLineEdit* Edit_KVK_TerminalNr = nullptr;
    QLabel* Label_KVK_Hinweis = nullptr;

    QCheckBox* CheckBox_CIK_Aktiv = nullptr;
    QGroupBox* GroupBox_CIK = nullptr;
    QLabel* Label_CIK_dllName = nullptr;
    QLabel* Label_CIK_PortNr = nullptr;
    QLabel* Label_CIK_TerminalNr = nullptr;
    QLabel* Label_Pollspeed = nullptr;
    QLineEdit* Edit_CIK_dllName = nullptr;
    QLineEdit* Edit_CIK_PortNr = nullptr;
    QLineEdit* Edit_CIK_TerminalNr = nullptr;
    // A property bound to a combo box needs SetCbxValType with cvtIndex or cvtText before it is
    // loaded or changed; with the default cvtNone the value does not reach the list.
    QComboBox* ComboBox_Pollspeed = nullptr;

    // Null until assigned; the base's save skips null entries in the list it is given.
    TOstraDevProperty* Prop_KVK_Aktiv = nullptr;
    TOstraDevProperty* Prop_KVK_dllName = nullptr;
    TOstraDevProperty* Prop_KVK_PortNr = nullptr;
    TOstraDevProperty* Prop_KVK_ReaderNr = nullptr;
    TOstraDevProperty* Prop_KVK_PollMode = nullptr;
    TOstraDevProperty* Prop_KVK_TerminalNr = nullptr;
    TOstraDevProperty* Prop_CIK_Aktiv = nullptr;
    TOstraDevProperty* Prop_CIK_dllName = nullptr;
    TOstraDevProperty* Prop_CIK_PortNr = nullptr;
    TOstraDevProperty* Prop_CIK_ReaderNr = nullptr;
    TOstraDevProperty* Prop_CIK_PollMode = nullptr;
    TOstraDevProperty* Prop_CIK_TerminalNr = nullptr;

    bool Load_Einstellungen() override;
    bool Save_Einstellungen() override;

    void CheckBox_KVK_AktivClick();
    void CheckBox_CIK_AktivClick();

private:
    void followKVK();
    void followCIK();
    QList<TOstraDevProperty*> properties() const;
};
