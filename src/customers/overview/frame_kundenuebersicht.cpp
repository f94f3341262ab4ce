/*
 * Builds the customer list of the active location and lets the user act on its current row. The
 * free functions turn search text, letter tab and two switches into one statement, narrowed by an
 * index of three-character pieces where the database has one. A search runs from
 * Action_SearchExecute into KundenSuche, which closes the query, defines its fields, opens the
 * statement, sorts it and returns to the customer that was current. The select list and
 * defineFields depend on the same switches and have to change together. AfterConstruction attaches
 * the grid and starts the first search, so the list stays empty until it has run.
 */
#include "customers/overview/frame_kundenuebersicht.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevtabscontrol.h"
#include "components/painting.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default_list.h"
#include "core/frames/frame_filtertabset.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "customers/overview/checkinkunde.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "customers/overview/quorvelkunde.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Compared with the selected tab's caption as a whole, blanks included. A caption that differs by
// one blank would be taken for a letter filter.
const QString AllTab = QStringLiteral(" Alle ");

// The helper's location takes precedence and the main window is the fallback. With neither present
// the result is 0, and the search then looks for rows of location 0.
int activeStandort()
{
    if (OstraHelper)
        return OstraHelper->ActiveStandortID();
    return FORM_HF ? FORM_HF->ActiveStandortID() : 0;
}

} // namespace

// Yields six fields at least, seven with inactive customers and nine with report data. istAktiv is
// added once even when both switches are set. StandortID has to stay in the list because the
// HAVING of KundenSucheSQL refers to it, and defineFields has to declare a matching field for each
// column added here.
QStringList KundenuebersichtSelectFields(bool InaktiveKunden, bool Reportdaten)
{
    QStringList fields{
        QStringLiteral("tab_kunden.StandortID"),
        QStringLiteral("tab_kunden.Kunden_ID"),
        QStringLiteral("Anrede_ID"),
        QStringLiteral("CWS (, )[tab_kunden.Name_2,tab_kunden.Name_1,tab_kunden.Namenszusatz] AS Kunde"),
        QStringLiteral("Strasse"),
        QStringLiteral("tab_kunden.Ort_ID")};
    if (InaktiveKunden || Reportdaten)
        fields << QStringLiteral("istAktiv");
    if (Reportdaten)
        fields << QStringLiteral("Geburtsdatum") << QStringLiteral("tab_kunden.Bearb_datum");
    return fields;
}

// The spelling of Ort and Plz matters: KundenSucheSQL takes these two out by a case-sensitive
// comparison and searches them through the place ids instead. The remaining names each become a
// condition of their own.
QStringList KundenuebersichtSearchFields()
{
    return {QStringLiteral("Ort"),          QStringLiteral("Name_1"),  QStringLiteral("Name_2"),
            QStringLiteral("Namenszusatz"), QStringLiteral("Strasse"), QStringLiteral("Plz"),
            QStringLiteral("Kunden_ID")};
}

// Cuts the text into pieces of three characters for the look-up in the index: up to three from the
// front, then the last three. "Mustermann" gives Mus, ter, man and ann; "Meier" gives Mei and ier.
// An empty result means that the index cannot serve this text, and KundenSucheSQL then searches
// without it.
QStringList KundenSucheIndexTeile(const QString& Suchbegriff)
{
    // In a LIKE pattern these two characters can stand for other text, so pieces that contain them
    // need not occur in a matching row. Looking them up literally could lose matches.
    if (Suchbegriff.contains(QLatin1Char('%')) || Suchbegriff.contains(QLatin1Char('_')))
        return {};
    // The server counts characters, not UTF-16 units.
    const QList<uint> chars = Suchbegriff.toUcs4();
    const qsizetype count = chars.size();
    // A shorter text has no complete piece to look up. The check also keeps count - 3 below from
    // going negative.
    if (count < 3)
        return {};
    // Both element types are 32 bits wide, so the cast changes the type that fromUcs4 expects and
    // not the data.
    const auto piece = [&chars](qsizetype at) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + at, 3);
    };
    QStringList pieces;
    for (qsizetype at = 0; at + 3 <= count && pieces.size() < 3; at += 3)
        pieces << piece(at);
    // The last piece covers the end that the steps of three leave over and may overlap the one
    // before it. In "Meier" the loop stops after Mei, and ier brings in the last two characters.
    pieces << piece(count - 3);
    // With exactly three characters the loop and the line above yield the same piece. Each piece
    // left in the list costs one more join in kandidatenSQL.
    pieces.removeDuplicates();
    return pieces;
}

