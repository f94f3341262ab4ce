/*
 * Gathers the findings of a pre-billing check, grouped by category, and shows them in a dialog
 * where the user ignores what may be ignored. AddCategoryAndError fills the list, and
 * CheckErrorCountAndShow then returns at once when nothing is active or builds the grid and runs
 * the dialog. Each check box cell points to its finding, so a click writes DoIgnore straight into
 * the list and the OK button follows from a new count. The table of captions and levels decides
 * how a code is worded, whether it counts and whether it can be ignored.
 */
#include "billing/form_errors.h"

#include "components/tilegrid/ostradevgridcollection.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Text and level of one code. A level of ErrLevelNone marks a code that may be recorded but is
// neither counted nor shown, as with checkArErrorMehrereVersichertendaten. A caption holds at most
// one %s or %S for the details; where no blank stands before it, as in "nicht gefunden%S", the
// details have to bring their own separator.
struct CodeInfo
{
    const char* Caption;
    TErrorLevel Level;
};

// Indexed by TCheckArErrorItem.
const CodeInfo codeInfos[checkArErrorCount] = {
    {"<none>", ErrLevelNone},
    {"Keine aktiven Versichertendaten hinterlegt", ErrLevelError},
    {"", ErrLevelNone},
    {"Der Kostenträger wurde nicht gefunden%S", ErrLevelError},
    {"Die Versichertendaten sind abgelaufen %s", ErrLevelInfo},
    {"Der Versichertenstatus ist ungültig", ErrLevelError},
    {"Die Statusergänzung ist ungültig", ErrLevelError},
    {"Die Versichertennummer ist ungültig", ErrLevelWarn},
    {"Der Patientenname ist nicht gültig", ErrLevelWarn},
    {"Der Patientenname enthält Sonderzeichen", ErrLevelWarn},
    {"Das Geburtsdatum ist ungültig", ErrLevelError},
    {"Die Anschrift ist ungültig", ErrLevelError},
    {"Die Kasse des Patienten rechnet nicht elektronisch ab", ErrLevelInfo},
    {"Die Vertragsarztnummer ist ungültig", ErrLevelError},
    {"Die Betriebsstättennummer ist ungültig", ErrLevelWarn},
    {"Zu viele Besuche in KW %S", ErrLevelWarn},
    {"Mehrere TN am %S", ErrLevelWarn},
    {"Besuche vor dem Genehmigungsdatum", ErrLevelWarn},
    {"Besuche vor dem Ausstellungsdatum", ErrLevelWarn},
    {"Besuche vor dem Geburtsdatum", ErrLevelError},
    {"%S Besuche nach \"längstens bis\"", ErrLevelWarn},
    {"Mehr Besuche als genehmigt", ErrLevelWarn},
    {"Das Genehmigungsdatum liegt vor dem Ausstellungsdatum", ErrLevelWarn},
    {"Durchführung pro Woche fehlt", ErrLevelWarn},
    {"Das Ausstellungsdatum liegt vor dem Geburtsdatum", ErrLevelError},
    {"Das Ausstellungsdatum ist ungültig", ErrLevelError},
    {"Das Genehmigungsdatum ist ungültig", ErrLevelError},
    {"Die IK-Nummer fehlt%S", ErrLevelError},
    {"Kein Heilmittel ausgewählt", ErrLevelError},
    {"Kein Heilmittelkatalog ausgewählt", ErrLevelError},
    {"Keine Heilmittelposition ausgewählt", ErrLevelError},
    {"Anzahl Übungseinheiten fehlt in Kostenübernahme", ErrLevelWarn},
    {"Angabe zu genehmigten Monaten fehlt in Kostenübernahme", ErrLevelWarn},
};

// Takes a plain int because callers pass codes as int: 1 up to checkArErrorCount - 1 pass, while
// the none code and the count itself do not.
bool validCode(int code)
{
    return code > checkArErrorNone && code < checkArErrorCount;
}

// The one test for a finding that matters, shared by CountErrors and BuildErrorGrid, so that the
// OK button and the rows shown agree.
bool counts(const TForm_Errors::TCheckArError& e)
{
    return e.ErrorCode != checkArErrorNone && e.GetErrorlevel() != ErrLevelNone;
}

} // namespace

// The range test protects the table lookup; a code outside it gives an empty caption, and the
// level lookup below gives ErrLevelNone.
QString TForm_Errors::TCheckArError::GetCaption(TCheckArErrorItem Code)
{
    return Code >= 0 && Code < checkArErrorCount ? QString::fromUtf8(codeInfos[Code].Caption) : QString();
}

