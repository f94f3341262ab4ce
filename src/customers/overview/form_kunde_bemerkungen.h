#pragma once

#include "platform/datasource.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TADOQuery;
class TConnection;
class TOstraDevDateTimeEdit;
class TOstraDevDbGrid;

enum TSelectedUserOrGroup
{
    tsUnknow,
    tsUser,
    tsGroup
};

// The statement of a customer's remarks at a location: open ones first by due date ascending,
// then done ones by due date descending, undated ones first within each group. Every remark is
// listed, also two saved in the same second.
QString KundeBemerkungenSQL(const QString& Kunden_ID, int Standort_ID);

// The remarks of one customer at one location: the list, and one remark in the edit panel.
// A remark being edited or entered keeps the list where it is until it is saved, dropped or
// the dialog is closed.
class TForm_Kunde_Bemerkungen : public QDialog
{
public:
    explicit TForm_Kunde_Bemerkungen(QWidget* AOwner = nullptr, TConnection* Connection = nullptr);
    ~TForm_Kunde_Bemerkungen() override;

    QString Kunden_ID;
    int Standort_ID = 0;
    QString Kunde;
    TSelectedUserOrGroup SelectedUserOrGroup() const { return FSelectedUserOrGroup; }
    void SetSelectedUserOrGroup(TSelectedUserOrGroup Value);

    std::unique_ptr<TADOQuery> ADOQuery_Bemerkungen;
    TDataSource DataSource_Bemerkungen;
    TOstraDevDbGrid* OstraDevDbGrid_Bemerkungen = nullptr;
    QFrame* Panel_Bemerkung = nullptr;
    QPlainTextEdit* DBMemo_Bemerkung = nullptr;
    QLabel* Label_Rest = nullptr;
    QLineEdit* DBEdit_Notiz = nullptr;
    QCheckBox* DBCheckBoxErledigt = nullptr;
    QCheckBox* DBCheckBoxIntern = nullptr;
    QRadioButton* RadioButton_Benutzer = nullptr;
    QRadioButton* RadioButton_Gruppe = nullptr;
    QComboBox* DBLookupComboBox_UserOrGroup = nullptr;
    TOstraDevDateTimeEdit* OstraDevDbDateTimePicker_Faellig = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QPushButton* BitBtn_New = nullptr;
    QPushButton* BitBtn_Abort = nullptr;
    QPushButton* BitBtn_Close = nullptr;

    // 0 for the location: the active one.
    void LoadKundeBemerkungen(const QString& FKunden_ID, int FStandort_ID);
    void NeueBemerkung();
    // Writes the remark being edited; false (and the remark stays in edit) when it could not
    // be written.
    bool BitBtn_SaveClick();
    void BitBtn_CloseClick();
    // The remark in the edit panel has changes that are not saved.
    bool Editing() const { return m_state != esBrowse; }
    // The bit set of the remark in the edit panel.
    int Erledigt() const { return m_erledigt; }
    // Refuses to go on while there are unsaved changes (silent abort after the message).
    void CheckUnsavedChanges();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TEditState
    {
        esBrowse,
        esEdit,
        esInsert
    };
    void LoadSingleData();
    void UpdateErledigtBoxes();
    void UpdateRestZeichen();
    void UserOrGroupChanged(bool Clear);
    void startEdit();
    void deleteCurrent();
    void setPanelVisible();
    // The remark of the panel, inserted or updated; the rows written.
    qint64 writeRemark(const QString& bemerkung, const QString& notiz, const QString& faellig,
                       const QString& zustaendig, const QString& gruppe);

    TConnection* m_conn = nullptr;
    TSelectedUserOrGroup FSelectedUserOrGroup = tsUnknow;
    TEditState m_state = esBrowse;
    bool m_loading = false;
    int m_erledigt = 0;
    // Key of the remark in the edit panel.
    int m_erfasserID = 0;
    QDateTime m_erfassDatum;
};

// Shows the remarks of a customer (location 0: the active one). Count mode 1 sets HasOpen when
// open remarks remain, internal tasks included; mode 2 only counts open remarks that are not
// internal tasks. False when anything failed on the way.
bool ShowKundeBemerkungenEx(const QString& Kunden_ID, int Standort_ID, int CountMode, bool& HasOpen);
bool ShowKundeBemerkungen(const QString& Kunden_ID, int Standort_ID);
// The refusal of a remark's save or deletion that another workstation held off.
QString BemerkungGesperrtText();
// The open remarks of a customer in a count mode as above.
int CountOpenKundeBemerkungen(TConnection& Connection, const QString& Kunden_ID, int Standort_ID,
                              int CountMode);