// Takes the index as present when all eight triggers exist in the current database. With even one
// of them absent the answer is false, because pieces that are no longer kept up to date would make
// the search miss customers.
bool KundenSuchindexVorhanden(TConnection& Connection)
{
    return Connection
               .SelectValue(QStringLiteral(
                   "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
                   "AND TRIGGER_NAME IN ('trg_kunden_suchteile_ai', 'trg_kunden_suchteile_bu', "
                   "'trg_kunden_suchteile_au', 'trg_kunden_suchteile_ad', 'trg_kontakte_suchteile_ai', "
                   "'trg_kontakte_suchteile_bu', 'trg_kontakte_suchteile_au', 'trg_kontakte_suchteile_ad')"))
               .toInt() == 8;
}

namespace {

// The customers that can match a text with the given pieces: those of the location whose own
// texts hold every piece, the owners of the location's contact entries that hold every piece, and
// the customers of the places whose name or postal code matches. Every row the search finds is
// among them; the search's own conditions then decide.
QStringList kandidatenSQL(const QStringList& pieces, const QString& location, const QString& pattern)
{
    // Requires all pieces of one key: t0 holds the first piece, and each further piece joins the
    // same table once more on the same location and key. For Mei and ier this gives t0 and one
    // join t1. pieces must not be empty, since pieces[0] is read without a check.
    const auto allPieces = [&](const QString& table, const QString& key) {
        QStringList lines;
        for (qsizetype i = 1; i < pieces.size(); ++i)
            lines << QStringLiteral("JOIN %1 t%2 ON t%2.Teil = %3 AND t%2.StandortID = t0.StandortID AND "
                                    "t%2.%4 = t0.%4")
                         .arg(table)
                         .arg(i)
                         .arg(sqlfSingleQuoted(pieces[i], true), key);
        lines << QStringLiteral("WHERE t0.Teil = ") + sqlfSingleQuoted(pieces[0], true) +
                     QStringLiteral(" AND t0.StandortID = ") + location;
        return lines;
    };
    // The derived table is opened here and closed after the third SELECT. UNION drops duplicates,
    // so a customer found by name, contact and place alike is still one candidate and appears once
    // in the list.
    QStringList lines{QStringLiteral("(SELECT t0.Kunden_ID AS Kandidat_ID FROM tab_kunden_suchteile t0")};
    lines << allPieces(QStringLiteral("tab_kunden_suchteile"), QStringLiteral("Kunden_ID"));
    lines << QStringLiteral("UNION SELECT t0.KAM_ID FROM tab_kontakte_suchteile t0");
    // The pieces have to meet in one contact entry, hence the join on Kontakt_ID, while the SELECT
    // hands back KAM_ID, the owner. Joining on the owner would also let through customers whose
    // pieces are spread over several entries.
    lines << allPieces(QStringLiteral("tab_kontakte_suchteile"), QStringLiteral("Kontakt_ID"));
    // Places are compared by pattern directly, without pieces. The location stands in the ON
    // clause, so the OR between name and postal code cannot bypass it.
    lines << QStringLiteral("UNION SELECT k.Kunden_ID FROM tab_orte o JOIN tab_kunden k ON k.StandortID = ") +
                 location + QStringLiteral(" AND k.Ort_ID = o.Ort_ID WHERE o.Ort like ") + pattern +
                 QStringLiteral(" OR o.PLZ like ") + pattern + QStringLiteral(") AS Kandidaten");
    // STRAIGHT_JOIN makes the server read the candidates first and then fetch each customer by
    // key. With a plain JOIN it could start from the customers, and the narrowing would gain
    // nothing.
    lines << QStringLiteral("STRAIGHT_JOIN tab_kunden ON tab_kunden.Kunden_ID = Kandidaten.Kandidat_ID AND "
                            "tab_kunden.StandortID = ") +
                 location;
    return lines;
}

} // namespace

