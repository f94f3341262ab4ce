#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "prescriptions/frame_rezept_default.h"

#include <QString>

#include <functional>
#include <memory>

class QGridLayout;
class QGroupBox;
class TDBLookupComboBox;

// Building blocks of the Rehasport and Funktionstraining pages: data controls added to a parent
// and its layout.
namespace rehaui {

TDBCheckBox* addBox(QWidget* parent, TDataSource* source, const char* name, const QString& caption,
                    const char* field, const QString& checked,
                    const QString& unchecked = QStringLiteral("0"));
TDBEdit* addEdit(QGridLayout* grid, int row, QWidget* parent, TDataSource* source, const char* name,
                 const QString& caption, const char* field);
TOstraDevDbDateTimePicker* addPicker(QGridLayout* grid, int row, int col, QWidget* parent,
                                     TDataSource* source, const char* name, const QString& caption,
                                     const char* field);
// A group box with a vertical layout.
QGroupBox* group(QWidget* parent, const QString& caption, const char* name);
// A plain widget with a vertical layout.
QWidget* column(QWidget* parent);
// An integer field of the current row; 0 for a missing or null field.
int intOf(const TDataSet& ds, const char* name);
// The boxes of a bit set bound to Field, box n (named Names[n]) with bit n; added to Grid in
// columns of Rows boxes when given, else to the parent's layout.
QList<TDBCheckBox*> addBitBoxes(QWidget* parent, TDataSource* source, const QStringList& Names,
                                const QStringList& Captions, const char* Field, QGridLayout* Grid = nullptr,
                                int Rows = 0);
// The recommended Rehasport: the sport boxes with their captions and the name of "Sonstige".
QGroupBox* addRehaSportarten(QWidget* page, TDataSource* source, const QStringList& Names,
                             const QStringList& Captions);
// The recommended Funktionstraining: "Trockengymnastik" and "Wassergymnastik".
QGroupBox* addFktSportarten(QWidget* page, TDataSource* source);
// The seven special cases of Funktionstraining.
void addFktSonderfaelle(QWidget* parent, TDataSource* source);

} // namespace rehaui

// What the Rehasport (kind 1) and Funktionstraining (kind 2) pages of both forms share: the unit
// count that follows the insurer's approval, the bit-set boxes bound again on every change, the
// billed catalogue category and position, and the service of a new visit.
class TFRAME_Rezept_REHA_Base : public TFRAME_Rezept_DEFAULT
{
public:
    TFRAME_Rezept_REHA_Base(QWidget* AOwner, int Kind);
    ~TFRAME_Rezept_REHA_Base() override;

    void ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet) override;

    // Binds the bit-set boxes of the kind to the record's current values.
    virtual void BindSportartCheckBoxes() {}

    void Load_RehaKategories();
    void Check_RehaKatNr();
    void Load_RehaPositions();
    void Check_RehaPosNr();

    TClientDataSet ClientDataSet_RehaKategories;
    TDataSource DataSource_RehaKategories;
    std::unique_ptr<TADOQuery> ADOQuery_RehaPositions;
    TDataSource DataSource_RehaPositions;
    TDBLookupComboBox* DBLookupComboBoxARKategorie = nullptr;
    TDBLookupComboBox* DBLookupComboBoxARLeistung = nullptr;

protected:
    // The steps of the kind page after the shared ones, once the record has opened, after a
    // cancel and when the calculated fields are computed.
    virtual void AfterOpenKind() {}
    virtual void AfterCancelKind() {}
    virtual void CalcKindFields(TDataSet&) {}

    // The group " Abzurechnende Leistung " with the category (row 0) and position (row 1); the
    // page adds its break-off controls below.
    QGroupBox* buildLeistung(QWidget* parent, QGridLayout*& Grid);

    bool isRehasport() const { return Rezept_RezeptType == 1; }
    bool editing() const;
    void postPending();

    // The older form lists the positions in the catalogue's order.
    bool PositionsOrderByNr = true;

private:
    void afterOpen();

    std::function<void(TDataSet&)> m_baseAfterOpen;
    std::function<void(TDataSet&)> m_baseAfterCancel;
    std::function<void(TDataSet&)> m_baseAfterScroll;
    std::function<void(TDataSet&)> m_baseCalcFields;
};
