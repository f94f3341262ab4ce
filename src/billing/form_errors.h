/*
 * Declares the codes, levels and categories of the pre-billing findings and the dialog that holds
 * and shows them. The dialog owns its categories and each category owns its findings, while the
 * caption and level of a finding are looked up from its code. A check adds findings through the
 * TCheckArErrors side and then calls CheckErrorCountAndShow, whose result says whether to go on.
 */
#pragma once

#include "prescriptions/checkar.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TGridCell;
class TGridControl;
class TOstraDevGridCollection;

// Decides what the user may do: information starts ignored, a warning can be ticked away, an error
// blocks OK, and ErrLevelNone is not shown.
enum TErrorLevel
{
    ErrLevelNone = 0,
    ErrLevelInfo = 1,
    ErrLevelWarn = 2,
    ErrLevelError = 3
};

// AddCategoryAndError accepts 1 up to checkArErrorCatGenerell, so a category added after it needs
// that bound moved and a caption of its own.
enum TCheckArErrorCategoryItem
{
    checkArErrorCatNone = 0,
    checkArErrorCatVersichertendaten = 1,
    checkArErrorCatArztdaten = 2,
    checkArErrorCatBesuche = 3,
    checkArErrorCatVerordnung = 4,
    checkArErrorCatGenerell = 5
};

// The values index the caption table in the source file, so both must keep the same order and
// checkArErrorCount must stay last.
enum TCheckArErrorItem
{
    checkArErrorNone = 0,
    checkArErrorKeineVersichertendaten,
    checkArErrorMehrereVersichertendaten,
    checkArErrorKostentraegerNichtGefunden,
    checkArErrorKarteAbgelaufen,
    checkArErrorVersStatus,
    checkArErrorVersStatusErgaenzung,
    checkArErrorVersNummer,
    checkArErrorPatientenname,
    checkArErrorPatientennameSonderzeichen,
    checkArErrorGeburtsdatum,
    checkArErrorAnschrift,
    checkArErrorKeineElektrAr,
    checkArErrorVertragsarztNr,
    checkArErrorBSNR,
    checkArErrorBesucheProWoche,
    checkArErrorBesucheProTag,
    checkArErrorBesucheVorGenehmigung,
    checkArErrorBesucheVorAusstellung,
    checkArErrorBesucheVorGeburtsdatum,
    checkArErrorBesucheNachLaengstenBis,
    checkArErrorBesucheInsgesamt,
    checkArErrorGenehmigungVorAusstell,
    checkArErrorDPWfehlt,
    checkArErrorAusstellungVorGeburtsdatum,
    checkArErrorAusstellung,
    checkArErrorGenehmigung,
    checkArErrorIKfehlt,
    checkArErrorHMfehlt,
    checkArErrorHMKategorieFehlt,
    checkArErrorHMPosNr,
    checkArErrorEinheitenUndLaufzeitReha,
    checkArErrorEinheitenUndLaufzeitFkt,
    checkArErrorCount
};

// The dialog "Hinweise": the findings of a pre-billing check by category. Warnings and
// information can be ignored; errors cannot. OK is enabled once no active finding remains.
class TForm_Errors : public QDialog, public TCheckArErrors
{
public:
    class TCheckArError
    {
    public:
        TCheckArErrorItem ErrorCode = checkArErrorNone;
        QString ErrorStrDetails;
        // Set by the user's tick, or by BuildErrorGrid for information; an ignored finding no
        // longer counts as active.
        bool DoIgnore = false;

        static QString GetCaption(TCheckArErrorItem Code);
        static TErrorLevel GetErrorlevel(TCheckArErrorItem Code);
        // The caption with the details put in.
        QString GetCaption() const;
        TErrorLevel GetErrorlevel() const { return GetErrorlevel(ErrorCode); }
    };

    class TCheckArErrorCategory
    {
    public:
        TCheckArErrorCategoryItem CategoryCode = checkArErrorCatNone;
        std::vector<std::unique_ptr<TCheckArError>> ErrorList;
        static QString GetCaption(TCheckArErrorCategoryItem Code);
    };

    // The dialog does not enter itself into SharedFormErrors; that is left to the caller.
    explicit TForm_Errors(QWidget* AOwner = nullptr);
    ~TForm_Errors() override;

    void AddCategoryAndError(int ACategoryCode, int AErrorCode, const QString& Details);
    bool HasError(int AErrorCode) const;
    int CountErrors(bool OnlyActive) const;
    int CountActiveErrors() const { return CountErrors(true); }
    void SetGridCaption(const QString& Caption) override;
    bool CheckErrorCountAndShow() override;

    // The grid as it is shown; built by CheckErrorCountAndShow.
    void BuildErrorGrid();
    // Call after any change to DoIgnore made outside the grid, as the button does not notice it by
    // itself.
    void UpdateOkButton();
    const std::vector<std::unique_ptr<TCheckArErrorCategory>>& ErrorCategoryList() const
    {
        return m_categories;
    }
    TOstraDevGridCollection* GridCollection() const { return m_grids; }
    QPushButton* ButtonOk() const { return m_ok; }
    QPushButton* ButtonAbbrechen() const { return m_cancel; }

private:
    void cellClick(TGridCell* Cell);

    // Used when the grid is built, so it has to be set before CheckErrorCountAndShow.
    QString FCaption;
    // In order of first arrival, each category at most once.
    std::vector<std::unique_ptr<TCheckArErrorCategory>> m_categories;
    TOstraDevGridCollection* m_grids = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The one shared list of findings of the running program; null while no check left findings.
TForm_Errors*& SharedFormErrors();