// The candidates only reduce the rows to be examined; the text conditions are written in both
// forms. "Meinier" holds the pieces Mei and ier and so becomes a candidate for "Meier", but the
// LIKE conditions drop it again.
QString KundenSucheSQL(const TKundenSucheParams& Params)
{
    // The statement is put together from its parts; no part is found or edited by its text, so a
    // search text with line breaks, quotes or keywords stays inside its literals.
    TOstraDevDynFrameSQL select(nullptr);
    select.Fields = KundenuebersichtSelectFields(Params.InaktiveKunden, Params.Reportdaten);
    const QString location = QString::number(Params.StandortID);
    const QString& text = Params.Suchbegriff;
    const QString pattern = TOstraDevDynFrameSQL::SearchPattern(text);
    // Without the index the server compares the text with every customer and every contact entry
    // of the location; with it only the candidates, and a candidate's contact entries through
    // their owner's key.
    const QStringList pieces = Params.Suchindex ? KundenSucheIndexTeile(text) : QStringList();
    // False without the index, for an empty text, for one under three characters and for one with
    // a wildcard. The flag also selects the form of the contact condition and the ORDER BY below,
    // so all three places have to follow it.
    const bool narrowed = !pieces.isEmpty();
    const QString from = narrowed ? kandidatenSQL(pieces, location, pattern).join(QStringLiteral("\r\n"))
                                  : QStringLiteral("tab_kunden");
    // The customer list has no archive condition (the builder's archive search leaves it out); the
    // search conditions follow the builder's group as a group of their own.
    QString sql =
        select.SetSQL(nullptr, QString(), from, QStringLiteral("LEFT JOIN tab_orte USING(Ort_ID)"), true);
    // Each entry becomes a line of its own after the builder's text. Their order is part of the
    // meaning, because AND binds more strongly than OR in the finished statement.
    QStringList lines;
    if (!text.isEmpty()) {
        // The place's name and postal code are searched through the place ids: the same rows as a
        // condition on the joined columns, but the server can then leave out the join, which would
        // otherwise cost a look-up per customer.
        QStringList conditions;
        for (const QString& field : KundenuebersichtSearchFields())
            if (field != QLatin1String("Ort") && field != QLatin1String("Plz"))
                conditions << QLatin1Char('(') + field + QStringLiteral(" like ") + pattern +
                                  QLatin1Char(')');
        conditions << QStringLiteral("(tab_kunden.Ort_ID IN (SELECT Ort_ID FROM tab_orte WHERE Ort like ") +
                          pattern + QStringLiteral(" OR PLZ like ") + pattern + QStringLiteral("))");
        // The brackets keep the ORs of the text search together. Without them the AND conditions
        // that follow would apply to the last alternative alone.
        lines << QStringLiteral("AND (") << conditions.join(QStringLiteral("\r\nOR\r\n"))
              << QStringLiteral(")");
    }
    lines << QStringLiteral("AND tab_kunden.StandortID=") + location;
    if (!Params.InaktiveKunden)
        lines << QStringLiteral("AND istAktiv=1");
    if (!text.isEmpty()) {
        // Starts with AND and is appended to either form of the contact search below. That is why
        // the form without the index begins with WHERE 1, which gives the AND something to follow.
        const QString contact = QStringLiteral(" AND StandortID = ") + location +
                                QStringLiteral(" AND Kontakt LIKE ") +
                                sqlfString(QLatin1Char('%') + LikeTextEscaped(text) + QLatin1Char('%'), true);
        // With few candidates, counting the entries of one owner is a short look-up by key.
        // Without the index the IN list is used, which gathers the owners of matching entries
        // instead of asking per customer.
        if (narrowed)
            lines << QStringLiteral(
                         " OR (SELECT COUNT(*) FROM tab_kontakte WHERE KAM_ID = tab_kunden.Kunden_ID") +
                         contact + QStringLiteral(") > 0");
        else
            lines << QStringLiteral(" OR Kunden_ID IN(SELECT KAM_ID FROM tab_kontakte WHERE 1") + contact +
                         QLatin1Char(')');
    }
    // An empty caption and the tab for all customers both mean no filter by initial.
    if (!Params.Tab.isEmpty() && Params.Tab != AllTab)
        lines << QStringLiteral("AND ") + NameInitialFilterSQL(Params.Tab, QString());
    // The contact alternative starts with OR and therefore stands outside the location condition
    // above. HAVING is applied to the finished rows and so holds the location for that alternative
    // too.
    lines << QStringLiteral("HAVING StandortID =") + location;
    // The order of the rows without the index: the table's own.
    if (narrowed)
        lines << QStringLiteral("ORDER BY tab_kunden.Kunden_ID");
    return sql + SqlLinesText(lines);
}