TErrorLevel TForm_Errors::TCheckArError::GetErrorlevel(TCheckArErrorItem Code)
{
    return Code >= 0 && Code < checkArErrorCount ? codeInfos[Code].Level : ErrLevelNone;
}

QString TForm_Errors::TCheckArError::GetCaption() const
{
    // Works on its own copy of the table text. "Zu viele Besuche in KW %S" with the details "12"
    // becomes "Zu viele Besuche in KW 12".
    QString caption = GetCaption(ErrorCode);
    // The one placeholder takes the details unchanged; a caption without one ignores them.
    for (const QLatin1String placeholder : {QLatin1String("%s"), QLatin1String("%S")}) {
        const qsizetype at = caption.indexOf(placeholder);
        // Returns after the first replacement, so a "%S" that happens to stand in the details is
        // not replaced in turn.
        if (at >= 0)
            return caption.replace(at, 2, ErrorStrDetails);
    }
    return caption;
}

QString TForm_Errors::TCheckArErrorCategory::GetCaption(TCheckArErrorCategoryItem Code)
{
    switch (Code) {
    case checkArErrorCatVersichertendaten:
        return QStringLiteral("Versichertendaten");
    case checkArErrorCatArztdaten:
        return QStringLiteral("Arztdaten");
    case checkArErrorCatBesuche:
        return QStringLiteral("Anwesenheit/ Besuche");
    case checkArErrorCatVerordnung:
        return QStringLiteral("Verordnung");
    case checkArErrorCatGenerell:
        return QStringLiteral("ToDo");
    default:
        return QString();
    }
}

