/*
 * Builds a designer window around one report: a page canvas with data tree, object tree and
 * property table, and a second tab that holds the template as XML. Edits go through Document,
 * which owns the undo stack; its Changed signal ends in documentChanged, which refreshes the
 * panes. A new selection in View ends in selectionChanged and showProperties. While m_syncing is
 * set, the tab and tree handlers ignore changes made by these refreshes. m_xmlShown holds the XML
 * last written to the editor, so that typed but unapplied text can be told apart.
 */
#include "core/reports/form_reportdesigner.h"

#include "components/elidedhint.h"
#include "core/frames/frame_default.h"
#include "core/reports/designer/designdatatree.h"
#include "core/reports/designer/designgeometry.h"
#include "core/reports/designer/designproperties.h"
#include "core/reports/designer/designpropertytable.h"
#include "core/reports/designer/form_reporttexteditor.h"
#include "core/reports/designer/listreportbuilder.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/designer/reportdesignview.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data roles on column 0 of TreeView_Objects. Band and object items carry all three; a page item
// has no NameRole and is found by its index.
enum TreeRole
{
    KindRole = Qt::UserRole,
    NameRole,
    PageRole
};
enum TreeKind
{
    PageKind,
    BandKind,
    ObjectKind
};

// Order of the buttons on ToolBar_Insert. InsertAction returns nullptr for a type that is not
// listed here.
const TReportObjectType kInsertTools[] = {
    TReportObjectType::Memo, TReportObjectType::Picture,   TReportObjectType::QRCode,
    TReportObjectType::Line, TReportObjectType::Rectangle, TReportObjectType::CheckBox,
};

const TReportBandType kBandTypes[] = {
    TReportBandType::ReportTitle, TReportBandType::PageHeader,  TReportBandType::MasterData,
    TReportBandType::DetailData,  TReportBandType::GroupHeader, TReportBandType::GroupFooter,
    TReportBandType::Child,       TReportBandType::Summary,     TReportBandType::PageFooter,
};

// Captions hold umlauts and are read with fromUtf8, so the source must stay UTF-8. The numeric
// mode ends up in the action's object name, so renumbering TAlignMode renames the actions.
const std::pair<TAlignMode, const char*> kAlignments[] = {
    {TAlignMode::Left, "Links"},
    {TAlignMode::Right, "Rechts"},
    {TAlignMode::Top, "Oben"},
    {TAlignMode::Bottom, "Unten"},
    {TAlignMode::HCenter, "Horizontal zentriert"},
    {TAlignMode::VCenter, "Vertikal zentriert"},
    {TAlignMode::SameWidth, "Gleiche Breite"},
    {TAlignMode::SameHeight, "Gleiche Höhe"},
    {TAlignMode::SameSize, "Gleiche Größe"},
};

// buildToolBars preselects index 2, which is 100 %. A row added before it moves the default.
const std::pair<const char*, double> kZooms[] = {
    {"50 %", 0.5}, {"75 %", 0.75}, {"100 %", 1.0}, {"150 %", 1.5}, {"200 %", 2.0},
};
// Index 1, 2 mm, is the preselected size and must match the SetGridMm(2.0) call in buildToolBars.
const std::pair<const char*, double> kGridSizes[] = {
    {"1 mm", 1.0},
    {"2 mm", 2.0},
    {"2,5 mm", 2.5},
    {"5 mm", 5.0},
};