// Creates the query, actions, columns and menus but loads nothing. The grid gets its data source
// in AfterConstruction, after the letter strip has been built.
TFRAME_Kundenuebersicht::TFRAME_Kundenuebersicht(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_Kundenuebersicht(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    SetFrameTitle(QStringLiteral("Kundenübersicht"));
    ADOQuery_Kundenuebersicht->Name = QStringLiteral("ADOQuery_Kundenuebersicht");
    ADOQuery_Kundenuebersicht->LockType = ltReadOnly;
    // Supplies the calculated fields declared in defineFields. The location is asked for at each
    // call, so a change of the active one takes effect without setting the handler again.
    ADOQuery_Kundenuebersicht->OnCalcFields = [](TDataSet& ds) {
        FillAnredeFromKunde(&ds, activeStandort());
    };
    DataSource_Kundenuebersicht.Name = QStringLiteral("DataSource_Kundenuebersicht");
    DataSource_Kundenuebersicht.SetDataSet(ADOQuery_Kundenuebersicht.get());

    // Creates an action owned by the frame, findable by its object name, that calls the given
    // member function. Menus, double click and the Enter key share these actions and so end in the
    // same method.
    const auto action = [this](const char* name, const QString& caption,
                               void (TFRAME_Kundenuebersicht::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    Action_LoadSelectedKN = action("Action_LoadSelectedKN", QStringLiteral("LoadSelectedKN"),
                                   &TFRAME_Kundenuebersicht::Action_LoadSelectedKNExecute);
    Action_OpenFormBemerkungen =
        action("Action_OpenFormBemerkungen", QStringLiteral("Bemerkungen zum Kunden"),
               &TFRAME_Kundenuebersicht::Action_OpenFormBemerkungenExecute);
    Action_CheckInKN = action("Action_CheckInKN", QStringLiteral("Kunden Einchecken"),
                              &TFRAME_Kundenuebersicht::Action_CheckInKNExecute);
    Action_Kunde_Export = action("Action_Kunde_Export", QStringLiteral("Kundendaten exportieren"),
                                 &TFRAME_Kundenuebersicht::Action_Kunde_ExportExecute);
    Action_Kunde_Loeschen = action("Action_Kunde_Loeschen", QStringLiteral("Kunden löschen"),
                                   &TFRAME_Kundenuebersicht::Action_Kunde_LoeschenExecute);

    // The hint beside the search edit.
    auto* hint = new QLabel(QStringLiteral("(Name, Anschrift oder Kontaktdaten - Telefonnummer, E-Mail)"),
                            Panel_Suchen_Buttons);
    hint->setObjectName(QStringLiteral("StaticText_Suchhinweis"));
    // The position is taken from the button that is hidden just below; a hidden widget keeps its
    // place in the layout, so the hint appears where the button was.
    if (auto* row = qobject_cast<QHBoxLayout*>(Panel_Suchen_Buttons->layout()))
        row->insertWidget(row->indexOf(SpeedButton_Suchen_InFeldern) + 1, hint);
    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();

    // Grid.
    const struct
    {
        const char* field;
        int width;
        bool ellipsis;
    } columns[] = {{"Anrede", 46, false},
                   {"Kunde", 501, true},
                   {"PLZ", 42, false},
                   {"Ort", 120, true},
                   {"Strasse", 150, true}};
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            OstraDevDbGrid_Masterdata->Columns().Add(QString::fromLatin1(c.field), QString(), c.width);
        column->SetReadOnly(true);
        column->SetTextEllipsis(c.ellipsis);
        if (qstrcmp(c.field, "Kunde") == 0) {
            column->SetAutoWidth(true);
            // The initial sort order. KundenSuche reads it back through SortText after each
            // opening of the query, so a sort set in the grid outlasts a new search.
            OstraDevDbGrid_Masterdata->SetColumnSort(column, ssAscending, 0, false);
        }
    }
    OstraDevDbGrid_Masterdata->SetOptions(OstraDevDbGrid_Masterdata->Options() | dgRowSelect);
    OstraDevDbGrid_Masterdata->SetReadOnly(true);
    OstraDevDbGrid_Masterdata->SetFitColumnsToWidth(true);
    OstraDevDbGrid_Masterdata->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        Action_LoadSelectedKN->trigger();
    };
    // Draws inactive customers in a colour between text and background. The colour has to be set
    // before the default drawing, which uses it.
    OstraDevDbGrid_Masterdata->OnDrawColumnCell = [this](TOstraDevDbGrid* grid, const QRect& rect,
                                                         int dataCol, TOstraDevColumn* column,
                                                         TGridDrawState state) {
        if (ShowInaktiveKunden() && ADOQuery_Kundenuebersicht->Active()) {
            // Reads the value of the row being drawn, which is usually not the query's current
            // record. A missing or null value leaves the normal colour; only an explicit 0 marks
            // the row.
            const QVariant aktiv = grid->DrawFieldValue(QStringLiteral("istAktiv"));
            if (aktiv.isValid() && !aktiv.isNull() && aktiv.toInt() == 0)
                grid->Canvas().FontColor = MixColors(grid->Canvas().FontColor, grid->Canvas().BrushColor);
        }
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    // Routes the grid's key presses through eventFilter, which opens the customer on Enter.
    OstraDevDbGrid_Masterdata->installEventFilter(this);

    // Context menu of the grid.
    PopupMenu_Kundenuebersicht = new QMenu(this);
    PopupMenu_Kundenuebersicht->setObjectName(QStringLiteral("PopupMenu_Kundenuebersicht"));
    PopupMenu_Kundenuebersicht->addAction(Action_OpenFormBemerkungen);
    PopupMenu_Kundenuebersicht->addSeparator();
    Reportdatenladen = PopupMenu_Kundenuebersicht->addAction(QStringLiteral("Reportdaten laden"));
    Reportdatenladen->setObjectName(QStringLiteral("Reportdatenladen"));
    Reportdatenladen->setCheckable(true);
    // triggered fires after the check mark has changed, so the handler already reads the new
    // state. It does not fire for a setChecked from code, which therefore starts no search.
    connect(Reportdatenladen, &QAction::triggered, this, [this] { ReportdatenladenClick(); });
    Item_Abwesenheitsmeldung = PopupMenu_Kundenuebersicht->addAction(QStringLiteral("Abwesenheitsmeldung"));
    Item_Abwesenheitsmeldung->setObjectName(QStringLiteral("Abwesenheitsmeldung"));
    Item_Abwesenheitsmeldung->setEnabled(false);
    PopupMenu_Kundenuebersicht->addSeparator();
    PopupMenu_Kundenuebersicht->addAction(Action_CheckInKN);
    // The actions are enabled or disabled just before the menu appears, according to the list at
    // that moment.
    connect(PopupMenu_Kundenuebersicht, &QMenu::aboutToShow, this,
            [this] { PopupMenu_KundenuebersichtPopup(); });
    OstraDevDbGrid_Masterdata->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevDbGrid_Masterdata, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu_Kundenuebersicht->popup(OstraDevDbGrid_Masterdata->mapToGlobal(pos));
    });

    // "DSGVO": export and deletion.
    PopupMenu_Kunde_Export_Loeschen = new QMenu(this);
    PopupMenu_Kunde_Export_Loeschen->setObjectName(QStringLiteral("PopupMenu_Kunde_Export_Loeschen"));
    PopupMenu_Kunde_Export_Loeschen->addAction(Action_Kunde_Export);
    PopupMenu_Kunde_Export_Loeschen->addSeparator();
    PopupMenu_Kunde_Export_Loeschen->addAction(Action_Kunde_Loeschen);
    connect(PopupMenu_Kunde_Export_Loeschen, &QMenu::aboutToShow, this,
            [this] { PopupMenu_Kunde_Export_LoeschenPopup(); });
    ToolButton_DSGVO = new QToolButton(ToolBar_Buttons);
    ToolButton_DSGVO->setObjectName(QStringLiteral("ToolButton_DSGVO"));
    ToolButton_DSGVO->setText(QStringLiteral("DSGVO"));
    ToolButton_DSGVO->setToolTip(QStringLiteral("Kundendaten löschen oder exportieren"));
    ToolButton_DSGVO->setMenu(PopupMenu_Kunde_Export_Loeschen);
    ToolButton_DSGVO->setPopupMode(QToolButton::InstantPopup);
    ToolBar_Buttons->addWidget(ToolButton_DSGVO);

    // Has to exist before ShowInaktiveKunden is first called, which reads it without a check.
    CheckBox_AlleKunden = new QCheckBox(QStringLiteral("inaktive Kunden anzeigen"), this);
    CheckBox_AlleKunden->setObjectName(QStringLiteral("CheckBox_AlleKunden"));
    connect(CheckBox_AlleKunden, &QCheckBox::clicked, this, [this] { CheckBox_AlleKundenClick(); });
    CheckBox_AlleKunden->resize(CheckBox_AlleKunden->sizeHint());
    // It takes its place in the letter strip once the frame is constructed.
    CheckBox_AlleKunden->hide();
}