TForm_Errors::TForm_Errors(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("Form_Errors"));
    setWindowTitle(QStringLiteral("Hinweise"));
    // Wide enough for the longest finding with its reason on one line.
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bitte überprüfen Sie folgende Angaben"), this));
    layout->addWidget(new QLabel(QStringLiteral("Wählen Sie gegebenenfalls ignorieren"), this));
    m_grids = new TOstraDevGridCollection(this);
    m_grids->setObjectName(QStringLiteral("OstraDevGridCollection_Errors"));
    layout->addWidget(m_grids, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setObjectName(QStringLiteral("Button_Ok"));
    // Stays disabled until UpdateOkButton has counted the findings.
    m_ok->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("Button_Abbrechen"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The result codes matter to CheckErrorCountAndShow, which takes only mrOk as consent to go
    // on.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    m_grids->OnCellClick = [this](QObject*, TGridCell* cell) { cellClick(cell); };
    // Reached by errors, whose boxes BuildErrorGrid sets to locked; the user is told why they
    // cannot be ignored.
    m_grids->OnLockedCheckboxClick = [](TGridCell*) {
        MessageDlg(QStringLiteral("Diese Warnung können sie nicht ignorieren da die Abrechnung sonst vom "
                                  "Kostenträger abgelehnt wird!"),
                   mtWarning, mbAbort);
        return false;
    };
    // The list stays open and unfolded.
    m_grids->OnGridCollapsed = [](QObject* sender) {
        if (auto* grid = dynamic_cast<TGridControl*>(sender))
            grid->SetExpand(true);
    };
    // Refuses every request to close the grid, so findings cannot be removed from view without
    // being dealt with.
    m_grids->OnGridCloseQuery = [](TGridControl*, bool& CanClose) { CanClose = false; };
}

// Clears the shared pointer if it refers to this dialog, so that later users find null instead of
// a deleted object. Another list held there is left alone.
TForm_Errors::~TForm_Errors()
{
    if (SharedFormErrors() == this)
        SharedFormErrors() = nullptr;
}

// Codes outside the known ranges are dropped silently. Categories keep the order in which their
// first finding arrived, not that of their numbers. The same finding added twice is listed twice;
// a caller that wants it once can ask HasError first.
void TForm_Errors::AddCategoryAndError(int ACategoryCode, int AErrorCode, const QString& Details)
{
    if (ACategoryCode <= checkArErrorCatNone || ACategoryCode > checkArErrorCatGenerell ||
        !validCode(AErrorCode))
        return;
    TCheckArErrorCategory* category = nullptr;
    for (const auto& c : m_categories)
        if (c->CategoryCode == ACategoryCode)
            category = c.get();
    if (!category) {
        m_categories.push_back(std::make_unique<TCheckArErrorCategory>());
        category = m_categories.back().get();
        category->CategoryCode = TCheckArErrorCategoryItem(ACategoryCode);
    }
    // Each finding is allocated on its own, so its address stays valid when the vector grows; the
    // grid cells rely on that.
    auto error = std::make_unique<TCheckArError>();
    error->ErrorCode = TCheckArErrorItem(AErrorCode);
    error->ErrorStrDetails = Details;
    category->ErrorList.push_back(std::move(error));
}

// Looks at everything recorded, including ignored findings and codes whose level is ErrLevelNone.
bool TForm_Errors::HasError(int AErrorCode) const
{
    for (const auto& c : m_categories)
        for (const auto& e : c->ErrorList)
            if (e->ErrorCode == AErrorCode)
                return true;
    return false;
}

// With OnlyActive, findings the user has ignored are left out; codes without a level are left out
// either way.
int TForm_Errors::CountErrors(bool OnlyActive) const
{
    int n = 0;
    for (const auto& c : m_categories)
        for (const auto& e : c->ErrorList)
            if (counts(*e) && (!OnlyActive || !e->DoIgnore))
                ++n;
    return n;
}

void TForm_Errors::SetGridCaption(const QString& Caption)
{
    FCaption = Caption;
}

// Rebuilds the grid from the list. A category appears only while it has an active finding, but
// then with all its counting findings, the ignored ones included. The pass also changes the list,
// since it marks information as ignored, so the OK button has to be updated afterwards.
void TForm_Errors::BuildErrorGrid()
{
    m_grids->ClearGrids();
    TGridControl* grid = nullptr;
    for (const auto& category : m_categories) {
        bool active = false;
        for (const auto& e : category->ErrorList)
            active = active || (counts(*e) && !e->DoIgnore);
        if (!active)
            continue;
        // Created at the first category with something to show, so no empty grid appears; later
        // categories add their rows to the same grid.
        if (!grid) {
            grid = m_grids->CreateGrid(FCaption);
            grid->ShowTime = false;
            grid->AddColumn(QStringLiteral("Fehlerart"), 150, false, taLeftJustify, QString());
            grid->AddColumn(QStringLiteral("X"), 24, false, taCenter,
                            QStringLiteral("Klicken um diese Meldung zu ignorieren"));
            grid->AddColumn(QStringLiteral("Warnung oder Fehler"), 100, true, taCenter,
                            QStringLiteral("Fehlerbeschreibung"));
            grid->TitleTextColor = clRed;
            grid->GridHeaderColor = RGB(255, 251, 240);
        }
        bool first = true;
        for (const auto& e : category->ErrorList) {
            if (!counts(*e))
                continue;
            TGridRow* row = grid->AddRow();
            // The category name stands only in its first row and the following rows leave the cell
            // empty, which makes them read as a group.
            row->AddCell(ctText,
                         first ? TCheckArErrorCategory::GetCaption(category->CategoryCode) : QString());
            first = false;
            TGridCell* box = row->AddCell(ctCheckbox, QStringLiteral("X"));
            // A plain pointer that the cell does not own; cellClick reads it back. Findings are
            // never removed from the list, so it holds as long as the dialog.
            box->Data = e.get();
            // The level sets the starting state: information begins as ignored and does not hold
            // up OK, a warning has to be ticked by the user, and the rest is locked and blocks OK
            // for good.
            switch (e->GetErrorlevel()) {
            case ErrLevelInfo:
                box->SetCheckedState(csChecked);
                e->DoIgnore = true;
                break;
            case ErrLevelWarn:
                box->SetCheckedState(csUnchecked);
                break;
            default:
                box->SetCheckedState(csLocked);
                break;
            }
            row->AddCell(ctText, e->GetCaption());
        }
    }
    m_grids->ArrangeGrids();
}

void TForm_Errors::UpdateOkButton()
{
    m_ok->setEnabled(CountActiveErrors() == 0);
}

// Text cells carry no Data and are passed over. A locked box is not csChecked, so an error stays
// active even if its click arrives here.
void TForm_Errors::cellClick(TGridCell* Cell)
{
    if (!Cell || !Cell->Data)
        return;
    static_cast<TCheckArError*>(Cell->Data)->DoIgnore = Cell->CheckedState() == csChecked;
    UpdateOkButton();
}

// True means billing may go on: nothing was active, or the user pressed OK. A list with
// information only is still shown the first time, because its findings become ignored only while
// the grid is built; a second call then returns true without the dialog. The button update has to
// follow the build for the same reason.
bool TForm_Errors::CheckErrorCountAndShow()
{
    if (CountActiveErrors() == 0)
        return true;
    BuildErrorGrid();
    UpdateOkButton();
    return exec() == mrOk;
}

// Returns a reference so that callers can set the pointer as well as read it. The function neither
// creates nor deletes the dialog.
TForm_Errors*& SharedFormErrors()
{
    static TForm_Errors* list = nullptr;
    return list;
}