QAction* namedAction(QObject* parent, const char* name, const QString& text)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// Keeps only a reference to the report, so the report must outlive the window. The order below
// matters: Document comes before View, both come before buildToolBars, and the signals are
// connected before the first list is put in.
TFORM_ReportDesigner::TFORM_ReportDesigner(OstraDevReport& report, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("FORM_ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1280, 860);
    TReportTemplate& t = report.Report().Template();
    // Read before AddPage, because afterwards the template is no longer empty and a new report
    // could not be told from a stored one.
    const bool fresh = t.Pages.empty();
    if (fresh)
        t.AddPage(QStringLiteral("Page1"));
    // Created after the first page was added, so that page is no undo step and undo cannot lead to
    // a template without pages.
    Document = new TReportDesignDocument(t, this);

    auto* layout = new QVBoxLayout(this);
    ToolBar_Edit = new QToolBar(this);
    ToolBar_Edit->setObjectName(QStringLiteral("ToolBar_Edit"));
    ToolBar_Insert = new QToolBar(this);
    ToolBar_Insert->setObjectName(QStringLiteral("ToolBar_Insert"));
    for (QToolBar* bar : {ToolBar_Edit, ToolBar_Insert}) {
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(bar);
    }

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    auto* splitter = new QSplitter(PageControl);
    auto* left = new QSplitter(Qt::Vertical, splitter);
    TreeView_Data = new TDesignDataTree(left);
    TreeView_Objects = new QTreeWidget(left);
    TreeView_Objects->setObjectName(QStringLiteral("TreeView_Objects"));
    TreeView_Objects->setHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Art")});
    // Both trees share the splitter's width: long names end in "…" and show whole on a hover.
    FitItemsToWidth(TreeView_Data);
    FitItemsToWidth(TreeView_Objects);

    auto* center = new QWidget(splitter);
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    TabBar_Pages = new QTabBar(center);
    TabBar_Pages->setObjectName(QStringLiteral("TabBar_Pages"));
    TabBar_Pages->setExpanding(false);
    centerLayout->addWidget(TabBar_Pages);
    auto* canvas = new QGridLayout;
    canvas->setSpacing(0);
    View = new TReportDesignView(*Document, center);
    Ruler_Horizontal = new TDesignRuler(Qt::Horizontal, View, center);
    Ruler_Vertical = new TDesignRuler(Qt::Vertical, View, center);
    canvas->addWidget(Ruler_Horizontal, 0, 1);
    canvas->addWidget(Ruler_Vertical, 1, 0);
    canvas->addWidget(View, 1, 1);
    centerLayout->addLayout(canvas, 1);

    Grid_Properties = new TDesignPropertyTable(splitter);
    // Only the middle column has a stretch factor, so extra window width goes to the canvas while
    // the side columns keep about 240 and 300 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({240, 760, 300});
    PageControl->addTab(splitter, QStringLiteral("Entwurf"));

    auto* xmlPage = new QWidget(PageControl);
    auto* xmlLayout = new QVBoxLayout(xmlPage);
    Memo_XML = new QPlainTextEdit(xmlPage);
    Memo_XML->setObjectName(QStringLiteral("Memo_XML"));
    xmlLayout->addWidget(Memo_XML, 1);
    Button_ApplyXML = new QPushButton(QStringLiteral("XML übernehmen"), xmlPage);
    Button_ApplyXML->setObjectName(QStringLiteral("Button_ApplyXML"));
    xmlLayout->addWidget(Button_ApplyXML, 0, Qt::AlignRight);
    // This tab has index 1. The currentChanged handler and reject test for that number, so a tab
    // put before it would break both.
    PageControl->addTab(xmlPage, QStringLiteral("XML"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Preview = new QPushButton(QStringLiteral("&Vorschau"), this);
    Button_Preview->setObjectName(QStringLiteral("Button_Preview"));
    Button_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Close = new QPushButton(QStringLiteral("S&chließen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    for (QPushButton* b : {Button_Preview, Button_Save, Button_Close}) {
        // Return belongs to the page and the property table.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Button_ApplyXML->setAutoDefault(false);
    layout->addLayout(buttons);

    buildToolBars();
    TreeView_Data->Fill(report.Report());

    // The table hands back the target it was showing along with the value, so the edit does not
    // depend on what is selected in View by then.
    Grid_Properties->OnCommit = [this](const QStringList& target, const QString& key, const QVariant& value) {
        commitProperty(target, key, value);
    };
    Grid_Properties->OnEditSpecial = [this](const QString& key) { editSpecial(key); };
    Grid_Properties->DataSetNames = [this] {
        QStringList names;
        for (const TReportDataSet* ds : m_report.Report().DataSets())
            names << ds->objectName();
        return names;
    };
    // Offers the fields of the data set that the first selected object is bound to. The list is
    // empty without a selection, with an unknown data set name or when the report's entry has no
    // DataSet behind it.
    Grid_Properties->FieldNames = [this] {
        const QStringList selected = View->SelectedObjects();
        const TReportObject* o =
            selected.isEmpty() ? nullptr : Document->Template().FindObject(selected.first());
        const TReportDataSet* rds = o ? m_report.Report().FindDataSet(o->DataSet) : nullptr;
        return rds && rds->DataSet ? rds->DataSet->FieldNames() : QStringList();
    };

    connect(Document, &TReportDesignDocument::Changed, this, [this] { documentChanged(); });
    connect(Document->UndoStack(), &QUndoStack::cleanChanged, this, [this] { refreshTitle(); });
    connect(View, &TReportDesignView::SelectionChanged, this, [this] { selectionChanged(); });
    // A memo opens the text editor. A picture opens the file dialog only if neither a field nor an
    // expression supplies its image. editSpecial works on View's selection and not on the name
    // passed here.
    connect(View, &TReportDesignView::ObjectActivated, this, [this](const QString& name) {
        const TReportObject* o = Document->Template().FindObject(name);
        if (o && o->Type == TReportObjectType::Memo)
            EditObjectText(name);
        else if (o && o->Type == TReportObjectType::Picture && o->DataField.isEmpty() &&
                 o->Expression.isEmpty())
            editSpecial(QStringLiteral("Picture"));
    });
    // setChecked emits toggled but not triggered, so releasing the button does not run the tool
    // handler in buildToolBars again.
    connect(View, &TReportDesignView::InsertFinished, this, [this] {
        if (QAction* checked = ActionGroup_Tools->checkedAction())
            checked->setChecked(false);
    });
    connect(TabBar_Pages, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_syncing && index >= 0)
            View->SetPage(index);
    });
    connect(TreeView_Objects, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { objectTreeClicked(item); });
    // Entering the XML tab writes the current template into the editor. Leaving it first settles
    // unapplied text through leaveXml, which needs m_xmlOpen still set to notice any.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
        if (m_syncing)
            return;
        if (i == 1) {
            showXml();
            return;
        }
        if (!leaveXml()) {
            // The tab has already changed when this handler runs, so a refused exit has to switch
            // back. Without m_syncing the switch would call showXml and overwrite the text the
            // user wants to keep.
            m_syncing = true;
            PageControl->setCurrentIndex(1);
            m_syncing = false;
            return;
        }
        // From here on documentChanged no longer rewrites the XML for each edit on the canvas.
        m_xmlOpen = false;
    });
    connect(Button_ApplyXML, &QPushButton::clicked, this, [this] { Button_ApplyXMLClick(); });
    connect(Button_Preview, &QPushButton::clicked, this, [this] { Button_PreviewClick(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
    // QDialog::reject is virtual, so the click reaches the override below with its questions about
    // XML and saving.
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);

    // A new report of a list frame starts as the list the frame shows; one step back is the
    // empty page.
    TFRAME_DEFAULT* frame = report.ReportFrame.data();
    if (fresh && frame)
        if (const auto source = ListReportSourceOfFrame(*frame, report.Report().DataSets())) {
            // Goes through Document so that it can be undone, and runs after the connects so that
            // Changed reaches the window.
            Document->Replace(QStringLiteral("Liste anlegen"), BuildListReport(*source));
            // Marks the generated list as the unmodified state: closing the window without further
            // edits asks nothing, while undoing back to the empty page counts as a change.
            Document->UndoStack()->setClean();
        }
    // Called by hand because a stored template, or a frame without a list, has caused no Changed
    // signal yet and the panes would stay empty.
    documentChanged();
    View->setFocus();
}

// Child objects are deleted in the QWidget destructor, but connections that have this window as
// receiver are cut only later, in the QObject destructor. A signal in between would run a lambda
// on members that are already gone.
TFORM_ReportDesigner::~TFORM_ReportDesigner()
{
    // The parts below outlive this window's own members; the undo stack still reports its state
    // while it is destroyed.
    disconnect(Document->UndoStack(), nullptr, this, nullptr);
    disconnect(Document, nullptr, this, nullptr);
    disconnect(View, nullptr, this, nullptr);
}

// Needs Document and View to exist, since it connects to the undo stack and sets the grid. Initial
// widget states are set before their connects, so filling a combo box does not call View.
void TFORM_ReportDesigner::buildToolBars()
{
    Action_Undo = namedAction(this, "Action_Undo", QStringLiteral("Rückgängig"));
    Action_Undo->setShortcut(QKeySequence::Undo);
    Action_Redo = namedAction(this, "Action_Redo", QStringLiteral("Wiederholen"));
    // Ctrl+Y is set explicitly beside the platform's own redo keys, so it also works where the
    // standard key is Ctrl+Shift+Z.
    Action_Redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    QUndoStack* undo = Document->UndoStack();
    // The stack reports only changes of canUndo and canRedo. It is empty at this point, so the
    // matching disabled state has to be set by hand.
    Action_Undo->setEnabled(false);
    Action_Redo->setEnabled(false);
    connect(undo, &QUndoStack::canUndoChanged, Action_Undo, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, Action_Redo, &QAction::setEnabled);
    // The tooltip becomes the text of the step in question, for example "Liste anlegen" after the
    // first list was generated.
    connect(undo, &QUndoStack::undoTextChanged, Action_Undo, &QAction::setToolTip);
    connect(undo, &QUndoStack::redoTextChanged, Action_Redo, &QAction::setToolTip);
    connect(Action_Undo, &QAction::triggered, this, [this] { Document->UndoStack()->undo(); });
    connect(Action_Redo, &QAction::triggered, this, [this] { Document->UndoStack()->redo(); });
    ToolBar_Edit->addAction(Action_Undo);
    ToolBar_Edit->addAction(Action_Redo);
    ToolBar_Edit->addSeparator();

    Action_Cut = namedAction(this, "Action_Cut", QStringLiteral("Ausschneiden"));
    Action_Copy = namedAction(this, "Action_Copy", QStringLiteral("Kopieren"));
    Action_Paste = namedAction(this, "Action_Paste", QStringLiteral("Einfügen"));
    Action_Delete = namedAction(this, "Action_Delete", QStringLiteral("Löschen"));
    // These four actions get no shortcut here; the tooltips only name the keys.
    Action_Cut->setToolTip(QStringLiteral("Ausschneiden (Strg+X)"));
    Action_Copy->setToolTip(QStringLiteral("Kopieren (Strg+C)"));
    Action_Paste->setToolTip(QStringLiteral("Einfügen (Strg+V)"));
    Action_Delete->setToolTip(QStringLiteral("Löschen (Entf)"));
    connect(Action_Cut, &QAction::triggered, this, [this] { guarded([this] { View->CutSelection(); }); });
    connect(Action_Copy, &QAction::triggered, this, [this] { guarded([this] { View->CopySelection(); }); });
    connect(Action_Paste, &QAction::triggered, this, [this] { guarded([this] { View->Paste(); }); });
    connect(Action_Delete, &QAction::triggered, this,
            [this] { guarded([this] { View->DeleteSelection(); }); });
    for (QAction* a : {Action_Cut, Action_Copy, Action_Paste, Action_Delete})
        ToolBar_Edit->addAction(a);
    ToolBar_Edit->addSeparator();

    auto* alignMenu = new QMenu(this);
    for (const auto& [mode, caption] : kAlignments) {
        QAction* a = alignMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QStringLiteral("Action_Align_%1").arg(int(mode)));
        // The handler runs long after the loop, so it needs its own copy of the mode. A plain
        // variable is used because C++17 lambdas cannot capture a structured binding.
        const TAlignMode m = mode;
        connect(a, &QAction::triggered, this, [this, m] { guarded([this, m] { View->AlignSelection(m); }); });
        m_alignActions.append({mode, a});
    }
    ToolButton_Align = new QToolButton(this);
    ToolButton_Align->setObjectName(QStringLiteral("ToolButton_Align"));
    ToolButton_Align->setText(QStringLiteral("Ausrichten"));
    ToolButton_Align->setMenu(alignMenu);
    ToolButton_Align->setPopupMode(QToolButton::InstantPopup);
    ToolButton_Align->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar_Edit->addWidget(ToolButton_Align);
    ToolBar_Edit->addSeparator();

    ToolBar_Edit->addWidget(new QLabel(QStringLiteral(" Zoom: "), this));
    ComboBox_Zoom = new QComboBox(this);
    ComboBox_Zoom->setObjectName(QStringLiteral("ComboBox_Zoom"));
    for (const auto& [caption, zoom] : kZooms)
        ComboBox_Zoom->addItem(QString::fromUtf8(caption), zoom);
    ComboBox_Zoom->setCurrentIndex(2);
    connect(ComboBox_Zoom, &QComboBox::currentIndexChanged, this,
            [this](int i) { View->SetZoom(ComboBox_Zoom->itemData(i).toDouble()); });
    ToolBar_Edit->addWidget(ComboBox_Zoom);
    ToolBar_Edit->addSeparator();
    CheckBox_Grid = new QCheckBox(QStringLiteral("Raster"), this);
    CheckBox_Grid->setObjectName(QStringLiteral("CheckBox_Grid"));
    CheckBox_Grid->setChecked(true);
    CheckBox_Grid->setToolTip(QStringLiteral("Raster zeigen und Objekte daran ausrichten"));
    connect(CheckBox_Grid, &QCheckBox::toggled, this, [this](bool on) {
        View->SetGridVisible(on);
        View->SetSnapToGrid(on);
    });
    ToolBar_Edit->addWidget(CheckBox_Grid);
    ComboBox_GridSize = new QComboBox(this);
    ComboBox_GridSize->setObjectName(QStringLiteral("ComboBox_GridSize"));
    for (const auto& [caption, mm] : kGridSizes)
        ComboBox_GridSize->addItem(QString::fromUtf8(caption), mm);
    ComboBox_GridSize->setCurrentIndex(1);
    // The index was set before the connect below, so the view has to be told the 2 mm explicitly.
    View->SetGridMm(2.0);
    connect(ComboBox_GridSize, &QComboBox::currentIndexChanged, this,
            [this](int i) { View->SetGridMm(ComboBox_GridSize->itemData(i).toDouble()); });
    ToolBar_Edit->addWidget(ComboBox_GridSize);

    ActionGroup_Tools = new QActionGroup(this);
    // ExclusiveOptional keeps at most one tool pressed but lets a second click release it, which a
    // plain exclusive group would refuse.
    ActionGroup_Tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (TReportObjectType type : kInsertTools) {
        QAction* a = namedAction(this, "", ObjectTypeCaption(type));
        a->setObjectName(QStringLiteral("Action_Insert") + ReportObjectTypeName(type));
        a->setCheckable(true);
        a->setToolTip(
            QStringLiteral("%1 einfügen: auf ein Band klicken oder ziehen").arg(ObjectTypeCaption(type)));
        ActionGroup_Tools->addAction(a);
        ToolBar_Insert->addAction(a);
        m_insertActions.append({type, a});
    }
    // A click on a released tool finds it checked and passes its type to View. A second click on
    // the same tool finds it unchecked, so the optional stays empty and View leaves insert mode.
    // The focus then goes back to the canvas.
    connect(ActionGroup_Tools, &QActionGroup::triggered, this, [this](QAction* a) {
        std::optional<TReportObjectType> tool;
        for (const auto& [type, action] : m_insertActions)
            if (action == a && a->isChecked())
                tool = type;
        View->SetInsertTool(tool);
        View->setFocus();
    });
    ToolBar_Insert->addSeparator();

    auto* bandMenu = new QMenu(this);
    for (TReportBandType type : kBandTypes) {
        QAction* a = bandMenu->addAction(BandTypeCaption(type));
        a->setObjectName(QStringLiteral("Action_AddBand_") + ReportBandTypeName(type));
        connect(a, &QAction::triggered, this, [this, type] { addBand(type); });
        m_bandActions.append({type, a});
    }
    ToolButton_AddBand = new QToolButton(this);
    ToolButton_AddBand->setObjectName(QStringLiteral("ToolButton_AddBand"));
    ToolButton_AddBand->setText(QStringLiteral("Band einfügen"));
    ToolButton_AddBand->setMenu(bandMenu);
    ToolButton_AddBand->setPopupMode(QToolButton::InstantPopup);
    ToolButton_AddBand->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar_Insert->addWidget(ToolButton_AddBand);
    Action_DeleteBand = namedAction(this, "Action_DeleteBand", QStringLiteral("Band löschen"));
    connect(Action_DeleteBand, &QAction::triggered, this, [this] {
        guarded([this] {
            // The exception is the way to show a message here: guarded catches it and displays the
            // text.
            if (View->CurrentBand().isEmpty())
                throw Exception(QStringLiteral("Bitte zuerst ein Band wählen."));
            Document->RemoveBand(View->CurrentBand());
        });
    });
    ToolBar_Insert->addAction(Action_DeleteBand);
    ToolBar_Insert->addSeparator();
    Action_AddPage = namedAction(this, "Action_AddPage", QStringLiteral("Seite hinzufügen"));
    Action_DeletePage = namedAction(this, "Action_DeletePage", QStringLiteral("Seite löschen"));
    connect(Action_AddPage, &QAction::triggered, this, [this] {
        guarded([this] {
            const int page = Document->AddPage();
            // The tab bar takes its current tab from View->Page(), so the view has to move to the
            // new page before refreshPages runs.
            View->SetPage(page);
            refreshPages();
        });
    });
    connect(Action_DeletePage, &QAction::triggered, this,
            [this] { guarded([this] { Document->RemovePage(View->Page()); }); });
    ToolBar_Insert->addAction(Action_AddPage);
    ToolBar_Insert->addAction(Action_DeletePage);
    addActions({Action_Undo, Action_Redo});
}

// Looks up the toolbar action of an object type; returns nullptr for a type without an insert
// button.
QAction* TFORM_ReportDesigner::InsertAction(TReportObjectType type) const
{
    for (const auto& [t, a] : m_insertActions)
        if (t == type)
            return a;
    return nullptr;
}

QAction* TFORM_ReportDesigner::AddBandAction(TReportBandType type) const
{
    for (const auto& [t, a] : m_bandActions)
        if (t == type)
            return a;
    return nullptr;
}

QAction* TFORM_ReportDesigner::AlignAction(TAlignMode mode) const
{
    for (const auto& [m, a] : m_alignActions)
        if (m == mode)
            return a;
    return nullptr;
}

// Runs an action and turns an Exception into an error box, while EAbort ends it silently. Other
// exception types pass through. Nothing is rolled back here, and the caller is not told of a
// failure; applyXml and EditObjectText therefore set a flag as the last statement of their action.
void TFORM_ReportDesigner::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

// The document chooses the new band's name and returns it. Handing it to BandLabelPressed selects
// the band in the same way as a click in the object tree.
void TFORM_ReportDesigner::addBand(TReportBandType type)
{
    guarded([&] {
        const QString name = Document->AddBand(View->Page(), type, View->CurrentBand());
        View->BandLabelPressed(name);
    });
}

// Compares with the stack's clean mark, not with a flag, so undoing back to the last saved state
// makes the report unmodified again.
bool TFORM_ReportDesigner::IsModified() const
{
    return !Document->UndoStack()->isClean();
}

void TFORM_ReportDesigner::refreshTitle()
{
    // Qt replaces "[*]" by an asterisk while the window is marked modified and hides it otherwise;
    // setWindowModified needs this placeholder in the title.
    setWindowTitle(QStringLiteral("Reportdesigner - ") +
                   (m_report.ReportName.isEmpty() ? QStringLiteral("Neuer Report") : m_report.ReportName) +
                   QStringLiteral("[*]"));
    setWindowModified(IsModified());
}

// Runs after each document change, undo and redo included. selectionChanged comes last because
// refreshObjectTree throws away all tree items, and the current one has to be found again among
// the new ones.
void TFORM_ReportDesigner::documentChanged()
{
    // The XML is rewritten only if the user has not typed in it since it was last shown; unapplied
    // text is left alone.
    if (m_xmlOpen && Memo_XML->toPlainText() == m_xmlShown)
        showXml();
    TreeView_Data->Fill(m_report.Report());
    refreshTitle();
    refreshPages();
    refreshObjectTree();
    selectionChanged();
}

// Brings the tabs in line with the pages by reusing them: with three tabs and two pages, one tab
// is removed and two are relabelled. m_syncing is a plain flag, not a counter, so a refresh called
// inside another one's block would clear it too early.
void TFORM_ReportDesigner::refreshPages()
{
    // Adding the first tab or removing the current one makes QTabBar emit currentChanged. Without
    // the flag, that would move View to another page in the middle of the refresh.
    m_syncing = true;
    const auto& pages = Document->Template().Pages;
    while (TabBar_Pages->count() > int(pages.size()))
        TabBar_Pages->removeTab(TabBar_Pages->count() - 1);
    for (int i = 0; i < int(pages.size()); ++i) {
        if (i >= TabBar_Pages->count())
            TabBar_Pages->addTab(pages[size_t(i)]->Name);
        else
            TabBar_Pages->setTabText(i, pages[size_t(i)]->Name);
    }
    TabBar_Pages->setCurrentIndex(View->Page());
    // Keeps at least one page in the template, the same rule that applyXml enforces for typed XML.
    Action_DeletePage->setEnabled(pages.size() > 1);
    m_syncing = false;
}

// Rebuilds the tree as page, band and object levels. All items are new afterwards, so pointers to
// old ones must not be kept, and the caller has to restore the current item.
void TFORM_ReportDesigner::refreshObjectTree()
{
    m_syncing = true;
    TreeView_Objects->clear();
    const auto& pages = Document->Template().Pages;
    for (int p = 0; p < int(pages.size()); ++p) {
        auto* pageItem =
            new QTreeWidgetItem(TreeView_Objects, {pages[size_t(p)]->Name, QStringLiteral("Seite")});
        pageItem->setData(0, KindRole, PageKind);
        pageItem->setData(0, PageRole, p);
        for (const auto& band : pages[size_t(p)]->Bands) {
            auto* bandItem = new QTreeWidgetItem(pageItem, {band->Name, BandTypeCaption(band->Type)});
            bandItem->setData(0, KindRole, BandKind);
            bandItem->setData(0, NameRole, band->Name);
            bandItem->setData(0, PageRole, p);
            for (const auto& object : band->Objects) {
                auto* item = new QTreeWidgetItem(bandItem, {object->Name, ObjectTypeCaption(object->Type)});
                item->setData(0, KindRole, ObjectKind);
                item->setData(0, NameRole, object->Name);
                item->setData(0, PageRole, p);
            }
        }
    }
    TreeView_Objects->expandAll();
    m_syncing = false;
}

void TFORM_ReportDesigner::objectTreeClicked(QTreeWidgetItem* item)
{
    if (!item || m_syncing)
        return;
    const int page = item->data(0, PageRole).toInt();
    const QString name = item->data(0, NameRole).toString();
    // The page is switched first, so that the selection is made on the page that holds the item.
    // The item is read again below, so what SetPage sets off must not rebuild the tree;
    // selectionChanged only moves the current item.
    View->SetPage(page);
    switch (item->data(0, KindRole).toInt()) {
    case ObjectKind:
        View->SelectObjects({name});
        break;
    case BandKind:
        View->BandLabelPressed(name);
        break;
    // A page item: an empty selection makes showProperties turn to the page itself.
    default:
        View->SelectObjects({});
        break;
    }
}

// Sets the enabled state of the edit actions, then moves the page tab, the tree and the property
// table to what View has selected. It changes nothing in View, so it may be called at any time.
void TFORM_ReportDesigner::selectionChanged()
{
    const bool objects = !View->SelectedObjects().isEmpty();
    Action_Cut->setEnabled(objects);
    Action_Copy->setEnabled(objects);
    Action_Delete->setEnabled(objects || View->BandSelected());
    Action_DeleteBand->setEnabled(!View->CurrentBand().isEmpty());
    // Aligning relates objects to each other, so it takes at least two.
    ToolButton_Align->setEnabled(View->SelectedObjects().size() > 1);
    if (TabBar_Pages->currentIndex() != View->Page()) {
        m_syncing = true;
        TabBar_Pages->setCurrentIndex(View->Page());
        m_syncing = false;
    }
    // The tree follows the selection.
    const QString current = objects                ? View->SelectedObjects().first()
                            : View->BandSelected() ? View->CurrentBand()
                                                   : QString();
    m_syncing = true;
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(TreeView_Objects); *it && !found; ++it) {
        // With nothing selected, the item of the current page is looked for by its index;
        // otherwise the name decides. Bands and objects are compared alike, so if a name occurred
        // twice, the first in tree order would be taken.
        const bool match = current.isEmpty() ? (*it)->data(0, KindRole).toInt() == PageKind &&
                                                   (*it)->data(0, PageRole).toInt() == View->Page()
                                             : (*it)->data(0, NameRole).toString() == current;
        if (match)
            found = *it;
    }
    // If nothing matched, found is null and the tree ends up without a current item.
    TreeView_Objects->setCurrentItem(found);
    m_syncing = false;
    showProperties();
}

// Chooses the rows for the selected objects, the selected band or the page, in that order. With
// several objects selected, the values shown are those of the first, while a commit writes to all
// of them through the target list.
void TFORM_ReportDesigner::showProperties()
{
    const TReportTemplate& t = Document->Template();
    const QStringList names = View->SelectedObjects();
    std::vector<TDesignProperty> properties;
    std::function<QVariant(const QString&)> value;
    if (!names.isEmpty()) {
        QList<TReportObjectType> types;
        for (const QString& n : names)
            if (const TReportObject* o = t.FindObject(n))
                types << o->Type;
        properties = ObjectProperties(types);
        // A name identifies one object, so it cannot be set for several at once. commitProperty
        // relies on this when it selects a single object after a rename.
        if (names.size() > 1)
            std::erase_if(properties,
                          [](const TDesignProperty& p) { return p.Key == QStringLiteral("Name"); });
        const QString first = names.first();
        // The readers keep a name or an index and look the item up on each call. A pointer could
        // dangle once an edit, an undo or applied XML has replaced the object.
        value = [this, first](const QString& key) {
            const TReportObject* o = Document->Template().FindObject(first);
            return o ? ObjectPropertyValue(*o, key) : QVariant();
        };
    } else if (View->BandSelected() && t.FindBand(View->CurrentBand())) {
        properties = BandProperties(t.FindBand(View->CurrentBand())->Type);
        const QString band = View->CurrentBand();
        value = [this, band](const QString& key) {
            const TReportBand* b = Document->Template().FindBand(band);
            return b ? BandPropertyValue(*b, key) : QVariant();
        };
    } else if (View->Page() < int(t.Pages.size())) {
        properties = PageProperties();
        const int page = View->Page();
        value = [this, page](const QString& key) {
            const auto& pages = Document->Template().Pages;
            return page < int(pages.size()) ? PagePropertyValue(*pages[size_t(page)], key) : QVariant();
        };
    }
    // The first entry tells the kind and the rest tells which, for example {"objects", "Memo1",
    // "Memo2"} or {"page", "0"}. commitProperty takes the list apart in the same way.
    QStringList target;
    if (!names.isEmpty())
        target = QStringList{QStringLiteral("objects")} + names;
    else if (View->BandSelected())
        target = {QStringLiteral("band"), View->CurrentBand()};
    else
        target = {QStringLiteral("page"), QString::number(View->Page())};
    Grid_Properties->Target = target;
    // Rows with the same keys and captions in the same order are kept and only their values are
    // read again, as when the selection goes from one memo to another. Otherwise the table is
    // built anew.
    bool same = properties.size() == Grid_Properties->Properties().size();
    for (size_t i = 0; same && i < properties.size(); ++i)
        same = properties[i].Key == Grid_Properties->Properties()[i].Key &&
               properties[i].Caption == Grid_Properties->Properties()[i].Caption;
    // An unset reader means that no case above applied, for example a page index past the end; the
    // table is then emptied.
    if (!value)
        Grid_Properties->Show({}, value);
    else if (same)
        Grid_Properties->RefreshValues(value);
    else
        Grid_Properties->Show(properties, value);
}

// Writes one edited value to the target that the table was showing. An empty or unknown target
// changes nothing.
void TFORM_ReportDesigner::commitProperty(const QStringList& target, const QString& key,
                                          const QVariant& value)
{
    const QString kind = target.value(0);
    guarded([&] {
        if (kind == QStringLiteral("objects")) {
            Document->SetObjectProperty(target.mid(1), key, value);
            // View selects by name, so after a rename the object has to be selected again under
            // the new one, with surrounding blanks removed. If the document rejects the name with
            // an exception, this step is skipped and the old selection stays.
            if (key == QStringLiteral("Name"))
                View->SelectObjects({value.toString().trimmed()});
        } else if (kind == QStringLiteral("band")) {
            Document->SetBandProperty(target.value(1), key, value);
            if (key == QStringLiteral("Name"))
                View->BandLabelPressed(value.toString().trimmed());
        } else if (kind == QStringLiteral("page"))
            Document->SetPageProperty(target.value(1).toInt(), key, value);
    });
    // Outside guarded, so it also runs after a rejected value and puts the stored one back into
    // the table.
    showProperties();
}

// Handles the two properties edited in a dialog, "Text" and "Picture"; other keys are ignored. The
// text editor takes the first selected object only, while a picture is set on all selected ones.
void TFORM_ReportDesigner::editSpecial(const QString& key)
{
    const QStringList names = View->SelectedObjects();
    if (names.isEmpty())
        return;
    if (key == QStringLiteral("Text")) {
        EditObjectText(names.first());
        return;
    }
    if (key != QStringLiteral("Picture"))
        return;
    TOpenDialog dlg;
    dlg.Title = QStringLiteral("Bild wählen");
    dlg.Filter = QStringLiteral("Bilddateien|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
    if (!dlg.Execute())
        return;
    const QImage image(dlg.FileName);
    // A file that cannot be read as an image gives a null QImage and no exception, so the check
    // throws by itself and the old picture stays.
    guarded([&] {
        if (image.isNull())
            throw Exception(QStringLiteral("Die Datei \"%1\" ist kein lesbares Bild.").arg(dlg.FileName));
        Document->SetObjectProperty(names, QStringLiteral("Picture"), image);
    });
}

// Returns true only if a changed text was handed to the document. Cancelling or leaving the text
// as it was returns false and keeps a field binding intact.
bool TFORM_ReportDesigner::EditObjectText(const QString& name)
{
    const TReportObject* o = Document->Template().FindObject(name);
    if (!o || o->Type != TReportObjectType::Memo)
        return false;
    // A bound text shows its field as an expression; kept, it becomes the text.
    const QString before =
        o->DataField.isEmpty() ? o->Text : QStringLiteral("[<%1.\"%2\">]").arg(o->DataSet, o->DataField);
    TFORM_ReportTextEditor editor(m_report.Report(), before, this);
    if (editor.exec() != QDialog::Accepted || editor.Text() == before)
        return false;
    const QString text = editor.Text();
    bool changed = false;
    guarded([&] {
        Document->Edit(QStringLiteral("Text ändern"), [&](TReportTemplate& t) {
            // Looked up again by name inside the edit, so the pointer from before the dialog is
            // not used for writing.
            TReportObject* target = t.FindObject(name);
            if (!target)
                return;
            SetObjectPropertyValue(*target, QStringLiteral("Text"), text);
            // The binding is cleared in the same edit that sets the text, so one undo brings back
            // both.
            target->DataSet.clear();
            target->DataField.clear();
        });
        changed = true;
    });
    return changed;
}

void TFORM_ReportDesigner::Button_ApplyXMLClick()
{
    applyXml();
}

// Writes the template into the editor and remembers the same string. Every later test for
// unapplied text compares with m_xmlShown, so the two must be set together.
void TFORM_ReportDesigner::showXml()
{
    m_xmlShown = Document->Template().ToXml();
    Memo_XML->setPlainText(m_xmlShown);
    m_xmlOpen = true;
}

// Parses the whole text before touching the document, so a parse error or a text without pages
// leaves the template and the typed text as they were. Success replaces the template in one undo
// step.
bool TFORM_ReportDesigner::applyXml()
{
    bool applied = false;
    guarded([&] {
        const TReportTemplate parsed = TReportTemplate::FromXml(Memo_XML->toPlainText());
        if (parsed.Pages.empty())
            throw Exception(QStringLiteral("Ein Report braucht mindestens eine Seite."));
        Document->Replace(QStringLiteral("XML übernehmen"), parsed);
        applied = true;
    });
    // During Replace, documentChanged still sees typed text that differs from m_xmlShown and
    // leaves it alone. Showing the XML here makes the applied text the new reference, so leaveXml
    // does not ask about it.
    if (applied && m_xmlOpen)
        showXml();
    return applied;
}

// Tells whether the XML tab may be left. Yes allows it only if the text could be applied, No drops
// the text, and any other answer stays on the tab.
bool TFORM_ReportDesigner::leaveXml()
{
    if (!m_xmlOpen || Memo_XML->toPlainText() == m_xmlShown)
        return true;
    const TModalResult answer = MessageDlg(
        QStringLiteral("Das geänderte XML wurde noch nicht übernommen. Soll es übernommen werden?"),
        mtConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrYes)
        return applyXml();
    if (answer != mrNo)
        return false;
    // Puts the last shown XML back, so a later call finds no difference and does not ask again.
    Memo_XML->setPlainText(m_xmlShown);
    return true;
}

// Runs the report from the same object the designer edits, so unsaved changes show up. A frame can
// refuse the run through CanRunReport, and GetAfterPrint follows only if ShowReport returned
// without an exception.
void TFORM_ReportDesigner::Button_PreviewClick()
{
    guarded([this] {
        TReport& report = m_report.Report();
        TFRAME_DEFAULT* frame = m_report.ReportFrame.data();
        if (frame && !frame->CanRunReport(report))
            return;
        report.ShowReport(this);
        if (frame)
            frame->GetAfterPrint();
    });
    // The run may have made data sets (GetReportData) that the template can now use.
    TreeView_Data->Fill(m_report.Report());
}

// Only a confirmed dialog sets the clean mark; after a cancelled one the report still counts as
// modified, which askToSave relies on.
void TFORM_ReportDesigner::Button_SaveClick()
{
    TForm_Save_Reports_Dlg dialog(this);
    dialog.FSaveReport = &m_report;
    if (dialog.ShowModal() == mrOk)
        Document->UndoStack()->setClean();
    // Needed even after setClean: if the stack was already clean, cleanChanged is not emitted and
    // a name changed in the dialog would not reach the title.
    refreshTitle();
}

// Returns true if the window may close. After Yes this depends on whether the save went through,
// so cancelling the save dialog keeps the window open; cancelling the question does too.
bool TFORM_ReportDesigner::askToSave()
{
    if (!IsModified())
        return true;
    const TModalResult answer =
        MessageDlg(QStringLiteral("Der Report wurde geändert. Sollen die Änderungen gespeichert werden?"),
                   mtConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrYes) {
        Button_SaveClick();
        return !IsModified();
    }
    return answer == mrNo;
}

// The close button, Escape and the window's own close box all arrive here. The XML is settled
// first, because applying it modifies the document and askToSave has to see that change.
void TFORM_ReportDesigner::reject()
{
    if (PageControl->currentIndex() == 1 && !leaveXml())
        return;
    if (askToSave())
        QDialog::reject();
}