// The grid is a widget of the base class and is destroyed after this class's members. Detaching it
// first keeps it from holding on to a data source and a query that are already gone.
TFRAME_Kundenuebersicht::~TFRAME_Kundenuebersicht()
{
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

// The order counts: the letter strip must exist before the check box can move into it, and the
// grid needs its data source and the field lists must be set before the search is triggered.
void TFRAME_Kundenuebersicht::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    isFirstLoad = true;
    Frame_FilterTabSet = new TFrame_FilterTabSet(OstraDevPCPanel_Default, Action_Search, Edit_Suchen);
    if (auto* page = qobject_cast<QVBoxLayout*>(OstraDevPCPanel_Default->layout()))
        page->insertWidget(page->indexOf(Splitter_Filterpanel) + 1, Frame_FilterTabSet);
    Frame_FilterTabSet->SetTabIndex(0);
    // The check box sits inside the strip at its left edge, in the strip's colour.
    CheckBox_AlleKunden->setParent(Frame_FilterTabSet->FilterTabSet);
    CheckBox_AlleKunden->adjustSize();
    CheckBox_AlleKunden->move(2, 2);
    CheckBox_AlleKunden->setAutoFillBackground(false);
    // setParent leaves a widget hidden in its new parent, so it has to be shown explicitly.
    CheckBox_AlleKunden->show();
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Kundenuebersicht);
    SetSQLFields();
    Action_Search->trigger();
}

