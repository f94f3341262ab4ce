#pragma once

#include "platform/datasource.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class TADOQuery;
class TDBText;
class TOstraDevDbGrid;

// Picks a position number from the price list of one billing category; the list is narrowed on
// the client by a full-text search on the insurer's name of the remedy.
class TForm_DLG_HML_FIND : public QDialog
{
public:
    explicit TForm_DLG_HML_FIND(QWidget* AOwner = nullptr);
    ~TForm_DLG_HML_FIND() override;

    // The position list of the category; opened by the caller.
    TADOQuery& ADOQuery_HM_Liste() { return *m_liste; }
    void Edit_HML_SucheChange();

    TOstraDevDbGrid* OstraDevDbGrid_HM_Liste = nullptr;
    QLineEdit* Edit_HML_Suche = nullptr;
    TDBText* DBText_Bezeichnung = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;

private:
    std::unique_ptr<TADOQuery> m_liste;
    TDataSource m_source;
    bool FOnGetFilter = false;
};

// The filter of the search text: empty for an empty text.
QString HMLSuchFilter(const QString& Text);
