#pragma once

#include "platform/adoquery.h"
#include "platform/datasource.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class TConnection;
class TOstraDevDbGrid;

// "Orteverwaltung": lists the places by name or postal code, adds places and changes postal
// code and name of a place. Places belong to all locations and are never deleted here.
class TForm_DLG_Orteverwaltung : public QDialog
{
public:
    // connection: nullptr for the data module's.
    explicit TForm_DLG_Orteverwaltung(QWidget* parent = nullptr, TConnection* connection = nullptr);
    ~TForm_DLG_Orteverwaltung() override;

    QLineEdit* Edit_Filter_Ort = nullptr;
    QToolButton* SpeedButton_Filter_Ort = nullptr;
    TADOQuery ADOQuery_Orte;
    TDataSource DataSource_Orte;
    TOstraDevDbGrid* OstraDevDbGrid_Orte = nullptr;
    QLineEdit* DBEdit_PLZ = nullptr;
    QLineEdit* DBEdit_Ort = nullptr;
    QPushButton* Button_New = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Close = nullptr;

    // Set while the current place is copied into the editing record, so the copy is not written.
    bool isOrtOnload = false;
    // A place was written; the caller reloads the shared places.
    bool doRefreshOrte = false;

    // Reads the list for the filter text; true when the list is open.
    bool Load_Orte();
    void ShowOrt();
    void SetEditMode(bool Editing);
    bool Editing() const { return m_editing; }
    void NewOrt();
    // Checks and writes a pending place; false when nothing is open or the check failed.
    bool CheckAndPostOrt();
    void Button_SaveClick();
    void Button_CloseClick();

    // The editing record: open once the list was read, empty while no place was shown.
    bool OrtRecordOpen() const { return m_recordOpen; }
    int OrtRecordID() const { return m_ortID; }

    // One above the highest place id, 100001 for the first place.
    static int GetNewOrtID(TConnection& Connection);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TConnection& conn() const;
    void writeOrt();

    TConnection* m_connection = nullptr;
    bool m_recordOpen = false;
    bool m_recordDirty = false;
    bool m_editing = false;
    int m_ortID = 0;
};

// "%text%" as a LIKE pattern literal that matches the text as typed: the pattern's own escape
// character and wildcards in the text are escaped before the literal is quoted.
QString LikeContainsLiteral(const QString& Text);

// The refusal of a place's save that another workstation held off.
QString OrtGesperrtText();

// Shows the dialog modally; mrOk when a place was written, so the caller reloads the places.
int RunOrteverwaltungDialog(QWidget* Parent);