// Puts the strip back on its first tab the first time the frame is shown; later showings keep the
// tab the user chose.
void TFRAME_Kundenuebersicht::OnShow()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::OnShow();
    if (isFirstLoad) {
        isFirstLoad = false;
        if (Frame_FilterTabSet)
            Frame_FilterTabSet->SetTabIndex(0);
    }
}

// Registers the list for the report and describes the fields that depend on a switch. When the
// base class refuses, nothing is registered.
bool TFRAME_Kundenuebersicht::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    // The fields the list selects only on request stay empty in a print without it.
    TReportDataSet* liste = AddReportDataSet(QStringLiteral("Kundenliste"), ADOQuery_Kundenuebersicht.get());
    const QString reportdaten = QStringLiteral("nur mit „Reportdaten laden“");
    liste->FieldDescriptions = {
        {QStringLiteral("Geburtsdatum"), reportdaten},
        {QStringLiteral("bearb_datum"), reportdaten},
        {QStringLiteral("istAktiv"), reportdaten + QStringLiteral(" oder „inaktive Kunden anzeigen“")}};
    return true;
}

void TFRAME_Kundenuebersicht::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    // A hidden frame is not searched again and keeps its rows until the next search.
    if (isVisible())
        Action_Search->trigger();
}

void TFRAME_Kundenuebersicht::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    KundenSuche(Edit_Suchen->text());
}

bool TFRAME_Kundenuebersicht::ShowInaktiveKunden() const
{
    return CheckBox_AlleKunden->isChecked();
}

// Keeps the base class's field lists in step with the switches and has to be called whenever one
// of them changes. KundenSuche does not use these lists; it passes the switches on in its
// parameters.
void TFRAME_Kundenuebersicht::SetSQLFields()
{
    FSelectFields->Fields = KundenuebersichtSelectFields(ShowInaktiveKunden(), Reportdatenladen->isChecked());
    FSearchFields->Fields = KundenuebersichtSearchFields();
}

// The field lists are renewed before the search, as in ReportdatenladenClick.
void TFRAME_Kundenuebersicht::CheckBox_AlleKundenClick()
{
    SetSQLFields();
    Action_Search->trigger();
}

void TFRAME_Kundenuebersicht::ReportdatenladenClick()
{
    SetSQLFields();
    Action_Search->trigger();
}

// False for a closed query as well as for an empty result. Active is checked first so that IsEmpty
// is asked of an open query only.
bool TFRAME_Kundenuebersicht::onRecord() const
{
    return ADOQuery_Kundenuebersicht->Active() && !ADOQuery_Kundenuebersicht->IsEmpty();
}

// Empty without a current row. KundenSuche takes that as having no customer to return to.
QString TFRAME_Kundenuebersicht::currentKundenID() const
{
    return onRecord() ? ADOQuery_Kundenuebersicht->FieldByName(QStringLiteral("Kunden_ID")).AsString()
                      : QString();
}

