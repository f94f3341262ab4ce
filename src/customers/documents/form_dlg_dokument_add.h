#pragma once

#include "platform/adoquery.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TConnection;

// A customer's document: adding a file (stored in the database with its description, type and
// link to a prescription or contract) or editing the description, type and link of a stored one.
class TForm_DLG_Dokument_Add : public QDialog
{
public:
    // Adding NewFile for the customer.
    TForm_DLG_Dokument_Add(QWidget* AOwner, const QString& AKunden_ID, int AStandort_ID,
                           const QString& NewFile, const QString& AKunde, TConnection* Connection = nullptr);
    // Editing the stored document; Editing has no further effect.
    TForm_DLG_Dokument_Add(QWidget* AOwner, const QString& AKunden_ID, int AStandort_ID,
                           const QString& ADokument_ID, const QString& AKunde, bool Editing,
                           TConnection* Connection = nullptr);
    ~TForm_DLG_Dokument_Add() override;

    bool FisNewFile = true;
    QString FKunden_ID;
    QString FDokument_ID;
    int FStandort_ID = 0;
    QString FFileName;
    QString FKunde;

    QComboBox* ComboBox_Bezeichnung = nullptr;
    QLineEdit* Edit_Dateiname = nullptr;
    QGroupBox* RadioGroup_Dokumentenverknuepfung = nullptr;
    QComboBox* DBLookupComboBox_VerknuepfungVOVT = nullptr;
    QComboBox* DBLookupComboBox_DocType = nullptr;
    QCheckBox* CheckBox_DeleteFile = nullptr;
    QPushButton* Button_SaveClose = nullptr;
    QPushButton* Button_Cancel = nullptr;
    TADOQuery ADOQuery_Verknuepfung;

    // The link kind: 0 "ohne", 1 "mit Verordnung", 2 "mit Vertrag".
    int VerknuepfungIndex() const;
    void SetVerknuepfungIndex(int Index);
    // The chosen document type (0: none chosen).
    int DocType() const;
    void SetDocType(int DocType);
    // The chosen prescription or contract, empty without one.
    QString Verknuepfung() const;

    void Button_SaveCloseClick();
    void RadioGroup_DokumentenverknuepfungClick();
    // Whether the last save stored the file's content.
    bool ContentStored() const { return m_contentStored; }

private:
    void build();
    void FormCreate();
    void fillDocTypes();
    void LoadDokument();
    bool SaveNewDokument();
    bool SaveDokument();
    bool checkDocType();
    TConnection& conn() const;

    TConnection* m_conn = nullptr;
    QButtonGroup* m_kinds = nullptr;
    bool m_contentStored = false;
};

// The dialog as the main window opens it for a stored document: customer id, location, document
// id, customer name.
void RegisterDokumentDialog();
