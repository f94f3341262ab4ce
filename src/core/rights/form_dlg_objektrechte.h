#pragma once

#include "platform/dialogs.h"

#include <QDialog>
#include <QDomDocument>
#include <QMap>
#include <QPointer>
#include <QSet>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOstraDevSecureObjects;

// "Objektrechte verwalten": per user group, which secured controls of one form or frame are
// hidden, disabled or read-only. Only the deviations from the controls' design state are stored.
class TFORM_DLG_OBJEKTRECHTE : public QDialog
{
public:
    explicit TFORM_DLG_OBJEKTRECHTE(QWidget* parent = nullptr);
    ~TFORM_DLG_OBJEKTRECHTE() override;

    QTreeWidget* TreeView_Objektliste = nullptr;
    QListWidget* ListView_Benutzergruppen = nullptr;
    QCheckBox* CheckBox_GlobaleGruppen = nullptr;
    QListWidget* CheckListBox_Rechte = nullptr;
    QLabel* Label_Name = nullptr;
    QLabel* Label_Class = nullptr;
    QCheckBox* CheckBox_LivePreview = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Verwerfen = nullptr;

    void FillObjectList(QWidget* RootObject);
    // (Re)loads the groups of the active location, with the global ones when the box is checked.
    void LoadGroups();
    TModalResult ShowModal();

    // The group of the selected list entry, 0 without one.
    int SelectedGroup() const;
    void SelectGroup(int GroupID);
    // The working document of a group (empty until the group was selected).
    const QDomDocument& GroupXMLData(int GroupID) const;
    // Stores the selected group's deviations ("Übernehmen").
    void Button_UebernehmenClick();
    // Stores every changed group, then closes with OK.
    void Button_OKClick();

private:
    void groupSelected();
    void nodeSelected();
    void rightToggled(QListWidgetItem* item);
    // False when another workstation held the group's rights off (the refusal is shown).
    bool saveGroup(int groupID);
    QObject* selectedComponent() const;

    QPointer<QWidget> m_root;
    QPointer<TOstraDevSecureObjects> m_rights;
    QString m_rootClass;
    QDomDocument m_default;
    QMap<int, QDomDocument> m_groupXML;
    QSet<int> m_changed;
    bool m_filling = false;
};

// The refusal of a user group's rights' save that another workstation held off.
QString RechteGesperrtText();