// Declares the same field names whatever the switches say, so grid, report and actions can refer
// to them at any time; the switches decide whether a field is read from the statement or
// calculated. KundenSuche calls it between closing and opening the query.
void TFRAME_Kundenuebersicht::defineFields()
{
    // The field kinds follow the select list: a field that is not selected is a calculated one
    // and stays empty.
    TADOQuery& q = *ADOQuery_Kundenuebersicht;
    const bool report = Reportdatenladen->isChecked();
    const bool inaktive = ShowInaktiveKunden();
    q.ClearFields();
    q.AddField(QStringLiteral("StandortID"), ftInteger);
    q.AddField(QStringLiteral("Kunden_ID"), ftString, 10);
    q.AddField(QStringLiteral("Anrede_ID"), ftSmallint);
    q.AddField(QStringLiteral("Kunde"), ftString, 100);
    q.AddField(QStringLiteral("Strasse"), ftString, 50);
    q.AddField(QStringLiteral("Ort_ID"), ftInteger);
    // The same condition as in KundenuebersichtSelectFields. If the two differed, a data field
    // would have no column in the statement.
    if (inaktive || report)
        q.AddField(QStringLiteral("istAktiv"), ftSmallint);
    else
        q.AddCalcField(QStringLiteral("istAktiv"), ftSmallint);
    if (report) {
        q.AddField(QStringLiteral("Geburtsdatum"), ftDate);
        q.AddField(QStringLiteral("bearb_datum"), ftDateTime);
    } else {
        q.AddCalcField(QStringLiteral("Geburtsdatum"), ftDate);
        q.AddCalcField(QStringLiteral("bearb_datum"), ftDateTime);
    }
    q.AddCalcField(QStringLiteral("AnredeBrief"), ftString, 18);
    // Not to be confused with StandortID, which comes from the statement: this one is calculated,
    // and the export reads it.
    q.AddCalcField(QStringLiteral("Standort_ID"), ftSmallint);
    q.AddCalcField(QStringLiteral("Nachname"), ftString, 32);
    q.AddCalcField(QStringLiteral("Vorname"), ftString, 32);
    TDataSet* anreden = DM_GlobalLookup ? &DM_GlobalLookup->ADOQuery_Anreden : nullptr;
    TDataSet* orte = DM_GlobalLookup ? &DM_GlobalLookup->ADOQuery_Orte : nullptr;
    // Decided anew at each search. If the lookup data is not open yet, the field exists as a
    // calculated one, and the next search after it has been opened uses the lookup.
    if (anreden && anreden->Active())
        q.AddLookupField(QStringLiteral("Anrede"), ftString, 6, QStringLiteral("Anrede_ID"), anreden,
                         QStringLiteral("Anrede_ID"), QStringLiteral("Anrede"));
    else
        q.AddCalcField(QStringLiteral("Anrede"), ftString, 6);
    if (orte && orte->Active()) {
        q.AddLookupField(QStringLiteral("Ort"), ftString, 50, QStringLiteral("Ort_ID"), orte,
                         QStringLiteral("Ort_ID"), QStringLiteral("Ort"));
        q.AddLookupField(QStringLiteral("PLZ"), ftString, 6, QStringLiteral("Ort_ID"), orte,
                         QStringLiteral("Ort_ID"), QStringLiteral("PLZ"));
    } else {
        q.AddCalcField(QStringLiteral("Ort"), ftString, 50);
        q.AddCalcField(QStringLiteral("PLZ"), ftString, 6);
    }
}

