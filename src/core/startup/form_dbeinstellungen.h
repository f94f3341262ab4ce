#pragma once

#include "core/startup/dbconnections.h"
#include "platform/dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Datenbank-Einstellungen": create, test, change and delete the stored connections. Changes
// reach the store only through "Übernehmen", which a successful test enables.
class TFORM_DBEINSTELLUNGEN : public QDialog
{
    Q_OBJECT

public:
    explicit TFORM_DBEINSTELLUNGEN(QWidget* parent = nullptr);
    ~TFORM_DBEINSTELLUNGEN() override;

    TModalResult ShowModal();

    // Shown in the password edit instead of the password.
    static inline const QString PasswordMask = QStringLiteral("gne dffjzvgi");

    TDBConnectionDataArray FConnDatArray;
    QString DBPassword;

    QTreeWidget* ListView_DB = nullptr;
    QComboBox* ComboBox_Treiber = nullptr;
    QLineEdit* Edit_Bezeichnung = nullptr;
    QLineEdit* Edit_Server = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QLineEdit* Edit_DBName = nullptr;
    QLineEdit* Edit_DBUser = nullptr;
    QLineEdit* Edit_DBPasswort = nullptr;
    QLineEdit* Edit_Beschreibung = nullptr;
    QCheckBox* CheckBox_Standard = nullptr;
    QPushButton* BitBtn_Neu = nullptr;
    QPushButton* BitBtn_Bearbeiten = nullptr;
    QPushButton* BitBtn_Loeschen = nullptr;
    QPushButton* BitBtn_Uebernehmen = nullptr;
    QPushButton* BitBtn_Testen = nullptr;
    QPushButton* BitBtn_Schliessen = nullptr;

    void FormShow();
    void ListView_DBSelectItem();
    void Edit_DBPasswortExit();
    void ComboBox_TreiberCloseUp();
    void BitBtn_NeuClick();
    void BitBtn_BearbeitenClick();
    void BitBtn_LoeschenClick();
    void BitBtn_TestenClick();
    void BitBtn_UebernehmenClick();
    // F2: presets of a hosted database.
    void FillHostedPresets();

    // Index into FConnDatArray of the selected list item, -1 without one.
    int SelectedIndex() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void fillList();
    void clearFields();
    void setFieldsEnabled(bool Enabled);

    bool m_shown = false;
    bool m_readFailed = false;
};