// Runs the search with the text given and the tab and switches as they stand, then restores sort
// order and position. A call that arrives while a search is running returns at once.
void TFRAME_Kundenuebersicht::KundenSuche(const QString& Suchbegriff)
{
    if (FSearchOnWork)
        return;
    const TSearchOnWorkGuard guard(FSearchOnWork);
    // A search by text moves the strip to its last tab. This has to happen before the caption is
    // read into the parameters, or the previous letter would still restrict the result. Should the
    // change of tab start another search, the flag set above turns it away.
    if (!Suchbegriff.isEmpty() && Frame_FilterTabSet)
        Frame_FilterTabSet->SetTabIndex(Frame_FilterTabSet->FilterTabSet->TabItems().size() - 1);
    // Read before Close, because a closed query has no current row and the position would be lost.
    const QString remembered = currentKundenID();
    TADOQuery& q = *ADOQuery_Kundenuebersicht;
    q.Close();
    defineFields();

    TKundenSucheParams params;
    params.Suchbegriff = Suchbegriff;
    params.StandortID = activeStandort();
    params.InaktiveKunden = ShowInaktiveKunden();
    params.Reportdaten = Reportdatenladen->isChecked();
    params.Tab = Frame_FilterTabSet ? Frame_FilterTabSet->SelectedCaption() : AllTab;
    // The database is asked once, and the answer is kept for later searches of this frame. Without
    // a connection the value stays unset, counts as no index for now, and the question is put
    // again at the next search.
    if (!FSuchindex && q.Connection())
        FSuchindex = KundenSuchindexVorhanden(*q.Connection());
    params.Suchindex = FSuchindex.value_or(false);
    FSQL.clear();
    FSQL << KundenSucheSQL(params);
    OpenQuerySQL(&q, FSQL.join(QString()));
    // Sorted before the row is looked for, so that First, when the remembered customer is no
    // longer in the result, leads to the top row of the order shown.
    q.SetSort(OstraDevDbGrid_Masterdata->SortText());
    if (remembered.isEmpty() || !LocateByFields(&q, {QStringLiteral("Kunden_ID")}, {remembered}))
        q.First();
    RefreshAbfragemenge(&q, 0);
}

// The four navigation methods differ in the number passed: 0 for first, 1 for prior, 2 for next
// and 3 for last.
void TFRAME_Kundenuebersicht::Action_MasterData_FirstExecute()
{
    NavigateQuery(ADOQuery_Kundenuebersicht.get(), 0);
}

void TFRAME_Kundenuebersicht::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_Kundenuebersicht.get(), 1);
}

void TFRAME_Kundenuebersicht::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_Kundenuebersicht.get(), 2);
}

void TFRAME_Kundenuebersicht::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_Kundenuebersicht.get(), 3);
}

// Both the main Enter key and the one on the number pad open the customer. Returning true ends the
// event here, so the grid does not handle the key as well; other events go on to the base class.
bool TFRAME_Kundenuebersicht::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Action_LoadSelectedKN->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

void TFRAME_Kundenuebersicht::PopupMenu_KundenuebersichtPopup()
{
    const bool on = onRecord();
    Action_LoadSelectedKN->setEnabled(on);
    Action_OpenFormBemerkungen->setEnabled(on);
    Action_CheckInKN->setEnabled(on);
}

// Only the deletion depends on a current row here. The export stays enabled and checks for a row
// itself when it is run.
void TFRAME_Kundenuebersicht::PopupMenu_Kunde_Export_LoeschenPopup()
{
    Action_Kunde_Loeschen->setEnabled(onRecord());
}

void TFRAME_Kundenuebersicht::Action_LoadSelectedKNExecute()
{
    // A second request while a record is being opened is ignored.
    if (isOnLoad || !onRecord() || !FORM_HF)
        return;
    isOnLoad = true;
    // The flag has to be cleared on failure too; otherwise one failed opening would block all
    // later requests in this frame. The exception is passed on unchanged.
    try {
        FORM_HF->LoadFrame_Kunde(currentKundenID());
    } catch (...) {
        isOnLoad = false;
        throw;
    }
    isOnLoad = false;
}

void TFRAME_Kundenuebersicht::Action_OpenFormBemerkungenExecute()
{
    if (!ADOQuery_Kundenuebersicht->Active())
        return;
    TForm_Kunde_Bemerkungen form(this);
    // 0 stands for the active location. The dialog is loaded before exec, which returns when it is
    // closed.
    form.LoadKundeBemerkungen(currentKundenID(), 0);
    form.exec();
}

void TFRAME_Kundenuebersicht::Action_CheckInKNExecute()
{
    CheckInKundennummer(currentKundenID());
}

void TFRAME_Kundenuebersicht::Action_Kunde_ExportExecute()
{
    if (!onRecord())
        return;
    // The exporter gets customer and location from the same current row.
    TQuorvelKunde exporter(this);
    exporter.ExportToFile(currentKundenID(),
                          ADOQuery_Kundenuebersicht->FieldByName(QStringLiteral("Standort_ID")).AsInteger());
}

void TFRAME_Kundenuebersicht::Action_Kunde_LoeschenExecute()
{
    if (ADOQuery_Kundenuebersicht->Active() && FORM_HF)
        FORM_HF->LoadFormKundeLoeschen(currentKundenID());
}
